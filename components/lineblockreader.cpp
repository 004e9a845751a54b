#include "lineblockreader.h"

#include "inouterror.h"
#include "uniquefd.h"
#include "utf8scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// The size of the longest start of `text` that holds only whole characters: a character cut by the
// end of the window waits for the rest of its bytes.
std::size_t WholeCharacters(std::string_view text) noexcept {
    auto isTrail = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 3 && isTrail(lead - 1))
        --lead;
    if (lead == 0)
        return text.size();
    --lead;
    const auto byte = static_cast<unsigned char>(text[lead]);
    const std::size_t size = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    return text.size() - lead >= size ? text.size() : lead;
}

} // namespace

TLineBlockReader::TLineBlockReader(std::size_t window) : FWindow(std::max(window, kLeastWindow)), FDecoder(FWindow) {}

bool TLineBlockReader::ReadUntil(const std::string& path, TSink& sink) {
    // Non-blocking, so that opening a FIFO without a writer cannot hang; plain files ignore it.
    const TUniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file)
        throw EInOutError::FromErrno(errno, path);
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<char[]>(FWindow);
    FDecoder.Begin(file.Get(), path);
    for (;;) {
        TOutcome outcome = ReadLines(sink);
        if (outcome == TOutcome::Taken && FDecoder.Provisional())
            outcome = ReadToConfirm(sink);
        if (outcome != TOutcome::Restarted)
            return outcome != TOutcome::End;
        sink.Restart();
    }
}

TLineBlockReader::TRawOutcome TLineBlockReader::ReadRaw(const std::string& path, TRawSink& sink) {
    const TUniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file)
        throw EInOutError::FromErrno(errno, path);
    struct stat status {};
    if (fstat(file.Get(), &status) != 0)
        throw EInOutError::FromErrno(errno, path);
    if (!S_ISREG(status.st_mode))
        return TRawOutcome::NotRegular;
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<char[]>(FWindow);
    for (;;) {
        const ssize_t got = RetryOnEintr([&] { return read(file.Get(), FBuffer.get(), FWindow); });
        if (got < 0)
            throw EInOutError::FromErrno(errno, path);
        if (sink.Interrupted())
            return TRawOutcome::Interrupted;
        if (got == 0)
            return TRawOutcome::End;
        if (sink.Bytes(std::string_view(FBuffer.get(), static_cast<std::size_t>(got))))
            return TRawOutcome::Taken;
    }
}

// After a hit in text taken for UTF-8: reads on, handing out nothing, until the text ends (the
// hit stands) or a byte shows that it is not UTF-8 after all.
TLineBlockReader::TOutcome TLineBlockReader::ReadToConfirm(TSink& sink) {
    for (;;) {
        const TTextDecoder::TChunk chunk = FDecoder.Read(FBuffer.get(), FWindow);
        if (sink.Interrupted())
            return TOutcome::Interrupted;
        if (chunk.Restarted)
            return TOutcome::Restarted;
        if (chunk.Size == 0)
            return TOutcome::Taken;
    }
}

TLineBlockReader::TOutcome TLineBlockReader::ReadLines(TSink& sink) {
    char* const buffer = FBuffer.get();
    std::size_t kept = 0;       // bytes of an unfinished line (or character) at the window's start
    bool inLongLine = false;    // parts of a line longer than the window were handed out
    bool skipLeadingLf = false; // the text so far ended in CR, so an LF next belongs to it
    // The first byte beyond ASCII in the window's text, npos when there is none: what lies before it
    // takes the fast way.
    std::size_t nonAscii = std::string_view::npos;
    auto ascii = [&](std::string_view block) {
        return nonAscii == std::string_view::npos ||
               nonAscii >= static_cast<std::size_t>(block.data() + block.size() - buffer);
    };
    // Moves an unfinished line to the window's start and returns its size.
    auto keep = [&](std::string_view rest) {
        const auto from = static_cast<std::size_t>(rest.data() - buffer);
        if (nonAscii != std::string_view::npos && nonAscii >= from)
            nonAscii -= from;
        else if (nonAscii != std::string_view::npos)
            nonAscii = IsAscii(rest) ? std::string_view::npos : FirstNonAscii(rest);
        std::memmove(buffer, rest.data(), rest.size());
        return rest.size();
    };
    for (;;) {
        const TTextDecoder::TChunk chunk = FDecoder.Read(buffer + kept, FWindow - kept);
        if (sink.Interrupted())
            return TOutcome::Interrupted;
        if (chunk.Restarted)
            return TOutcome::Restarted;
        if (nonAscii == std::string_view::npos && chunk.FirstNonAscii != chunk.Size)
            nonAscii = kept + chunk.FirstNonAscii;
        std::string_view text(buffer, kept + chunk.Size);
        if (skipLeadingLf && !text.empty()) {
            if (text.front() == '\n')
                text.remove_prefix(1);
            skipLeadingLf = false;
        }
        auto taken = [](bool stop) { return stop ? TOutcome::Taken : TOutcome::End; };
        if (chunk.Size == 0) {
            if (inLongLine)
                return taken(sink.LinePart(text, true, ascii(text)));
            return taken(!text.empty() && sink.Lines(text, ascii(text)));
        }
        if (inLongLine) {
            const std::size_t lineEnd = FirstBreak(text);
            if (lineEnd == std::string_view::npos) {
                const std::string_view part = text.substr(0, WholeCharacters(text));
                if (sink.LinePart(part, false, ascii(part)))
                    return TOutcome::Taken;
                kept = keep(text.substr(part.size()));
                continue;
            }
            const std::string_view part = text.substr(0, lineEnd);
            if (sink.LinePart(part, true, ascii(part)))
                return TOutcome::Taken;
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
            const std::string_view lines = text.substr(0, whole);
            if (sink.Lines(lines, ascii(lines)))
                return TOutcome::Taken;
            skipLeadingLf = text[whole - 1] == '\r';
        }
        const std::string_view rest = text.substr(whole);
        if (rest.size() == FWindow) {
            const std::string_view part = rest.substr(0, WholeCharacters(rest));
            if (sink.LinePart(part, false, ascii(part)))
                return TOutcome::Taken;
            inLongLine = true;
            kept = keep(rest.substr(part.size()));
        } else {
            kept = keep(rest);
        }
    }
}
