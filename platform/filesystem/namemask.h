#pragma once

#include <string_view>
#include <vector>

// True when a file name fits a name pattern the way the file search fits names: '*' any run, '?'
// one character, letters compared without regard to case. A pattern that ends in ".*" also fits
// the name without that part, so "*.*" fits every name, also one without a dot.
//
// Names and patterns that are UTF-8 compare as the matcher compares text (TComparableForm): a name
// written with decomposed accents fits a pattern typed composed, and letters beyond ASCII fold; '?'
// takes one character of the composed form. When either is not UTF-8 (a name in Windows-1252,
// say), both compare as bytes, '?' takes one byte and only ASCII letters fold. ASCII names and
// patterns take that byte way too, which is the same answer at no cost: no allocation, no ICU call.
//
// The archive mask, the member filters, the finder's patterns and the lists all use this. Throws
// only when ICU cannot bring a UTF-8 name to its form (its data missing, memory exhausted).
bool NameFitsMask(std::string_view name, std::string_view pattern);

// The patterns of a mask that holds several, between ';'s, empty ones left out ("*.zip;*.7z").
std::vector<std::string_view> MaskPieces(std::string_view mask);
