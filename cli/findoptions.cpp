#include "findoptions.h"

#include <getopt.h>

namespace {

constexpr int VersionOption = 256; // --version has no short form

const option LongOptions[] = {
    {"subdirs", no_argument, nullptr, 'r'},
    {"case-sensitive", no_argument, nullptr, 'c'},
    {"mask", required_argument, nullptr, 'm'},
    {"filter", required_argument, nullptr, 'f'},
    {"null", no_argument, nullptr, '0'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt tell a missing argument apart from an unknown option.
constexpr const char* ShortOptions = ":rcm:f:0vh";

const option* OptionFor(int value) {
    for (const option* known = LongOptions; known->name != nullptr; ++known)
        if (known->val == value)
            return known;
    return nullptr;
}

std::string Named(const option& known) {
    std::string name = "--" + std::string(known.name);
    if (known.val != VersionOption)
        name += std::string(" (-") + static_cast<char>(known.val) + ")";
    return name;
}

// Why getopt refused `arg`, a long option: unknown, or a prefix of more than one option.
std::string LongOptionError(const std::string& arg) {
    const std::string name = arg.substr(2, arg.find('=') - 2);
    std::string candidates;
    int count = 0;
    for (const option* known = LongOptions; known->name != nullptr; ++known) {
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
std::string RefusedOptionError(const std::vector<char*>& argv, int nextIndex) {
    if (optopt == 0)
        return LongOptionError(argv[static_cast<std::size_t>(nextIndex - 1)]);
    // A known option refused can only be a long one given an argument it does not take.
    if (const option* known = OptionFor(optopt))
        return "option " + Named(*known) + " takes no argument";
    return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

} // namespace

TParsedOptions ParseFindOptions(const std::vector<std::string>& args) {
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
        case 'c':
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
        case 'v':
            options.Verbose = true;
            break;
        case 'h':
            options.Help = true;
            break;
        case VersionOption:
            options.Version = true;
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

std::string HelpText() {
    return R"(Usage: glimber-find [OPTIONS] TEXT [FOLDER]
Lists the archives in FOLDER (by default the current folder) that have a member
holding TEXT on one of its lines, one full path per line. In TEXT, * stands for
any run of characters and ? for any one character; an empty TEXT lists every
archive of which a member fits the filters.

The mask chooses which files are archives; what each file holds decides how it
is read: ZIP, tar (plain or compressed with gzip, bzip2, xz, lzma, lzip, lz4
or zstd), 7z, rar, cpio and ISO 9660 images. For example, -m '*.zip;*.tar*;*.7z'.

  -r, --subdirs           include subfolders
  -c, --case-sensitive    letters must match in case
  -m, --mask MASK         archive mask, default "*.zip" (";" separates pieces)
  -f, --filter PATTERN    member filter, repeatable; default "*"
  -0, --null              end each path with NUL instead of a newline
  -v, --verbose           after each path, a tab, the member, a tab and the
                          first matching line; in these two fields a backslash
                          is written \\, a newline \n, a carriage return \r,
                          a tab \t, NUL \0 and other control characters \xHH
  -h, --help              show this help and exit
      --version           show the version and exit

Problems with single archives or folders are told on standard error; the
search goes on. Exit status: 0 when an archive was found, 1 when none was,
2 when FOLDER cannot be searched or the command line is wrong, 130 after
SIGINT (Ctrl-C) and 143 after SIGTERM.
)";
}

std::string UsageHint() {
    return "Usage: glimber-find [OPTIONS] TEXT [FOLDER]\nTry 'glimber-find --help' for more information.\n";
}
