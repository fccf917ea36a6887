// Every registered class that has a drawing mode, as a demo maker writes
// it, made by the writer and played by the player in a small window over a
// grey backdrop: faded (to colour alpha 0.05 where it takes a colour, by its
// own alpha where it takes none) over an opaque picture, and at alpha 1 over
// a picture of white texels at alpha 0, the default mode ("src over") shows
// the screen as "src" does, within a few levels of mean grey over the
// window and over the pixels the effect changes, and over the clear picture
// neither changes a pixel.
// The table is built by walking the class registry as the player fills it,
// so a class added later fails the test until it has a row or a reason.
// With TAVRO_SHOW_PICTURES set to a folder, every frame is saved there.
#include "ImageFixtures.h"
#include "PlayerTestSupport.h"
#include "ShowFrames.h"

#include "GLTestEnv.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "params/Variable.h"
#include "params/VariableMap.h"
#include "writer/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// How an effect class is set up to cover the screen; "%P" in a setting
// stands for the picture's name. A class that takes a colour gets its
// "Color"; one that takes none is faded by its own alpha.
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
        // Its vertices' alpha falls from 1 at the eye to 0 at the far end;
        // without ripples it is the same still tube at every time.
        {"TunnelEffect", {"Texture = \"%P\"", "\"Linear Amplitude\" = 0", "\"Circular Amplitude\" = 0"}},
    };
    return rows;
}

// Classes that have a drawing mode but draw in none; each keeps its
// "DrawMode" hidden.
const std::map<std::string, const char*>& excluded()
{
    static const std::map<std::string, const char*> reasons = {
        {"RenderTargetEffect", "its \"Color\" clears the target"},
        {"GlowEffect", "its program draws into its destination texture, in no drawing mode"},
        {"BlurEffect", "its program draws into its destination texture, in no drawing mode"},
        {"BoxBlurEffect", "it averages its source into its destination texture with blending off"},
        {"CopyTextureEffect", "it copies the screen into its destination texture and draws nothing"},
        {"RadialBlurEffect", "its passes blend straight alpha into its destination texture, whatever the mode"},
        {"SpiralBlurEffect", "its passes blend straight alpha into its destination texture, whatever the mode"},
        {"DepthOfFieldEffect", "its program draws opaque, whatever the mode"},
        {"SSAOEffect", "its program draws opaque, whatever the mode"},
        {"DissolveEffect", "it draws with blending off, its pattern cutting by the alpha test"},
        {"SceneEffect", "its models blend by their own materials, whatever the mode"},
        {"SplineBrushEffect", "it sets a blend of its own, a destination-alpha wipe"},
    };
    return reasons;
}

// A registered class whose variables hold "DrawMode".
struct DrawingClass {
    std::string name;
    bool modeShown;
    bool takesColour;

    bool operator==(const DrawingClass& other) const
    {
        return name == other.name && modeShown == other.modeShown && takesColour == other.takesColour;
    }
};

void PrintTo(const DrawingClass& c, std::ostream* out)
{
    *out << c.name;
}

// Every class of the registry as it stands whose variables hold "DrawMode",
// by stream name.
std::vector<DrawingClass> classesWithADrawMode(const Core::CreatorRegistry& registry)
{
    std::vector<DrawingClass> classes;
    for (const std::string& name : registry.streamNames()) {
        const Core::Ref<Core::Streamable> object = registry.createByName(name);
        const auto* map = dynamic_cast<const Core::VariableMap*>(object.get());
        if (!map)
            continue;
        if (const Core::Ref<Core::Variable> mode = map->find("DrawMode"))
            classes.push_back({name, !mode->isHidden(), map->find("Color") != nullptr});
    }
    return classes;
}

// The same with the registry holding every class a description may name,
// the player's among them; it is left empty again.
std::vector<DrawingClass> classesWithADrawMode()
{
    Writer::registerClasses();
    std::vector<DrawingClass> classes = classesWithADrawMode(Core::CreatorRegistry::instance());
    Core::CreatorRegistry::destroyInstance();
    return classes;
}

const DrawingClass* findClass(const std::vector<DrawingClass>& classes, const std::string& name)
{
    const auto found =
        std::find_if(classes.begin(), classes.end(), [&](const DrawingClass& c) { return c.name == name; });
    return found == classes.end() ? nullptr : &*found;
}

const FadeRow* rowOf(const std::string& effectClass)
{
    for (const FadeRow& row : fadeRows())
        if (effectClass == row.effectClass)
            return &row;
    return nullptr;
}

// The registry's classes that have a drawing mode, each with a row or a
// reason, and no row or reason for a class the registry does not have so. A
// reason leaves out only a class that hides its mode: one that shows it
// draws in it.
TEST(FadingEffects, EveryClassWithADrawingModeHasARowOrAReason)
{
    const std::vector<DrawingClass> classes = classesWithADrawMode();
    ASSERT_FALSE(classes.empty());
    ASSERT_TRUE(findClass(classes, "SceneEffect")) << "the scene effect is not in the registry";
    for (const DrawingClass& c : classes) {
        EXPECT_TRUE(rowOf(c.name) || excluded().count(c.name))
            << c.name << " has a drawing mode: give it a row of settings, or a reason to leave it out";
        if (excluded().count(c.name)) {
            EXPECT_FALSE(c.modeShown) << c.name << " is left out (" << excluded().at(c.name)
                                      << ") but shows its drawing mode: give it a row";
        }
    }
    for (const FadeRow& row : fadeRows())
        EXPECT_TRUE(findClass(classes, row.effectClass))
            << row.effectClass << " has a row but is no registered class with a drawing mode";
    for (const auto& [name, reason] : excluded())
        EXPECT_TRUE(findClass(classes, name))
            << name << " is left out (" << reason << ") but is no registered class with a drawing mode";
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
    bool takesColour;
    bool clearPicture;
    bool src;

    std::string name() const
    {
        return std::string(row->effectClass) + (clearPicture ? "-clear" : "-faded") + (src ? "-src" : "-default");
    }
};

std::vector<FadeCase> fadeCases(const std::vector<DrawingClass>& classes)
{
    std::vector<FadeCase> cases;
    for (const DrawingClass& c : classes) {
        const FadeRow* row = rowOf(c.name);
        if (!row)
            continue;
        for (const bool clearPicture : {false, true}) {
            if (clearPicture && row->noClearPicture)
                continue;
            for (const bool src : {false, true})
                cases.push_back({row, c.takesColour, clearPicture, src});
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
        if (c.takesColour)
            show += std::string("            Color = 1 1 1 ") + (c.clearPicture ? "1" : "0.05") + "\n";
        if (c.src)
            show += "            DrawMode = \"src\"\n";
    }
    return show;
}

constexpr int kBackdrop = 64;

int greyOf(const std::array<std::uint8_t, 3>& pixel)
{
    return (pixel[0] + pixel[1] + pixel[2]) / 3;
}

// One frame's grey: over the window, over the pixels the effect changes,
// and at its brightest.
struct Grey {
    double mean = 0.0;
    double drawnMean = kBackdrop;
    int brightest = 0;
};

// A default frame and its "src" frame. The pixels the effect changes are
// those either frame has off the backdrop by more than rounding: where an
// effect lays out each instance at random, each frame has its own.
struct GreyPair {
    Grey over;
    Grey src;
    std::size_t drawnPixels = 0;
};

GreyPair greysOf(const ShowFrames::Picture& over, const ShowFrames::Picture& src)
{
    constexpr int kRounding = 2;
    GreyPair pair;
    double sums[2] = {0.0, 0.0};
    double drawnSums[2] = {0.0, 0.0};
    Grey* greys[2] = {&pair.over, &pair.src};
    for (std::size_t i = 0; i < over.pixels.size(); ++i) {
        const int levels[2] = {greyOf(over.pixels[i]), greyOf(src.pixels[i])};
        const bool drawn = std::abs(levels[0] - kBackdrop) > kRounding || std::abs(levels[1] - kBackdrop) > kRounding;
        pair.drawnPixels += drawn ? 1 : 0;
        for (std::size_t f = 0; f < 2; ++f) {
            sums[f] += levels[f];
            if (drawn)
                drawnSums[f] += levels[f];
            greys[f]->brightest = std::max(greys[f]->brightest, levels[f]);
        }
    }
    for (std::size_t f = 0; f < 2; ++f) {
        greys[f]->mean = sums[f] / static_cast<double>(over.pixels.size());
        if (pair.drawnPixels > 0)
            greys[f]->drawnMean = drawnSums[f] / static_cast<double>(pair.drawnPixels);
    }
    return pair;
}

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
    const std::vector<DrawingClass> classes = classesWithADrawMode();
    const std::vector<FadeCase> cases = fadeCases(classes);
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
    EXPECT_EQ(classesWithADrawMode(Core::CreatorRegistry::instance()), classes)
        << "the player's registry holds other classes with a drawing mode than the walk";

    std::vector<ShowFrames::Picture> pictures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        m_player.holdAt(static_cast<float>(i) + 0.5f);
        m_player.frame();
        const ShowFrames::Picture picture = m_player.windowPicture();
        GLTest::checkError(cases[i].name().c_str());
        if (const char* folder = std::getenv("TAVRO_SHOW_PICTURES"))
            ShowFrames::savePng(picture, std::filesystem::path(folder) / ("FadingEffects-" + cases[i].name() + ".png"));
        pictures.push_back(picture);
    }
    // Each default case is followed by its "src" case. Some effects lay out
    // each instance at random; and a smoothed line's coverage reaches only
    // its alpha, so the partly covered pixels of the blocks' outlines get
    // the whole premultiplied colour in "src over": lines are as wide in
    // pixels in this small window as in a large one, where they move the
    // mean by under a level. The mean over the pixels an effect changes
    // holds an effect that covers little, as text does, to the same levels
    // as one that covers the window; the brightest pixel would not hold a
    // random layout, whose crossings differ frame to frame.
    constexpr double kLevels = 4.0;
    for (std::size_t i = 0; i + 1 < cases.size(); i += 2) {
        const FadeCase& c = cases[i];
        const GreyPair pair = greysOf(pictures[i], pictures[i + 1]);
        const Grey& over = pair.over;
        const Grey& src = pair.src;
        const std::string what = std::string(c.row->effectClass) + (c.clearPicture ? " over the clear picture" : " faded");
        EXPECT_NEAR(over.mean, src.mean, kLevels) << what << ": mean grey in \"src over\" " << over.mean << ", in \"src\" "
                                              << src.mean;
        EXPECT_NEAR(over.drawnMean, src.drawnMean, kLevels)
            << what << ": mean grey over the " << pair.drawnPixels << " pixels it changes in \"src over\" "
            << over.drawnMean << ", in \"src\" " << src.drawnMean;
        if (c.clearPicture) {
            EXPECT_EQ(pair.drawnPixels, 0u) << what << " changes pixels: the brightest is " << over.brightest
                                            << " in \"src over\", " << src.brightest << " in \"src\"";
            EXPECT_NEAR(src.mean, kBackdrop, 1.0) << what << " in \"src\" adds to the backdrop";
        } else {
            EXPECT_GE(src.brightest, kBackdrop + 3) << what << " in \"src\" does not show";
        }
    }
}

}
