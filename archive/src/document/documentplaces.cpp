/*
 * Turns line numbers of a document's text into the places where they stand, going through the
 * places file once from front to back. The wanted lines are visited in ascending order by way of
 * an index, so that one pass over the records serves them together, while the answers keep the
 * caller's order. A file that does not open leaves each answer empty.
 */
#include "documentplaces.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <numeric>

namespace {

struct TPlaceRecord {
    std::uint64_t First = 0;
    bool Counted = false;
    std::string Label;
};

// "<first>\t=\t<label>" or "<first>\t#\t<label>"; false for anything else.
bool ParseRecord(const std::string& line, TPlaceRecord& record) {
    const char* end = line.data() + line.size();
    const auto [next, error] = std::from_chars(line.data(), end, record.First);
    if (error != std::errc() || end - next < 3 || next[0] != '\t' || next[2] != '\t' ||
        (next[1] != '=' && next[1] != '#'))
        return false;
    record.Counted = next[1] == '#';
    record.Label.assign(next + 3, end);
    return true;
}

std::string PlaceOf(const TPlaceRecord& record, std::uint64_t line) {
    // No record has a first line of 0, so 0 marks a line before the first record, which has no
    // place.
    if (record.First == 0)
        return {};
    return record.Counted ? record.Label + ' ' + std::to_string(line - record.First + 1) : record.Label;
}

} // namespace

std::vector<std::string> DocumentPlaces(const std::string& placesFile, const std::vector<std::uint64_t>& lines) {
    std::vector<std::string> places(lines.size());
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lines[a] < lines[b]; });
    std::ifstream in(placesFile, std::ios::binary);
    if (!in)
        return places;
    // Records come in the order of their first lines: each line's is the last that begins at or
    // before it.
    TPlaceRecord current, next;
    bool haveNext = false;
    std::string text;
    const auto readNext = [&] {
        haveNext = false;
        // Records that do not parse, or do not begin after the one in hand, are passed over, so
        // the first lines strictly rise.
        while (!haveNext && std::getline(in, text))
            haveNext = ParseRecord(text, next) && next.First > current.First;
    };
    readNext();
    for (const std::size_t index : order) {
        const std::uint64_t line = lines[index];
        while (haveNext && next.First <= line) {
            current = std::move(next);
            readNext();
        }
        places[index] = line >= current.First ? PlaceOf(current, line) : std::string();
    }
    return places;
}
