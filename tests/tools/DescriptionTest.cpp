/*
 * Feeds short description texts to the parser and checks the tree of lines, the tokens on each,
 * the numbers read from them and the report printed about them. parseLines returns the top-level
 * lines, and deeper-indented ones hang below them as children. Each test owns its Diagnostics,
 * which parseLines takes alongside the text and which must stay empty for well-formed input.
 * Number conversion and printing are tested on hand-made tokens and messages, without parsing.
 */
#include "writer/Description.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using Writer::Diagnostics;
using Writer::Line;
using Writer::parseLines;
using Writer::Token;

namespace {

// Compares tokens by their shown form, which keeps the quotes of a string, so a quoted string and
// a bare word of the same text stay distinct.
std::vector<std::string> shown(const Line& line)
{
    std::vector<std::string> tokens;
    for (const Token& token : line.tokens)
        tokens.push_back(token.shown());
    return tokens;
}

TEST(WriterDescription, SplitsLinesIntoTokens)
{
    Diagnostics diagnostics;
    // Punctuation splits words without spaces, so "1,2:" gives four tokens. The # inside the
    // quotes is text, while the later one starts a comment that goes, along with the \r\n.
    const std::vector<Line> lines =
        parseLines("Color = keys 0: 1 -2.5e1 0 1,2:\"a # b\" # comment\r\n", diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    // Asserted, not expected: the checks below index lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(shown(lines[0]), (std::vector<std::string>{"Color", "=", "keys", "0", ":", "1", "-2.5e1", "0",
                                                         "1", ",", "2", ":", "\"a # b\""}));
    EXPECT_EQ(lines[0].tokens[12].kind, Token::Kind::String);
    EXPECT_EQ(lines[0].tokens[12].text, "a # b");
}

TEST(WriterDescription, NestsLinesByIndentation)
{
    Diagnostics diagnostics;
    // Indentation has no fixed step: c at 6 goes under b at 3, d back at 3 becomes b's sibling,
    // and a single space puts f under e.
    const std::vector<Line> lines = parseLines("a\n"
                                               "   b\n"
                                               "\t\n"
                                               "         # only a comment\n"
                                               "      c\n"
                                               "   d\n"
                                               "e\n"
                                               " f\n",
                                               diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].children.size(), 2u);
    EXPECT_EQ(lines[0].children[0].tokens[0].text, "b");
    EXPECT_EQ(lines[0].children[0].indent, 3);
    ASSERT_EQ(lines[0].children[0].children.size(), 1u);
    EXPECT_EQ(lines[0].children[0].children[0].tokens[0].text, "c");
    EXPECT_EQ(lines[0].children[0].children[0].number, 5);
    EXPECT_EQ(lines[0].children[1].tokens[0].text, "d");
    ASSERT_EQ(lines[1].children.size(), 1u);
    EXPECT_EQ(lines[1].children[0].number, 8);
}

// A tab only indents a line with content; before a comment it leaves the
// line blank.
TEST(WriterDescription, TabsBeforeACommentLeaveTheLineBlank)
{
    Diagnostics diagnostics;
    const std::vector<Line> lines = parseLines("a\n\t# a note\n  \t # another\n   b\n", diagnostics);
    EXPECT_TRUE(diagnostics.empty());
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].children.size(), 1u);
    EXPECT_EQ(lines[0].children[0].number, 4);
}

TEST(WriterDescription, ReadsNumbersWholeAndFinite)
{
    struct Row {
        const char* text;
        bool number;
        bool integer;
    };
    // 2147483648 is one past the largest 32-bit integer, so it reads only as a float; 1e39 exceeds
    // even a float's range. 1e3 is whole in value, yet its exponent form is no integer.
    for (const Row& row : {Row{"12", true, true}, Row{"-3", true, true}, Row{"0.5", true, false},
                           Row{"1e3", true, false}, Row{"2147483648", true, false}, Row{"1e39", false, false},
                           Row{"nan", false, false}, Row{"inf", false, false}, Row{"1x", false, false},
                           Row{"+1", false, false}, Row{"0x10", false, false}, Row{"", false, false}}) {
        float number = 0.0f;
        std::int32_t integer = 0;
        const Token word{Token::Kind::Word, row.text};
        EXPECT_EQ(Writer::toNumber(word, number), row.number) << row.text;
        EXPECT_EQ(Writer::toInteger(word, integer), row.integer) << row.text;
    }
    float number = 0.0f;
    // Quoting makes it text: the same 1 as a word would be a number.
    EXPECT_FALSE(Writer::toNumber(Token{Token::Kind::String, "1"}, number));
}

TEST(WriterDescription, WarningsLeaveTheDescriptionWithoutProblemsAndPrintFirst)
{
    Diagnostics diagnostics;
    diagnostics.warn(7, "lowered");
    EXPECT_TRUE(diagnostics.empty());
    diagnostics.add(3, "wrong");
    diagnostics.warn(2, "replaced");
    std::ostringstream out;
    diagnostics.print(out, "show.txt");
    EXPECT_EQ(out.str(), "show.txt:2: warning: replaced\nshow.txt:7: warning: lowered\nshow.txt:3: wrong\n");
}

}
