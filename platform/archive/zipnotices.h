#pragma once

#include "zipnoticecodes.h"
#include "zipresult.h"

#include <map>
#include <string>
#include <vector>

// Gathers the member problems of one archive, so that each kind of problem gives one message
// however many members it concerns.
class TZipNoticeBook {
public:
    // A member's problem. The detail kept is the first one given for the code (for example the
    // system's reason).
    void Add(const std::string& member, const TZipProblem& problem);
    // A problem that concerns no particular member.
    void AddGeneral(const TZipProblem& problem);
    // One message per code, in code order: its text, the detail and, for member problems, how
    // many members in all and the first few names.
    void Emit(const TMessageEvent& onMessage) const;

private:
    struct TEntry {
        std::string Detail;
        std::vector<std::string> FirstMembers;
        std::size_t Count = 0;
    };
    std::map<TZipNoticeCode, TEntry> FEntries;
};
