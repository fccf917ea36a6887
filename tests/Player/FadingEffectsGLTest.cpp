// Every registered effect that takes a colour and a drawing mode, as a demo
// maker writes it, made by the writer and played by the player in a small
// window over a grey backdrop: faded to colour alpha 0.05 over an opaque
// picture, and at alpha 1 over a picture of white texels at alpha 0, the
// default mode ("src over") shows the screen as "src" does, within a few
// levels of mean grey. The table is built by walking the class registry, so
// an effect class added later fails the test until it has a row or a reason.
// With TAVRO_SHOW_PICTURES set to a folder, every frame is saved there.
#include "ImageFixtures.h"
#include "PlayerTestSupport.h"
#include "ShowFrames.h"

#include "GLTestEnv.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "efx/Effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// How an effect class is set up to cover the screen; "%P" in a setting
// stands for the picture's name.
struct FadeRow {
    const char* effectClass;
    std::vector<const char*> settings;
    // A program of that name multiplying its sampler's texel by "Color",
    // for the classes drawn by a GLSL program.
    const char* program = nullptr;
    const char* sampler = nullptr;
    // Why the class is not drawn over the clear picture; null where it is.
    const char* noClearPicture = nullptr;
};

constexpr const char* kOwnTexels = "a program's own texels are its own to multiply";

const std::vector<FadeRow>& fadeRows()
{
    static const std::vector<FadeRow> rows = {
        {"ImageEffect", {"Texture = \"%P\"", "Width = 640", "Height = 480", "Position = 320 240"}},
        {"TextEffect", {"Font = \"DejaVuSans.ttf\"", "Text = \"HH\"", "Position = 320 240"}, nullptr, nullptr,
         "it draws its font's glyphs, no picture"},
        {"DiffusionEffect", {"Texture = \"%P\""}},
        {"CreationRaysEffect", {"Texture = \"%P\"", "Frequency = 40", "LineSize = 4"}},
        {"CreationQuadsEffect", {"Texture = \"%P\"", "Frequency = 40"}},
        {"BlocksEffect", {"Texture = \"%P\"", "Randomness = 0", "Angle = 0"}},
        {"DistortEffect", {"Texture = \"%P\""}},
        {"BitmapExplosionEffect", {"Texture = \"%P\"", "Particle = \"%P\""}},
        {"KnifeExplosionEffect", {"Texture = \"%P\""}},
        {"DeformerEffect", {"Texture = \"%P\""}},
        {"TentacleEffect", {"Texture = \"%P\"", "Position = 160 240", "Effector = 480 240", "Width = 6", "Height = 6"}},
        {"NoiseEffect", {"Noise = \"%P\""}},
        {"TonemappingEffect", {"Texture = \"%P\""}, "tonemapping.glsl", "Texture", kOwnTexels},
        {"PixelateEffect", {"Texture = \"%P\""}, "pixelate.glsl", "Texture", kOwnTexels},
        {"PosterizeEffect", {"Texture = \"%P\""}, "posterize.glsl", "Texture", kOwnTexels},
        {"FilterEffect", {"Texture = \"%P\"", "Filter = \"filter.glsl\""}, "filter.glsl", "Texture0", kOwnTexels},
        {"BlendEffect", {"Base = \"%P\"", "Decal = \"%P\"", "Blender = \"blend.glsl\""}, "blend.glsl", "Texture0",
         kOwnTexels},
        {"DitherEffect", {"Texture = \"%P\""}, "dither_average.glsl", "Texture", kOwnTexels},
        {"DisplacementEffect", {"\"Displacement Map\" = \"%P\"", "Texture = \"%P\"", "\"Displacement Scale\" = 0 0"},
         "displacement.glsl", "Texture", kOwnTexels},
    };
    return rows;
}

// Classes that take a colour but draw nothing in a drawing mode of theirs.
const std::map<std::string, const char*>& excluded()
{
    static const std::map<std::string, const char*> reasons = {
        {"RenderTargetEffect", "its \"Color\" clears the target"},
        {"GlowEffect", "its program draws into its destination texture, in no drawing mode"},
        {"SplineBrushEffect", "it sets a blend of its own, a destination-alpha wipe"},
    };
    return reasons;
}

// Every class the effect component registers whose variables hold "Color"
// and "DrawMode", by stream name. The registry is left empty again.
std::vector<std::string> effectsTakingAColour()
{
    EFX::registerClasses();
    const Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    std::vector<std::string> names;
    for (const std::string& name : registry.streamNames()) {
        const Core::Ref<Core::Streamable> object = registry.createByName(name);
        const auto* effect = dynamic_cast<const EFX::Effect*>(object.get());
        if (effect && effect->find("Color") && effect->find("DrawMode"))
            names.push_back(name);
    }
    Core::CreatorRegistry::destroyInstance();
    return names;
}

const FadeRow* rowOf(const std::string& effectClass)
{
    for (const FadeRow& row : fadeRows())
        if (effectClass == row.effectClass)
            return &row;
    return nullptr;
}

// The registry's classes that take a colour, each with a row or a reason,
// and no row for a class the registry does not have so.
TEST(FadingEffects, EveryEffectTakingAColourHasARowOrAReason)
{
    const std::vector<std::string> names = effectsTakingAColour();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names)
        EXPECT_TRUE(rowOf(name) || excluded().count(name))
            << name << " takes a colour and a drawing mode: give it a row of settings, or a reason to leave it out";
    for (const FadeRow& row : fadeRows())
        EXPECT_NE(std::find(names.begin(), names.end(), row.effectClass), names.end())
            << row.effectClass << " has a row but is no registered effect taking a colour";
    for (const auto& [name, reason] : excluded())
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
            << name << " is left out (" << reason << ") but is no registered effect taking a colour";
}

// 16 by 16 white pixels, all of one alpha, as an RGBA PNG.
std::string whitePng(std::uint8_t alpha)
{
    ImageFixtures::PngPicture picture;
    picture.width = 16;
    picture.height = 16;
    picture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (std::uint32_t i = 0; i < picture.width * picture.height; ++i)
        picture.pixels.insert(picture.pixels.end(), {255, 255, 255, alpha});
    return ImageFixtures::writePng(picture);
}

std::string programText(const char* sampler)
{
    return std::string("#vertexprogram\nvoid main()\n{\n    gl_Position = ftransform();\n"
                       "    gl_TexCoord[0] = gl_MultiTexCoord0;\n}\n#fragmentprogram\nuniform sampler2D ") +
           sampler + ";\nuniform vec4 Color;\nvoid main()\n{\n    gl_FragColor = texture2D(" + sampler +
           ", gl_TexCoord[0].st) * Color;\n}\n";
}

// One frame of the show: a class in a mode over a picture at an alpha.
struct FadeCase {
    const FadeRow* row;
    bool clearPicture;
    bool src;

    std::string name() const
    {
        return std::string(row->effectClass) + (clearPicture ? "-clear" : "-faded") + (src ? "-src" : "-default");
    }
};

std::vector<FadeCase> fadeCases(const std::vector<std::string>& names)
{
    std::vector<FadeCase> cases;
    for (const std::string& name : names) {
        const FadeRow* row = rowOf(name);
        if (!row)
            continue;
        for (const bool clearPicture : {false, true}) {
            if (clearPicture && row->noClearPicture)
                continue;
            for (const bool src : {false, true})
                cases.push_back({row, clearPicture, src});
        }
    }
    return cases;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Case i in the second from i, over the grey backdrop.
std::string description(const std::vector<FadeCase>& cases)
{
    std::string show = "resource ImageResource \"opaque.png\" opaque.png\n    Format = 8\n"
                       "resource ImageResource \"clear.png\" clear.png\n    Format = 8\n"
                       "resource FontResource \"DejaVuSans.ttf\" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n"
                       "    Height = 48\n";
    for (const FadeRow& row : fadeRows())
        if (row.program)
            show += std::string("resource GLSLResource \"") + row.program + "\" " + row.program + "\n";
    show += "render\n    texture \"opaque.png\"\n    texture \"clear.png\"\ntrack 0 " + std::to_string(cases.size()) +
            "\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FadeCase& c = cases[i];
        const std::string range = " " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
        show += "    Sequence \"" + c.name() + "\"" + range;
        show += "        RenderTargetEffect \"backdrop\"" + range +
                "            ClearMask = \"color, depth\"\n            Color = 0.25 0.25 0.25 1\n";
        show += std::string("        ") + c.row->effectClass + " \"under test\"" + range;
        for (const char* setting : c.row->settings) {
            std::string line = setting;
            replaceAll(line, "%P", c.clearPicture ? "clear.png" : "opaque.png");
            show += "            " + line + "\n";
        }
        show += std::string("            Color = 1 1 1 ") + (c.clearPicture ? "1" : "0.05") + "\n";
        if (c.src)
            show += "            DrawMode = \"src\"\n";
    }
    return show;
}

struct Grey {
    double mean = 0.0;
    int brightest = 0;
};

Grey greyOf(const ShowFrames::Picture& picture)
{
    Grey grey;
    double sum = 0.0;
    for (const auto& pixel : picture.pixels) {
        const int level = (pixel[0] + pixel[1] + pixel[2]) / 3;
        sum += level;
        grey.brightest = std::max(grey.brightest, level);
    }
    grey.mean = sum / static_cast<double>(picture.pixels.size());
    return grey;
}

constexpr int kBackdrop = 64;

class FadingEffectsShow : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_opened)
            m_player.requestClose();
        m_inFolder.reset();
    }

    TestSupport::TempDir m_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
    ShowFrames::FramePlayer m_player;
    bool m_opened = false;
};

// A colour's alpha fades every effect alike in "src over" and in "src", and
// a texel of alpha 0 adds nothing in either.
TEST_F(FadingEffectsShow, TheDefaultModeShowsWhatSrcShows)
{
    const std::vector<FadeCase> cases = fadeCases(effectsTakingAColour());
    ASSERT_FALSE(cases.empty());
    std::vector<std::pair<std::string, std::string>> files = {{"opaque.png", whitePng(255)},
                                                              {"clear.png", whitePng(0)}};
    for (const FadeRow& row : fadeRows())
        if (row.program)
            files.emplace_back(row.program, programText(row.sampler));
    ASSERT_NO_FATAL_FAILURE(PlayerTest::writePackage(m_folder.path(), description(cases), files));
    m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
    Rend::WindowSettings small = m_player.getWindowSettings();
    small.width = 256;
    small.height = 192;
    small.fullScreen = false;
    m_player.setWindowSettings(small);
    m_player.open();
    m_opened = true;

    std::vector<Grey> greys;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        m_player.holdAt(static_cast<float>(i) + 0.5f);
        m_player.frame();
        const ShowFrames::Picture picture = m_player.windowPicture();
        GLTest::checkError(cases[i].name().c_str());
        if (const char* folder = std::getenv("TAVRO_SHOW_PICTURES"))
            ShowFrames::savePng(picture, std::filesystem::path(folder) / ("FadingEffects-" + cases[i].name() + ".png"));
        greys.push_back(greyOf(picture));
    }
    // Each default case is followed by its "src" case. Some effects lay out
    // each instance at random; and a smoothed line's coverage reaches only
    // its alpha, so the partly covered pixels of the blocks' outlines get
    // the whole premultiplied colour in "src over": lines are as wide in
    // pixels in this small window as in a large one, where they move the
    // mean by under a level.
    constexpr double kLevels = 4.0;
    for (std::size_t i = 0; i + 1 < cases.size(); i += 2) {
        const FadeCase& c = cases[i];
        const Grey& over = greys[i];
        const Grey& src = greys[i + 1];
        const std::string what = std::string(c.row->effectClass) + (c.clearPicture ? " over the clear picture" : " faded");
        EXPECT_NEAR(over.mean, src.mean, kLevels) << what << ": mean grey in \"src over\" " << over.mean << ", in \"src\" "
                                              << src.mean;
        if (c.clearPicture)
            EXPECT_NEAR(src.mean, kBackdrop, 1.0) << what << " in \"src\" adds to the backdrop";
        else
            EXPECT_GE(src.brightest, kBackdrop + 3) << what << " in \"src\" does not show";
    }
}

}
