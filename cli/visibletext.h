#pragma once

#include <string>
#include <string_view>

// A verbose field (member name, matching line) that can neither break an output line nor be
// misread: a backslash becomes "\\", newline "\n", carriage return "\r", tab "\t", NUL "\0",
// any other control character (below 0x20, and 0x7f) "\xHH" and a C1 control in UTF-8 (U+0080 to
// U+009F) "\xc2\xHH". Every other byte is kept as it is, so the field can be turned back into its
// bytes.
std::string EscapedField(std::string_view text);

// Text for a person to read on one line, such as a notice naming an archive's members: control
// characters are written as EscapedField writes them, backslashes are left alone.
std::string VisibleControls(std::string_view text);

// One line of the error output: "glimber-find: " and `message`, its control characters made
// visible, so a path or a member name cannot break it.
std::string MessageLine(std::string_view message);
