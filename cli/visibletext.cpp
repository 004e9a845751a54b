/*
 * Rewrites text so that its control characters show as escapes. One pass in Visible serves both
 * public escapers, which differ only in whether a backslash is doubled; the doubling is what tells
 * a real newline from a backslash followed by n.
 */
#include "visibletext.h"

namespace {

constexpr char Hex[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned char byte) {
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0xf];
}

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
    // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative and pass
    // for controls.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f)
        out += c;
    else
        AppendHex(out, byte);
}

// U+0080 to U+009F, the C1 controls, in UTF-8: terminals take U+009B for the start of a sequence as
// they take ESC [.
bool C1ControlAt(std::string_view text, std::size_t at) {
    // The mask keeps the top three bits of the second byte, so 0x80 to 0x9f pass and 0xa0 does
    // not.
    return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xc2 &&
           (static_cast<unsigned char>(text[at + 1]) & 0xe0) == 0x80;
}

std::string Visible(std::string_view text, bool escapeBackslash) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\\' && escapeBackslash) {
            out += "\\\\";
        } else if (C1ControlAt(text, at)) {
            AppendHex(out, static_cast<unsigned char>(text[at]));
            // The increment consumes the second byte, which the next turn would otherwise copy out
            // raw.
            AppendHex(out, static_cast<unsigned char>(text[++at]));
        } else {
            AppendVisible(out, c);
        }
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
