#include "core/Printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, ShowsControlBytesBackslashesAndBrokenUtf8EscapedAndOtherTextAsItIs)
{
    const struct {
        const char* kind;
        std::string text;
        std::string shown;
    } cases[] = {
        {"empty", "", ""},
        {"printable ASCII", " az~AZ09!\"#.ogg", " az~AZ09!\"#.ogg"},
        {"newline", "a\nb", "a\\nb"},
        {"NUL", std::string("a\0b", 3), "a\\x00b"},
        {"ESC and BEL", "\x1b[2J\x07", "\\x1B[2J\\x07"},
        {"tab, carriage return, unit separator", "\t\r\x1f", "\\x09\\x0D\\x1F"},
        {"DEL", "\x7f", "\\x7F"},
        {"backslash", "\\", "\\\\"},
        {"backslash and n is not a newline", "\\n", "\\\\n"},
        {"backslash before an escape", "\\\x1b", "\\\\\\x1B"},
        {"C1 in UTF-8, first and last", "\xc2\x80\xc2\x9f", "\\u0080\\u009F"},
        {"CSI in UTF-8", "\xc2\x9b" "2J", "\\u009B2J"},
        {"raw CSI", "\x9b" "2J", "\\x9B2J"},
        {"raw C1 first and last", "\x80\x9f", "\\x80\\x9F"},
        {"no-break space after C1 stays", "\xc2\xa0", "\xc2\xa0"},
        {"accented letter", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"three bytes", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"four bytes, highest", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"four bytes", "\xf0\x9f\x8e\xb5", "\xf0\x9f\x8e\xb5"},
        {"lone continuation", "\xa9", "\\xA9"},
        {"truncated at the end", "a\xc3", "a\\xC3"},
        {"truncated before ASCII", "\xe2\x82" "A", "\\xE2\\x82A"},
        {"truncated before a whole sequence", "\xf0\x9f\xc3\xa9", "\\xF0\\x9F\xc3\xa9"},
        {"overlong two bytes", "\xc0\xaf\xc1\xbf", "\\xC0\\xAF\\xC1\\xBF"},
        {"overlong three bytes", "\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
        {"overlong four bytes", "\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF"},
        {"overlong newline", "\xc0\x8a", "\\xC0\\x8A"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"bytes that never start a sequence", "\xf5\xfe\xff", "\\xF5\\xFE\\xFF"},
        {"a mix", "m\x1b\x07\x7f\xc2\x9b\x9b\\n\xc3\xa9\n\xe2\x82.ogg",
         "m\\x1B\\x07\\x7F\\u009B\\x9B\\\\n\xc3\xa9\\n\\xE2\\x82.ogg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Core::printable(c.text), c.shown) << c.kind;
}

}
