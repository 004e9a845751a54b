#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Reads a file through one fixed window that the reader keeps from file to file, so memory stays
// at one window whatever the file's size and the length of its lines. Lines end at CR, LF or CRLF
// (also when CR ends one window and LF begins the next); every other byte is ordinary.
class TLineBlockReader {
public:
    static constexpr std::size_t kDefaultWindow = 256 * 1024;

    // What the reader hands out, in file order.
    class TSink {
    public:
        virtual ~TSink() = default;
        // Whole lines: `lines` begins at a line start and ends with a line break, or at the end of
        // the file. Never empty.
        virtual bool Lines(std::string_view lines) = 0;
        // A line that does not fit the window comes in parts, without its break; `ends` is set on
        // its last part, which may be empty.
        virtual bool LinePart(std::string_view part, bool ends) = 0;
        // Asked after every read of the file.
        virtual bool Interrupted() = 0;
    };

    // `window` is in bytes and at least 1; tests set a tiny one.
    explicit TLineBlockReader(std::size_t window = kDefaultWindow);

    // Hands `sink` the text of the file at `path`. Stops as soon as a call of the sink returns
    // true (the rest of the file is left unread) and returns true; returns false at the end of the
    // file. An empty file gives no call but Interrupted. Throws EInOutError when the file cannot be
    // opened or read.
    bool ReadUntil(const std::string& path, TSink& sink);

private:
    std::size_t FWindow;
    std::unique_ptr<char[]> FBuffer; // made on first need
};
