/*
 * Neutral defaults: a member's bytes pass, nothing looks along, and its outcome is ignored.
 */
#include "memberconsumer.h"

TMemberAction TMemberConsumer::Look(const TMemberInfo&, std::string_view) const {
    // The member loop lets the bytes through on any answer but Check.
    return TMemberAction::Write;
}

std::unique_ptr<TMemberLookAlong> TMemberConsumer::LookAlong(const TMemberInfo&) const {
    return nullptr;
}

void TMemberConsumer::Done(const TMemberInfo&, const TMemberOutcome&) {}
