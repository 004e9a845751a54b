// What glimber-find writes in each form of output, over one small tree with an archive inside an
// archive and one file that is no archive, and how names reach a terminal.
#include "filebytes.h"
#include "findprogramtest.h"

#include <algorithm>
#include <cstdint>
#include <nettle/base64.h>

using namespace std::string_literals;

namespace {

// Stands between an archive and its member and also between the levels of nested archives, so
// "c.zip", "in/inner.zip" and "deep.txt" are joined by two of these.
const std::string Sep = " \u203A ";

namespace Sgr {
// Terminal colour sequences: magenta, cyan, green and bold red, and the one that returns to
// normal.
const std::string Archive = "\033[35m", Member = "\033[36m", LineNumber = "\033[32m", Match = "\033[1;31m",
                  Reset = "\033[0m";
}

// Each painted part carries its own reset, so the separators, tabs and colons between two parts
// must come out uncoloured.
std::string Painted(const std::string& mark, const std::string& text) {
    return mark + text + Sgr::Reset;
}

// The macro gives the padded length, four characters for every three bytes begun: the five bytes
// of "\xff.txt" need eight. The encoder writes exactly that many and no closing NUL, so the string
// has its final size from the start.
std::string Base64(const std::string& bytes) {
    std::string text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(text.data(), bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return text;
}

TProgramSetup WithEnv(std::vector<std::string> env) {
    TProgramSetup setup;
    setup.Env = std::move(env);
    return setup;
}

// Only the standard output is put on a terminal; the error output stays as the setup has it by
// default.
TProgramSetup OnTerminal(std::vector<std::string> env = {}) {
    TProgramSetup setup;
    setup.StdoutOnTerminal = true;
    setup.Env = std::move(env);
    return setup;
}

// A test has to call MakeSmallTree before it uses A to D or ToldTheJunkAlone; until then the four
// paths are empty. Tests that need another tree build their own.
class FindOutput : public TFindProgramTest {
protected:
    // a.zip holds two matching lines in one member, b.zip none, c.zip one in a member of an archive
    // inside it and a member without; d.zip is no archive.
    void MakeSmallTree() {
        Tree.MakeZip("data/a.zip", {{"notes.txt", "first line\nthe needle here\nno\nNeedle again\n"}});
        Tree.MakeZip("data/b.zip", {{"plain.txt", "no match here\n"}});
        Tree.MakeZip("data/c.zip",
                     {{"in/inner.zip", ZipBytes({{"deep.txt", "x\nNEEDLE deep\n"}})}, {"readme.txt", "hay\n"}});
        // Last by name, so a search that stops at its first hit, in a.zip, never comes to it and
        // has nothing to tell.
        Tree.MakeFile("data/d.zip", "not an archive");
        A = Tree.Path("data/a.zip"), B = Tree.Path("data/b.zip"), C = Tree.Path("data/c.zip"),
        D = Tree.Path("data/d.zip");
    }
    // The inner archive is made as a real file, read back as bytes and deleted. It lies beside
    // data/ and not in it, so it cannot become one more archive to search, and the fixed name is
    // free again for the next call.
    std::string ZipBytes(const TMembers& members) const {
        const std::string path = Tree.Path("built.zip");
        std::string bytes = ReadBytes(MakeZip(path, members));
        std::filesystem::remove(path);
        return bytes;
    }
    // The error output tells d.zip, and nothing else.
    ::testing::AssertionResult ToldTheJunkAlone(const std::string& err) const {
        // The text between the two ends is left open, so the test does not depend on the wording
        // of the error. Counting a single newline rules out a second message between them.
        if (err.starts_with("glimber-find: Error ") && err.ends_with(" in file " + D + "\n") &&
            std::count(err.begin(), err.end(), '\n') == 1)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the error output: " << err;
    }

    std::string A, B, C, D;
};

} // namespace

TEST_F(FindOutput, EachOptionWritesItsFormOverASmallTree) {
    MakeSmallTree();
    const std::string inner = "in/inner.zip" + Sep + "deep.txt";
    // This string and the next stop inside the path's quotes, so whoever uses them adds the path
    // and closes the quote and the braces.
    const std::string begin = R"({"type":"begin","data":{"path":{"text":")";
    const std::string end = R"({"type":"end","data":{"path":{"text":")";
    // `members` comes as finished JSON objects, because a member of a nested archive has one for
    // each level. The other texts are put in without escaping, so they must hold no quote,
    // backslash or control character. The end of a match is exclusive: "needle" at 4 has six bytes
    // and gives 10.
    const auto match = [](const std::string& archive, const std::string& members, int number, const std::string& line,
                          const std::string& matched, int start) {
        return R"({"type":"match","data":{"path":{"text":")" + archive + R"("},"members":[)" + members +
               R"(],"line_number":)" + std::to_string(number) + R"(,"lines":{"text":")" + line +
               R"("},"cut_before":false,"cut_after":false,"submatches":[{"match":{"text":")" + matched +
               R"("},"start":)" + std::to_string(start) + R"(,"end":)" + std::to_string(start + matched.size()) +
               "}]}}\n";
    };
    // Lines left out and "stopped" are fixed, since this tree stays far below the limits and these
    // searches run to their end. Only d.zip has a problem counted, and it still gets a begin and
    // an end record.
    const auto ended = [&](const std::string& archive, int members, int lines, int problems) {
        return end + archive + R"("},"matched_members":)" + std::to_string(members) + R"(,"matched_lines":)" +
               std::to_string(lines) + R"(,"lines_left_out":0,"problems":)" + std::to_string(problems) +
               R"(,"stopped":false}})" + "\n";
    };
    // The defaults describe the usual row: hits found, status 0 and the junk told. A row with a
    // text of its own has to spell out the status and the junk flag before it.
    struct Case {
        const char* name;
        std::vector<std::string> args; // before "-f *.txt TEXT FOLDER"
        std::string out;
        int status = 0;
        bool junkTold = true;
        std::string text = "needle";
        TProgramSetup setup = {};
    };
    // Status 0 means something was listed or found, 1 that nothing was, and the junk archive
    // changes neither. An empty text matches each member once, so c.zip counts 2 and -L has
    // nothing left to list. With -n, c.zip's own readme.txt comes before the member of the inner
    // archive, although the inner archive is stored first.
    const Case cases[] = {
        {"archives with a hit by default", {}, A + "\n" + C + "\n"},
        {"-l as the default", {"-n", "--files-with-matches"}, A + "\n" + C + "\n"},
        {"-L: searched to the end without a hit, the junk left out", {"-L"}, B + "\n"},
        {"-L finds none: every archive read has a member", {"--files-without-match"}, "", 1, true, ""},
        {"-v: the first member and line, inner archives through their levels",
         {"-v"},
         A + "\tnotes.txt\tthe needle here\n" + C + "\t" + inner + "\tNEEDLE deep\n"},
        {"-c counts matching lines", {"-c"}, A + ":2\n" + C + ":1\n"},
        {"-c with -s, as case-sensitive", {"-cs"}, A + ":1\n"},
        {"the last of -s and -i counts", {"--count", "-s", "--ignore-case"}, A + ":2\n" + C + ":1\n"},
        {"-c with an empty text counts members", {"-c"}, A + ":1\n" + B + ":1\n" + C + ":2\n", 0, true, ""},
        {"-n: every matching line",
         {"-n"},
         A + Sep + "notes.txt:2:the needle here\n" + A + Sep + "notes.txt:4:Needle again\n" + C + Sep + inner +
             ":2:NEEDLE deep\n"},
        {"-n with an empty text names each member",
         {"--line-number"},
         A + Sep + "notes.txt\n" + B + Sep + "plain.txt\n" + C + Sep + "readme.txt\n" + C + Sep + inner + "\n",
         0,
         true,
         ""},
        {"-n finds nothing", {"-n"}, "", 1, true, "no such text"},
        {"-0 ends each path with NUL", {"-L0"}, B + '\0'},
        {"-0 with -c puts NUL in the place of ':'", {"-c0"}, A + '\0' + "2\n" + C + '\0' + "1\n"},
        {"-0 with -n puts NUL in the place of the first separator",
         {"-0n"},
         A + '\0' + "notes.txt:2:the needle here\n" + A + '\0' + "notes.txt:4:Needle again\n" + C + '\0' + inner +
             ":2:NEEDLE deep\n"},
        {"--json",
         {"--json"},
         begin + A + "\"}}}\n" + match(A, R"({"text":"notes.txt"})", 2, "the needle here", "needle", 4) +
             match(A, R"({"text":"notes.txt"})", 4, "Needle again", "Needle", 0) + ended(A, 1, 2, 0) + begin + B +
             "\"}}}\n" + ended(B, 0, 0, 0) + begin + C + "\"}}}\n" +
             match(C, R"({"text":"in/inner.zip"},{"text":"deep.txt"})", 2, "NEEDLE deep", "NEEDLE", 0) +
             ended(C, 1, 1, 0) + begin + D + "\"}}}\n" + ended(D, 0, 0, 1)},
        {"-q writes nothing and stops at the first hit, before the junk", {"-q"}, "", 0, false},
        {"-q finds nothing", {"--quiet"}, "", 1, true, "no such text"},
        {"-q wins over every form", {"-q", "--json"}, "", 0, false},
        {"colour always: paths", {"--color=always"}, Painted(Sgr::Archive, A) + "\n" + Painted(Sgr::Archive, C) + "\n"},
        {"colour always: -v marks the member",
         {"-v", "--color", "always"},
         Painted(Sgr::Archive, A) + "\t" + Painted(Sgr::Member, "notes.txt") + "\tthe needle here\n" +
             Painted(Sgr::Archive, C) + "\t" + Painted(Sgr::Member, inner) + "\tNEEDLE deep\n"},
        {"colour always: -n marks the line number and the match",
         {"-n", "--color=always"},
         Painted(Sgr::Archive, A) + Sep + Painted(Sgr::Member, "notes.txt") + ":" + Painted(Sgr::LineNumber, "2") +
             ":the " + Painted(Sgr::Match, "needle") + " here\n" + Painted(Sgr::Archive, A) + Sep +
             Painted(Sgr::Member, "notes.txt") + ":" + Painted(Sgr::LineNumber, "4") + ":" +
             Painted(Sgr::Match, "Needle") + " again\n" + Painted(Sgr::Archive, C) + Sep + Painted(Sgr::Member, inner) +
             ":" + Painted(Sgr::LineNumber, "2") + ":" + Painted(Sgr::Match, "NEEDLE") + " deep\n"},
        {"colour always, whatever NO_COLOR says",
         {"-c", "--color=always"},
         Painted(Sgr::Archive, A) + ":2\n" + Painted(Sgr::Archive, C) + ":1\n",
         0,
         true,
         "needle",
         WithEnv({"NO_COLOR=1"})},
        {"colour auto: none in a pipe",
         {"-n", "--color=auto"},
         A + Sep + "notes.txt:2:the needle here\n" + A + Sep + "notes.txt:4:Needle again\n" + C + Sep + inner +
             ":2:NEEDLE deep\n"},
        {"colour never", {"--color=never", "-c"}, A + ":2\n" + C + ":1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // "--" keeps the text an operand whatever it begins with. The filter holds for members
        // that are read as text: in/inner.zip does not fit "*.txt" and is opened all the same.
        args.insert(args.end(), {"-f", "*.txt", "--", c.text, Tree.Path("data")});
        const TProgramResult result = Run(args, c.setup);
        EXPECT_EQ(result.ExitCode, c.status);
        EXPECT_EQ(result.Out, c.out);
        // The quiet rows expect an empty error output, so a search that went on to d.zip after its
        // first hit would fail here.
        if (c.junkTold)
            EXPECT_TRUE(ToldTheJunkAlone(result.Err));
        else
            EXPECT_EQ(result.Err, "");
    }
}

TEST_F(FindOutput, LinesBeyondTheListingsLimitsAreCountedAndToldOnTheErrorOutput) {
    // One line more than a member may list, so exactly one is left out and the message speaks of
    // "1 matching line".
    std::string many;
    for (int i = 0; i < 1001; ++i)
        many += "needle\n";
    const std::string archive = Tree.MakeZip("data/a.zip", {{"many.txt", many}});
    const std::string told =
        "glimber-find: " + archive + ": 1 matching line not listed, beyond 1000 a member or 10000 an archive\n";
    struct Case {
        const char* name;
        std::string option;
        // The newlines in the output. The JSON form has 1002: one begin, 1000 matches and one end.
        // The count form has a single line with the full 1001, and as it lists nothing, it leaves
        // nothing out and tells nothing.
        std::size_t outputLines;
        std::string last;
        std::string err;
    };
    const Case cases[] = {
        {"-n lists as many as the matches window", "-n", 1000, archive + Sep + "many.txt:1000:needle", told},
        // The archive's beginning, 1000 matches and its end.
        {"--json too, and its end counts the rest", "--json", 1002,
         R"({"type":"end","data":{"path":{"text":")" + archive +
             R"("},"matched_members":1,"matched_lines":1001,"lines_left_out":1,"problems":0,"stopped":false}})",
         told},
        {"-c counts them all", "-c", 1, archive + ":1001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No filter is given, so many.txt also has to pass the default ones.
        const TProgramResult result = Run({c.option, "needle", Tree.Path("data")});
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(static_cast<std::size_t>(std::count(result.Out.begin(), result.Out.end(), '\n')), c.outputLines);
        // On failure only the last 300 bytes are shown, not a thousand lines. The minimum keeps
        // the start of substr from wrapping below zero when the output is shorter than that.
        EXPECT_TRUE(result.Out.ends_with(c.last + "\n"))
            << result.Out.substr(result.Out.size() - std::min<std::size_t>(result.Out.size(), 300));
        EXPECT_EQ(result.Err, c.err);
    }
}

// A name can hold what a terminal takes for orders: ESC ] 0 ; ... BEL sets its title, ESC [ 2 J
// clears it, and U+009B is ESC [ to some.
TEST_F(FindOutput, NamesReachATerminalWithTheirControlsEscapedAndAPipeAsTheirBytes) {
    // The literal is cut after \x9b because a hexadecimal escape takes every hex digit that
    // follows, and would swallow the "1". Octal escapes end after three digits, so \033 and \007
    // need no cut.
    const std::string name = "t\033]0;owned\007\033[2J\xc2\x9b"
                             "1m.zip";
    // Escaping goes byte by byte: U+009B is the two bytes C2 9B in UTF-8 and becomes two escapes.
    const std::string escaped = "t\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b1m.zip";
    const std::string archive = Tree.MakeZip("data/" + name, {{"m\033[2J.txt", "a needle\n"}});
    // No archive, so each run has to name it on the error output, and every row tests the escaping
    // there as well.
    const std::string junk = Tree.MakeFile("data/x\033[2J.zip", "not an archive");
    // Kept apart from the file name because the folder is printed the same way in every row.
    const std::string folder = Tree.Path("data") + "/";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        TProgramSetup setup;
        std::string out;
    };
    // The archive's path reaches a pipe as raw bytes because it may be fed to another program; a
    // member's name is escaped there too. The two JSON rows leave their output empty, as the loop
    // builds what they must give.
    const Case cases[] = {
        {"a pipe gets the bytes", {}, {}, archive + "\n"},
        {"-0 to a pipe too", {"-0"}, {}, archive + '\0'},
        {"a terminal gets them escaped", {"--color=never"}, OnTerminal(), folder + escaped + "\n"},
        {"with -0 too", {"-0", "--color=never"}, OnTerminal(), folder + escaped + '\0'},
        {"members are escaped wherever the output goes", {"-n"}, {}, archive + Sep + "m\\x1b[2J.txt:1:a needle\n"},
        {"colour auto on a terminal", {}, OnTerminal(), Painted(Sgr::Archive, folder + escaped) + "\n"},
        {"no colour with NO_COLOR", {}, OnTerminal({"NO_COLOR=1"}), folder + escaped + "\n"},
        {"an empty NO_COLOR does not count",
         {},
         OnTerminal({"NO_COLOR="}),
         Painted(Sgr::Archive, folder + escaped) + "\n"},
        {"no colour on a dumb terminal", {}, OnTerminal({"TERM=dumb"}), folder + escaped + "\n"},
        {"JSON in a pipe as it is", {"--json"}, {}, ""},
        {"JSON on a terminal in ASCII", {"--json"}, OnTerminal(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"needle", Tree.Path("data")});
        const TProgramResult result = Run(args, c.setup);
        EXPECT_EQ(result.ExitCode, 0);
        if (c.args == std::vector<std::string>{"--json"}) {
            const std::string line = result.Out.substr(0, result.Out.find('\n'));
            const std::string path = c.setup.StdoutOnTerminal
                                         ? folder + "t\\u001b]0;owned\\u0007\\u001b[2J\\u009b1m.zip"
                                         : folder + "t\\u001b]0;owned\\u0007\\u001b[2J\xc2\x9b"
                                                    "1m.zip";
            EXPECT_EQ(line, R"({"type":"begin","data":{"path":{"text":")" + path + "\"}}}");
        } else {
            EXPECT_EQ(result.Out, c.out);
        }
        // The error output is a pipe in all these rows, even where the standard output is a
        // terminal, so not a single ESC may appear in it.
        EXPECT_EQ(result.Err.find('\033'), std::string::npos) << "a pipe, and no name unescaped: " << result.Err;
        EXPECT_NE(result.Err.find("x\\x1b[2J.zip"), std::string::npos) << result.Err;
    }

    // A terminal on the error output gets the progress line's own sequences, and no name's.
    TProgramSetup errorsOnTerminal;
    // The other way round from the rows above: the error output is the terminal and the standard
    // output is not.
    errorsOnTerminal.StderrOnTerminal = true;
    const TProgramResult result = Run({"needle", Tree.Path("data")}, errorsOnTerminal);
    EXPECT_EQ(result.ExitCode, 0);
    // Proves that the progress line was drawn at all; without it the checks below would say
    // nothing about a name shown there.
    EXPECT_NE(result.Err.find("archives done"), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("x\\x1b[2J.zip"), std::string::npos) << result.Err;
    // ESC alone cannot be ruled out here, because the progress line uses it. The test looks for
    // the sequences that only the names contain.
    for (const char* order : {"\033]", "\007", "\033[2J", "\xc2\x9b"})
        EXPECT_EQ(result.Err.find(order), std::string::npos) << result.Err;
}

TEST_F(FindOutput, JsonWritesBytesThatAreNotUtf8InBase64) {
    // A lone E9 is "é" in Windows-1252 but no valid UTF-8, and FF never occurs in UTF-8. So the
    // archive's path and the member's name both have to take the "bytes" form.
    Tree.MakeZip("data/caf\xe9.zip", {{"\xff.txt", "needle \xe9t\xe9"}});
    const std::string archive = Tree.Path("data/caf\xe9.zip");
    const TProgramResult result = Run({"--json", "needle", Tree.Path("data")});
    EXPECT_EQ(result.ExitCode, 0);
    // The same object stands in the begin, match and end records, so a reader can join them by
    // path even when it is no text.
    const std::string path = R"({"bytes":")" + Base64(archive) + R"("})";
    // A line of Windows-1252 is read as its text, which is UTF-8.
    EXPECT_EQ(result.Out, R"({"type":"begin","data":{"path":)" + path + "}}\n" + R"({"type":"match","data":{"path":)" +
                              path + R"(,"members":[{"bytes":")" + Base64("\xff.txt") +
                              R"("}],"line_number":1,"lines":{"text":"needle été"},"cut_before":false,)" +
                              R"("cut_after":false,"submatches":[{"match":{"text":"needle"},"start":0,"end":6}]}})" +
                              "\n" + R"({"type":"end","data":{"path":)" + path +
                              R"(,"matched_members":1,"matched_lines":1,"lines_left_out":0,"problems":0,)" +
                              R"("stopped":false}})" + "\n");
    // Names that are not UTF-8 are no problem to report.
    EXPECT_EQ(result.Err, "");
}
