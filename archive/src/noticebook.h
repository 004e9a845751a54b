#pragma once

#include "archiveresult.h"
#include "noticecodes.h"

#include <map>
#include <string>
#include <vector>

// Gathers the member problems of one archive, so that each kind of problem gives one message
// however many members it concerns.
class TNoticeBook {
public:
    // A member's problem. The detail kept is the first one given for the code (for example the
    // system's reason).
    void Add(const std::string& member, const TArchiveProblem& problem);
    // A problem that concerns no particular member.
    void AddGeneral(const TArchiveProblem& problem);
    // One message per code, in code order: its text, the detail and, for member problems, how
    // many members in all and the first few names.
    void Emit(const TMessageEvent& onMessage) const;

private:
    struct TEntry {
        std::string Detail;
        std::vector<std::string> FirstMembers;
        std::size_t Count = 0;
    };
    std::map<TNoticeCode, TEntry> FEntries;
};
