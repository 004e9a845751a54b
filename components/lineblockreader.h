#pragma once

#include "textdecoder.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Reads a file as text through one fixed window that the reader keeps from file to file, so memory
// stays at about two windows whatever the file's size and the length of its lines. The file's bytes
// are decoded to UTF-8 on the way (TTextDecoder). Lines end at CR, LF or CRLF (also when CR ends one
// window and LF begins the next); every other character is ordinary.
class TLineBlockReader {
public:
    static constexpr std::size_t kDefaultWindow = 256 * 1024;
    // Room for the longest UTF-8 character, so that a part of a long line is never empty.
    static constexpr std::size_t kLeastWindow = 4;

    // What the reader hands out, in file order. Text is UTF-8 and cut only between characters;
    // `ascii` says that it is all ASCII.
    class TSink {
    public:
        virtual ~TSink() = default;
        // Whole lines: `lines` begins at a line start and ends with a line break, or at the end of
        // the file. Never empty.
        virtual bool Lines(std::string_view lines, bool ascii) = 0;
        // A line that does not fit the window comes in parts, without its break; `ends` is set on
        // its last part, which may be empty.
        virtual bool LinePart(std::string_view part, bool ends, bool ascii) = 0;
        // Asked after every read of the file.
        virtual bool Interrupted() = 0;
        // The text starts again from its beginning, decoded another way: what was handed out
        // before does not count.
        virtual void Restart() = 0;
    };

    // What a look at a file's bytes as they are, before they are decoded, is handed.
    class TRawSink {
    public:
        virtual ~TRawSink() = default;
        // The file's next bytes, never empty; true stops the reading.
        virtual bool Bytes(std::string_view bytes) = 0;
        // Asked after every read of the file.
        virtual bool Interrupted() = 0;
    };
    enum class TRawOutcome { End, Taken, Interrupted, NotRegular };

    // `window` is in bytes, at least kLeastWindow; tests set a tiny one.
    explicit TLineBlockReader(std::size_t window = kDefaultWindow);

    // Hands `sink` the text of the file at `path`. Stops as soon as a call of the sink returns
    // true and returns true; returns false at the end of the file. After a Lines or LinePart that
    // returned true, the rest of the file is read only when the text taken for UTF-8 held other
    // characters than ASCII, to see that it stays UTF-8 (if it does not, Restart follows and the
    // text comes again). An empty file gives no call but Interrupted. Throws EInOutError when the
    // file cannot be opened or read.
    bool ReadUntil(const std::string& path, TSink& sink);

    // Hands `sink` the bytes of the file at `path` as they are, a window at a time, until a call
    // returns true (Taken) or the file ends (End). A file that is not a regular one is not read
    // (NotRegular): its bytes might not come again for ReadUntil. Throws EInOutError when the file
    // cannot be opened or read.
    TRawOutcome ReadRaw(const std::string& path, TRawSink& sink);

private:
    enum class TOutcome { End, Taken, Interrupted, Restarted };

    TOutcome ReadLines(TSink& sink);
    TOutcome ReadToConfirm(TSink& sink);

    std::size_t FWindow;
    std::unique_ptr<char[]> FBuffer; // made on first need
    TTextDecoder FDecoder;
};
