#pragma once

#include "stringlist.h"

#include <string>
#include <vector>

// What is written for the archives searched.
enum class TOutputForm {
    Archives,        // -l: the path of every archive that holds the text
    ArchivesWithout, // -L: the path of every archive searched to its end without it
    Verbose,         // -v: the path, the member and the first matching line
    Count,           // -c: the path and the number of matching lines
    Lines,           // -n: every matching line, with its archive, member and number
    Json,            // --json: JSON Lines, one object per archive begun, match and archive ended
};

enum class TColorChoice { Auto, Always, Never };

// What the command line asks for, as given: the folder is not yet made absolute.
struct TFindOptions {
    std::string Text;
    std::string Folder = ".";
    bool Subfolders = false;
    bool CaseSensitive = false;
    std::string Mask = "*.zip";
    TStringList Filters{"*"};
    TOutputForm Form = TOutputForm::Archives; // of those given, the last
    bool Quiet = false;                       // nothing written, whatever the form
    bool NullEnds = false;
    TColorChoice Color = TColorChoice::Auto;
    bool Help = false;
    bool Version = false;
    // Where passwords for encrypted members come from: a file of one per line, and the terminal.
    std::string PasswordFile;
    bool AskPassword = false;

    bool operator==(const TFindOptions&) const = default;
};

// Either options or, when the command line is wrong, a one-line message saying what is wrong.
struct TParsedOptions {
    TFindOptions Options;
    std::string Error;
};

// Reads the arguments that follow the program name. Options and operands may come in any order;
// "--" ends the options, so a search text may begin with "-". With --help or --version no search
// text is needed, but a wrong option is still an error.
TParsedOptions ParseFindOptions(const std::vector<std::string>& args);

// The --help text, and the hint shown after a wrong command line.
std::string HelpText();
std::string UsageHint();
