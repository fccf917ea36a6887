#include "core/Printable.h"

#include <cstddef>
#include <cstdint>

namespace Core {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void appendHex(std::string& shown, const char* prefix, std::uint8_t byte)
{
    shown += prefix;
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0xF];
}

// The length of the well-formed UTF-8 sequence of two or more bytes at the
// start of text (shortest form, no surrogates, at most U+10FFFF), or 0.
std::size_t sequenceLength(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    // The second byte's range is narrower after these leads: it rules out
    // overlong forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// Newlines and tabs kept only when `lines` is given, each newline that more text follows followed by *lines.
std::string escaped(std::string_view text, const std::string_view* lines)
{
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            if (lines && c == '\n') {
                shown += c;
                if (at + 1 < text.size())
                    shown += *lines;
            } else if (lines && c == '\t') {
                shown += c;
            } else if (c == '\n') {
                shown += "\\n";
            } else if (c == '\\') {
                shown += "\\\\";
            } else if (byte < 0x20 || byte == 0x7F) {
                appendHex(shown, "\\x", byte);
            } else {
                shown += c;
            }
            ++at;
            continue;
        }
        const std::size_t length = sequenceLength(text.substr(at));
        if (length == 0) {
            // Each byte of a broken sequence is shown alone; the next one
            // may start a whole sequence.
            appendHex(shown, "\\x", byte);
            ++at;
        } else if (byte == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) <= 0x9F) {
            appendHex(shown, "\\u00", static_cast<std::uint8_t>(text[at + 1]));
            at += 2;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}

}

std::string printable(std::string_view text)
{
    return escaped(text, nullptr);
}

std::string printableLines(std::string_view text, std::string_view indent)
{
    return escaped(text, &indent);
}

}
