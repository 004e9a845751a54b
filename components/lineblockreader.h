#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Reads a file as blocks of whole lines (CR, LF or CRLF end a line) through one buffer that the
// reader keeps from file to file. Memory stays at one block whatever the file's size, unless a
// single line is longer than a block: the buffer then grows to hold that line, and goes back to
// its usual size after the file.
class TLineBlockReader {
public:
    static constexpr std::size_t kBlockSize = 256 * 1024;

    // Hands `onBlock` the text of the file at `path`, in order, as blocks that each begin at a
    // line start and end with a line break, except that the last may end at the end of the file.
    // Stops when `onBlock` returns true (the rest of the file is left unread) and returns true;
    // returns false at the end of the file. An empty file gives no block.
    // Throws EInOutError when the file cannot be opened or read.
    bool ReadUntil(const std::string& path, const std::function<bool(std::string_view)>& onBlock);

private:
    void Grow(std::size_t kept);

    std::unique_ptr<char[]> FBuffer;
    std::size_t FCapacity = 0;
};
