#include "lineblockreader.h"

#include "inouterror.h"
#include "uniquefd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The offset just past the last line break in `text`, or 0 when it holds none.
std::size_t EndOfLastBreak(std::string_view text) noexcept {
    const auto* lf = static_cast<const char*>(memrchr(text.data(), '\n', text.size()));
    const char* from = lf ? lf + 1 : text.data();
    const auto* cr =
        static_cast<const char*>(memrchr(from, '\r', text.size() - static_cast<std::size_t>(from - text.data())));
    const char* last = cr ? cr : lf;
    return last ? static_cast<std::size_t>(last - text.data()) + 1 : 0;
}

// The offset of the first line break in `text`, or npos when it holds none; memchr is many times
// faster than a byte-by-byte look at both break bytes.
std::size_t FirstBreak(std::string_view text) noexcept {
    const auto* lf = static_cast<const char*>(std::memchr(text.data(), '\n', text.size()));
    const std::size_t beforeLf = lf ? static_cast<std::size_t>(lf - text.data()) : text.size();
    const auto* cr = static_cast<const char*>(std::memchr(text.data(), '\r', beforeLf));
    if (cr)
        return static_cast<std::size_t>(cr - text.data());
    return lf ? beforeLf : std::string_view::npos;
}

} // namespace

TLineBlockReader::TLineBlockReader(std::size_t window) : FWindow(std::max<std::size_t>(window, 1)) {}

bool TLineBlockReader::ReadUntil(const std::string& path, TSink& sink) {
    // Non-blocking, so that opening a FIFO without a writer cannot hang; plain files ignore it.
    const TUniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file)
        throw EInOutError::FromErrno(errno, path);
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<char[]>(FWindow);

    std::size_t kept = 0;       // bytes of an unfinished line at the window's start
    bool inLongLine = false;    // parts of a line longer than the window were handed out
    bool skipLeadingLf = false; // the text so far ended in CR, so an LF next belongs to it
    for (;;) {
        const ssize_t got = RetryOnEintr([&] { return read(file.Get(), FBuffer.get() + kept, FWindow - kept); });
        if (got < 0)
            throw EInOutError::FromErrno(errno, path);
        if (sink.Interrupted())
            return true;
        std::string_view text(FBuffer.get(), kept + static_cast<std::size_t>(got));
        if (skipLeadingLf && !text.empty()) {
            if (text.front() == '\n')
                text.remove_prefix(1);
            skipLeadingLf = false;
        }
        if (got == 0) {
            if (inLongLine)
                return sink.LinePart(text, true);
            return !text.empty() && sink.Lines(text);
        }
        if (inLongLine) {
            const std::size_t lineEnd = FirstBreak(text);
            if (lineEnd == std::string_view::npos) {
                if (sink.LinePart(text, false))
                    return true;
                kept = 0;
                continue;
            }
            if (sink.LinePart(text.substr(0, lineEnd), true))
                return true;
            inLongLine = false;
            std::size_t next = lineEnd + 1;
            if (text[lineEnd] == '\r') {
                if (next == text.size())
                    skipLeadingLf = true;
                else if (text[next] == '\n')
                    ++next;
            }
            text.remove_prefix(next);
        }
        const std::size_t whole = EndOfLastBreak(text);
        if (whole != 0) {
            if (sink.Lines(text.substr(0, whole)))
                return true;
            skipLeadingLf = text[whole - 1] == '\r';
        }
        const std::string_view rest = text.substr(whole);
        if (rest.size() == FWindow) {
            if (sink.LinePart(rest, false))
                return true;
            inLongLine = true;
            kept = 0;
        } else {
            std::memmove(FBuffer.get(), rest.data(), rest.size());
            kept = rest.size();
        }
    }
}
