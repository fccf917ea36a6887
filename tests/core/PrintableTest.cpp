/*
 * Checks how text is made fit to show: control bytes, backslashes and bytes that are not valid
 * UTF-8 come out as visible escapes, while well-formed text passes through unchanged. Both tests
 * walk a table of inputs and expected results. The first runs the single-line function and, where
 * the input holds no newline or tab, the multi-line one too, as the two must then agree. The
 * second covers what only the multi-line one does with newlines, tabs and indents.
 */
#include "core/Printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, ShowsControlBytesBackslashesAndBrokenUtf8EscapedAndOtherTextAsItIs)
{
    const struct {
        const char* kind;
        // A std::string can hold a NUL; that case passes the length 3, as the literal alone would
        // end after the a.
        std::string text;
        // Literals are split where a digit or a letter up to F follows a hex escape, since "\x9b2"
        // would be read as one escape. After a broken sequence, scanning resumes at the byte that
        // broke it: F0 9F C3 A9 gives two escapes and then a whole é.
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
        // Every class of lead byte whole, at the edges of its second byte's range.
        {"two bytes, highest", "\xdf\xbf", "\xdf\xbf"},
        {"three bytes after E0, lowest", "\xe0\xa0\x80", "\xe0\xa0\x80"},
        {"three bytes after E1, lowest", "\xe1\x80\x80", "\xe1\x80\x80"},
        {"three bytes before ED, highest", "\xec\xbf\xbf", "\xec\xbf\xbf"},
        {"three bytes after ED, below the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
        {"three bytes after EE, private use", "\xee\x80\x80", "\xee\x80\x80"},
        {"three bytes after EF, replacement character", "\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"four bytes after F0, lowest", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
        {"four bytes after F1, lowest", "\xf1\x80\x80\x80", "\xf1\x80\x80\x80"},
        {"four bytes after F3, highest", "\xf3\xbf\xbf\xbf", "\xf3\xbf\xbf\xbf"},
        {"four bytes whose last is ESC", "\xf0\x9f\x8e\x1b[2J", "\\xF0\\x9F\\x8E\\x1B[2J"},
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
    for (const auto& c : cases) {
        EXPECT_EQ(Core::printable(c.text), c.shown) << c.kind;
        // Without newlines and tabs, a report's lines are shown alike.
        if (c.text.find_first_of("\n\t") == std::string::npos) {
            // The two-space indent must not appear here, as only a newline brings it in.
            EXPECT_EQ(Core::printableLines(c.text, "  "), c.shown) << c.kind;
        }
    }
}

TEST(PrintableLines, KeepsNewlinesAndTabsEachNewlineIndentedAndEscapesTheRest)
{
    const struct {
        const char* kind;
        std::string text;
        // Goes in after a newline only if more text follows: "a\n\n" becomes "a\n  \n", where the
        // first newline is indented and the last is not.
        std::string indent;
        std::string shown;
    } cases[] = {
        {"one line", "error", "  ", "error"},
        {"a driver's log", "GLSL LOG:\nName: a.glsl\n\nFragment Shader:\n\t0:4(2): error: syntax error", "    ",
         "GLSL LOG:\n    Name: a.glsl\n    \n    Fragment Shader:\n    \t0:4(2): error: syntax error"},
        {"without an indent, as a box shows it", "a\n\tb", "", "a\n\tb"},
        {"a name's newline starts an indented line too", "mesh \"a\nb\": bad", "  ", "mesh \"a\n  b\": bad"},
        {"no indent after a newline at the end", "a\n\n", "  ", "a\n  \n"},
        {"carriage return, ESC, BEL and C1 stay escaped", "a\r\n\x1b]0;T\x07\xc2\x9b\x9b", "  ",
         "a\\x0D\n  \\x1B]0;T\\x07\\u009B\\x9B"},
        {"the backslash and n stay apart from a newline", "\\n\nb", "  ", "\\\\n\n  b"},
        {"an overlong newline is no newline", "a\xc0\x8a" "b", "  ", "a\\xC0\\x8Ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Core::printableLines(c.text, c.indent), c.shown) << c.kind;
}

}
