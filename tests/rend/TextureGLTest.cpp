/*
 * Runs textures against a live GL context and checks the result by reading back pixels, texture
 * images and GL state. Images become textures through a small helper, the renderer binds them,
 * which is when an image is uploaded, and the tests then draw a quad or query the object. The
 * tests fall into image uploads by format and filter, inputs that must be refused, the texture
 * matrix of unit 1, and internal and depth textures filled by copying the frame buffer. The tests
 * share one GL state, so the fixture resets it before and after each test, and tests that change
 * more put it back themselves. Many tests move between the renderer's calls and raw GL calls, so
 * the active texture unit matters wherever something is read back.
 */
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "TextureTestSupport.h"
#include "rend/DepthTexture.h"
#include "rend/InternalTexture.h"
#include "rend/Renderer.h"
#include "rend/TextureImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using TextureTest::Bytes;
using TextureTest::drawQuad;
using TextureTest::filled;
using TextureTest::picture;
using TextureTest::texImage;
using TextureTest::texParameter;
using Pixel = std::array<std::uint8_t, 4>;
using Format = Img::PixelFormat;

// Side in pixels of the square viewport the quads are drawn in. The tests that name columns or
// compare whole copies rely on this being 16.
constexpr int kSide = 16;

// Common ground for the tests here: a known viewport, clear values and empty buffers before each
// one, and nothing left bound after it.
class TextureGL : public testing::Test {
protected:
    void SetUp() override
    {
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.setViewport(0, 0, kSide, kSide);
        renderer.setCamera(nullptr);
        renderer.resetStates();
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Takes one pending error off GL, so that a check inside the test does not report
        // something raised before it.
        glGetError();
    }
    void TearDown() override
    {
        // Unbinding comes before the error check at the end, so an error raised by the cleanup
        // fails the test as well.
        renderer.unbindAllTextures();
        renderer.resetStates();
        renderer.resetViewport();
        // A test may have raised the alignment to 4; the next one must not inherit that.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    // The texture made current on unit 0, then a quad drawn with it and the
    // middle pixel read.
    Pixel sampled(const Core::Ref<Rend::Texture>& texture)
    {
        // Cleared first, so the pixel read comes from this draw and not from an earlier one in the
        // same test.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer.bindTexture(0, texture);
        drawQuad();
        return GLTest::readPixel(kSide / 2, kSide / 2);
    }

    // Makes the texture without binding it. The GL object appears at the first bind, so a test can
    // still change GL state between this call and the upload.
    Core::Ref<Rend::TextureImage> textureOf(const Core::Ref<Img::Image>& image, std::int32_t filter = 0)
    {
        Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
        texture->setImage(image);
        texture->setFilter(filter);
        return texture;
    }

    // Each test gets a renderer of its own, while the GL context behind it is shared; that is why
    // SetUp and TearDown reset both.
    GLTest::TestRenderer renderer;
};

// One row of the format table: the bytes of a single pixel as stored in the image, and the RGBA
// the frame buffer must hold after drawing it. The name is a std::string because the mipmapped
// rows are made by adding to it.
struct FormatCase {
    std::string name;
    Format format;
    Bytes pixel;
    Pixel expected;
    std::int32_t filter;
};

// GoogleTest finds this overload by the argument's type and uses it in its messages; without it a
// failing case would be shown as a dump of raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextureFormats : public TextureGL, public testing::WithParamInterface<FormatCase> {};

// A picture of one pixel, drawn in white through the texture: what a texture
// of each format gives when sampled (Green and Blue into RGB,
// Intensity from luminance bytes, BGR and BGRA swapped to RGB and RGBA).
TEST_P(TextureFormats, SampleAsTheirFormatSays)
{
    const FormatCase& c = GetParam();
    // GLU 9.0.2 scales sides that are not powers of two with a lost last
    // row when only the width changes: the mipmapped cases are square.
    const std::int32_t width = c.filter > 1 ? 4 : 3;
    // Above filter 1 mipmaps are built, and the sides become 4 by 4 instead of 3 by 2.
    const std::int32_t height = c.filter > 1 ? 4 : 2;
    const auto texture = textureOf(filled(width, height, c.format, c.pixel), c.filter);
    // If nothing were bound, the white quad would come out as 255 in each channel, which no row of
    // the table expects, so a missing texture cannot pass as a correct one.
    EXPECT_EQ(sampled(texture), c.expected);
    ASSERT_NE(texture->getGLName(), 0u);
    EXPECT_EQ(texture->getTarget(), static_cast<std::uint32_t>(GL_TEXTURE_2D));
    EXPECT_NO_THROW(GLTest::checkError("upload"));
}

// Gives 22 cases: the 11 formats with filter 0, then the same 11 with filter 5.
std::vector<FormatCase> formatCases()
{
    // A channel the format lacks reads as 0 for colour and 255 for alpha, except that Alpha leaves
    // the quad's white colour as it is. For BGR the bytes 0x30, 0x20, 0x10 are blue, green, red,
    // hence the expected 0x10, 0x20, 0x30.
    const std::vector<FormatCase> plain = {
        {"Red", Format::Red, {0x40}, {0x40, 0, 0, 255}, 0},
        {"Green", Format::Green, {0x40}, {0, 0x40, 0, 255}, 0},
        {"Blue", Format::Blue, {0x40}, {0, 0, 0x40, 255}, 0},
        {"Alpha", Format::Alpha, {0x40}, {255, 255, 255, 0x40}, 0},
        {"Luminance", Format::Luminance, {0x40}, {0x40, 0x40, 0x40, 255}, 0},
        {"Intensity", Format::Intensity, {0x40}, {0x40, 0x40, 0x40, 0x40}, 0},
        {"LuminanceAlpha", Format::LuminanceAlpha, {0x40, 0x80}, {0x40, 0x40, 0x40, 0x80}, 0},
        {"RGB", Format::RGB, {0x10, 0x20, 0x30}, {0x10, 0x20, 0x30, 255}, 0},
        {"RGBA", Format::RGBA, {0x10, 0x20, 0x30, 0x40}, {0x10, 0x20, 0x30, 0x40}, 0},
        {"BGR", Format::BGR, {0x30, 0x20, 0x10}, {0x10, 0x20, 0x30, 255}, 0},
        {"BGRA", Format::BGRA, {0x30, 0x20, 0x10, 0x40}, {0x10, 0x20, 0x30, 0x40}, 0},
    };
    // The same through the GLU mipmap builder.
    std::vector<FormatCase> all = plain;
    // Taken by value, as the copy is changed before it is added. The picture has one colour
    // throughout, so averaging it into smaller levels keeps the colour and the expected pixel
    // stays the same. The suffix keeps the test names unique, which GoogleTest demands.
    for (FormatCase c : plain) {
        c.name += "Mipmapped";
        c.filter = 5;
        all.push_back(c);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Table, TextureFormats, testing::ValuesIn(formatCases()), TestSupport::CaseName());

TEST_F(TextureGL, UploadsRowsTightlyWhateverTheUnpackAlignment)
{
    // 45 bytes with values from 1 to 221, no two alike, so a shift by even one byte shows in the
    // comparison.
    Bytes bytes;
    for (int i = 0; i < 5 * 3 * 3; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 5 + 1));
    // A row of 5 RGB pixels is 15 bytes. With an alignment of 4, GL would step 16 bytes per row,
    // so the second row would start one byte late and the third two. It has to be set before the
    // bind, because the upload happens there.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const auto texture = textureOf(picture(5, 3, Format::RGB, bytes));
    renderer.bindTexture(0, texture);
    EXPECT_EQ(texImage(GL_TEXTURE_2D, 0, GL_RGB, 3), bytes);
}

TEST_F(TextureGL, UploadsOneAndThreeDimensionalImages)
{
    // Three RGB texels with nine different bytes, which also catches swapped channels.
    const Bytes strip = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Core::Ref<Img::Image1D> line(new Img::Image1D);
    line->adopt(3, Format::RGB, TextureTest::copyOf(strip), strip.size());
    const auto lineTexture = textureOf(line);
    renderer.bindTexture(0, lineTexture);
    EXPECT_EQ(lineTexture->getTarget(), static_cast<std::uint32_t>(GL_TEXTURE_1D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_1D));
    EXPECT_EQ(texImage(GL_TEXTURE_1D, 0, GL_RGB, 3), strip);
    // Unbinding must switch off the 1D target, not just the usual 2D one; the next line checks
    // that.
    renderer.unbindTexture(0, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));

    // Eight luminance texels from 0 to 210 in steps of 30, so that exchanged rows or slices are
    // noticed.
    Bytes cube;
    for (int i = 0; i < 2 * 2 * 2; ++i)
        cube.push_back(static_cast<std::uint8_t>(30 * i));
    Core::Ref<Img::Image3D> volume(new Img::Image3D);
    volume->adopt(2, 2, 2, Format::Luminance, TextureTest::copyOf(cube), cube.size());
    // Filter 5 asks for mipmaps, to show that a volume does without them.
    const auto volumeTexture = textureOf(volume, 5);
    renderer.bindTexture(0, volumeTexture);
    EXPECT_EQ(volumeTexture->getTarget(), static_cast<std::uint32_t>(GL_TEXTURE_3D));
    EXPECT_EQ(texImage(GL_TEXTURE_3D, 0, GL_LUMINANCE, 1), cube);
    // No mipmaps for volumes: only level 0, which must be enough.
    EXPECT_EQ(texParameter(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL), 0);
}

// DXT blocks: colours are RGB 5:6:5, little-endian; index bits all 0 pick the first colour.
Bytes dxt1Block(std::uint16_t color)
{
    // The low byte goes first: 0xF800 is stored as 0x00, 0xF8. Two zero bytes for the second
    // colour and four bytes of indices complete the 8 bytes of a block.
    return {static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 8), 0, 0, 0, 0, 0, 0};
}

Bytes dxt5Block(std::uint8_t alpha, std::uint16_t color)
{
    // The alpha half works like the colour half: the first byte is the first alpha value, and the
    // six index bytes of zero pick it for all 16 texels. With the colour block after it, the
    // result is 16 bytes.
    Bytes block = {alpha, 0, 0, 0, 0, 0, 0, 0};
    const Bytes colour = dxt1Block(color);
    block.insert(block.end(), colour.begin(), colour.end());
    return block;
}

// Strings blocks together in the order given, which for the one-row pictures below is from left to
// right.
Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each constant has all bits of one channel set and the others clear, so it unpacks to exactly 255
// and 0, and the tests can compare without a tolerance.
constexpr std::uint16_t kRed565 = 0xF800;
constexpr std::uint16_t kGreen565 = 0x07E0;
constexpr std::uint16_t kBlue565 = 0x001F;

// Reads one pixel from tightly packed RGBA rows. In a picture 5 wide, x = 4 and y = 2 give (2 * 5
// + 4) * 4 = 56, the last pixel of 60 bytes. The index is not checked, so the caller must know
// that the array is large enough.
Pixel pixelAt(const Bytes& rgba, int width, int x, int y)
{
    const auto at = static_cast<std::size_t>((y * width + x) * 4);
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// The block data of one picture, the compressed size in bytes GL must report for it, and the
// pixels expected on either side of the block border.
struct DxtCase {
    const char* name;
    Format format;
    Bytes blocks;
    GLint size;
    Pixel left;
    Pixel right;
};

void PrintTo(const DxtCase& c, std::ostream* out)
{
    *out << c.name;
}

class DxtUploads : public TextureGL, public testing::WithParamInterface<DxtCase> {};

// 5 by 3 pixels are two blocks wide and one high: the left four columns show
// the first block's colour, the fifth the second's.
TEST_P(DxtUploads, UploadTheBlocksOfTheirSize)
{
    const DxtCase& c = GetParam();
    const auto texture = textureOf(picture(5, 3, c.format, c.blocks));
    renderer.bindTexture(0, texture);
    ASSERT_NE(texture->getGLName(), 0u);
    GLint size = 0;
    // Asks GL itself for the stored size. Sides are rounded up to whole blocks, so 5 by 3 gives 2
    // * 1 blocks: 16 bytes at 8 a block for DXT1, 32 at 16 a block for DXT5.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
    EXPECT_EQ(size, c.size);
    const Bytes rgba = texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4);
    // Has to stop the test on failure, since the loop below indexes the array without checks.
    ASSERT_EQ(rgba.size(), 5u * 3u * 4u);
    for (int y = 0; y < 3; ++y) {
        // Column 3 is the last one of the first block and column 4 the first of the second, so the
        // border between them is tested exactly.
        EXPECT_EQ(pixelAt(rgba, 5, 3, y), c.left) << "row " << y;
        EXPECT_EQ(pixelAt(rgba, 5, 4, y), c.right) << "row " << y;
    }
}

// The two DXT5 blocks differ in alpha as well as in colour, so the case fails if the alpha half of
// either block is read wrongly.
INSTANTIATE_TEST_SUITE_P(
    Table, DxtUploads,
    testing::Values(DxtCase{"DXT1", Format::DXT1, joined({dxt1Block(kRed565), dxt1Block(kBlue565)}), 16,
                            {255, 0, 0, 255}, {0, 0, 255, 255}},
                    DxtCase{"DXT5", Format::DXT5, joined({dxt5Block(0x80, kRed565), dxt5Block(0xFF, kGreen565)}),
                            32, {255, 0, 0, 0x80}, {0, 255, 0, 255}}),
    TestSupport::CaseName());

TEST_F(TextureGL, ACompressedCubeMapUploadsEveryFace)
{
    // Six different colours, one per face, so a face uploaded to the wrong target is caught.
    // 0xF81F has red and blue full, which makes magenta; 0xFFE0 has red and green full, which
    // makes yellow.
    const std::uint16_t colours[] = {kRed565, kGreen565, kBlue565, 0xFFFF, 0xF81F, 0xFFE0};
    const Pixel expected[] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                              {255, 255, 255, 255}, {255, 0, 255, 255}, {255, 255, 0, 255}};
    Core::Ref<Img::ImageCubeMap> cube(new Img::ImageCubeMap);
    for (int face = 0; face < 6; ++face)
        cube->setFace(face, picture(4, 4, Format::DXT1, dxt1Block(colours[face])));
    const auto texture = textureOf(cube, 5);
    renderer.bindTexture(0, texture);
    ASSERT_NE(texture->getGLName(), 0u);
    EXPECT_EQ(texture->getTarget(), static_cast<std::uint32_t>(GL_TEXTURE_CUBE_MAP));
    // The filter asked for mipmaps, but the compressed faces bring just level 0; the maximum level
    // of 0 keeps the cube map complete.
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL), 0);
    for (int face = 0; face < 6; ++face) {
        // The six face targets have consecutive values in GL, so adding the face number to the
        // first one selects each in turn.
        const Bytes rgba = texImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, GL_RGBA, 4);
        ASSERT_EQ(rgba.size(), 64u);
        EXPECT_EQ(pixelAt(rgba, 4, 2, 2), expected[face]) << "face " << face;
    }
}

TEST_F(TextureGL, AnUncompressedCubeMapBuildsMipmapsPerFace)
{
    Core::Ref<Img::ImageCubeMap> cube(new Img::ImageCubeMap);
    // Red tells the faces apart, running from 0 for face 0 to 200 for face 5.
    for (int face = 0; face < 6; ++face)
        cube->setFace(face, filled(4, 4, Format::RGB, {static_cast<std::uint8_t>(40 * face), 7, 9}));
    const auto texture = textureOf(cube, 5);
    renderer.bindTexture(0, texture);
    for (int face = 0; face < 6; ++face) {
        // Level 2 of a 4 by 4 face is a single pixel (4, 2, 1). The face has one colour, so that
        // pixel must equal it, and a level missing on any face makes the comparison fail.
        const Bytes level = texImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 2, GL_RGB, 3);
        EXPECT_EQ(level, (Bytes{static_cast<std::uint8_t>(40 * face), 7, 9})) << "face " << face;
    }
}

// A filter number of the engine, and the GL filters and mipmaps it must lead to.
struct FilterCase {
    const char* name;
    std::int32_t filter;
    GLint minification;
    GLint magnification;
    bool mipmaps;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextureFilters : public TextureGL, public testing::WithParamInterface<FilterCase> {};

TEST_P(TextureFilters, SetTheFiltersAndBuildMipmapsAbove1)
{
    const FilterCase& c = GetParam();
    const auto texture = textureOf(filled(4, 4, Format::RGBA, {9, 8, 7, 6}), c.filter);
    renderer.bindTexture(0, texture);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.minification);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.magnification);
    GLint levelTwo = 0;
    // GL reports a width of 0 for a level that does not exist. With mipmaps, level 2 of a 4 by 4
    // picture is 1 wide.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &levelTwo);
    EXPECT_EQ(levelTwo, c.mipmaps ? 1 : 0);
    // 1000 is GL's own default for the maximum level, so a mipmapped texture keeps it, while one
    // without mipmaps is limited to level 0.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), c.mipmaps ? 1000 : 0);
}

// Besides the modes 0 to 5, the table fixes the odd inputs: 4 behaves as 3, a number above 5
// builds mipmaps but samples linearly without using them, and a negative one is plain linear
// without mipmaps.
INSTANTIATE_TEST_SUITE_P(
    Table, TextureFilters,
    testing::Values(FilterCase{"Nearest0", 0, GL_NEAREST, GL_NEAREST, false},
                    FilterCase{"Linear1", 1, GL_LINEAR, GL_LINEAR, false},
                    FilterCase{"NearestMipmapNearest2", 2, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, true},
                    FilterCase{"NearestMipmapLinear3", 3, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, true},
                    FilterCase{"FourIsThree", 4, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, true},
                    FilterCase{"LinearMipmapLinear5", 5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
                    FilterCase{"Above5IsLinearOverMipmaps", 6, GL_LINEAR, GL_LINEAR, true},
                    FilterCase{"NegativeIsLinear", -1, GL_LINEAR, GL_LINEAR, false}),
    TestSupport::CaseName());

TEST_F(TextureGL, SetTextureFilterLeavesTheMagnificationOfMipmapModes)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // A new object starts with GL_LINEAR, so the magnification is set to something else first;
    // otherwise it would not show whether the call wrote it. That default is also why the
    // mipmapped rows of the filter table expect GL_LINEAR.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Rend::Renderer::setTextureFilter(GL_TEXTURE_2D, 5);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // Filter 1 has no mipmaps, and here the magnification is written.
    Rend::Renderer::setTextureFilter(GL_TEXTURE_2D, 1);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
}

// Only level 0 of a compressed image exists: under a mipmap filter the
// texture is still complete and draws.
TEST_F(TextureGL, ADxtTextureUnderAMipmapFilterDrawsTextured)
{
    const auto texture = textureOf(picture(4, 4, Format::DXT1, dxt1Block(kGreen565)), 5);
    EXPECT_EQ(sampled(texture), (Pixel{0, 255, 0, 255}));
    // The mipmap filter must really be set on the object; a quiet fall back to plain linear would
    // also draw green.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
}

// Holds a function that makes the image, not the image, so that it is made inside the test body.
// The flags are held by address because GLEW fills in their values at run time, and the test has
// to change them in place.
struct MissingExtensionCase {
    const char* name;
    std::function<Core::Ref<Img::Image>()> image;
    std::vector<GLboolean*> flags;
    const char* message;
};

void PrintTo(const MissingExtensionCase& c, std::ostream* out)
{
    *out << c.name;
}

class MissingExtensions : public TextureGL, public testing::WithParamInterface<MissingExtensionCase> {};

TEST_P(MissingExtensions, ThrowAtTheFirstBindAndMakeNoName)
{
    const MissingExtensionCase& c = GetParam();
    const auto texture = textureOf(c.image());
    {
        // The flags object lives just as long as the bind that must fail; the checks after the
        // block run once it is gone.
        const TextureTest::ClearedFlags cleared(c.flags);
        TestSupport::expectRuntimeError([&] { renderer.bindTexture(0, texture); }, c.message);
    }
    // The bind must throw before it records anything, so both name and target still read 0.
    EXPECT_EQ(texture->getGLName(), 0u);
    EXPECT_EQ(texture->getTarget(), 0u);
}

// The contents are never filled in, as the bind is expected to throw before they matter.
Core::Ref<Img::Image> smallVolume()
{
    Core::Ref<Img::Image3D> volume(new Img::Image3D);
    volume->allocate(2, 2, 2, Format::RGB);
    return volume;
}

Core::Ref<Img::Image> smallCube()
{
    Core::Ref<Img::ImageCubeMap> cube(new Img::ImageCubeMap);
    for (int face = 0; face < 6; ++face)
        cube->setFace(face, filled(2, 2, Format::RGB, {1, 2, 3}));
    return cube;
}

// The cube map row clears both the ARB and the EXT flag.
INSTANTIATE_TEST_SUITE_P(
    Table, MissingExtensions,
    testing::Values(MissingExtensionCase{"Texture3D", smallVolume, {&__GLEW_EXT_texture3D},
                                         "3D textures are not supported"},
                    MissingExtensionCase{"CubeMap", smallCube,
                                         {&__GLEW_ARB_texture_cube_map, &__GLEW_EXT_texture_cube_map},
                                         "Cubemap textures are not supported"}),
    TestSupport::CaseName());

TEST_F(TextureGL, SetImageDeletesTheObjectAndTheNextBindUploadsTheNewImage)
{
    const auto texture = textureOf(filled(2, 2, Format::RGB, {255, 0, 0}));
    EXPECT_EQ(sampled(texture), (Pixel{255, 0, 0, 255}));
    // Kept aside, because the texture's own name is 0 after the image is replaced and the old
    // object could not be asked about any more.
    const GLuint first = texture->getGLName();
    renderer.unbindTexture(0, nullptr);
    texture->setImage(filled(2, 2, Format::RGB, {0, 0, 255}));
    EXPECT_EQ(texture->getGLName(), 0u);
    // The name 0 above shows that the texture forgot its object; this shows that the object was
    // deleted in GL too and does not leak.
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(sampled(texture), (Pixel{0, 0, 255, 255}));
}

// The image comes from a function, since one row asks GL for a limit and so needs a current
// context, which the table cannot count on while it is being built.
struct RefusedCase {
    const char* name;
    std::function<Core::Ref<Img::Image>()> image;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedImages : public TextureGL, public testing::WithParamInterface<RefusedCase> {};

// Nothing is made, nothing is bound and GL reports nothing.
TEST_P(RefusedImages, MakeNoObject)
{
    const auto texture = textureOf(GetParam().image());
    renderer.bindTexture(0, texture);
    EXPECT_EQ(texture->getGLName(), 0u);
    // Asks GL and not the renderer: the unit must hold no object, and the checks below make sure
    // that no target was switched on for it.
    EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_3D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_NO_THROW(GLTest::checkError("refused upload"));
    // Unbinding a unit that got no object must work too; an error it raised would be found by the
    // check in TearDown.
    renderer.unbindTexture(0, nullptr);
}

// With fewer than six faces the last ones stay unset: 5 leaves out face 5.
Core::Ref<Img::Image> cubeOf(int faces, std::int32_t width, std::int32_t height)
{
    Core::Ref<Img::ImageCubeMap> cube(new Img::ImageCubeMap);
    for (int face = 0; face < faces; ++face)
        cube->setFace(face, filled(width, height, Format::RGB, {1, 2, 3}));
    return cube;
}

// The two short rows miss by one byte. 5 by 3 RGB needs 45 bytes and gets 44; 5 by 3 DXT5 needs
// two blocks of 16, 32 bytes, and gets 31.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedImages,
    testing::Values(
        RefusedCase{"ZeroWidth", [] { return Core::Ref<Img::Image>(picture(0, 3, Format::RGB, {})); }},
        RefusedCase{"ShortArray", [] { return Core::Ref<Img::Image>(picture(5, 3, Format::RGB, Bytes(44))); }},
        RefusedCase{"ShortBlocks", [] { return Core::Ref<Img::Image>(picture(5, 3, Format::DXT5, Bytes(31))); }},
        RefusedCase{"VolumeAboveItsLimit",
                    [] {
                        const GLint limit = GLTest::getInteger(GL_MAX_3D_TEXTURE_SIZE);
                        Core::Ref<Img::Image3D> volume(new Img::Image3D);
                        // One past the limit along a single side, with the others at 1 and one
                        // byte a texel, so the array stays small although the size is refused.
                        volume->allocate(limit + 1, 1, 1, Format::Luminance);
                        return Core::Ref<Img::Image>(volume);
                    }},
        RefusedCase{"CompressedStrip",
                    [] {
                        Core::Ref<Img::Image1D> strip(new Img::Image1D);
                        // 8 bytes are a whole DXT1 block, enough for 4 pixels, so the refusal must
                        // come from compressing a 1D image and not from a short array.
                        strip->adopt(4, Format::DXT1, TextureTest::copyOf(Bytes(8)), 8);
                        return Core::Ref<Img::Image>(strip);
                    }},
        RefusedCase{"CompressedVolume",
                    [] {
                        Core::Ref<Img::Image3D> volume(new Img::Image3D);
                        // Again a full block for 4 by 4 by 1, so that length cannot be the reason.
                        volume->adopt(4, 4, 1, Format::DXT1, TextureTest::copyOf(Bytes(8)), 8);
                        return Core::Ref<Img::Image>(volume);
                    }},
        RefusedCase{"IncompleteCubeMap", [] { return cubeOf(5, 2, 2); }},
        RefusedCase{"CubeMapOfOblongFaces", [] { return cubeOf(6, 4, 2); }}),
    TestSupport::CaseName());

TEST_F(TextureGL, AnImageTextureWithoutAnImageBindsNothingAndWritesNoName)
{
    const Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    renderer.bindTexture(0, texture);
    EXPECT_EQ(texture->getGLName(), 0u);
    EXPECT_EQ(texture->getName(), "");
    EXPECT_FALSE(texture->matchesName(""));
}

// Binding on unit 1 with the texture matrix of that unit read back.
class TextureMatrix : public TextureGL {
protected:
    // GL keeps one texture matrix per unit and returns that of the active one, hence the switch.
    // Like its counterpart below, this leaves unit 0 active whichever unit was active before.
    std::array<float, 16> matrixOfUnit1()
    {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        std::array<float, 16> m{};
        glGetFloatv(GL_TEXTURE_MATRIX, m.data());
        glActiveTextureARB(GL_TEXTURE0_ARB);
        return m;
    }
    void setMatrixOfUnit1(const std::array<float, 16>& m)
    {
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(m.data());
        // Back to the modelview matrix, so that later matrix calls, and the check of the matrix
        // mode, do not find the texture matrix selected.
        glMatrixMode(GL_MODELVIEW);
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
};

constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr std::array<float, 16> kFlip = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
// Neither the identity nor the flip, so it shows whether a bind or unbind wrote the matrix at all.
constexpr std::array<float, 16> kDoubled = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};

TEST_F(TextureMatrix, AnInternalTextureLoadsTheTFlipAndUnbindingResetsIt)
{
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setSize(8, 8, 8);
    // Starting from a doubled matrix proves that the flip is loaded in place of the old matrix and
    // not multiplied onto it.
    setMatrixOfUnit1(kDoubled);
    renderer.bindTexture(1, texture);
    EXPECT_EQ(matrixOfUnit1(), kFlip);
    EXPECT_EQ(GLTest::getInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    renderer.unbindTexture(1, nullptr);
    EXPECT_EQ(matrixOfUnit1(), kIdentity);
}

// A filter that changes the levels of a bound internal texture makes its
// storage anew in the same object: the unit keeps it, and unbinding still
// turns the unit's texturing and t-flip off.
TEST_F(TextureMatrix, AFilterChangedWhileBoundKeepsTheUnitsBinding)
{
    // Both directions across the border between plain and mipmapped filters, where the levels of
    // the storage change.
    const std::int32_t changes[][2] = {{1, 5}, {5, 0}};
    for (const auto& change : changes) {
        SCOPED_TRACE(std::to_string(change[0]) + " to " + std::to_string(change[1]));
        Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
        texture->setFilter(change[0]);
        texture->setSize(8, 8, 8);
        renderer.bindTexture(1, texture);
        // The change comes while unit 1 still holds the texture, with no new bind after it.
        texture->setFilter(change[1]);
        EXPECT_NE(texture->getGLName(), 0u);
        // The raw queries below read the active unit, so unit 1 is selected for them and unit 0
        // again afterwards.
        glActiveTextureARB(GL_TEXTURE1_ARB);
        EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture->getGLName()));
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), change[1] >= 2 ? 1000 : 0);
        glActiveTextureARB(GL_TEXTURE0_ARB);
        renderer.unbindTexture(1, nullptr);
        glActiveTextureARB(GL_TEXTURE1_ARB);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        glActiveTextureARB(GL_TEXTURE0_ARB);
        EXPECT_EQ(matrixOfUnit1(), kIdentity);
    }
}

// An image texture whose filter or picture changes while bound is made anew
// at its next bind, and one whose picture goes binds nothing; unbinding
// still turns the unit's texturing off.
TEST_F(TextureMatrix, AnImageTextureChangedWhileBoundIsStillTurnedOff)
{
    // The three ways a bound image texture can lose the object it was bound with. The words are
    // used just to tell the rounds apart in a failure message.
    const std::pair<const char*, std::function<void(Rend::TextureImage&)>> changes[] = {
        {"filter", [](Rend::TextureImage& texture) { texture.setFilter(5); }},
        {"image", [](Rend::TextureImage& texture) { texture.setImage(filled(4, 4, Format::RGB, {4, 5, 6})); }},
        {"no image", [](Rend::TextureImage& texture) { texture.setImage(nullptr); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const Core::Ref<Rend::TextureImage> texture = textureOf(filled(2, 2, Format::RGB, {1, 2, 3}));
        renderer.bindTexture(1, texture);
        change(*texture);
        // No bind lies between the change and this call. After setImage the texture's name is
        // already 0, yet the unit must still be switched off.
        renderer.unbindTexture(1, nullptr);
        glActiveTextureARB(GL_TEXTURE1_ARB);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
}

TEST_F(TextureMatrix, ImageAndDepthTexturesLeaveIt)
{
    Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
    // A depth texture makes its object as soon as it gets its size; the image texture beside it
    // waits for the bind in the loop.
    depth->setSize(8, 8);
    const Core::Ref<Rend::Texture> textures[] = {textureOf(filled(2, 2, Format::RGB, {1, 2, 3})), depth};
    for (const Core::Ref<Rend::Texture>& texture : textures) {
        setMatrixOfUnit1(kDoubled);
        renderer.bindTexture(1, texture);
        EXPECT_NE(texture->getGLName(), 0u);
        EXPECT_EQ(matrixOfUnit1(), kDoubled);
        renderer.unbindTexture(1, nullptr);
        // Unbinding must not reset the matrix either, as these textures never loaded a flip into
        // it.
        EXPECT_EQ(matrixOfUnit1(), kDoubled);
    }
    // Since neither bind nor unbind touches the matrix here, the test puts the identity back
    // itself; otherwise the doubled matrix would reach later tests.
    setMatrixOfUnit1(kIdentity);
}

// A picture with a different colour in each quadrant, drawn from an image
// texture, copied from the frame buffer into an internal texture and drawn
// again through it: the t-flip shows the copy the same way up.
TEST_F(TextureGL, AFrameBufferCopyDrawsTheSameWayUpAsTheImage)
{
    const Bytes colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    Bytes bytes;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Halving both coordinates gives the quadrant: x = 0, y = 3 leads to 1 * 2 + 0 = 2,
            // blue at the bottom left of the image.
            const Bytes& c = colours[(y / 2) * 2 + x / 2];
            bytes.insert(bytes.end(), c.begin(), c.end());
        }
    // One odd pixel at the top left makes the picture asymmetric in every direction.
    bytes[0] = 255, bytes[1] = 255, bytes[2] = 255;
    const auto image = textureOf(picture(4, 4, Format::RGB, bytes));
    renderer.bindTexture(0, image);
    drawQuad();
    // Holds the first drawing pixel by pixel, the bottom row first, in the order y * kSide + x
    // that the last loop uses.
    std::vector<Pixel> drawn;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            drawn.push_back(GLTest::readPixel(x, y));
    // Image row 0 shows at the top of the frame buffer.
    EXPECT_EQ(GLTest::readPixel(0, kSide - 1), (Pixel{255, 255, 255, 255}));
    // The opposite corner is the last texel of the last image row, yellow.
    EXPECT_EQ(GLTest::readPixel(kSide - 1, 0), (Pixel{255, 255, 0, 255}));

    Core::Ref<Rend::InternalTexture> copy(new Rend::InternalTexture);
    // With nearest filtering and one texel per viewport pixel, the second drawing can be compared
    // for exact equality.
    copy->setFilter(0);
    copy->setSize(kSide, kSide, 7);
    copy->copyFramebuffer(0, 0, kSide, kSide);
    // Comes after the copy, which needs the first drawing, and wipes it so that the comparison
    // cannot succeed on leftover pixels.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.bindTexture(0, copy);
    drawQuad();
    // An assertion, so that a flipped copy stops at the first wrong pixel instead of reporting up
    // to 256 of them.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            ASSERT_EQ(GLTest::readPixel(x, y), drawn[static_cast<std::size_t>(y * kSide + x)]) << x << ", " << y;
}

// The frame buffer's bottom half red at a depth of 0.25, its top half green
// at 0.75: each kind copied from it holds the bottom row first, and says so
// (an image effect shows it the right way up by what it says).
TEST_F(TextureGL, TexturesCopiedFromTheFrameBufferSayTheirFirstRowIsTheBottom)
{
    // GL writes depth just while the depth test is enabled, and GL_ALWAYS lets both quads pass
    // whatever the buffer holds.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glBegin(GL_QUADS);
    for (const float half : {-1.0f, 1.0f}) {
        glColor3f(half < 0 ? 1.0f : 0.0f, half < 0 ? 0.0f : 1.0f, 0.0f);
        // The window depth is (z + 1) / 2, so z = -0.5 is stored as 0.25 and z = 0.5 as 0.75.
        const float z = half * 0.5f;
        // For -1 the quad runs from y = -1 to 0, for 1 from 0 to 1, so min and max keep the lower
        // edge first in both rounds.
        glVertex3f(-1, std::min(half, 0.0f), z);
        glVertex3f(1, std::min(half, 0.0f), z);
        glVertex3f(1, std::max(half, 0.0f), z);
        glVertex3f(-1, std::max(half, 0.0f), z);
    }
    glEnd();
    // The current colour outlives the drawing and could tint textured quads drawn later; the depth
    // function goes back to GL's default for the same reason.
    glColor3f(1, 1, 1);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);

    Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
    depth->setSize(kSide, kSide);
    depth->copyDepth(0, 0, kSide, kSide);
    // Filled with -1, which is no valid depth, so a read that writes nothing fails the checks
    // below.
    std::vector<float> depths(kSide * kSide, -1.0f);
    glBindTexture(GL_TEXTURE_2D, depth->getGLName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    // The first value belongs to the first row of the texture and the last to its last row; 0.25
    // in front therefore means that the bottom row comes first.
    EXPECT_NEAR(depths.front(), 0.25f, 1e-3f);
    EXPECT_NEAR(depths.back(), 0.75f, 1e-3f);
    EXPECT_TRUE(depth->hasBottomRowFirst()) << "a depth texture";

    Core::Ref<Rend::InternalTexture> copy(new Rend::InternalTexture);
    copy->setSize(kSide, kSide, 8);
    copy->copyFramebuffer(0, 0, kSide, kSide);
    glBindTexture(GL_TEXTURE_2D, copy->getGLName());
    const Bytes rgba = texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(pixelAt(rgba, kSide, 0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(rgba, kSide, 0, kSide - 1), (Pixel{0, 255, 0, 255}));
    EXPECT_TRUE(copy->hasBottomRowFirst()) << "an internal texture";
}

TEST_F(TextureGL, ARegionCopyFillsPartOfTheTexture)
{
    Core::Ref<Rend::InternalTexture> copy(new Rend::InternalTexture);
    copy->setSize(4, 4, 8);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    copy->copyFramebuffer(0, 0, 4, 4);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The first pair of numbers is the place in the texture, the second the place in the frame
    // buffer, then width and height. Columns 2 and 3 turn red, while 0 and 1 keep the blue of the
    // full copy.
    copy->copyFramebufferRegion(2, 0, 0, 0, 2, 4);
    glBindTexture(GL_TEXTURE_2D, copy->getGLName());
    const Bytes rgba = texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(pixelAt(rgba, 4, 1, 1), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(rgba, 4, 2, 1), (Pixel{255, 0, 0, 255}));
    // The copied region is 2 wide, but the texture must still report its own width.
    EXPECT_EQ(copy->getWidth(), 4);
}

TEST_F(TextureGL, AnInternalTextureKeepsItsSizeOnceItHasItsObject)
{
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setFilter(5);
    texture->setSize(8, 4, 8);
    texture->create();
    ASSERT_NE(texture->getGLName(), 0u);
    // Once the object exists, a new size and format are ignored; the getters must go on describing
    // the storage that was really made.
    texture->setSize(16, 16, 7);
    EXPECT_EQ(texture->getWidth(), 8);
    EXPECT_EQ(texture->getFormat(), 8);
    glBindTexture(GL_TEXTURE_2D, texture->getGLName());
    // With this parameter set, GL rebuilds the smaller levels whenever level 0 is written, so a
    // frame buffer copy needs no separate mipmap step.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS), GL_TRUE);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    texture->destroy();
    EXPECT_EQ(texture->getGLName(), 0u);
}

// Red and blue side by side, copied from the frame buffer into an internal
// texture of that filter.
Core::Ref<Rend::InternalTexture> redBesideBlue(std::int32_t filter)
{
    // The scissor box limits each clear to one pixel: red at column 0, blue at column 1.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(1, 0, 1, 1);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Callers clear the buffers again before they draw, and must not do that with the blue left
    // from here.
    glClearColor(0, 0, 0, 0);
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setFilter(filter);
    texture->setSize(2, 1, 8);
    // This copy also makes the GL object, without a bind or a call to create.
    texture->copyFramebuffer(0, 0, 2, 1);
    return texture;
}

// Drawn over the viewport, the two texels' centres fall at columns 4 and 12:
// column 6 blends them under a linear filter and is red under a nearest one.
TEST_F(TextureGL, AFilterSetOnAFilledInternalTextureTakesEffectOnItsTexels)
{
    const Core::Ref<Rend::InternalTexture> texture = redBesideBlue(1);
    ASSERT_NE(texture->getGLName(), 0u);
    // Between two filters without mipmaps the storage stays, so its charge must be the same after
    // the change.
    const std::uint64_t charged = texture->chargedBytes();
    // Nothing is copied again after this, so the red and blue read below can only be the old
    // texels.
    texture->setFilter(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.bindTexture(0, texture);
    drawQuad();
    EXPECT_EQ(GLTest::readPixel(6, kSide / 2), (Pixel{255, 0, 0, 255})) << "unblended, and the copy kept";
    EXPECT_EQ(GLTest::readPixel(12, kSide / 2), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(texture->chargedBytes(), charged);

    // This time the texture is bound nowhere when its filter changes, and the change must reach
    // the object all the same.
    renderer.unbindAllTextures();
    texture->setFilter(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.bindTexture(0, texture);
    drawQuad();
    // The centre of column 6 is at 6.5, which is (6.5 - 4) / 8 = 0.3125 of the way to blue: about
    // 175 red and 80 blue. The limits of 100 and 40 leave room for rounding.
    const Pixel blended = GLTest::readPixel(6, kSide / 2);
    EXPECT_GT(blended[0], 100);
    EXPECT_GT(blended[2], 40) << "blended again";
}

// A filter before and after the object exists, and what the object must show after the change.
struct FilterChange {
    const char* name;
    std::int32_t from;
    std::int32_t to;
    GLint minification;
    bool mipmaps;
};

void PrintTo(const FilterChange& c, std::ostream* out)
{
    *out << c.name;
}

class InternalFilterChanges : public TextureGL, public testing::WithParamInterface<FilterChange> {};

// A change of filter once the texture has its object reaches the object,
// and one between mipmapped and not makes the storage anew with the new
// filter's levels and charge, filled by the next copy.
TEST_P(InternalFilterChanges, ReachTheObjectItsLevelsAndItsCharge)
{
    const FilterChange& c = GetParam();
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setFilter(c.from);
    texture->setSize(8, 8, 8);
    texture->copyFramebuffer(0, 0, 8, 8);
    ASSERT_NE(texture->getGLName(), 0u);
    texture->setFilter(c.to);
    // New storage has no contents until something is copied, so the second copy fills it, and must
    // work on the remade object.
    texture->copyFramebuffer(0, 0, 8, 8);
    ASSERT_NE(texture->getGLName(), 0u);
    EXPECT_EQ(texture->getFilter(), c.to);
    // 8 by 8 texels at 4 bytes are 256. Mipmaps are charged as a third more, 256 / 3 = 85 rounded
    // down, close to the 84 bytes that the levels 4, 2 and 1 add up to.
    EXPECT_EQ(texture->chargedBytes(), c.mipmaps ? 256u + 85u : 256u);
    glBindTexture(GL_TEXTURE_2D, texture->getGLName());
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.minification);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), c.mipmaps ? 1000 : 0);
    GLint levelTwo = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &levelTwo);
    // Level 2 of an 8 by 8 texture is 2 wide (8, 4, 2), or 0 when the level does not exist.
    EXPECT_EQ(levelTwo, c.mipmaps ? 2 : 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The last row moves between two mipmapped filters: the levels stay, and the minification filter
// still has to change.
INSTANTIATE_TEST_SUITE_P(
    Table, InternalFilterChanges,
    testing::Values(FilterChange{"LinearToNearest", 1, 0, GL_NEAREST, false},
                    FilterChange{"LinearToMipmapped", 1, 5, GL_LINEAR_MIPMAP_LINEAR, true},
                    FilterChange{"MipmappedToLinear", 5, 1, GL_LINEAR, false},
                    FilterChange{"BetweenMipmappedFilters", 2, 5, GL_LINEAR_MIPMAP_LINEAR, true}),
    TestSupport::CaseName());

// A filter change reaches the texture's own object on the active unit, and
// the unit's binding goes back to what it was: here another texture, bound
// through the renderer, while the changed one is bound on unit 0.
TEST_F(TextureGL, AnInternalFilterChangeKeepsTheActiveUnitsOtherTexture)
{
    // From, to, and the minification the object then has.
    const std::int32_t changes[][3] = {{1, 0, GL_NEAREST}, {1, 5, GL_LINEAR_MIPMAP_LINEAR}, {5, 1, GL_LINEAR}};
    for (const auto& change : changes) {
        SCOPED_TRACE(std::to_string(change[0]) + " to " + std::to_string(change[1]));
        Core::Ref<Rend::InternalTexture> changed(new Rend::InternalTexture);
        changed->setFilter(change[0]);
        changed->setSize(8, 8, 8);
        Core::Ref<Rend::InternalTexture> other(new Rend::InternalTexture);
        other->setSize(4, 4, 8);
        // The order matters: binding unit 1 last leaves it active, with the other texture on it,
        // when the filter of the one on unit 0 changes.
        renderer.bindTexture(0, changed);
        renderer.bindTexture(1, other);
        ASSERT_NE(changed->getGLName(), 0u);
        ASSERT_NE(other->getGLName(), 0u);
        ASSERT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);

        changed->setFilter(change[1]);
        EXPECT_EQ(changed->getFilter(), change[1]);
        EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
        // The renderer keeps its own record of the active unit, which must still agree with GL's
        // after the change.
        EXPECT_EQ(renderer.getActiveTextureUnit(), 1);
        EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(other->getGLName()));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(renderer.getBoundTexture(1).get(), other.get());
        // A look at unit 0 by raw calls; unit 1 is made active again two lines on, so that the
        // renderer's record stays true.
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(changed->getGLName()));
        glActiveTexture(GL_TEXTURE1);
        EXPECT_EQ(renderer.getBoundTexture(0).get(), changed.get());
        // The change reached the changed texture's object.
        glBindTexture(GL_TEXTURE_2D, changed->getGLName());
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), change[2]);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), change[1] >= 2 ? 1000 : 0);
        // Undoes the raw bind above, so that unit 1 holds what the renderer believes it holds when
        // everything is unbound.
        glBindTexture(GL_TEXTURE_2D, other->getGLName());
        renderer.unbindAllTextures();
    }
}

// The format is a plain integer here, so the table can also pass numbers that stand for no format,
// such as -1.
struct InternalCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t format;
};

void PrintTo(const InternalCase& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedInternalTextures : public TextureGL, public testing::WithParamInterface<InternalCase> {};

TEST_P(RefusedInternalTextures, MakeNoStorageAndBindNothing)
{
    const InternalCase& c = GetParam();
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setSize(c.width, c.height, c.format);
    renderer.bindTexture(0, texture);
    // A copy can make the object by itself, so it is tried after the bind and must refuse in the
    // same way.
    texture->copyFramebuffer(0, 0, 4, 4);
    EXPECT_EQ(texture->getGLName(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_NO_THROW(GLTest::checkError("refused internal texture"));
}

// Each row has one fault and is otherwise valid: three rows differ in the format alone, the other
// two in one side. The height of 16385 is a fixed number, not read from GL as the volume's limit
// is.
INSTANTIATE_TEST_SUITE_P(Table, RefusedInternalTextures,
                         testing::Values(InternalCase{"Compressed", 8, 8, 11}, InternalCase{"Negative", 8, 8, -1},
                                         InternalCase{"PastTheTable", 8, 8, 14},
                                         InternalCase{"ZeroWidth", 0, 8, 8},
                                         InternalCase{"AboveTheLimit", 8, 16385, 8}),
                         TestSupport::CaseName());

TEST_F(TextureGL, ADepthTextureIsTwoDimensionalAndComparesWhileBound)
{
    Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
    // Before it has a size the texture has no object, and its target reads 0.
    EXPECT_EQ(depth->getTarget(), 0u);
    depth->setSize(8, 8);
    ASSERT_NE(depth->getGLName(), 0u);
    EXPECT_EQ(depth->getTarget(), static_cast<std::uint32_t>(GL_TEXTURE_2D));
    // The parameter queries below read the active unit, so they count on this bind leaving unit 2
    // active.
    renderer.bindTexture(2, depth);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB), GL_COMPARE_R_TO_TEXTURE_ARB);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB), GL_LEQUAL);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &internal);
    EXPECT_EQ(internal, 24);
    renderer.unbindTexture(2, nullptr);
    glBindTexture(GL_TEXTURE_2D, depth->getGLName());
    // Comparison is on just while the renderer has the texture bound; after unbinding, the object
    // can be sampled as plain depth values again.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB), GL_NONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    // The size is fixed with the object.
    depth->setSize(16, 16);
    EXPECT_EQ(depth->getWidth(), 8);
}

TEST_F(TextureGL, ADepthCopyReadsTheDepthBuffer)
{
    // Clearing to 0.25 instead of the usual 1 makes sure the value read back comes from this
    // buffer.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
    depth->setSize(4, 4);
    depth->copyDepth(0, 0, 4, 4);
    glBindTexture(GL_TEXTURE_2D, depth->getGLName());
    std::vector<float> values(16);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Index 5 is column 1 of row 1, a texel away from the edges. The tolerance covers rounding in
    // the depth buffer's format.
    EXPECT_NEAR(values[5], 0.25f, 1e-4f);
    glClearDepth(1.0);
}

TEST_F(TextureGL, ADepthTextureOfNoSizeMakesNoObject)
{
    Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
    // Giving a size normally makes the object at once; with a width of 0 neither this call nor the
    // bind after it may do so.
    depth->setSize(0, 8);
    renderer.bindTexture(0, depth);
    EXPECT_EQ(depth->getGLName(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}
