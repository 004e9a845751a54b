/*
 * Turns a hit, or the end of an archive, into the bytes of the text forms. Hit serves the forms
 * that report what was found and Done the one that reports archives without the text, so for a
 * given form at most one of them returns anything. Both build on Path, which applies the colour
 * and terminal settings, and on the NUL setting in FStyle. Nothing is kept between calls.
 */
#include "textresults.h"

#include "innerarchives.h"
#include "sgr.h"
#include "visibletext.h"

#include <algorithm>
#include <cstdint>

namespace {

// The matching lines of a hit, or with an empty search text its members.
std::uint64_t CountOf(const TSearchHit& hit) {
    if (hit.Settings->Text.empty())
        return hit.Matches.size();
    std::uint64_t count = 0;
    // Lines beyond the listing limits count too: 10 listed and 3 left out give 13, though
    // MatchingLines writes only the 10.
    for (const TMemberMatches& member : hit.Matches)
        count += member.Lines.size() + member.LinesLeftOut;
    return count;
}

} // namespace

std::string TTextResults::Painted(std::string_view mark, std::string text) const {
    if (!FStyle.Color || text.empty())
        return text;
    return std::string(mark).append(text).append(Sgr::Reset);
}

std::string TTextResults::Path(const std::string& archive) const {
    return Painted(Sgr::Archive, FStyle.Terminal ? VisibleControls(archive) : archive);
}

std::string TTextResults::AfterPath(std::string_view separator) const {
    // Built by length, since a string made from a literal holding just NUL would come out empty.
    return FStyle.NullEnds ? std::string(1, '\0') : std::string(separator);
}

std::string TTextResults::Line(const TMatchingLine& line) const {
    const std::string& text = line.Excerpt.Line;
    // The marks are offsets in raw bytes, so the line is cut first and each piece escaped
    // afterwards. Begin is limited to the text before end is worked out, because std::clamp needs
    // its low bound no higher than its high one: marks 5 and 50 in a text of 8 bytes give 5 and 8.
    const std::size_t begin = std::min(line.MarkBegin, text.size());
    const std::size_t end = std::clamp(line.MarkEnd, begin, text.size());
    return EscapedField(std::string_view(text).substr(0, begin)) +
           Painted(Sgr::Match, EscapedField(std::string_view(text).substr(begin, end - begin))) +
           EscapedField(std::string_view(text).substr(end));
}

// ARCHIVE › MEMBER:LINE:TEXT for each line, or ARCHIVE › MEMBER for each member without lines.
std::string TTextResults::MatchingLines(const std::string& archive, const TSearchHit& hit) const {
    const std::string head = Path(archive) + AfterPath(NestingSeparator);
    std::string text;
    for (const TMemberMatches& member : hit.Matches) {
        const std::string name = head + Painted(Sgr::Member, EscapedField(member.Member));
        if (hit.Settings->Text.empty())
            text.append(name).append("\n");
        // Places may be shorter than Lines; a line without a place falls back on the member's
        // name.
        for (std::size_t i = 0; i < member.Lines.size(); ++i) {
            const TMatchingLine& line = member.Lines[i];
            // A document's line is named by its place in the document.
            const std::string place =
                i < member.Places.size()
                    ? head + Painted(Sgr::Member, EscapedField(ShownPlace(member.Member, member.Places[i])))
                    : name;
            text.append(place)
                .append(":")
                .append(Painted(Sgr::LineNumber, std::to_string(line.Number)))
                .append(":")
                .append(Line(line))
                .append("\n");
        }
    }
    return text;
}

std::string TTextResults::Hit(const std::string& archive, const TSearchHit& hit) {
    const char end = FStyle.NullEnds ? '\0' : '\n';
    switch (FStyle.Form) {
    case TOutputForm::Archives:
        return Path(archive) + end;
    case TOutputForm::Verbose:
        return Path(archive) + "\t" + Painted(Sgr::Member, EscapedField(ShownPlace(hit.Member, hit.Place))) + "\t" +
               EscapedField(hit.Line) + end;
    case TOutputForm::Count:
        // With NullEnds the NUL replaces only the colon; the count still ends in a newline.
        return Path(archive) + AfterPath(":") + std::to_string(CountOf(hit)) + "\n";
    case TOutputForm::Lines:
        return MatchingLines(archive, hit);
    case TOutputForm::ArchivesWithout:
    case TOutputForm::Json:
        break;
    }
    return {};
}

std::string TTextResults::Done(const std::string& archive, const TArchiveEnd& end) {
    if (FStyle.Form != TOutputForm::ArchivesWithout || !end.SearchedWithoutHit())
        return {};
    return Path(archive) + (FStyle.NullEnds ? '\0' : '\n');
}

bool TTextResults::Found(const TArchiveEnd& end) const {
    // Without a hit is not enough for ArchivesWithout: an archive that was dropped or had problems
    // does not count as found.
    return FStyle.Form == TOutputForm::ArchivesWithout ? end.SearchedWithoutHit() : end.Hit;
}
