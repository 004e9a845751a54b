#include "lineblockreader.h"

#include "inouterror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

class TFileHandle {
public:
    explicit TFileHandle(int fd) noexcept : FFd(fd) {}
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    ~TFileHandle() {
        if (FFd >= 0)
            close(FFd);
    }
    int Get() const noexcept { return FFd; }

private:
    int FFd;
};

// The offset just past the last line break in `text`, or 0 when it holds none.
std::size_t EndOfLastBreak(std::string_view text) noexcept {
    const auto* lf = static_cast<const char*>(memrchr(text.data(), '\n', text.size()));
    const char* from = lf ? lf + 1 : text.data();
    const auto* cr =
        static_cast<const char*>(memrchr(from, '\r', text.size() - static_cast<std::size_t>(from - text.data())));
    const char* last = cr ? cr : lf;
    return last ? static_cast<std::size_t>(last - text.data()) + 1 : 0;
}

} // namespace

void TLineBlockReader::Grow(std::size_t kept) {
    const std::size_t capacity = FCapacity == 0 ? kBlockSize : FCapacity * 2;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    if (kept != 0)
        std::memcpy(buffer.get(), FBuffer.get(), kept);
    FBuffer = std::move(buffer);
    FCapacity = capacity;
}

bool TLineBlockReader::ReadUntil(const std::string& path, const std::function<bool(std::string_view)>& onBlock) {
    // Non-blocking, so that opening a FIFO without a writer cannot hang; plain files ignore it.
    const TFileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0)
        throw EInOutError::FromErrno(errno, path);
    if (FCapacity == 0)
        Grow(0);

    std::size_t kept = 0;       // bytes of an unfinished line at the buffer's start
    bool skipLeadingLf = false; // the previous block ended in CR, so an LF next belongs to it
    bool found = false;
    for (;;) {
        if (kept == FCapacity)
            Grow(kept);
        const ssize_t got = read(file.Get(), FBuffer.get() + kept, FCapacity - kept);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError::FromErrno(errno, path);
        }
        std::string_view text(FBuffer.get(), kept + static_cast<std::size_t>(got));
        if (skipLeadingLf && !text.empty()) {
            if (text.front() == '\n')
                text.remove_prefix(1);
            skipLeadingLf = false;
        }
        if (got == 0) {
            found = !text.empty() && onBlock(text);
            break;
        }
        const std::size_t whole = EndOfLastBreak(text);
        if (whole != 0) {
            if (onBlock(text.substr(0, whole))) {
                found = true;
                break;
            }
            skipLeadingLf = text[whole - 1] == '\r';
        }
        kept = text.size() - whole;
        std::memmove(FBuffer.get(), text.data() + whole, kept);
    }
    if (FCapacity > 16 * kBlockSize) {
        FBuffer.reset();
        FCapacity = 0;
    }
    return found;
}
