#pragma once

#include <string>
#include <vector>

// Names with the patterns they fit or not, which every way of fitting a name answers alike: the
// name masks themselves, the archive mask over files on disk, the member filters and the finder's
// patterns. Each name can be a plain file's and a member's: no '/', no leading '.', no ';'.
struct TNameCase {
    const char* Row;
    std::string Name;
    std::string Pattern;
    bool Fits;
};

inline const std::vector<TNameCase>& NameCases() {
    static const std::vector<TNameCase> cases = {
        {"ASCII letters fold", "Report.TXT", "*.txt", true},
        {"star dot star fits a name without a dot", "README", "*.*", true},
        {"question mark takes one ASCII character", "a.txt", "?.txt", true},

        {"a composed pattern fits a decomposed name", "Re\u0301sume\u0301.txt", "R\u00E9sum\u00E9*", true},
        {"a decomposed pattern fits a composed name", "R\u00E9sum\u00E9.txt", "Re\u0301sume\u0301.*", true},
        {"an accented letter is not its bare letter", "R\u00E9sum\u00E9.txt", "Resume*", false},

        {"letters beyond ASCII fold", "\u00E4rger.txt", "\u00C4RGER*", true},
        {"an upper-case name fits a lower-case pattern", "\u00C4RGER.TXT", "\u00E4rger.txt", true},
        {"Cyrillic folds", "\u0414\u041E\u041A\u0423\u041C\u0415\u041D\u0422.txt",
         "\u0434\u043E\u043A\u0443\u043C\u0435\u043D\u0442*", true},
        {"case and composition at once", "A\u0308RGER.txt", "\u00E4rger*", true},
        {"the Kelvin sign fits an ASCII K", "\u212Aelvin.txt", "kelvin.*", true},

        {"question mark takes one character of a UTF-8 name", "\u00E9t\u00E9.txt", "???.txt", true},
        {"question marks do not take the bytes of a character", "\u00E9t\u00E9.txt", "?????.txt", false},
        {"question mark takes a decomposed letter whole", "e\u0301.txt", "?.txt", true},
        {"star dot star fits a name beyond ASCII without a dot", "R\u00E9sum\u00E9", "*.*", true},

        {"a Windows-1252 name compares as bytes", "R\xE9sum\xE9.txt", "R\xE9sum\xE9*", true},
        {"a Windows-1252 name does not fit the UTF-8 pattern", "R\xE9sum\xE9.txt", "R\u00E9sum\u00E9*", false},
        {"letters of a Windows-1252 name beyond ASCII do not fold", "\xC4rger.txt", "\xE4rger.txt", false},
        {"ASCII letters of a Windows-1252 name fold", "R\xE9SUM\xE9.TXT", "r\xE9sum\xE9.txt", true},
        {"question mark takes one byte of a Windows-1252 name", "\xE9t\xE9.txt", "???.txt", true},
        {"star dot star fits a Windows-1252 name without a dot", "\xE9t\xE9", "*.*", true},
    };
    return cases;
}
