// The writer warns at an effect's line when its values pass a work budget,
// saying what will be lowered, and still writes the package; effects of
// ordinary sizes give no warning.
#include "ImageFixtures.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds one show in which modest effects stand beside oversized ones, runs the writer on it and
// searches the collected messages for each expected warning. The fixture's pictures must be on
// disk before the write, since the show's image resources name them. Counting the warnings
// afterwards shows that the modest effects stayed silent, and reading the package back shows that
// the track was still written.
class WriterBudgetEffects : public WriterTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        writeFile("ordinary.png", ImageFixtures::greyPng(256));
        writeFile("large.png", ImageFixtures::greyPng(1024));
    }
};

// The expected warnings give line numbers in this text, counted from 1 at "render", so adding or
// removing a line above an effect shifts them: "big bang" stands on 13 and "long stroke" on 34.
const char* const kShow = R"(render
    texture ordinary
    texture large
resource ImageResource "ordinary.png" ordinary.png
    Alias = "ordinary"
resource ImageResource "large.png" large.png
    Alias = "large"
track 0 10
    Sequence "all" 0 10
        BitmapExplosionEffect "small bang" 0 2
            Texture = "ordinary.png"
            Particle = "ordinary"
        BitmapExplosionEffect "big bang" 2 4
            Texture = "large.png"
            Particle = "ordinary"
        DeformerEffect "ripples" 0 10
            Texture = "ordinary"
            Rows = 129
            Cols = 129
            Segments = 10
        DeformerEffect "fine ripples" 0 10
            Texture = "ordinary"
            Rows = 1000
            Cols = 1000
        BlocksEffect "tiles" 0 10
            Rows = 100
            Cols = 100
        BlocksEffect "few tiles" 0 10
        TunnelEffect "tube" 0 10
            Texture = "ordinary"
        SplineBrushEffect "stroke" 0 10
            Brush = "ordinary"
            Texture = "ordinary"
        SplineBrushEffect "long stroke" 0 10
            Brush = "ordinary"
            Texture = "ordinary"
            Segments = 100000
)";

TEST_F(WriterBudgetEffects, WarnAtTheLineOfEachEffectPastItsBudgetAndStillWrite)
{
    ASSERT_EQ(write(kShow), 0) << m_messages;
    // The 1024-pixel picture sampled at every 2nd pixel gives 1024 / 2 = 512 sprites a side.
    EXPECT_NE(m_messages.find(reported(
                  13, "warning: \"big bang\": the picture sampled at every 2nd pixel (512 x 512 sprites)")),
              std::string::npos)
        << m_messages;
    // 1000 / 4 = 250 cells a side, hence 251 points.
    EXPECT_NE(m_messages.find(reported(
                  21, "warning: \"fine ripples\": the grid at every 4th row and column (250 x 250 cells)")),
              std::string::npos)
        << m_messages;
    // 160 deformations over all 251 x 251 points of the coarser grid.
    EXPECT_NE(m_messages.find(reported(
                  21, "warning: \"fine ripples\": every 5th deformation kept (32 of 160), over the whole range")),
              std::string::npos)
        << m_messages;
    EXPECT_NE(m_messages.find(reported(
                  25, "warning: \"tiles\": the grid at every 2nd row and column (50 x 50 blocks)")),
              std::string::npos)
        << m_messages;
    // A million samples by the end: every 16th is stamped, and the last.
    EXPECT_NE(m_messages.find(reported(
                  34, "warning: \"long stroke\": every 16th stamp drawn (62501 of 1000001 at the end), along the "
                      "whole path")),
              std::string::npos)
        << m_messages;
    // Those alone.
    std::size_t warnings = 0;
    // Searching on from at + 1 steps past the match just counted; from at itself the loop would
    // never end.
    for (std::size_t at = m_messages.find("warning: "); at != std::string::npos;
         at = m_messages.find("warning: ", at + 1))
        ++warnings;
    // Four effects give five warnings, because "fine ripples" is lowered twice, in its grid and in
    // its deformations.
    EXPECT_EQ(warnings, 5u) << m_messages;
    EXPECT_TRUE(readBack()->find("track.efx")) << m_messages;
}

}
