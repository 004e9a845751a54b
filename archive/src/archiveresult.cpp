/*
 * Maps an errno value to a problem, with running out of handles overriding the caller's code.
 */
#include "archiveresult.h"

#include <cerrno>
#include <cstring>

TArchiveProblem SystemProblem(TNoticeCode code, int error, const std::string& prefix) {
    const bool outOfHandles = error == EMFILE || error == ENFILE;
    return {outOfHandles ? NcOutOfHandles : code, prefix + std::strerror(error)};
}
