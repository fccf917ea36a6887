// Every GLSL screen effect of the track through the real player, over the
// same picture held three ways: the image itself, a render target the
// picture was drawn into, and an internal texture copied from that target.
// The picture has a mark in its top left corner; the effect, with parameters
// that leave the picture nearly as it is, must show the mark top left
// whatever the kind of texture and whether its program reads the texture
// matrix or takes the coordinates as they come.
#include "PlayerTestSupport.h"
#include "ShowFrames.h"

#include "GLTestEnv.h"
#include "ImageFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Colour = std::array<int, 3>;

constexpr Colour kMark{255, 255, 0};
constexpr Colour kGround{0, 0, 160};

// 64 by 64, the mark over the top left 16 by 16 pixels, as an RGB PNG.
std::string markedPng()
{
    constexpr std::uint32_t kSide = 64;
    ImageFixtures::PngPicture picture;
    picture.width = kSide;
    picture.height = kSide;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const Colour& c = x < kSide / 4 && y < kSide / 4 ? kMark : kGround;
            for (int channel : c)
                picture.pixels.push_back(static_cast<std::uint8_t>(channel));
        }
    return ImageFixtures::writePng(picture);
}

// An effect of the track, its program's name and fragment program, and the
// variables that name its textures (quoted where the name has a blank) and
// make it nearly the identity. Every texture variable is given the source
// under test.
struct ScreenEffect {
    const char* name;
    const char* effectClass;
    const char* program;
    // The fragment program's uniforms, and the colour it gives at `uv`.
    const char* declarations;
    const char* colour;
    std::vector<const char*> textureVariables;
    std::vector<const char*> settings;
};

const std::vector<ScreenEffect>& screenEffects()
{
    static const std::vector<ScreenEffect> effects = {
        {"Tonemapping", "TonemappingEffect", "tonemapping.glsl", "uniform sampler2D Texture;\nuniform vec4 Color;\n",
         "texture2D(Texture, uv) * Color", {"Texture"}, {}},
        {"Pixelate", "PixelateEffect", "pixelate.glsl",
         "uniform sampler2D Texture;\nuniform float PixelateSize;\n",
         "texture2D(Texture, (floor(uv * PixelateSize) + 0.5) / PixelateSize)", {"Texture"}, {"PixelateSize = 64"}},
        {"Posterize", "PosterizeEffect", "posterize.glsl",
         "uniform sampler2D Texture;\nuniform float PosterizeLevel;\n",
         "floor(texture2D(Texture, uv) * PosterizeLevel + 0.5) / PosterizeLevel", {"Texture"},
         {"PosterizeLevel = 255"}},
        {"Filter", "FilterEffect", "filter.glsl", "uniform sampler2D Texture0;\nuniform vec2 TexelSize;\n",
         "texture2D(Texture0, uv)", {"Texture"}, {"Filter = \"filter.glsl\""}},
        {"Blend", "BlendEffect", "blend.glsl", "uniform sampler2D Texture0;\nuniform sampler2D Texture1;\n",
         "mix(texture2D(Texture0, uv), texture2D(Texture1, uv), 0.5)", {"Base", "Decal"},
         {"Blender = \"blend.glsl\""}},
        {"Dither", "DitherEffect", "dither_average.glsl", "uniform sampler2D Texture;\nuniform float Treshold;\n",
         "texture2D(Texture, uv)", {"Texture"}, {}},
        {"Displacement", "DisplacementEffect", "displacement.glsl",
         "uniform sampler2D DisplacementMap;\nuniform sampler2D Texture;\nuniform vec2 DisplacementScale;\n",
         "texture2D(Texture, uv + (texture2D(DisplacementMap, uv).rg - 0.5) * DisplacementScale)",
         {"\"Displacement Map\"", "Texture"}, {"\"Displacement Scale\" = 0 0"}},
        {"DepthOfField", "DepthOfFieldEffect", "dof.glsl",
         "uniform sampler2D Base;\nuniform sampler2D Depth;\nuniform sampler2D Blurred;\n",
         "mix(texture2D(Base, uv), texture2D(Blurred, uv), 0.5)", {"Base", "Depth", "Blurred"}, {}},
        {"AmbientOcclusion", "SSAOEffect", "ssao.glsl", "uniform sampler2D Base;\nuniform sampler2D Depth;\n",
         "texture2D(Base, uv)", {"Base", "Depth"}, {}},
    };
    return effects;
}

// The texture names of the description below.
struct Source {
    const char* name;
    const char* texture;
};

const Source kSources[] = {{"Image", "mark.png"}, {"RenderTarget", "drawn"}, {"InternalTexture", "copied"}};

// How the program's vertex part passes the coordinates on.
struct Coordinates {
    const char* name;
    const char* vertex;
};

const Coordinates kCoordinates[] = {{"AsTheyCome", "gl_TexCoord[0] = gl_MultiTexCoord0;"},
                                    {"ThroughTheTextureMatrix",
                                     "gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;"}};

std::string programText(const ScreenEffect& effect, const Coordinates& coordinates)
{
    return std::string("#vertexprogram\nvoid main()\n{\n    gl_Position = ftransform();\n    ") + coordinates.vertex +
           "\n}\n#fragmentprogram\n" + effect.declarations +
           "void main()\n{\n    vec2 uv = gl_TexCoord[0].st;\n    gl_FragColor = vec4((" + effect.colour +
           ").rgb, 1.0);\n}\n";
}

// The picture drawn into the target and copied from there into the internal
// texture, then the screen cleared and the effect over the source.
std::string description(const ScreenEffect& effect, const Source& source)
{
    std::string text = "resource ImageResource \"mark.png\" mark.png\n"
                       "    Format = 8\n"
                       "resource GLSLResource \"" +
                       std::string(effect.program) + "\" program.glsl\n" +
                       "render\n"
                       "    texture \"mark.png\"\n"
                       "    target \"drawn\" 512 512\n"
                       "    internal \"copied\" 512 512\n"
                       "track 0 2\n"
                       "    Sequence \"marked\" 0 2\n"
                       "        RenderTargetEffect \"into the target\" 0 2\n"
                       "            RenderTarget = \"drawn\"\n"
                       "            ClearMask = \"color, depth\"\n"
                       "            Color = 0 0 0 1\n"
                       "        ImageEffect \"picture\" 0 2\n"
                       "            Texture = \"mark.png\"\n"
                       "            Width = 640\n"
                       "            Height = 480\n"
                       "        CopyTextureEffect \"copy\" 0 2\n"
                       "            Destination = \"copied\"\n"
                       "        RenderTargetEffect \"back to the screen\" 0 2\n"
                       "            ClearMask = \"color, depth\"\n"
                       "            Color = 0 0 0 1\n"
                       "        " +
                       std::string(effect.effectClass) + " \"under test\" 0 2\n";
    for (const char* variable : effect.textureVariables)
        text += "            " + std::string(variable) + " = \"" + source.texture + "\"\n";
    for (const char* setting : effect.settings)
        text += "            " + std::string(setting) + "\n";
    return text;
}

void PrintTo(const ScreenEffect& effect, std::ostream* out)
{
    *out << effect.name;
}

void PrintTo(const Source& source, std::ostream* out)
{
    *out << source.name;
}

void PrintTo(const Coordinates& coordinates, std::ostream* out)
{
    *out << coordinates.name;
}

using Case = std::tuple<ScreenEffect, Source, Coordinates>;

std::string nameOf(const Case& c)
{
    return std::string(std::get<0>(c).name) + "_" + std::get<1>(c).name + "_" + std::get<2>(c).name;
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return nameOf(info.param);
}

bool near(const std::array<std::uint8_t, 3>& pixel, const Colour& colour)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(pixel[i]) - colour[i]) > 24)
            return false;
    return true;
}

std::string shown(const std::array<std::uint8_t, 3>& pixel)
{
    return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

class ScreenEffectOverASource : public testing::TestWithParam<Case> {
protected:
    void TearDown() override
    {
        if (m_player)
            m_player->requestClose();
    }

    TestSupport::TempDir m_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
    std::unique_ptr<ShowFrames::FramePlayer> m_player;
};

TEST_P(ScreenEffectOverASource, ShowsTheMarkTopLeft)
{
    const auto& [effect, source, coordinates] = GetParam();
    PlayerTest::writePackage(m_folder.path(), description(effect, source),
                             {{"mark.png", markedPng()}, {"program.glsl", programText(effect, coordinates)}});
    if (HasFatalFailure())
        return;
    m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
    m_player = std::make_unique<ShowFrames::FramePlayer>();
    m_player->open();
    m_player->holdAt(1.0f);
    m_player->frame();
    const ShowFrames::Picture picture = m_player->windowPicture();
    GLTest::checkError("frame");
    if (const char* folder = std::getenv("TAVRO_SHOW_PICTURES"))
        ShowFrames::savePng(picture, std::filesystem::path(folder) / ("ScreenEffect-" + nameOf(GetParam()) + ".png"));

    // The mark covers the top left sixteenth of the screen; the middles of
    // the three other corners' sixteenths show the ground.
    const int w = picture.width;
    const int h = picture.height;
    struct Probe {
        const char* where;
        int x;
        int y;
        Colour colour;
    };
    const Probe probes[] = {{"top left", w / 8, h / 8, kMark},
                            {"bottom left", w / 8, h - 1 - h / 8, kGround},
                            {"top right", w - 1 - w / 8, h / 8, kGround},
                            {"middle", w / 2, h / 2, kGround}};
    for (const Probe& probe : probes)
        EXPECT_TRUE(near(picture.at(probe.x, probe.y), probe.colour))
            << probe.where << " is " << shown(picture.at(probe.x, probe.y));
}

INSTANTIATE_TEST_SUITE_P(Effects, ScreenEffectOverASource,
                         testing::Combine(testing::ValuesIn(screenEffects()), testing::ValuesIn(kSources),
                                          testing::ValuesIn(kCoordinates)),
                         caseName);

}
