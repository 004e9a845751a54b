#pragma once

#include "noticecodes.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

// Why a step of the archive library did not succeed: the notice it comes under and, where it
// helps, what the system, a decoder or the data said (may be empty).
struct TArchiveProblem {
    TNoticeCode Code;
    std::string Detail;
};

// What a step of the archive library gives: its value when it succeeded (Ok()), else the problem.
// This is the one way the library reports what goes wrong with an archive or a member; exceptions
// are left to what cannot go on at all (memory running out).
template <class T> class [[nodiscard]] TArchiveResult {
public:
    TArchiveResult(T value) : FState(std::in_place_index<0>, std::move(value)) {}
    TArchiveResult(TArchiveProblem problem) : FState(std::in_place_index<1>, std::move(problem)) {}

    bool Ok() const noexcept { return FState.index() == 0; }
    // Only when Ok(); otherwise std::bad_variant_access, as asking for it is a bug.
    T& Value() & { return std::get<0>(FState); }
    const T& Value() const& { return std::get<0>(FState); }
    T&& Value() && { return std::get<0>(std::move(FState)); }
    // Only when !Ok().
    const TArchiveProblem& Problem() const& { return std::get<1>(FState); }
    TArchiveProblem&& Problem() && { return std::get<1>(std::move(FState)); }

private:
    std::variant<T, TArchiveProblem> FState;
};

// A step that gives nothing but success or its problem. A default-made one is success, so
// `return {};` says that all went well.
template <> class [[nodiscard]] TArchiveResult<void> {
public:
    TArchiveResult() = default;
    TArchiveResult(TArchiveProblem problem) : FProblem(std::move(problem)) {}

    bool Ok() const noexcept { return !FProblem.has_value(); }
    // Only when !Ok(); otherwise std::bad_optional_access.
    const TArchiveProblem& Problem() const& { return FProblem.value(); }
    TArchiveProblem&& Problem() && { return std::move(FProblem).value(); }

private:
    std::optional<TArchiveProblem> FProblem;
};
using TArchiveStatus = TArchiveResult<void>;

// The problem a failed system call of a step stands for: NcOutOfHandles when the process or the
// system has no file handle left, whatever the step, else `code`; the detail is `prefix` and the
// system's reason.
TArchiveProblem SystemProblem(TNoticeCode code, int error, const std::string& prefix = {});
