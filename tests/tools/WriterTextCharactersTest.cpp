// A text effect's font draws character codes 0 to 127 only: the writer warns
// at the effect's line, naming each character of its text that will not
// show, once, as the description spells it; a plain text gives no warning.
#include "TestSupport.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TextCase {
    const char* name;
    // As a demo maker types it in the description, in UTF-8.
    const char* text;
    // Empty when nothing is warned.
    const char* warning;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

const TextCase kCases[] = {
    {"Umlaut", "R\xC3\xBC" "ckseite", "\"title\": the font draws character codes 0 to 127 only, so \"\xC3\xBC\" does not show"},
    {"EachCharacterOnce", "Gr\xC3\xB6\xC3\x9F" "e \xC3\xBC" "ber Gr\xC3\xB6\xC3\x9F" "e",
     "\"title\": the font draws character codes 0 to 127 only, so \"\xC3\xB6\", \"\xC3\x9F\", \"\xC3\xBC\" do not show"},
    {"EuroSignAtTheEnd", "5 \xE2\x82\xAC", "\"title\": the font draws character codes 0 to 127 only, so \"\xE2\x82\xAC\" does not show"},
    {"PlainText", "Tavro 2026\nEscape quits", ""},
};

class WriterTextCharacters : public WriterTest::Fixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(WriterTextCharacters, WarnsAtTheEffectsLineNamingTheCharactersTheFontCannotDraw)
{
    const TextCase& c = GetParam();
    std::string text = c.text;
    for (std::string::size_type at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.replace(at, 1, "\\n");
    const std::string show = "resource FontResource \"DejaVuSans.ttf\" DejaVuSans.ttf\n"
                             "track 0 2\n"
                             "    TextEffect \"title\" 0 2\n"
                             "        Font = \"DejaVuSans.ttf\"\n"
                             "        Text = \"" + text + "\"\n";
    writeFile("DejaVuSans.ttf", "stands in for the font file");
    ASSERT_EQ(write(show), 0) << m_messages;
    if (*c.warning) {
        EXPECT_NE(m_messages.find(reported(3, std::string("warning: ") + c.warning)), std::string::npos)
            << "[" << m_messages << "]";
    } else {
        EXPECT_EQ(m_messages.find("warning: "), std::string::npos) << m_messages;
    }
    EXPECT_TRUE(readBack()->find("track.efx")) << m_messages;
}

INSTANTIATE_TEST_SUITE_P(Texts, WriterTextCharacters, ::testing::ValuesIn(kCases), TestSupport::CaseName());

}
