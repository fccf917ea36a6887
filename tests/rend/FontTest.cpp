#include "rend/Font.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A font that was never loaded has no advances: measuring what needs one
// reports the lookup and throws; nothing here needs a GL context.
TEST(FontTest, MeasuringAFontNeverLoadedReportsTheLookupAndThrows)
{
    const Rend::Font font;
    testing::internal::CaptureStderr();
    TestSupport::expectRuntimeError([&] { font.getAdvance('A'); }, "font width lookup error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SIZE: 0 GLYPH:65 A\n");
    // The code comes from a package's text: a control byte shows escaped.
    const struct {
        unsigned char code;
        const char* shown;
    } escaped[] = {{0x1b, "SIZE: 0 GLYPH:27 \\x1B\n"}, {0x9b, "SIZE: 0 GLYPH:155 \\x9B\n"}};
    for (const auto& c : escaped) {
        testing::internal::CaptureStderr();
        TestSupport::expectRuntimeError([&] { font.getAdvance(c.code); }, "font width lookup error");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown);
    }
    TestSupport::expectRuntimeError([&] { font.getTextWidth("A"); }, "font width lookup error");
    TestSupport::expectRuntimeError([&] { font.getTextWidth(std::string("\n")); }, "font width lookup error");
    int width = -1;
    int height = -1;
    TestSupport::expectRuntimeError([&] { font.getTextSize("A", width, height); }, "font width lookup error");
}

TEST(FontTest, AFontNeverLoadedMeasuresTextWithoutLookupsAsEmpty)
{
    const Rend::Font font;
    EXPECT_EQ(font.getSize(), 0.0f);
    EXPECT_EQ(font.getTextWidth(""), 0);
    EXPECT_EQ(font.getTextWidth(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(font.getTextHeight("\n\n"), 0);
    int width = -1;
    int height = -1;
    font.getTextSize("\n", width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

}
