#include "findoptions.h"

#include <getopt.h>

namespace {

// Options without a short form take values above every character; the passwords' never take a
// value on the command line itself.
constexpr int LongOnly = 256;
constexpr int VersionOption = LongOnly, JsonOption = LongOnly + 1, ColorOption = LongOnly + 2,
              PasswordFileOption = LongOnly + 3, AskPasswordOption = LongOnly + 4;

const option LongOptions[] = {
    {"subdirs", no_argument, nullptr, 'r'},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"case-sensitive", no_argument, nullptr, 's'},
    {"mask", required_argument, nullptr, 'm'},
    {"filter", required_argument, nullptr, 'f'},
    {"files-with-matches", no_argument, nullptr, 'l'},
    {"files-without-match", no_argument, nullptr, 'L'},
    {"verbose", no_argument, nullptr, 'v'},
    {"count", no_argument, nullptr, 'c'},
    {"line-number", no_argument, nullptr, 'n'},
    {"json", no_argument, nullptr, JsonOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"null", no_argument, nullptr, '0'},
    {"color", required_argument, nullptr, ColorOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {"password-file", required_argument, nullptr, PasswordFileOption},
    {"ask-password", no_argument, nullptr, AskPasswordOption},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt tell a missing argument apart from an unknown option.
constexpr const char* ShortOptions = ":rism:f:lLvcnq0h";

// Null means that no option has this value; RefusedOptionError relies on that to recognise an
// unknown letter.
const option* OptionFor(int value) {
    for (const option* known = LongOptions; known->name != nullptr; ++known)
        if (known->val == value)
            return known;
    return nullptr;
}

std::string Named(const option& known) {
    std::string name = "--" + std::string(known.name);
    if (known.val < LongOnly)
        name += std::string(" (-") + static_cast<char>(known.val) + ")";
    return name;
}

// Why getopt refused `arg`, a long option: unknown, or a prefix of more than one option.
std::string LongOptionError(const std::string& arg) {
    // Cuts off the dashes and any "=value": in "--ver=1" the '=' is at 5, so 3 characters remain,
    // "ver". Without '=', npos - 2 is still larger than any length, and substr takes the rest.
    const std::string name = arg.substr(2, arg.find('=') - 2);
    std::string candidates;
    int count = 0;
    for (const option* known = LongOptions; known->name != nullptr; ++known) {
        // "--ver" collects "--verbose, --version" and is ambiguous; "--bogus" collects nothing and
        // is unknown.
        if (std::string(known->name).starts_with(name)) {
            candidates += std::string(count == 0 ? "" : ", ") + "--" + known->name;
            ++count;
        }
    }
    if (count > 1)
        return "option '--" + name + "' is ambiguous: " + candidates;
    return "unknown option '" + arg + "'";
}

// Why getopt returned '?' for the argument before `nextIndex`.
// The --color value named by `value`; false when it names none.
bool ReadColorChoice(const std::string& value, TColorChoice& choice) {
    if (value == "auto")
        choice = TColorChoice::Auto;
    else if (value == "always")
        choice = TColorChoice::Always;
    else if (value == "never")
        choice = TColorChoice::Never;
    else
        return false;
    return true;
}

// Why getopt returned '?' for the argument before `nextIndex`.
std::string RefusedOptionError(const std::vector<char*>& argv, int nextIndex) {
    // glibc leaves optopt 0 for an unknown or ambiguous long option, and has by then stepped past
    // it, hence the argument before nextIndex.
    if (optopt == 0)
        return LongOptionError(argv[static_cast<std::size_t>(nextIndex - 1)]);
    // A known option refused can only be a long one given an argument it does not take.
    if (const option* known = OptionFor(optopt))
        return "option " + Named(*known) + " takes no argument";
    return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

// "--password SECRET" is refused rather than taken as a short form of --password-file naming a
// file SECRET, which a message would then show: --password-file is only ever named in full.
std::string ShortenedPasswordFile(const std::vector<std::string>& args) {
    constexpr std::string_view full = "--password-file";
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
        if (name.size() > 2 && name != full && full.starts_with(name))
            return "unknown option '" + std::string(name) +
                   "': passwords come from --password-file FILE or --ask-password, never the command line";
    }
    return {};
}

} // namespace

TParsedOptions ParseFindOptions(const std::vector<std::string>& args) {
    if (std::string refused = ShortenedPasswordFile(args); !refused.empty())
        return {.Options = {}, .Error = std::move(refused)};
    // getopt reorders its argv, so it works on copies; the first stands for the program name.
    std::vector<std::string> copies{"glimber-find"};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    TParsedOptions parsed;
    TFindOptions& options = parsed.Options;
    bool filtersGiven = false;
    opterr = 0;
    optind = 0; // 0, not 1: glibc then starts afresh, also after an earlier parse stopped midway
    for (int value; (value = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr)) != -1;) {
        switch (value) {
        case 'r':
            options.Subfolders = true;
            break;
        case 'i':
            options.CaseSensitive = false;
            break;
        case 's':
            options.CaseSensitive = true;
            break;
        case 'm':
            options.Mask = optarg;
            break;
        case 'f':
            if (!filtersGiven)
                options.Filters.clear();
            filtersGiven = true;
            options.Filters.emplace_back(optarg);
            break;
        case '0':
            options.NullEnds = true;
            break;
        case 'l':
            options.Form = TOutputForm::Archives;
            break;
        case 'L':
            options.Form = TOutputForm::ArchivesWithout;
            break;
        case 'v':
            options.Form = TOutputForm::Verbose;
            break;
        case 'c':
            options.Form = TOutputForm::Count;
            break;
        case 'n':
            options.Form = TOutputForm::Lines;
            break;
        case JsonOption:
            options.Form = TOutputForm::Json;
            break;
        case 'q':
            options.Quiet = true;
            break;
        case ColorOption:
            if (!ReadColorChoice(optarg, options.Color)) {
                parsed.Error = "option --color takes auto, always or never, not '" + std::string(optarg) + "'";
                return parsed;
            }
            break;
        case 'h':
            options.Help = true;
            break;
        case VersionOption:
            options.Version = true;
            break;
        case PasswordFileOption:
            options.PasswordFile = optarg;
            break;
        case AskPasswordOption:
            options.AskPassword = true;
            break;
        case ':':
            parsed.Error = "option " + Named(*OptionFor(optopt)) + " needs an argument";
            return parsed;
        default:
            parsed.Error = RefusedOptionError(argv, optind);
            return parsed;
        }
    }
    if (options.Help || options.Version)
        return parsed;
    // The operands, which getopt has moved behind the options.
    const std::vector<std::string> operands(argv.begin() + optind, argv.end() - 1);
    if (operands.empty()) {
        parsed.Error = "no search text given";
    } else if (operands.size() > 2) {
        parsed.Error = "too many arguments, from '" + operands[2] + "' on";
    } else {
        options.Text = operands[0];
        if (operands.size() == 2)
            options.Folder = operands[1];
        if (options.Folder.empty())
            parsed.Error = "the folder name is empty";
    }
    return parsed;
}

// The defaults named here repeat those of TFindOptions, and the exit statuses those of RunFind;
// change them together.
std::string HelpText() {
    return R"(Usage: glimber-find [OPTIONS] TEXT [FOLDER]
Lists the archives in FOLDER (by default the current folder) that have a member
holding TEXT on one of its lines, one full path per line. In TEXT, * stands for
any run of characters and ? for any one character; an empty TEXT lists every
archive of which a member fits the filters.

The mask chooses which files are archives; what each file holds decides how it
is read: ZIP, tar (plain or compressed with gzip, bzip2, xz, lzma, lzip, lz4
or zstd), 7z, rar, cpio and ISO 9660 images. For example, -m '*.zip;*.tar*;*.7z'.
Office documents (docx, xlsx, pptx, odt, ods, odp), EPUBs and PDFs, in archives
or taken by the mask (-m '*.docx;*.pdf'), are searched by the text a reader
sees, their hits named by place ("letter.docx › paragraph 12"); PDFs need
pdftotext (Debian and Ubuntu: poppler-utils).

Search:
  -r, --subdirs           include subfolders
  -i, --ignore-case       letters match whatever their case (the default)
  -s, --case-sensitive    letters must match in case
  -m, --mask MASK         archive mask, default "*.zip" (";" separates pieces)
  -f, --filter PATTERN    member filter, repeatable; default "*"

Output (of -l, -L, -v, -c, -n and --json, the last given counts):
  -l, --files-with-matches
                          the path of each archive holding TEXT (the default)
  -L, --files-without-match
                          the path of each archive searched to its end
                          without TEXT and without a problem
  -v, --verbose           after each path, a tab, the member, a tab and the
                          first matching line
  -c, --count             ARCHIVE:N, N the archive's matching lines
  -n, --line-number       every matching line as ARCHIVE › MEMBER:LINE:TEXT,
                          inner archives' members through their levels; at
                          most 1000 lines a member and 10000 an archive
      --json              JSON Lines: an object for each archive begun, each
                          matching line and each archive ended
  -q, --quiet             write nothing; stop at the first archive found
  -0, --null              end each path with NUL instead of a newline (with
                          -c and -n, NUL takes the place of ":" or " › ")
      --color WHEN        mark paths, members, line numbers and matches:
                          auto (on a terminal, unless NO_COLOR is set),
                          always or never
      --password-file FILE  passwords for encrypted ZIP members, one per line
                          (UTF-8), each tried in turn; keep FILE private
                          (chmod 600): a warning says when others can read it
      --ask-password      ask for a password on the terminal (not echoed),
                          tried before those of --password-file

Other:
  -h, --help              show this help and exit
      --version           show the version and exit

In members and lines a backslash is written \\, a newline \n, a carriage return
\r, a tab \t, NUL \0 and other control characters \xHH. When the output is a
terminal, control characters in paths are written that way too.

Problems with single archives or folders are told on standard error; the
search goes on. Passwords are never taken from the command line or the
environment, and never written anywhere. Exit status: 0 when an archive was
found (with -L, listed), 1 when none was, 2 when FOLDER cannot be searched or
the command line is wrong, 130 after SIGINT (Ctrl-C) and 143 after SIGTERM.

A change that breaks scripts: -c used to mean --case-sensitive; it now means
--count, as in grep. For letters that must match in case, give -s or
--case-sensitive.
)";
}

std::string UsageHint() {
    return "Usage: glimber-find [OPTIONS] TEXT [FOLDER]\nTry 'glimber-find --help' for more information.\n";
}
