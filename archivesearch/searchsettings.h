#pragma once

#include "passwords.h"
#include "stringlist.h"

#include <memory>
#include <string>

// What one archive is searched for; read afresh for every archive.
struct TSearchSettings {
    std::string Text; // with "*" and "?"; empty finds every archive with a member extracted
    bool CaseSensitive = false;
    TStringList MemberFilters; // one pattern per line; blank lines ignored; none means every member
    // The archive mask's pieces: members whose names fit one are opened as archives in turn.
    TStringList ArchiveMasks;
    // Tried in turn on encrypted members, at every level; null when none were given. Shared, never
    // copied, and wiped once the last holder lets go.
    TPasswords Passwords = nullptr;
};

// The settings of many archives, held once: a run hands every archive over with those of the
// moment, which change seldom.
using TSharedSettings = std::shared_ptr<const TSearchSettings>;
