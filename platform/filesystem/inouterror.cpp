/*
 * Turns errno values into a small set of numeric codes, and those codes into message texts.
 * FromErrno maps the errno first and the constructor then derives the message from the code alone,
 * so the path never appears in what() and has to be asked for separately.
 */
#include "inouterror.h"

#include <cerrno>
#include <utility>

EInOutError::EInOutError(int code, std::string path)
    : std::runtime_error(MessageFor(code)), FErrorCode(code), FPath(std::move(path)) {}

EInOutError EInOutError::FromErrno(int err, const std::string& path, TPathKind kind) {
    return EInOutError(CodeFromErrno(err, kind), path);
}

int EInOutError::CodeFromErrno(int err, TPathKind kind) noexcept {
    switch (err) {
    case ENOENT:
        return kind == TPathKind::Folder ? 3 : 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    case ENOSPC:
    case EDQUOT:
        return 101;
    default:
        // EIO, which is 5 on Linux, becomes 1005 and so stays distinct from code 5, "File access
        // denied".
        return 1000 + err;
    }
}

std::string EInOutError::MessageFor(int code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}
