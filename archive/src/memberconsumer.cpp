#include "memberconsumer.h"

TMemberAction TMemberConsumer::Look(std::string_view, std::string_view) const {
    return TMemberAction::Write;
}

void TMemberConsumer::Done(const TMemberInfo&, const TMemberOutcome&) {}
