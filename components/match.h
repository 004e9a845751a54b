#pragma once

#include "brkapart.h"
#include "lineblockreader.h"
#include "lineexcerpt.h"
#include "longlinematch.h"
#include "stringlist.h"
#include "wildpattern.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A line that matched, as a list of every match shows it: its number in the file (from 1), its
// excerpt (TLineExcerpt), and the bytes of the excerpt that the match takes, [MarkBegin, MarkEnd).
struct TMatchingLine {
    std::uint64_t Number = 0;
    TLineExcerpt Excerpt;
    std::size_t MarkBegin = 0, MarkEnd = 0;
};

// Answers one question: does a text, or any line of a set of text files, match a wildcard
// pattern ('*' any run, '?' one character)? The pattern is looked for anywhere: "abc" matches every
// subject that holds "abc". Each file's encoding is decided from its bytes (UTF-8, UTF-16 with a
// byte order mark, or Windows-1252: TTextDecoder) and the pattern, typed as UTF-8, is compared with
// its text as characters (TWildPattern). A line of a file ends at CR, LF or CRLF; every other
// character, NUL and Ctrl-Z included, is ordinary, and nothing is cut at any length. Files are read
// through a fixed window, so memory does not grow with the length of a line.
class TMatch {
public:
    TMatch();

    // False: letters are compared without regard to case, by Unicode simple case folding.
    bool CaseSensitive() const noexcept { return FCaseSensitive; }
    void SetCaseSensitive(bool value);

    // False: Source is the text to test. True: Source is a ";"-separated list of file names.
    // Set it before Source.
    bool SourceIsFile() const noexcept { return FSourceIsFile; }
    void SetSourceIsFile(bool value) noexcept { FSourceIsFile = value; }

    // Stored with a star added at each end (LinePattern). Before the first SetPattern, and for an
    // empty pattern, everything matches: every text, and every file that holds at least one line.
    std::string Pattern() const;
    void SetPattern(std::string_view value);
    // The pattern that a line is compared with for a search text: the text with a star at each end.
    static std::string LinePattern(std::string_view text);

    std::string Source() const;
    void SetSource(const std::string& value);

    // The files to test, taken as they are, so that a name holding ";" stays whole.
    const TStringList& SourceFiles() const noexcept { return FSourceFiles; }
    void SetSourceFiles(const TStringList& value) { FSourceFiles = value; }

    // On (the default), only the lines that hold the pattern's longest literal piece are
    // compared in full, which is what makes a search fast; off, every line is. The answers are
    // the same; the switch is there so that tests can hold both ways to that.
    void SetLiteralSearch(bool value);

    // The window files are read through, in bytes (TLineBlockReader::kDefaultWindow unless set);
    // tests set a tiny one so that short fixtures hold lines longer than the window.
    void SetReadWindow(std::size_t bytes) { FReader = TLineBlockReader(bytes); }

    // Called in file mode after every read of a file; returning true stops Execute at once: it
    // returns false and Aborted() is true. May be empty.
    std::function<bool()> OnProgress;
    bool Aborted() const noexcept { return FAborted; }

    // True when the source matches. In file mode every file of the list is opened and read, also
    // after a match (the file that matched may be left unread from there on); a file that cannot
    // be opened or read throws EInOutError. An empty list gives false.
    bool Execute();

    // Every line of the file at `path` that matches, in order: the first `keep` of them go to
    // `lines` (which is emptied first); the return value counts them all. Lines are numbered as
    // they end at CR, LF or CRLF; a last line without a break counts. An empty pattern matches
    // every line. OnProgress is asked as by Execute; after a stop, Aborted() is true and what was
    // found so far is returned. Throws EInOutError when the file cannot be opened or read.
    std::uint64_t ListMatches(const std::string& path, std::size_t keep, std::vector<TMatchingLine>& lines);

    // After Execute gave true in file mode: the first line that matched, as UTF-8, whole or cut
    // around where the match begins.
    const TLineExcerpt& HitLine() const noexcept { return FHitLine; }

private:
    const TWildPattern& CompiledPattern();
    bool MayHold(const std::string& name);
    bool SearchFile(const std::string& name, TLongLineMatch& longLine);
    void ReadThrough(const std::string& name);

    bool FCaseSensitive = false;
    bool FSourceIsFile = false;
    bool FLiteralSearch = true;
    std::string FPatternText;
    std::string FSourceText;
    TStringList FSourceFiles;
    mutable TBrkApart FSplitter;             // scratch for turning the file list into one text and back
    std::unique_ptr<TWildPattern> FCompiled; // built on first need, dropped when pattern or case change
    TLineBlockReader FReader;
    bool FAborted = false;
    TLineExcerpt FHitLine;
};
