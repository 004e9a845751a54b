#pragma once

#include <string>

class TResultListBox;

// The listed archives as one full path per line, as bytes, each line ending in a line break.
std::string ResultPaths(const TResultListBox& results);

// The listed archives as CSV (RFC 4180): a header, then folder, archive, first member and line
// per archive, as bytes, with fields quoted where they need it. A field that begins with "=", "+",
// "-", "@", a tab or a carriage return gets a "'" before it, so that a spreadsheet shows it as text
// instead of running it as a formula.
std::string ResultTable(const TResultListBox& results);

// Writes ResultTable to a path ending in ".csv" (in any case), ResultPaths to any other; false
// when the file could not be written. The file is replaced whole or not at all.
bool SaveResults(const TResultListBox& results, const std::string& path);
