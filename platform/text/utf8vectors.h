#pragma once

#include <cstddef>

// Checks whole blocks of 32 bytes at a time, with AVX2, for byte sequences that cannot be UTF-8,
// after the classification of Keiser and Lemire ("Validating UTF-8 in less than one instruction
// per byte"): the high and low nibbles of each byte and of the one before it, looked up in three
// small tables, tell every bad pair, and the bytes two and three back tell where continuation bytes
// must be. `base` must begin a character; the check covers [0, size rounded down to 32 bytes),
// less the last character when it is cut there, and returns where it stopped: the caller checks
// from there one character at a time. Returns 0 without AVX2. On a bad sequence, `bad` is set.
std::size_t CheckUtf8Blocks(const char* base, std::size_t size, bool& bad) noexcept;
