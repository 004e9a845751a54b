/*
 * Makes control characters printable, byte by byte. The three public functions share one loop and
 * differ only in whether a backslash is doubled and what surrounds the text.
 */
#include "visibletext.h"

namespace {

void AppendVisible(std::string& out, char c) {
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\0':
        out += "\\0";
        return;
    default:
        break;
    }
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters,
    // breaking UTF-8 text.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
        out += c;
        return;
    }
    constexpr char Hex[] = "0123456789abcdef";
    out += "\\x";
    // High four bits first: 0x1b gives digits 1 and b.
    out += Hex[byte >> 4];
    out += Hex[byte & 0xf];
}

std::string Visible(std::string_view text, bool escapeBackslash) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' && escapeBackslash)
            out += "\\\\";
        else
            AppendVisible(out, c);
    }
    return out;
}

} // namespace

std::string EscapedField(std::string_view text) {
    return Visible(text, true);
}

std::string VisibleControls(std::string_view text) {
    return Visible(text, false);
}

std::string MessageLine(std::string_view message) {
    return "glimber-find: " + VisibleControls(message) + "\n";
}
