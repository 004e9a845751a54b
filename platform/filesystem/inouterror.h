#pragma once

#include <stdexcept>
#include <string>

// What a failing path was meant to be: a missing file and a missing folder give different codes.
enum class TPathKind { File, Folder };

// An input/output error: a numeric code and, as message, the classic text for that code
// ("File not found", "File access denied", ..., "I/O error %d"). The path concerned, when known,
// is kept beside the message so that reports can say where.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code, std::string path = {});

    // Builds the error for a failed system call from its errno value.
    static EInOutError FromErrno(int err, const std::string& path, TPathKind kind = TPathKind::File);

    // The code for an errno value: missing file 2, missing folder 3, too many open files 4,
    // no permission 5, no space 101; any other errno e gives 1000 + e, clear of the table.
    static int CodeFromErrno(int err, TPathKind kind) noexcept;
    static std::string MessageFor(int code);

    int ErrorCode() const noexcept { return FErrorCode; }
    const std::string& Path() const noexcept { return FPath; }

private:
    int FErrorCode;
    std::string FPath;
};
