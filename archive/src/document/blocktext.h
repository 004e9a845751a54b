#pragma once

#include "documenttext.h"
#include "xmlreader.h"

#include <initializer_list>
#include <string_view>
#include <vector>

// Which elements of a kind of XML make the lines of its text: a word-processing paragraph, a
// slide's text frame, a block of an XHTML chapter. Names are without their namespace.
struct TBlockRules {
    std::vector<std::string_view> Lines; // each makes a line of its own; one inside another splits it
    std::vector<std::string_view> Joins; // starts another piece of the line, after a blank (a paragraph of a frame)
    std::vector<std::string_view> Skips; // nothing inside is text (deleted text, a fallback, notes)
    // When not empty, text counts only inside these (a run's text in OOXML); else anywhere in a line.
    std::vector<std::string_view> TextIn;
    std::vector<std::string_view> Tabs;   // a tab
    std::vector<std::string_view> Breaks; // a line break within a paragraph: a blank, as a line is one
    std::vector<std::string_view> Hyphens;
    std::string_view Spaces; // ODF's <text:s text:c="n"/>: n blanks
};

// Writes the text of one XML part line by line as `rules` say. A problem of the writer (the write
// budget) ends the reading.
class TBlockTextHandler final : public TXmlHandler {
public:
    // Both must outlive this.
    TBlockTextHandler(const TBlockRules& rules, TDocumentTextWriter& writer) : FRules(rules), FWriter(writer) {}

    void Start(std::string_view name, const char* const* attributes) override;
    void End(std::string_view name) override;
    void Text(std::string_view text) override;

private:
    void Put(std::string_view text);
    void EndLine();

    const TBlockRules& FRules;
    TDocumentTextWriter& FWriter;
    int FLines = 0;    // line elements open
    int FSkipping = 0; // skipped elements open
    int FTextIn = 0;   // elements open that text counts in
    bool FLineHasText = false;
    bool FJoinPending = false; // a blank goes before the next text of the line
};

bool NameIn(const std::vector<std::string_view>& names, std::string_view name);
