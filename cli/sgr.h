#pragma once

#include <string_view>

// The marks of a coloured output: an archive in magenta, a line number in green and the text matched
// in bold red, as grep and ripgrep mark a file, a line number and a match; a member, which they do
// not have, in cyan.
namespace Sgr {
inline constexpr std::string_view Archive = "\033[35m";
inline constexpr std::string_view Member = "\033[36m";
inline constexpr std::string_view LineNumber = "\033[32m";
inline constexpr std::string_view Match = "\033[1;31m";
inline constexpr std::string_view Reset = "\033[0m";
} // namespace Sgr
