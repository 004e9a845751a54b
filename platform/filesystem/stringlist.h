#pragma once

#include <string>
#include <vector>

// An ordered list of byte strings; assigning one list to another copies the lines.
using TStringList = std::vector<std::string>;
