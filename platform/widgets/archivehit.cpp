/*
 * Builds the tooltip for an archive hit out of raw bytes. VisibleText walks the bytes, asking
 * Utf8SequenceLength at each step whether a character starts there, and HitToolTipText applies it
 * to the member name and the line before cutting the line to length.
 */
#include "archivehit.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence starting at `at`, or 0 when the byte there starts none.
std::size_t Utf8SequenceLength(const std::string& bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, and F5 upwards would lie beyond U+10FFFF, so they
    // count as no lead byte.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || at + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    const unsigned char second = byte(at + 1);
    // Overlong forms, surrogates and code points beyond U+10FFFF are not text either.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

QChar VisibleControl(char16_t c) {
    // The control pictures follow the order of the control codes: a line feed, 0x0A, becomes
    // U+240A and cannot start a new tooltip line.
    if (c < 0x20)
        return QChar(static_cast<char16_t>(0x2400 + c));
    if (c == 0x7F)
        return QChar(u'\u2421');
    return QChar(c);
}

} // namespace

QString VisibleText(const std::string& bytes) {
    QString text;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            // Room for the backslash, the "x", two digits and the closing NUL.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(bytes[at]));
            text += QLatin1String(escape);
            // Only one byte is passed over, so decoding resumes at the very next one: E2 82 41
            // gives `\xE2\x82A`.
            ++at;
            continue;
        }
        if (length == 1)
            text += VisibleControl(static_cast<char16_t>(bytes[at]));
        else
            text += QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length));
        at += length;
    }
    return text;
}

QString HitToolTipText(const TArchiveHit& hit) {
    QString text = QStringLiteral("Found in: ") + VisibleText(hit.Member);
    QString line = VisibleText(hit.Line);
    bool cutAfter = hit.CutAfter;
    // Measured on the converted text, where an escaped byte takes four places.
    if (line.size() > MaxToolTipLineLength) {
        // Never split a character that takes two UTF-16 units.
        qsizetype keep = MaxToolTipLineLength;
        if (line.at(keep - 1).isHighSurrogate())
            --keep;
        line.truncate(keep);
        cutAfter = true;
    }
    if (line.isEmpty() && !hit.CutBefore && !cutAfter)
        return text;
    const QString ellipsis(QChar(u'\u2026'));
    text +=
        QStringLiteral("\nLine: ") + (hit.CutBefore ? ellipsis : QString()) + line + (cutAfter ? ellipsis : QString());
    return text;
}
