#pragma once

#include <string_view>

// True when a file name fits a name pattern the way the file search fits names: '*' any run,
// '?' one character, ASCII letters compared without regard to case. A pattern that ends in
// ".*" also fits the name without that part, so "*.*" fits every name, also one without a dot.
// The archive mask, the member filters, the finder's patterns and the lists all use this.
bool NameFitsMask(std::string_view name, std::string_view pattern) noexcept;
