// Reading the command line: every row is a whole command line and what it must give.
#include "findoptions.h"

#include <functional>
#include <gtest/gtest.h>

// GoogleTest finds this function by argument-dependent lookup when EXPECT_EQ fails on two option
// sets, so it has to stay outside the unnamed namespace below. Flags are named only when they are
// set.
void PrintTo(const TFindOptions& o, std::ostream* out) {
    // Both tables are indexed by the number of the enum value, so their order must follow the
    // enums' declarations. A new form or colour without a name here would be read beyond the end
    // of its table.
    static const char* const Forms[] = {"archives", "archives without", "verbose", "count", "lines", "json"};
    static const char* const Colors[] = {"auto", "always", "never"};
    *out << "text '" << o.Text << "', folder '" << o.Folder << "', mask '" << o.Mask << "', filters";
    for (const std::string& filter : o.Filters)
        *out << " '" << filter << "'";
    *out << ", form " << Forms[static_cast<int>(o.Form)] << ", color " << Colors[static_cast<int>(o.Color)]
         << (o.Subfolders ? ", subfolders" : "") << (o.CaseSensitive ? ", case-sensitive" : "")
         << (o.Quiet ? ", quiet" : "") << (o.NullEnds ? ", NUL ends" : "") << (o.Help ? ", help" : "")
         << (o.Version ? ", version" : "") << (o.AskPassword ? ", ask password" : "") << ", password file '"
         << o.PasswordFile << "'";
}

namespace {

// Builds the expected options of a row: the defaults, the text "needle", then the row's own
// changes. The change runs last, so it can also take the text away again, as the help and version
// rows do.
TFindOptions With(const std::function<void(TFindOptions&)>& change) {
    TFindOptions options;
    options.Text = "needle";
    change(options);
    return options;
}

} // namespace

TEST(FindOptions, GoodCommandLinesGiveTheirOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        TFindOptions options;
    };
    // An empty change means that the command line must give nothing but the defaults and the text.
    const Case cases[] = {
        {"text alone searches the current folder", {"needle"}, With([](TFindOptions&) {})},
        {"text and folder", {"needle", "/data"}, With([](TFindOptions& o) { o.Folder = "/data"; })},
        {"empty text is a text", {"", "/data"}, With([](TFindOptions& o) { o.Text = "", o.Folder = "/data"; })},
        {"short flags grouped", {"-rs0vq", "needle"}, With([](TFindOptions& o) {
             // One group sets five things: r the subfolders, s the case, 0 the NUL ends, v the
             // form and q the quiet flag.
             o.Subfolders = o.CaseSensitive = o.NullEnds = o.Quiet = true;
             o.Form = TOutputForm::Verbose;
         })},
        {"long flags",
         {"--subdirs", "--case-sensitive", "--null", "--verbose", "--quiet", "needle"},
         With([](TFindOptions& o) {
             // The long names must end in the same options as the group -rs0vq above.
             o.Subfolders = o.CaseSensitive = o.NullEnds = o.Quiet = true;
             o.Form = TOutputForm::Verbose;
         })},
        {"the last of -i and -s counts", {"-s", "--ignore-case", "needle"}, With([](TFindOptions&) {})},
        {"-c counts, it is not case-sensitive", {"-c", "needle"}, With([](TFindOptions& o) {
             // CaseSensitive stays at its default here, which is what tells -c from -s.
             o.Form = TOutputForm::Count;
         })},
        {"the last form given counts",
         {"-n", "--json", "-L", "--count", "-l", "-v", "--line-number", "needle"},
         With([](TFindOptions& o) { o.Form = TOutputForm::Lines; })},
        {"files without match", {"--files-without-match", "needle"}, With([](TFindOptions& o) {
             o.Form = TOutputForm::ArchivesWithout;
         })},
        {"json", {"--json", "needle"}, With([](TFindOptions& o) { o.Form = TOutputForm::Json; })},
        {"files with matches is the default", {"-L", "--files-with-matches", "needle"}, With([](TFindOptions&) {})},
        {"colour always, joined", {"--color=always", "needle"}, With([](TFindOptions& o) {
             o.Color = TColorChoice::Always;
         })},
        {"colour never, apart, the last counts",
         {"--color", "always", "--color", "never", "needle"},
         With([](TFindOptions& o) { o.Color = TColorChoice::Never; })},
        {"options after the operands", {"needle", "/data", "-r"}, With([](TFindOptions& o) {
             // The operands keep their meaning by their own order, text and then folder, even when
             // an option follows them.
             o.Folder = "/data", o.Subfolders = true;
         })},
        {"mask, the last one counts", {"-m", "*.jar", "--mask=*.zip;*.ear", "needle"}, With([](TFindOptions& o) {
             // A second mask replaces the first one whole. The semicolon stays inside the one
             // string; nothing is split at this stage.
             o.Mask = "*.zip;*.ear";
         })},
        {"mask joined to its letter", {"-m*.jar", "needle"}, With([](TFindOptions& o) { o.Mask = "*.jar"; })},
        {"filters replace the default and add up",
         {"-f", "*.txt", "--filter", "*.csv", "--filter=", "needle"},
         With([](TFindOptions& o) {
             // The first filter drops the default list and later ones are appended. "--filter="
             // has an argument, an empty one, so it adds an empty string and does not take
             // "needle" as its value.
             o.Filters = {"*.txt", "*.csv", ""};
         })},
        {"a unique prefix of a long option", {"--verb", "needle"}, With([](TFindOptions& o) {
             // "--verb" fits --verbose alone. One letter less, "--ver", also fits --version and is
             // refused in the test of wrong command lines.
             o.Form = TOutputForm::Verbose;
         })},
        {"text beginning with a dash after --", {"-r", "--", "-needle", "-data"}, With([](TFindOptions& o) {
             // After "--" a dash has no meaning, so both words become operands, while the -r
             // before it still counts.
             o.Text = "-needle", o.Folder = "-data", o.Subfolders = true;
         })},
        {"a lone dash is an operand", {"-", "/data"}, With([](TFindOptions& o) { o.Text = "-", o.Folder = "/data"; })},
        {"help needs no text", {"--help"}, With([](TFindOptions& o) { o.Text = "", o.Help = true; })},
        {"help ignores extra operands", {"-h", "a", "b", "c"}, With([](TFindOptions& o) {
             // Three operands would be one too many for a search. With help they are neither an
             // error nor stored, so the text set by With has to be emptied.
             o.Text = "", o.Help = true;
         })},
        {"version needs no text", {"--version"}, With([](TFindOptions& o) { o.Text = "", o.Version = true; })},
        {"passwords from a file and the terminal",
         {"--password-file", "pw.txt", "--ask-password", "needle"},
         With([](TFindOptions& o) { o.PasswordFile = "pw.txt", o.AskPassword = true; })},
        {"password file joined with =", {"--password-file=/run/pw", "needle"}, With([](TFindOptions& o) {
             o.PasswordFile = "/run/pw";
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TParsedOptions parsed = ParseFindOptions(c.args);
        // The error is compared as well as the options, so a row that fails to parse shows its
        // message and not only a difference in fields. The options are compared as a whole, so a
        // field set by accident fails the row too.
        EXPECT_EQ(parsed.Error, "");
        EXPECT_EQ(parsed.Options, c.options);
    }
}

TEST(FindOptions, WrongCommandLinesSayWhatIsWrong) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string error;
    };
    // The messages name the exact culprit: 'x' out of the group -rxc, and the first operand beyond
    // two. "--password" would be a prefix of --password-file, yet it must be refused, or "secret"
    // would be taken for a file name. In "--password-f=secret" the message leaves out the value,
    // whereas "--colour=always" is repeated whole.
    const Case cases[] = {
        {"nothing", {}, "no search text given"},
        {"options but no text", {"-r", "-m", "*.zip"}, "no search text given"},
        {"three operands", {"needle", "/data", "extra", "more"}, "too many arguments, from 'extra' on"},
        {"empty folder", {"needle", ""}, "the folder name is empty"},
        {"unknown short option", {"-x", "needle"}, "unknown option '-x'"},
        {"unknown short option inside a group", {"-rxc", "needle"}, "unknown option '-x'"},
        {"unknown long option", {"--colour", "needle"}, "unknown option '--colour'"},
        {"unknown long option with a value", {"--colour=always", "needle"}, "unknown option '--colour=always'"},
        {"ambiguous prefix", {"--ver", "needle"}, "option '--ver' is ambiguous: --verbose, --version"},
        {"argument to a flag", {"--null=yes", "needle"}, "option --null (-0) takes no argument"},
        {"argument to --version", {"--version=2"}, "option --version takes no argument"},
        {"argument to --json", {"--json=yes", "needle"}, "option --json takes no argument"},
        {"colour without its argument", {"needle", "--color"}, "option --color needs an argument"},
        {"colour of a wrong kind", {"--color=yes", "needle"}, "option --color takes auto, always or never, not 'yes'"},
        {"ambiguous prefix of the two file forms",
         {"--files", "needle"},
         "option '--files' is ambiguous: --files-with-matches, --files-without-match"},
        {"mask without its argument", {"needle", "-m"}, "option --mask (-m) needs an argument"},
        {"filter without its argument", {"needle", "--filter"}, "option --filter (-f) needs an argument"},
        {"a wrong option wins over help", {"--help", "--bogus"}, "unknown option '--bogus'"},
        {"password file without its argument",
         {"needle", "--password-file"},
         "option --password-file needs an argument"},
        // No password is ever taken from the command line itself.
        {"a password given to --ask-password",
         {"--ask-password=secret", "needle"},
         "option --ask-password takes no argument"},
        {"no --password option",
         {"--password", "secret", "needle"},
         "unknown option '--password': passwords come from --password-file FILE or --ask-password, never the command "
         "line"},
        {"nor a shortened --password-file",
         {"--password-f=secret", "needle"},
         "unknown option '--password-f': passwords come from --password-file FILE or --ask-password, never the "
         "command line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the message is compared; what the options hold after a failed parse is left open.
        EXPECT_EQ(ParseFindOptions(c.args).Error, c.error);
    }
}

TEST(FindOptions, AParseStoppedByAnErrorLeavesNothingForTheNext) {
    // getopt keeps its place in globals; a group cut short must not leak into the next parse.
    EXPECT_NE(ParseFindOptions({"-xr", "needle"}).Error, "");
    // In "-xr" the parse stops at x with r still unread. If that place were kept, the next parse
    // could go on with r and set Subfolders, which the comparison with the plain defaults would
    // show.
    EXPECT_EQ(ParseFindOptions({"needle"}).Options, With([](TFindOptions&) {}));
}
