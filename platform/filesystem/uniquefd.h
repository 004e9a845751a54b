#pragma once

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <unistd.h>
#include <utility>

// The one owner of a file descriptor: closes it when it goes out of scope. Move-only.
class TUniqueFd {
public:
    explicit TUniqueFd(int fd = -1) noexcept : FFd(fd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& other) noexcept : FFd(other.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;

    int Get() const noexcept { return FFd; }
    // Hands the descriptor over to the caller, who closes it from now on (for example to see a
    // late write failure that close reports).
    int Release() noexcept { return std::exchange(FFd, -1); }
    void Reset(int fd = -1) noexcept {
        if (FFd >= 0 && FFd != fd)
            ::close(FFd);
        FFd = fd;
    }
    explicit operator bool() const noexcept { return FFd >= 0; }

private:
    int FFd;
};

struct TDirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};
// An open folder listing, closed when it goes out of scope.
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

// Calls `call` again for as long as a signal interrupts it (-1 with errno EINTR); returns what
// the last call returned, with errno as it left it.
template <class Call> auto RetryOnEintr(Call call) {
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}
