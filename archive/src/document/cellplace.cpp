/*
 * Converts between column and row numbers and spreadsheet cell names, where letters count in base
 * 26 without a zero.
 */
#include "cellplace.h"

#include <algorithm>

namespace {

// Columns and rows past these are no spreadsheet's: a reference beyond them is not trusted.
constexpr std::uint64_t MaxColumn = 1u << 20;
constexpr std::uint64_t MaxRow = std::uint64_t{1} << 32;

} // namespace

std::string CellPlace(std::string_view sheet, std::uint64_t column, std::uint64_t row) {
    std::string letters;
    // Taking 1 off first makes Z a digit of its own: 28 gives B, then 1 gives A, so "AB".
    for (std::uint64_t n = std::max<std::uint64_t>(column, 1); n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return "sheet " + std::string(sheet) + ", cell " + letters + std::to_string(row);
}

bool ParseCellReference(std::string_view reference, std::uint64_t& column, std::uint64_t& row) {
    std::size_t at = 0;
    std::uint64_t c = 0, r = 0;
    // "AB" gives 1, then 1 * 26 + 2 = 28. Checking the limit at each character keeps long input
    // from overflowing.
    for (; at < reference.size() && reference[at] >= 'A' && reference[at] <= 'Z'; ++at)
        if ((c = c * 26 + static_cast<std::uint64_t>(reference[at] - 'A' + 1)) > MaxColumn)
            return false;
    const std::size_t digits = at;
    for (; at < reference.size() && reference[at] >= '0' && reference[at] <= '9'; ++at)
        if ((r = r * 10 + static_cast<std::uint64_t>(reference[at] - '0')) > MaxRow)
            return false;
    // The outputs are set only after this, so a failure leaves them as they were.
    if (digits == 0 || at == digits || at != reference.size() || r == 0)
        return false;
    column = c;
    row = r;
    return true;
}
