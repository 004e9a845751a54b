#pragma once

#include "memberconsumer.h"
#include "membername.h"
#include "stringlist.h"

#include <set>
#include <string>
#include <utility>

// What the fuzzers ask of an extraction: members that fit `filters` written (documents among them
// hidden, as a search has them), or, with `looks`, looked at first (every other one is turned down
// by its size), those that fit `inner` written to be opened as archives; the files it is told of
// are kept, to be held against the folder.
class TFuzzConsumer final : public TMemberConsumer {
public:
    TFuzzConsumer(TStringList filters, TStringList inner, bool looks)
        : FFilters(std::move(filters)), FInner(std::move(inner)), FLooks(looks) {}

    TMemberDecision Consider(const TMemberInfo& member) override {
        if (MemberFitsFilters(member.Name, FFilters))
            return {.Action = FLooks ? TMemberAction::Look : TMemberAction::Write,
                    .OutcomeFirst = false,
                    .Documents = true};
        if (!FInner.empty() && MemberFitsFilters(member.Name, FInner))
            return {TMemberAction::Inner};
        return {TMemberAction::Skip};
    }
    TMemberAction Look(const TMemberInfo&, std::string_view bytes) const override {
        return bytes.size() % 2 == 0 ? TMemberAction::Write : TMemberAction::Check;
    }
    void Done(const TMemberInfo&, const TMemberOutcome& outcome) override {
        if (outcome.Written)
            Files.insert(std::string(outcome.File));
        // A document's text comes with the file that places its lines.
        if (!outcome.Places.empty())
            Files.insert(std::string(outcome.Places));
    }

    std::set<std::string> Files;

private:
    TStringList FFilters, FInner;
    bool FLooks;
};
