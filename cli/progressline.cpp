#include "progressline.h"

#include "writeall.h"

#include <sys/ioctl.h>

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(100);
constexpr std::string_view EraseLine = "\r\033[K";
// Autowrap off while the line is written: should the width be misjudged (wide characters), the
// terminal cuts the line instead of wrapping it onto a second one that erasing would not reach.
constexpr std::string_view WrapOff = "\033[?7l";
constexpr std::string_view WrapOn = "\033[?7h";
constexpr std::string_view Elision = "...";

std::size_t Columns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Terminal columns taken by UTF-8 text, one per character; bytes that are not UTF-8 show as one
// replacement character each.
std::size_t Width(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    return width;
}

// The end of `text` that takes at most `width` columns, starting at a character's first byte.
std::string_view LastColumns(std::string_view text, std::size_t width) {
    std::size_t start = text.size();
    std::size_t taken = 0;
    while (start > 0) {
        std::size_t begin = start - 1;
        while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xc0) == 0x80)
            --begin;
        if (taken + 1 > width)
            break;
        ++taken;
        start = begin;
    }
    return text.substr(start);
}

} // namespace

bool TProgressLine::Due() const {
    return !FDrawn || std::chrono::steady_clock::now() - FLastDraw >= RedrawInterval;
}

void TProgressLine::Draw(std::string_view head, std::string_view tail) {
    // The last column stays free: writing into it leaves some terminals waiting to wrap.
    const std::size_t room = Columns(FFd) - 1;
    std::string line(EraseLine);
    line += WrapOff;
    const std::size_t headWidth = Width(head);
    if (headWidth >= room) {
        line += head; // the terminal cuts it
    } else {
        line += head;
        const std::size_t left = room - headWidth;
        if (Width(tail) <= left)
            line += tail;
        else if (left > Elision.size())
            line.append(Elision).append(LastColumns(tail, left - Elision.size()));
    }
    line += WrapOn;
    WriteAll(FFd, line); // a status line that cannot be written is not worth failing for
    FShown = FDrawn = true;
    FLastDraw = std::chrono::steady_clock::now();
}

void TProgressLine::Erase() {
    if (!FShown)
        return;
    WriteAll(FFd, EraseLine);
    FShown = false;
}
