#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The name of a document's text, the one member that an extraction of a document gives
// (TMemberInfo::DocumentText).
inline constexpr std::string_view DocumentTextName = "document text.txt";

// Where lines of a document's text stand, as its extraction wrote them in the hidden file beside
// the text (TMemberOutcome::Places): for each of `lines` (numbered from 1, as the matcher numbers
// them), in the same order, "paragraph 12", "sheet Invoices, cell B7", "slide 3", "page 2" or
// "chapter 2, paragraph 5"; empty for a line that the file does not place, or when it cannot be
// read. Reads the file once, whatever the number of lines.
std::vector<std::string> DocumentPlaces(const std::string& placesFile, const std::vector<std::uint64_t>& lines);
