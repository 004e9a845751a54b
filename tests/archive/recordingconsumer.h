#pragma once

#include "memberconsumer.h"
#include "membername.h"
#include "stringlist.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A consumer for the archive library's tests: it decides by a rule (by default, Write what fits a
// list of filters) and records every member it is handed, every outcome, and the files written.
class TRecordingConsumer final : public TMemberConsumer {
public:
    using TRule = std::function<TMemberDecision(const TMemberInfo& member)>;
    using TLookRule = std::function<bool(std::string_view bytes)>;

    struct TConsidered {
        std::string Name, Path;
        std::uint64_t Size = 0;
        bool SizeKnown = false, Folder = false, Replaces = false;
        TMemberAction Action = TMemberAction::Skip;
    };
    struct TDone {
        std::string Name;
        bool Ok = false, Written = false;
        std::string File;
        std::size_t ConsideredBefore = 0; // how many members had been considered when it came
    };

    explicit TRecordingConsumer(TStringList filters = {})
        : FRule([filters = std::move(filters)](const TMemberInfo& member) {
              return TMemberDecision{MemberFitsFilters(member.Name, filters) ? TMemberAction::Write
                                                                             : TMemberAction::Skip};
          }) {}
    explicit TRecordingConsumer(TRule rule, TLookRule look = {}) : FRule(std::move(rule)), FLook(std::move(look)) {}

    TMemberDecision Consider(const TMemberInfo& member) override {
        const TMemberDecision decision = FRule(member);
        Considered.push_back({std::string(member.Name), std::string(member.Path), member.Size, member.SizeKnown,
                              member.Folder, member.Replaces, decision.Action});
        return decision;
    }
    TMemberAction Look(const TMemberInfo&, std::string_view bytes) const override {
        std::lock_guard lock(FLookLock);
        ++Looked;
        return !FLook || FLook(bytes) ? TMemberAction::Write : TMemberAction::Check;
    }
    void Done(const TMemberInfo& member, const TMemberOutcome& outcome) override {
        Dones.push_back(
            {std::string(member.Name), outcome.Ok, outcome.Written, std::string(outcome.File), Considered.size()});
        if (outcome.Written)
            Files[std::string(outcome.File)] = std::string(member.Name);
    }

    // The files written, as paths below the extraction folder, sorted by bytes.
    std::vector<std::string> WrittenFiles() const {
        std::vector<std::string> files;
        for (const auto& [file, name] : Files)
            files.push_back(file);
        return files;
    }
    // The name of the member last written to `file`; empty when none was.
    std::string NameAt(const std::string& file) const {
        const auto found = Files.find(file);
        return found != Files.end() ? found->second : std::string();
    }

    std::vector<TConsidered> Considered;
    std::vector<TDone> Dones;
    std::map<std::string, std::string> Files; // file written -> the member's name
    mutable int Looked = 0;

private:
    TRule FRule;
    TLookRule FLook;
    mutable std::mutex FLookLock;
};
