#pragma once

#include "resultform.h"

#include <string>
#include <string_view>

// The forms of output that are lines of text (-l, -L, -v, -c, -n). Members and lines are always
// escaped (EscapedField), so that each stays on its line; paths are written as their bytes, so
// that a script gets the name back, except on a terminal, where their control characters are
// escaped too (VisibleControls), since a name must not be able to drive the terminal.
class TTextResults : public TResultForm {
public:
    explicit TTextResults(const TOutputStyle& style) : FStyle(style) {}

    std::string Hit(const std::string& archive, const TSearchHit& hit) override;
    std::string Done(const std::string& archive, const TArchiveEnd& end) override;
    bool Found(const TArchiveEnd& end) const override;

private:
    std::string Painted(std::string_view mark, std::string text) const;
    std::string Path(const std::string& archive) const;
    // What follows the path: `separator`, or NUL with --null.
    std::string AfterPath(std::string_view separator) const;
    std::string Line(const TMatchingLine& line) const;
    std::string MatchingLines(const std::string& archive, const TSearchHit& hit) const;

    TOutputStyle FStyle;
};
