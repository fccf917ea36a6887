/*
 * Pins down what the post effects declare and two small calculations they rely on, without drawing
 * anything. Each effect in a table is created, its variables are turned into lines of text, and
 * those are compared with the expected lines. Other tests check a power-of-two helper against a
 * list of figures, and the texel size the noise effect takes from textures of different kinds. The
 * texel tests share the global texture library: a texture has to be added before the effect is
 * given its name, and the library is destroyed afterwards so that the next test starts without it.
 */
#include "EffectTestSupport.h"
#include "TestSupport.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "efx/image/BoxBlurEffects.h"
#include "efx/image/ColorFilterEffects.h"
#include "efx/image/DepthEffects.h"
#include "efx/image/DisplacementEffect.h"
#include "efx/image/FilterEffects.h"
#include "efx/image/GLSLBlurEffects.h"
#include "efx/image/NoiseEffects.h"
#include "efx/image/RadialBlurEffects.h"
#include "img/Image.h"
#include "rend/DepthTexture.h"
#include "rend/GLSLProgram.h"
#include "rend/InternalTexture.h"
#include "rend/PBuffer.h"
#include "rend/PBufferTexture.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One declared variable as text: kind, name, description, default, flags.
std::string describe(Core::Variable& variable)
{
    // Numbers go through the stream's default format, which is why the expected lines say 1 rather
    // than 1.0, and 0.49 for a float that is not exactly 0.49.
    std::ostringstream out;
    Core::Variable* v = &variable;
    // The casts work on a pointer, so a kind that does not match gives null and falls through to
    // the next branch. The first match wins: a kind deriving from another one tested here must
    // stay above it.
    if (dynamic_cast<Core::EnumVariable*>(v)) {
        Core::EnumValue value;
        // The default is read by evaluating a fresh variable at time 0 into a value object of the
        // same kind as the branch.
        v->evaluate(0.0f, &value);
        out << "Enum";
        out << " " << variable.name() << " '" << variable.description() << "' = " << value.itemName();
    } else if (dynamic_cast<Core::IntegerVariable*>(v)) {
        Core::IntegerValue value;
        v->evaluate(0.0f, &value);
        out << "Integer " << variable.name() << " '" << variable.description() << "' = " << value.value();
    } else if (dynamic_cast<Core::FloatVariable*>(v)) {
        Core::FloatValue value;
        v->evaluate(0.0f, &value);
        out << "Float " << variable.name() << " '" << variable.description() << "' = " << value.value();
    } else if (dynamic_cast<Core::StringVariable*>(v)) {
        Core::StringValue value;
        v->evaluate(0.0f, &value);
        out << "String " << variable.name() << " '" << variable.description() << "' = '" << value.value()
            << "'";
    } else if (dynamic_cast<Core::Vector2Variable*>(v)) {
        Core::Vector2Value value;
        v->evaluate(0.0f, &value);
        out << "Vector2 " << variable.name() << " '" << variable.description() << "' = (" << value.value().x
            << ", " << value.value().y << ")";
    } else if (dynamic_cast<Core::Vector4Variable*>(v)) {
        Core::Vector4Value value;
        v->evaluate(0.0f, &value);
        const Math::Vector4& c = value.value();
        out << "Vector4 " << variable.name() << " '" << variable.description() << "' = (" << c.x << ", "
            << c.y << ", " << c.z << ", " << c.w << ")";
    } else {
        // An unknown kind still yields a line. No expected line starts with "?", so the comparison
        // fails and names the variable instead of passing over it.
        out << "? " << variable.name();
    }
    // The flags are appended in a fixed order, constant, reinit, hidden, and the expected lines
    // have to list them the same way.
    if (variable.isConstant())
        out << " constant";
    if (variable.reinitOnChange())
        out << " reinit";
    if (variable.isHidden())
        out << " hidden";
    return out.str();
}

// The two draw mode lines differ only in their last flag, reinit or hidden. Each row of the table
// uses one of them, so this is where an effect is recorded as offering the choice or hiding it.
const char* const kShownDrawMode = "Enum DrawMode 'drawing modes' = src over constant reinit";
const char* const kHiddenDrawMode = "Enum DrawMode 'drawing modes' = src over constant hidden";

// One row of the table. The effect is stored as a function that makes it, so building the table
// creates no effects; the lines in `variables` have to be in the exact format that describe()
// writes.
struct Declarations {
    const char* name;
    std::function<Core::Ref<EFX::Effect>()> create;
    std::vector<std::string> variables;
};

// GoogleTest finds this by argument-dependent lookup and prints the effect's name for the
// parameter, instead of a dump of the struct's bytes.
void PrintTo(const Declarations& c, std::ostream* out)
{
    *out << c.name;
}

// Naming the class as a template argument lets one table hold factories for unrelated effect
// classes, each call giving a new object already held by a Ref to the base.
template <class T>
std::function<Core::Ref<EFX::Effect>()> maker()
{
    return [] { return Core::Ref<EFX::Effect>(new T); };
}

// The lines shared by the Tonemapping, Pixelate and Posterize rows; a change here alters what is
// expected of all three.
const std::vector<std::string> kColorFilter = {
    kShownDrawMode,
    "String Texture 'texture' = '' constant reinit",
    "Vector4 Color 'color' = (1, 1, 1, 1)",
};

// Takes the list by value, so the extra line goes into a copy and the shared list stays as it is
// for the other rows.
std::vector<std::string> with(std::vector<std::string> list, const std::string& extra)
{
    list.push_back(extra);
    return list;
}

const std::vector<Declarations>& declarations()
{
    // A local static, built on the first call, so the returned reference stays valid for the rest
    // of the run. The text is matched character for character, spelling included. The order of
    // lines within a row is free, since both sides are sorted before they are compared.
    static const std::vector<Declarations> s_rows = {
        {"BoxBlur", maker<EFX::BoxBlurEffect>(),
         {kHiddenDrawMode, "Integer Radius 'blur radius (in pixels)' = 8",
          "String Source 'texture' = '' constant reinit",
          "String Destination 'internal texture' = '' constant reinit"}},
        {"CopyTexture", maker<EFX::CopyTextureEffect>(),
         {kHiddenDrawMode, "Vector2 Position 'position' = (320, 240)",
          "String Destination 'internal texture' = '' constant reinit"}},
        {"RadialBlur", maker<EFX::RadialBlurEffect>(),
         {kHiddenDrawMode, "Integer Radius 'blur radius (in pixels)' = 8", "Vector2 Center 'position' = (0.5, 0.5)",
          "Vector2 Origin 'position' = (0.49, 0.49)", "String Source 'texture' = '' constant reinit",
          "String Destination 'internal texture' = '' constant reinit"}},
        {"SpiralBlur", maker<EFX::SpiralBlurEffect>(),
         {kHiddenDrawMode, "Integer Radius 'blur radius (in pixels)' = 8", "Float Twist 'rotation angle' = 0",
          "Vector2 Center 'position' = (0.5, 0.5)", "Vector2 Origin 'position' = (0.49, 0.49)",
          "String Source 'texture' = '' constant reinit",
          "String Destination 'internal texture' = '' constant reinit"}},
        {"Blur", maker<EFX::BlurEffect>(),
         {kHiddenDrawMode, "String Source 'texture' = '' constant reinit",
          "String Destination 'internal texture' = '' constant reinit", "Float Factor 'factor' = 1",
          "Integer Iterations 'iterations' = 1 constant"}},
        {"Glow", maker<EFX::GlowEffect>(),
         {kHiddenDrawMode, "String Source 'texture' = '' constant reinit",
          "String Destination 'internal texture' = '' constant reinit", "Float Multiply 'multiply' = 1",
          "Float Factor 'factor' = 1", "Integer Iterations 'iterations' = 1 constant",
          "Vector4 Color 'color' = (0, 0, 0, 0) constant"}},
        {"Displacement", maker<EFX::DisplacementEffect>(),
         {kShownDrawMode, "String Displacement Map 'texture' = '' constant reinit",
          "String Texture 'texture' = '' constant reinit",
          "Vector2 Displacement Scale 'displacement scale' = (1, 1)",
          "Vector2 Offset 'displacement offset' = (0, 0)", "Vector4 Color 'color' = (1, 1, 1, 1)",
          "Float Width 'width' = 640", "Float Height 'height' = 480"}},
        {"Tonemapping", maker<EFX::TonemappingEffect>(), kColorFilter},
        {"Pixelate", maker<EFX::PixelateEffect>(),
         with(kColorFilter, "Float PixelateSize 'pixelate size (1..256)' = 32")},
        {"Posterize", maker<EFX::PosterizeEffect>(),
         with(kColorFilter, "Float PosterizeLevel 'posterize leve' = 16")},
        {"Filter", maker<EFX::FilterEffect>(),
         {kShownDrawMode, "String Texture 'texture' = '' constant reinit",
          "String Filter 'program' = '' constant reinit", "Vector4 Color 'color' = (1, 1, 1, 1)",
          "Float Width 'texture width' = 256", "Float Height 'texture height' = 256",
          "Vector2 Position 'position' = (320, 240)", "Integer Rect. Width 'width (in pixels)' = 640 constant",
          "Integer Rect. Height 'height (in pixels)' = 480 constant"}},
        {"Blend", maker<EFX::BlendEffect>(),
         {kShownDrawMode, "Vector4 Color 'color' = (1, 1, 1, 1)", "String Base 'texture' = '' constant reinit",
          "String Decal 'texture' = '' constant reinit", "String Blender 'program' = '' constant reinit"}},
        {"Noise", maker<EFX::NoiseEffect>(),
         {kShownDrawMode, "Vector4 Color 'color' = (1, 1, 1, 1)", "Vector2 Offset 'offset position' = (0, 0)",
          "String Noise 'texture' = '' constant reinit"}},
        {"Dither", maker<EFX::DitherEffect>(),
         {kShownDrawMode, "String Texture 'texture' = '' constant reinit",
          "String Pattern 1 'texture' = '' constant reinit", "String Pattern 2 'texture' = '' constant reinit",
          "Float Treshold 'treshold' = 0.5", "Vector4 Color 'color' = (1, 1, 1, 1)",
          "Enum Dither 'dithering modes' = Average constant reinit", "Vector2 Position 'position' = (320, 240)",
          "Integer Rect. Width 'width (in pixels)' = 640 constant",
          "Integer Rect. Height 'height (in pixels)' = 480 constant"}},
        {"Dissolve", maker<EFX::DissolveEffect>(),
         {kHiddenDrawMode, "String Texture 'texture' = '' constant reinit",
          "String Pattern 'texture' = '' constant reinit", "Float Dissolve 'dissolve' = 0.5"}},
        {"DepthOfField", maker<EFX::DepthOfFieldEffect>(),
         {kHiddenDrawMode, "String Base 'texture' = '' constant reinit",
          "String Depth 'texture' = '' constant reinit", "String Blurred 'texture' = '' constant reinit",
          "Vector2 CameraRange 'z-near, z-far' = (1, 256)", "Float Aperture 'aperture' = 1",
          "Float FocalLength 'focal length' = 0.1", "Float PlaneInFocus 'plane in focus' = 0.1"}},
        {"SSAO", maker<EFX::SSAOEffect>(),
         {kHiddenDrawMode, "String Base 'texture' = '' constant reinit",
          "String Depth 'texture' = '' constant reinit", "Vector2 CameraRange 'z-near, z-far' = (1, 256)",
          "Vector2 ScreenSize 'width, height' = (1024, 1024)"}},
    };
    return s_rows;
}

class PostEffectDeclarations : public ::testing::TestWithParam<Declarations> {};

// A map walks by name, so the names, kinds, defaults and flags are compared
// as a set.
TEST_P(PostEffectDeclarations, DeclaresItsVariables)
{
    const Core::Ref<EFX::Effect> effect = GetParam().create();
    std::vector<std::string> found;
    for (const auto& entry : effect->variables())
        found.push_back(describe(*entry.second));
    // A copy, because the parameter is const and shared, and the sort below works in place.
    std::vector<std::string> expected = GetParam().variables;
    // Sorting keeps duplicates, so a missing, an extra or a doubled variable each makes the
    // vectors differ, and the failure prints both lists.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Effects, PostEffectDeclarations, ::testing::ValuesIn(declarations()),
                         TestSupport::CaseName());

// An input and the exact integer it must give.
struct PowerCase {
    float x;
    std::int32_t expected;
};

// The single-precision figures stored shows rely on, and the guards.
TEST(LargestPowerOfTwo, KeepsTheSinglePrecisionTableAndGuardsTheRest)
{
    // An exact power of two does not always give itself: 32 gives 16 while 33 gives 32, and 128,
    // 1024, 2048, 8192, 16384 and 32768 also give their half, whereas 64, 256, 512 and 4096 give
    // themselves. A tidier integer version would therefore fail. Inputs below 1 and NaN give 0.
    // The literal 2147483647.0f rounds to 2147483648 as a float, and like infinity it gives 16384,
    // the largest result listed.
    const PowerCase cases[] = {
        {1.0f, 1},       {2.0f, 2},         {4.0f, 4},         {8.0f, 8},       {16.0f, 16},
        {31.0f, 16},     {32.0f, 16},       {33.0f, 32},       {64.0f, 64},     {100.0f, 64},
        {128.0f, 64},    {256.0f, 256},     {512.0f, 512},     {1024.0f, 512},  {2048.0f, 1024},
        {4096.0f, 4096}, {8192.0f, 4096},   {16384.0f, 8192},  {32768.0f, 16384}, {0.5f, 0},
        {0.0f, 0},       {-1.0f, 0},        {2147483647.0f, 16384},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 16384},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    // A non-fatal check with the input in its message, so one run reports each figure that is off.
    for (const PowerCase& c : cases)
        EXPECT_EQ(EFX::largestPowerOfTwo(c.x), c.expected) << c.x;
}

// A texture kind with the texel size expected from it. The texture is made by a function inside
// the test, not while the table is built, so it exists only for its own case.
struct TexelCase {
    const char* name;
    std::function<Core::Ref<Rend::Texture>()> make;
    float x;
    float y;
};

void PrintTo(const TexelCase& c, std::ostream* out)
{
    *out << c.name;
}

// The name is given to the image and not to the texture, so the lookup by "noise" in the tests
// relies on the texture answering to its image's name.
template <class ImageType>
Core::Ref<Rend::Texture> imageTexture(const Core::Ref<ImageType>& image)
{
    image->setName("noise");
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(image);
    return texture;
}

// Only the dimensions matter to the tests, so the pixels are not filled in.
Core::Ref<Rend::Texture> image2D(int width, int height)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->allocate(width, height, Img::PixelFormat::RGBA);
    return imageTexture(image);
}

const std::vector<TexelCase>& texelCases()
{
    // Sizes are powers of two, so reciprocals such as 1/64 are exact in a float and can be
    // compared with plain equality. Where a kind has both a width and a height, they differ, so
    // that swapping x and y would show; the cube map is the exception, as its faces are square.
    static const std::vector<TexelCase> s_cases = {
        {"Image2D", [] { return image2D(64, 32); }, 1.0f / 64.0f, 1.0f / 32.0f},
        {"Image1D",
         [] {
             // With only a width of 16, x is 1/16 and y stays at 1, as for a height of one texel.
             Core::Ref<Img::Image1D> image(new Img::Image1D);
             image->allocate(16, Img::PixelFormat::RGBA);
             return imageTexture(image);
         },
         1.0f / 16.0f, 1.0f},
        {"Image3D",
         [] {
             // The depth of 2 has no part in the expected size, which is 1/8 by 1/4 from the width
             // and height alone.
             Core::Ref<Img::Image3D> image(new Img::Image3D);
             image->allocate(8, 4, 2, Img::PixelFormat::RGBA);
             return imageTexture(image);
         },
         1.0f / 8.0f, 1.0f / 4.0f},
        {"CubeMap",
         [] {
             // The faces are 64 by 64, yet 1 by 1 is expected and not 1/64: this case fixes that a
             // cube map's size is not used.
             Core::Ref<Img::ImageCubeMap> image(new Img::ImageCubeMap);
             image->setSize(64, 64, Img::PixelFormat::RGBA);
             return imageTexture(image);
         },
         1.0f, 1.0f},
        {"Internal",
         [] {
             Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
             texture->setName("noise");
             texture->setSize(256, 128, 8);
             return Core::Ref<Rend::Texture>(texture);
         },
         1.0f / 256.0f, 1.0f / 128.0f},
        {"RenderTarget",
         [] {
             // Both the name and the size are set on the render target, and the texture made below
             // only refers to it. The case thus covers a texture that gets both from another
             // object.
             Core::Ref<Rend::PBuffer> target(new Rend::PBuffer);
             target->setName("noise");
             target->create(256, 128, false);
             Core::Ref<Rend::PBufferTexture> texture(new Rend::PBufferTexture);
             texture->setRenderTarget(target);
             return Core::Ref<Rend::Texture>(texture);
         },
         1.0f / 256.0f, 1.0f / 128.0f},
        {"Depth",
         [] {
             // No size is given here; the expected 1 by 1 is what the effect reports for this
             // kind.
             Core::Ref<Rend::DepthTexture> texture(new Rend::DepthTexture);
             texture->setName("noise");
             return Core::Ref<Rend::Texture>(texture);
         },
         1.0f, 1.0f},
    };
    return s_cases;
}

// The library is global and the cases all use the name "noise", so it is destroyed after each one;
// otherwise a texture from an earlier case could answer the next lookup. TearDown also runs when
// an ASSERT has ended the test early.
class NoiseTexelSize : public ::testing::TestWithParam<TexelCase> {
protected:
    void TearDown() override { Rend::TextureLibrary::destroy(); }
};

TEST_P(NoiseTexelSize, ComesFromTheTexturesKind)
{
    // Has to come before the name is set below, since that is when the effect looks the texture
    // up.
    Rend::TextureLibrary::instance()->add(GetParam().make());
    Core::Ref<EFX::NoiseEffect> effect(new EFX::NoiseEffect);
    // The cast gives null if the variable is no longer a string, and the ASSERT then stops the
    // test before the pointer is used. The raw pointer is used only while `effect` is held.
    auto* noise = dynamic_cast<Core::StringVariable*>(effect->find("Noise").get());
    ASSERT_NE(noise, nullptr);
    // No init is called by hand: the variable is flagged reinit, so setting it is enough for the
    // effect to find the texture and measure it.
    noise->setValue("noise");
    EXPECT_EQ(effect->getTexelSize().x, GetParam().x);
    EXPECT_EQ(effect->getTexelSize().y, GetParam().y);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoiseTexelSize, ::testing::ValuesIn(texelCases()), TestSupport::CaseName());

// The texel size survives release and an init that finds no texture.
TEST(NoiseEffect, KeepsItsTexelSizeWithoutATexture)
{
    Rend::TextureLibrary::instance()->add(image2D(64, 32));
    Core::Ref<EFX::NoiseEffect> effect(new EFX::NoiseEffect);
    auto* noise = dynamic_cast<Core::StringVariable*>(effect->find("Noise").get());
    ASSERT_NE(noise, nullptr);
    noise->setValue("noise");
    // The first name makes the effect measure 1/64 by 1/32. This one matches no texture, so the
    // effect initialises again with nothing to measure, and the checks below expect the earlier
    // figures rather than zero or 1 by 1.
    noise->setValue("nothing");
    EXPECT_EQ(effect->getTexelSize().x, 1.0f / 64.0f);
    EXPECT_EQ(effect->getTexelSize().y, 1.0f / 32.0f);
    // There is no fixture here to do it, so the test destroys the shared library itself.
    Rend::TextureLibrary::destroy();
}

TEST(DitherEffect, ItemsAreTheFourModesInOrder)
{
    Core::Ref<EFX::DitherEffect> effect(new EFX::DitherEffect);
    auto* dither = dynamic_cast<Core::EnumVariable*>(effect->find("Dither").get());
    ASSERT_NE(dither, nullptr);
    std::vector<std::string> items;
    // Name and number are joined into one string, so renaming, renumbering, reordering or adding a
    // mode each changes the list; "Ordered" with the value 2, say, would read "Ordered=2" and
    // fail.
    for (const Core::EnumVariable::Item& item : dither->items())
        items.push_back(item.name + "=" + std::to_string(item.value));
    EXPECT_EQ(items, (std::vector<std::string>{"Average=0", "Ordered=1", "Random=2", "AWP=3"}));
}

}
