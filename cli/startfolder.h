#pragma once

#include <string>

// The folder a search starts at: `given` made absolute against `currentFolder` (absolute; read only
// when `given` is relative) and lexically normal, without a final "/" unless it is the root. Links
// are left as they are, so "link/.." is the folder holding the link, as a shell's cd takes it.
std::string StartFolder(const std::string& given, const std::string& currentFolder);
