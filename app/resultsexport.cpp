#include "resultsexport.h"

#include "resultlistbox.h"
#include "wholefile.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// A spreadsheet runs a cell that begins with one of these as a formula (a line of a member such as
// "=HYPERLINK(...)" would become a link that runs on a click); a leading "'" makes it text.
constexpr std::string_view FormulaStarts = "=+-@\t\r";

std::string CsvField(std::string value) {
    if (!value.empty() && FormulaStarts.find(value.front()) != std::string_view::npos)
        value.insert(value.begin(), '\'');
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

bool EndsWithCsv(const std::string& path) {
    // A shorter path would make the start position below wrap round to a huge number.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    // Taken as unsigned char, because tolower is undefined for negative values, which bytes above
    // 127 can be.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".csv";
}

} // namespace

std::string ResultPaths(const TResultListBox& results) {
    std::string text;
    for (int row = 0; row < results.count(); ++row)
        if (results.Kind(row) == TResultKind::Archive)
            text += results.FullPath(row) + '\n';
    return text;
}

std::string ResultTable(const TResultListBox& results) {
    std::string table = "folder,archive,member,line\r\n";
    for (int row = 0; row < results.count(); ++row) {
        if (results.Kind(row) != TResultKind::Archive)
            continue;
        const TArchiveHit hit = results.Hit(row);
        table += CsvField(results.FolderOf(row)) + ',' + CsvField(results.Bytes(row)) + ',' + CsvField(hit.Member) +
                 ',' + CsvField(hit.Line) + "\r\n";
    }
    return table;
}

bool SaveResults(const TResultListBox& results, const std::string& path) {
    return ReplaceWholeFile(path, EndsWithCsv(path) ? ResultTable(results) : ResultPaths(results));
}
