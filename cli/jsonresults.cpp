/*
 * Writes each event of a search as one line of JSON. Begun clears the counters, Hit adds each
 * member's counts to them while writing its matches, and Done writes the totals, so the calls for
 * one archive must not mix with another's. Names and line texts pass through Data, which picks
 * plain text or base64, and Line turns the finished object into text.
 */
#include "jsonresults.h"

#include "innerarchives.h"
#include "textdecoder.h"

#include <algorithm>
#include <cstring>
#include <nettle/base64.h>
#include <nlohmann/json.hpp>
#include <string_view>

// In the order written, as ripgrep writes its keys: "type" first.
using json = nlohmann::ordered_json;

namespace {

// The length includes padding, so one byte gives four characters; the raw encoder adds no
// terminating null, and the string is exactly filled.
std::string Base64(std::string_view bytes) {
    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(text.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return text;
}

// Bytes that may not be UTF-8: a name or a line, as ripgrep writes them.
json Data(std::string_view bytes) {
    if (IsUtf8(bytes))
        return {{"text", bytes}};
    return {{"bytes", Base64(bytes)}};
}

// The levels of a member's name, as the search core joined them.
json Levels(const std::string& member) {
    // The text after the last separator is added after the loop, so a name without a separator
    // gives one level and the array is never empty.
    json levels = json::array();
    const std::size_t separator = std::strlen(NestingSeparator);
    std::size_t start = 0;
    for (std::size_t at; (at = member.find(NestingSeparator, start)) != std::string::npos; start = at + separator)
        levels.push_back(Data(std::string_view(member).substr(start, at - start)));
    levels.push_back(Data(std::string_view(member).substr(start)));
    return levels;
}

json Match(const std::string& archive, const TMemberMatches& member, const TMatchingLine* line,
           const std::string* place) {
    json data = {{"path", Data(archive)}, {"members", Levels(member.Member)}};
    // In a document: where the line stands in it ("paragraph 12").
    if (place != nullptr)
        data["place"] = Data(*place);
    // Without a line the keys stay, with null or an empty array, but cut_before and cut_after are
    // not written.
    if (line == nullptr) {
        data["line_number"] = nullptr;
        data["lines"] = nullptr;
        data["submatches"] = json::array();
    } else {
        const std::string& text = line->Excerpt.Line;
        // Marks are held within the excerpt, so substr cannot throw and end is never below begin:
        // in a text of 10 bytes, marks 8 to 14 become 8 to 10, and 12 to 14 become 10 to 10.
        const std::size_t begin = std::min(line->MarkBegin, text.size());
        const std::size_t end = std::clamp(line->MarkEnd, begin, text.size());
        data["line_number"] = line->Number;
        data["lines"] = Data(text);
        data["cut_before"] = line->Excerpt.CutBefore;
        data["cut_after"] = line->Excerpt.CutAfter;
        data["submatches"] = json::array(
            {{{"match", Data(std::string_view(text).substr(begin, end - begin))}, {"start", begin}, {"end", end}}});
    }
    return {{"type", "match"}, {"data", std::move(data)}};
}

// Indent -1 keeps the object on one line, and line breaks inside strings are escaped, so the added
// newline is the only one.
std::string Line(const json& message, bool asciiOnly) {
    // Every string is UTF-8 or went to base64; replace only keeps a mistake from ending the run.
    return message.dump(-1, ' ', asciiOnly, json::error_handler_t::replace) + "\n";
}

} // namespace

std::string TJsonResults::Begun(const std::string& archive) {
    FMembers = FLines = FLinesLeftOut = 0;
    return Line({{"type", "begin"}, {"data", {{"path", Data(archive)}}}}, FTerminal);
}

std::string TJsonResults::Hit(const std::string& archive, const TSearchHit& hit) {
    std::string text;
    for (const TMemberMatches& member : hit.Matches) {
        ++FMembers;
        // Lines left out count as matched too: 5 lines listed and 3 left out add 8 here and 3 to
        // FLinesLeftOut.
        FLines += member.Lines.size() + member.LinesLeftOut;
        FLinesLeftOut += member.LinesLeftOut;
        if (hit.Settings->Text.empty())
            text += Line(Match(archive, member, nullptr, nullptr), FTerminal);
        // Places may be shorter than Lines, or empty; a line without a place gets no "place" key.
        for (std::size_t i = 0; i < member.Lines.size(); ++i)
            text +=
                Line(Match(archive, member, &member.Lines[i], i < member.Places.size() ? &member.Places[i] : nullptr),
                     FTerminal);
    }
    return text;
}

std::string TJsonResults::Done(const std::string& archive, const TArchiveEnd& end) {
    return Line({{"type", "end"},
                 {"data",
                  {{"path", Data(archive)},
                   {"matched_members", FMembers},
                   {"matched_lines", FLines},
                   {"lines_left_out", FLinesLeftOut},
                   {"problems", end.Problems},
                   {"stopped", end.Dropped}}}},
                FTerminal);
}
