// Shows as a demo maker writes them, made by the writer and played by the
// player in its own 1024 by 768 window, their frames read back: a picture
// and a text faded by their colour's alpha in the default drawing mode
// against the same in "src", text centred on its Position in two fonts and
// sizes, and a bitmap explosion at rest with a soft straight-alpha sprite.
// With TAVRO_SHOW_PICTURES set to a folder, every frame is saved there.
#include "ImageFixtures.h"
#include "PlayerTestSupport.h"
#include "SampleShow.h"
#include "ShowFrames.h"

#include "GLTestEnv.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ShowFrames::Picture;
using Rgb = std::array<int, 3>;

constexpr double kScale = SampleShow::kWidth / 640.0;

// The picture's two halves: colours of a photograph, neither at the ends of
// a channel, so that adding a colour up whole shows as white.
constexpr Rgb kLeftColour = {180, 150, 120};
constexpr Rgb kRightColour = {60, 90, 140};

// A 32 by 32 opaque RGB PNG, kLeftColour on its left half.
std::string twoHalvesPng()
{
    ImageFixtures::PngPicture picture;
    picture.width = 32;
    picture.height = 32;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            for (const int channel : x < picture.width / 2 ? kLeftColour : kRightColour)
                picture.pixels.push_back(static_cast<std::uint8_t>(channel));
    return ImageFixtures::writePng(picture);
}

// A soft round sprite as a paint program exports it: straight alpha, white
// in every pixel, the alpha falling from 255 in the middle to 0 at the rim.
std::string softSpritePng()
{
    ImageFixtures::PngPicture picture;
    picture.width = 32;
    picture.height = 32;
    picture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const double dx = (x + 0.5) / 16.0 - 1.0;
            const double dy = (y + 0.5) / 16.0 - 1.0;
            const double falloff = std::clamp(1.0 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            picture.pixels.insert(picture.pixels.end(),
                                  {255, 255, 255, static_cast<std::uint8_t>(std::lround(255.0 * std::sqrt(falloff)))});
        }
    }
    return ImageFixtures::writePng(picture);
}

// The player on the package the writer made of the description, in a
// folder of its own with the pictures.
class EffectShow : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_opened)
            m_player.requestClose();
        m_inFolder.reset();
    }

    void play(const std::string& description)
    {
        PlayerTest::writePackage(m_folder.path(), description,
                                 {{"halves.png", twoHalvesPng()}, {"sprite.png", softSpritePng()}});
        if (HasFatalFailure())
            return;
        m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
        m_player.open();
        m_opened = true;
        ASSERT_EQ(m_player.getWidth(), SampleShow::kWidth);
        ASSERT_EQ(m_player.getHeight(), SampleShow::kHeight);
    }

    Picture frameAt(float seconds, const std::string& name)
    {
        m_player.holdAt(seconds);
        m_player.frame();
        Picture picture = m_player.windowPicture();
        GLTest::checkError(name.c_str());
        if (const char* folder = std::getenv("TAVRO_SHOW_PICTURES"))
            ShowFrames::savePng(picture, std::filesystem::path(folder) / ("EffectShow-" + name + ".png"));
        return picture;
    }

    TestSupport::TempDir m_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
    ShowFrames::FramePlayer m_player;
    bool m_opened = false;
};

Rgb at(const Picture& picture, double virtualX, double virtualY)
{
    const auto pixel = picture.at(static_cast<int>(std::lround(virtualX * kScale)),
                                  static_cast<int>(std::lround(virtualY * kScale)));
    return {pixel[0], pixel[1], pixel[2]};
}

std::string shown(const Rgb& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

void expectNear(const Rgb& actual, const Rgb& expected, int tolerance, const std::string& what)
{
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ": " << shown(actual) << " against " << shown(expected);
}

// The brightest red within a box of the virtual screen.
int brightest(const Picture& picture, double left, double top, double right, double bottom)
{
    int most = 0;
    for (int y = static_cast<int>(top * kScale); y < static_cast<int>(bottom * kScale); ++y)
        for (int x = static_cast<int>(left * kScale); x < static_cast<int>(right * kScale); ++x)
            most = std::max(most, static_cast<int>(picture.at(x, y)[0]));
    return most;
}

// Alpha of the colour, one second of the show each.
constexpr float kAlphas[] = {1.0f, 0.5f, 0.05f};
// The screen cleared to this grey under each second.
constexpr int kBackdrop = 64;

std::string fadingShow()
{
    std::string show = R"(resource ImageResource "halves.png" halves.png
    Format = 8
resource FontResource "DejaVuSans.ttf" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    Height = 48
render
    texture "halves.png"
track 0 3
)";
    for (std::size_t i = 0; i < std::size(kAlphas); ++i) {
        const std::string start = std::to_string(i);
        const std::string end = std::to_string(i + 1);
        const std::string range = " " + start + " " + end + "\n";
        const std::string colour = "            Color = 1 1 1 " + std::to_string(kAlphas[i]) + "\n";
        show += "    Sequence \"alpha " + start + "\"" + range;
        show += "        RenderTargetEffect \"backdrop\"" + range +
                "            ClearMask = \"color, depth\"\n            Color = 0.25 0.25 0.25 1\n";
        // The default mode on the left, "src" on the right.
        for (const auto& [side, x, mode] : {std::make_tuple("over", 160, ""), std::make_tuple("src", 480, "src")}) {
            const std::string drawMode = *mode ? std::string("            DrawMode = \"") + mode + "\"\n" : "";
            show += std::string("        ImageEffect \"picture ") + side + "\"" + range +
                    "            Texture = \"halves.png\"\n            Width = 200\n            Height = 150\n" +
                    "            Position = " + std::to_string(x) + " 120\n" + colour + drawMode;
            show += std::string("        TextEffect \"text ") + side + "\"" + range +
                    "            Font = \"DejaVuSans.ttf\"\n            Text = \"HH\"\n" + "            Position = " +
                    std::to_string(x) + " 360\n" + colour + drawMode;
        }
    }
    return show;
}

// A straight colour's alpha fades the picture and the text in "src over" as
// it does in "src": over the grey backdrop, colour x alpha + grey x (1 -
// alpha).
TEST_F(EffectShow, ColoursAlphaFadesPictureAndTextInTheDefaultModeAsInSrc)
{
    ASSERT_NO_FATAL_FAILURE(play(fadingShow()));
    for (std::size_t i = 0; i < std::size(kAlphas); ++i) {
        const float alpha = kAlphas[i];
        const std::string name = "alpha" + std::to_string(static_cast<int>(alpha * 100.0f));
        SCOPED_TRACE(name);
        const Picture picture = frameAt(static_cast<float>(i) + 0.5f, name);
        for (const auto& [offset, colour] : {std::make_pair(-50.0, kLeftColour), std::make_pair(50.0, kRightColour)}) {
            const Rgb over = at(picture, 160.0 + offset, 120.0);
            const Rgb src = at(picture, 480.0 + offset, 120.0);
            Rgb faded{};
            for (std::size_t c = 0; c < 3; ++c)
                faded[c] = static_cast<int>(std::lround(colour[c] * alpha + kBackdrop * (1.0f - alpha)));
            expectNear(src, faded, 3, "the picture in \"src\"");
            expectNear(over, src, 3, "the picture in \"src over\"");
        }
        const int textOver = brightest(picture, 80, 300, 240, 420);
        const int textSrc = brightest(picture, 400, 300, 560, 420);
        EXPECT_NEAR(textSrc, std::lround(255.0f * alpha + kBackdrop * (1.0f - alpha)), 3) << "the text in \"src\"";
        EXPECT_NEAR(textOver, textSrc, 3) << "the text in \"src over\"";
    }
}

// A bitmap explosion at rest rebuilds its picture from sprites of a soft
// straight-alpha PNG, as the sprites overlap: the picture's colours, not a
// white screen.
TEST_F(EffectShow, BitmapExplosionAtRestShowsItsPictureThroughASoftSprite)
{
    ASSERT_NO_FATAL_FAILURE(play(R"(resource ImageResource "halves.png" halves.png
    Format = 8
resource ImageResource "sprite.png" sprite.png
    Format = 8
render
    texture "halves.png"
    texture "sprite.png"
track 0 2
    BitmapExplosionEffect "at rest" 0 2
        Texture = "halves.png"
        Particle = "sprite.png"
)"));
    const Picture picture = frameAt(1.0f, "explosion");
    expectNear(at(picture, 160, 240), kLeftColour, 12, "the left half");
    expectNear(at(picture, 480, 240), kRightColour, 12, "the right half");
}

struct PlacedText {
    const char* name;
    const char* font;
    int size;
    double x;
    double y;
};

void PrintTo(const PlacedText& c, std::ostream* out)
{
    *out << c.name;
}

const PlacedText kPlacedTexts[] = {
    {"SansAt48", "DejaVuSans.ttf", 48, 320, 240},
    {"SerifAt24", "DejaVuSerif.ttf", 24, 200, 360},
};

class EffectShowText : public EffectShow, public ::testing::WithParamInterface<PlacedText> {};

struct Bounds {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;

    void add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    bool empty() const { return right < 0; }
    double middleX() const { return (left + right) / 2.0; }
    double middleY() const { return (top + bottom) / 2.0; }
};

// White capitals centred on the Position, where a small red marker stands:
// the glyphs' lit box has its middle at the marker's, within a tenth of the
// font's size, whatever the font and size.
TEST_P(EffectShowText, CapitalsAreCentredOnTheirPosition)
{
    const PlacedText& c = GetParam();
    const std::string position = std::to_string(c.x) + " " + std::to_string(c.y);
    ASSERT_NO_FATAL_FAILURE(play(std::string("resource FontResource \"") + c.font + "\" /usr/share/fonts/truetype/dejavu/" +
                                 c.font + "\n    Height = " + std::to_string(c.size) + "\ntrack 0 2\n" +
                                 "    TextEffect \"centre\" 0 2\n        Font = \"" + c.font + "\"\n" +
                                 "        Text = \"CENTRE\"\n        Position = " + position + "\n" +
                                 "    ImageEffect \"marker\" 0 2\n        Width = 4\n        Height = 4\n" +
                                 "        Position = " + position + "\n        Color = 1 0 0 1\n"));
    const Picture picture = frameAt(1.0f, c.name);
    Bounds ink;
    Bounds marker;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto p = picture.at(x, y);
            if (p[0] > 128 && p[1] > 128 && p[2] > 128)
                ink.add(x, y);
            else if (p[0] > 128 && p[1] < 64 && p[2] < 64)
                marker.add(x, y);
        }
    }
    ASSERT_FALSE(ink.empty()) << "no text drawn";
    ASSERT_FALSE(marker.empty()) << "no marker drawn";
    const double tolerance = 0.1 * c.size * kScale;
    EXPECT_NEAR(ink.middleY(), marker.middleY(), tolerance)
        << "the text covers rows " << ink.top << " to " << ink.bottom << ", the marker " << marker.top << " to "
        << marker.bottom;
    EXPECT_NEAR(ink.middleX(), marker.middleX(), tolerance)
        << "the text covers columns " << ink.left << " to " << ink.right << ", the marker " << marker.left
        << " to " << marker.right;
    // The capitals are about the size tall, at 96 dots an inch.
    EXPECT_NEAR(ink.bottom - ink.top, c.size * kScale, 0.2 * c.size * kScale);
}

INSTANTIATE_TEST_SUITE_P(Fonts, EffectShowText, ::testing::ValuesIn(kPlacedTexts), TestSupport::CaseName());

}
