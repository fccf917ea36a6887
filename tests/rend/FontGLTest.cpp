/*
 * Compares the glyphs, advances and layout of Rend::Font with what FreeType makes of the same
 * file, size and character. One side renders a reference bitmap and derives the expected quad and
 * texels from it; the other draws through the font in GL's feedback mode and reads back the
 * vertices and the bound texture. Drawing happens between the font's begin and end, and a texture
 * has to be read before end unbinds it. The tests need a current GL context whose state they
 * share, so they put back what they change. Later groups cover line spacing, bytes from 128 up,
 * measuring, GL state and loads that fail.
 */
#include "rend/Font.h"
#include "rend/FontRaster.h"

#include "GLTestEnv.h"
#include "ImageFixtures.h"
#include "TestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Also the name that a font loaded from this file reports.
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The one message for four different causes in the failure table: a missing file, bytes that are
// no font, no bytes and no resource.
const char* const kNewFaceFailed = "FT_New_Face failed (there is probably a problem with your font file)";
// A drawn line is the size divided by this: 24 / 0.63 is about 38.1 pixels. Text measuring does
// not use it.
constexpr float kLineFraction = 0.63f;

// ---- What FreeType itself makes of a character, to compare against.

struct Bitmap {
    int width = 0;
    int rows = 0;
    // Distance in pixels from the pen to the bitmap's left edge; it may be negative.
    int left = 0;
    // Height of the bitmap's top edge above the baseline, counted upward, unlike the y-down space
    // the tests draw in.
    int top = 0;
    int advance = 0;
    // width x rows bytes, top row first.
    std::vector<std::uint8_t> coverage;
};

class FreeTypeFace {
public:
    explicit FreeTypeFace(float size)
    {
        if (FT_Init_FreeType(&m_library) != 0 || FT_New_Face(m_library, kSans, 0, &m_face) != 0)
            throw std::runtime_error("reference face");
        // FreeType takes sizes in 64ths of a point, so 31.5 becomes 2016. At 96 dots per inch a
        // point is 96 / 72 pixels, which makes size 12 an em of 16 pixels.
        const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(size * 64.0f);
        if (FT_Set_Char_Size(m_face, charSize, charSize, 96, 96) != 0)
            throw std::runtime_error("reference size");
    }
    ~FreeTypeFace()
    {
        // The face belongs to the library and goes first; closing the library would leave its
        // pointer dangling.
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    // A copy would close the same face and library a second time.
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    Bitmap glyph(unsigned code) const
    {
        // Embedded bitmaps are ruled out so that the outline is rendered. A character the font
        // lacks has index 0, the font's replacement glyph, so control codes have a result as well.
        if (FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, code), FT_LOAD_NO_BITMAP) != 0)
            throw std::runtime_error("reference glyph");
        Bitmap result;
        // Advances come in 64ths of a pixel: 576 means 9.
        result.advance = static_cast<int>(m_face->glyph->advance.x / 64);
        FT_Glyph glyph = nullptr;
        FT_Get_Glyph(m_face->glyph, &glyph);
        // The last argument lets FreeType free the outline glyph and put the bitmap glyph in its
        // place, so the cast below is valid and one FT_Done_Glyph is enough.
        FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
        const auto* bitmapGlyph = reinterpret_cast<const FT_BitmapGlyphRec*>(glyph);
        const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
        result.width = static_cast<int>(bitmap.width);
        result.rows = static_cast<int>(bitmap.rows);
        result.left = bitmapGlyph->left;
        result.top = bitmapGlyph->top;
        // Source rows lie pitch bytes apart, which can be more than the width. The copy is packed,
        // so other code can index it as row * width + column.
        for (int j = 0; j < result.rows; ++j)
            for (int i = 0; i < result.width; ++i)
                result.coverage.push_back(bitmap.buffer[j * bitmap.pitch + i]);
        FT_Done_Glyph(glyph);
        return result;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// 13 gives 16 and 21 gives 32. 0 gives 1, which is why a glyph without ink has a texture of one
// texel.
int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// ---- What GL made of it.

struct Vertex {
    // Position in window coordinates, with y up, then the texture coordinates.
    float x = 0.0f;
    float y = 0.0f;
    float s = 0.0f;
    float t = 0.0f;
};

// Compares exactly, x before y before s before t; corners() needs it for sorting.
bool operator<(const Vertex& a, const Vertex& b)
{
    return std::tie(a.x, a.y, a.s, a.t) < std::tie(b.x, b.y, b.s, b.t);
}

bool near(const Vertex& a, const Vertex& b)
{
    // Absorbs the rounding of the transformation and still notices a wrong texel: one texel of a
    // texture 256 wide is 0.0039.
    constexpr float kTolerance = 1e-3f;
    return std::fabs(a.x - b.x) < kTolerance && std::fabs(a.y - b.y) < kTolerance &&
           std::fabs(a.s - b.s) < kTolerance && std::fabs(a.t - b.t) < kTolerance;
}

// Found by GoogleTest through the argument's type; it makes the messages of sameVertices readable.
void PrintTo(const Vertex& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << " | " << v.s << ", " << v.t << ")";
}

::testing::AssertionResult sameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b)
{
    // Checked first so that the loop can index both lists. The order counts too: callers who do
    // not care about it pass their lists through corners().
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " vertices against " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!near(a[i], b[i]))
            return ::testing::AssertionFailure()
                   << "vertex " << i << ": " << ::testing::PrintToString(a[i]) << " against "
                   << ::testing::PrintToString(b[i]);
    return ::testing::AssertionSuccess();
}

// A point of the y-down pixel space that the fixture sets up, as GL's
// feedback reports it (window coordinates, y up).
Vertex windowVertex(float x, float y, float s, float t)
{
    // The fixture's y runs down from the top edge, window y up from the bottom: 0 becomes the full
    // window height.
    return {x, static_cast<float>(GLTest::kHeight) - y, s, t};
}

// The vertices of every polygon the drawing sends down the pipeline, in
// order, in window coordinates; nothing reaches the frame buffer.
std::vector<Vertex> feedback(const std::function<void()>& draw)
{
    // x, y, z, RGBA, then s, t, r, q for each vertex.
    constexpr int kStride = 11;
    // Room for 1048576 floats. A quad takes 2 + 4 * 11 = 46 of them, so some 22000 quads fit.
    std::vector<GLfloat> buffer(1 << 20);
    // Has to come before the switch to feedback mode; GL refuses a new buffer while that mode is
    // active.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer was too small.
    const GLint count = glRenderMode(GL_RENDER);
    std::vector<Vertex> vertices;
    if (count < 0) {
        ADD_FAILURE() << "feedback buffer overflow";
        return vertices;
    }
    for (GLint i = 0; i < count;) {
        // The buffer holds floats throughout, so tokens and vertex counts are converted back.
        const GLint token = static_cast<GLint>(buffer[i++]);
        // Other tokens have other lengths, so reading on after one would take its data for tokens.
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "feedback token " << token;
            break;
        }
        const GLint n = static_cast<GLint>(buffer[i++]);
        // Within a vertex, places 0 and 1 are x and y, 2 is z, 3 to 6 the colour, and 7 and 8 are
        // s and t.
        for (GLint k = 0; k < n; ++k, i += kStride)
            vertices.push_back({buffer[i], buffer[i + 1], buffer[i + 7], buffer[i + 8]});
    }
    return vertices;
}

// The distinct corners, however the quad was split into polygons.
std::vector<Vertex> corners(std::vector<Vertex> vertices)
{
    // unique compares neighbours only, so equal corners must first be brought together. A quad
    // reported as two triangles has six vertices and comes down to four.
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end(), near), vertices.end());
    return vertices;
}

// The quad of a glyph drawn with its pen at (x, y), as FreeType places it.
std::vector<Vertex> expectedCorners(float x, float y, const Bitmap& bitmap)
{
    // The quad shows just the inked part of the padded texture: 13 pixels in 16 give s = 0.8125,
    // 21 rows in 32 give t = 0.65625.
    const float s = static_cast<float>(bitmap.width) / static_cast<float>(powerOfTwoAtLeast(bitmap.width));
    const float t = static_cast<float>(bitmap.rows) / static_cast<float>(powerOfTwoAtLeast(bitmap.rows));
    const float left = x + static_cast<float>(bitmap.left);
    const float right = left + static_cast<float>(bitmap.width);
    // bitmap.top counts upward and y downward, hence the subtraction: with the pen at 128 and a
    // top of 21 the quad starts at 107.
    const float top = y - static_cast<float>(bitmap.top);
    const float bottom = top + static_cast<float>(bitmap.rows);
    // The expected points go through the same sorting as the drawn ones, so the two lists can be
    // compared in order.
    return corners({windowVertex(left, top, 0.0f, 0.0f), windowVertex(left, bottom, 0.0f, t),
                    windowVertex(right, bottom, s, t), windowVertex(right, top, s, 0.0f)});
}

struct Texture {
    GLint width = 0;
    GLint height = 0;
    std::vector<std::uint8_t> rgba;
};

Texture boundTexture()
{
    Texture texture;
    // The size is asked first because glGetTexImage writes the whole level, width * height * 4
    // bytes here, without knowing how large the buffer is.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texture.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texture.height);
    texture.rgba.resize(static_cast<std::size_t>(texture.width) * texture.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.rgba.data());
    return texture;
}

// Each glyph's list binds its own texture.
Texture glyphTexture(Rend::Font& font, unsigned char code)
{
    font.begin();
    // In feedback mode nothing is drawn, but the bind inside the glyph's list still takes effect.
    feedback([&] { font.drawChar(0.0f, 0.0f, code); });
    // Must happen before end(), which binds texture 0.
    Texture texture = boundTexture();
    font.end();
    return texture;
}

// The luminance-alpha texels FreeType's bitmap makes, read back as RGBA.
std::vector<std::uint8_t> expectedTexels(const Bitmap& bitmap)
{
    const int width = powerOfTwoAtLeast(bitmap.width);
    const int height = powerOfTwoAtLeast(bitmap.rows);
    std::vector<std::uint8_t> rgba;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // Texels right of and below the bitmap are 0. For a 13 by 21 glyph these are 3 columns
            // and 11 rows of the 16 by 32 texture.
            const std::uint8_t value =
                i < bitmap.width && j < bitmap.rows ? bitmap.coverage[j * bitmap.width + i] : 0;
            // Coverage appears in the colour and in the alpha alike, so the four channels are
            // equal.
            rgba.insert(rgba.end(), {value, value, value, value});
        }
    return rgba;
}

std::string fileBytes(const char* path)
{
    return TestSupport::readFile(path);
}

Core::Ref<Core::Resource> resourceOf(const std::string& name, const std::string& bytes)
{
    Core::Ref<Core::Resource> resource(new Core::Resource);
    resource->setName(name);
    // Without bytes the resource keeps its name but gets no data, which is what the "NoBytes" case
    // needs.
    if (!bytes.empty()) {
        // A copy of the bytes on the heap, whose ownership passes to the resource.
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    }
    return resource;
}

// Puts the bytes together from the highest down: 0x01 0x02 gives 258. at() throws when the
// position lies beyond the end, so a damaged offset does not read past the string.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// Offset of a TrueType table in the file.
std::size_t tableOffset(const std::string& font, const char* tag)
{
    // A TrueType file has its table count at byte 4 and entries of 16 bytes from byte 12 on. The
    // table's offset stands 8 bytes into the entry, after tag and checksum.
    const std::uint32_t count = bigEndian(font, 4, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (font.compare(entry, 4, tag) == 0)
            return bigEndian(font, entry + 8, 4);
    }
    throw std::runtime_error(std::string("no table ") + tag);
}

// Offset of the outline of a character's glyph.
std::size_t glyphOffset(const std::string& font, unsigned code)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    // The character is looked up in the installed file, not in the bytes passed in, so these must
    // have the same glyph order as kSans.
    FT_New_Face(library, kSans, 0, &face);
    const FT_UInt index = FT_Get_Char_Index(face, code);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // This field of "head" tells the format of the glyph offsets: 0 for 2-byte entries, otherwise
    // 4-byte ones.
    const bool longOffsets = bigEndian(font, tableOffset(font, "head") + 50, 2) != 0;
    const std::size_t loca = tableOffset(font, "loca");
    // Short entries hold half the offset, so a stored 100 means 200.
    const std::size_t offset = longOffsets ? bigEndian(font, loca + 4 * index, 4) : 2 * bigEndian(font, loca + 2 * index, 2);
    return tableOffset(font, "glyf") + offset;
}

// Overwrites two bytes in place, high byte first; the length and the offsets of the other tables
// stay valid.
void putBigEndian16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<char>(value >> 8);
    bytes.at(at + 1) = static_cast<char>(value & 0xFF);
}

// A DejaVu Sans whose em has this many units instead of 2048: its glyphs
// grow by 2048 / units.
std::string sansWithUnitsPerEm(std::uint16_t units)
{
    std::string bytes = fileBytes(kSans);
    // The units per em are the 2 bytes at 18 in "head". Outlines keep their coordinates, so 1024
    // units double the glyphs and 16 make them 128 times as large. The table's checksum is left as
    // it was.
    putBigEndian16(bytes, tableOffset(bytes, "head") + 18, units);
    return bytes;
}

// A 16-pixel bitmap font whose only glyph, "A", is 1-bit: 8 x 12 pixels in
// 12 bytes, advancing by 9.
const char* const kBitmapFont =
    "STARTFONT 2.1\n"
    "FONT -test-block-medium-r-normal--16-120-96-96-c-80-iso10646-1\n"
    "SIZE 12 96 96\n"
    "FONTBOUNDINGBOX 8 16 0 -4\n"
    "STARTPROPERTIES 2\n"
    "FONT_ASCENT 12\n"
    "FONT_DESCENT 4\n"
    "ENDPROPERTIES\n"
    "CHARS 1\n"
    "STARTCHAR A\n"
    "ENCODING 65\n"
    "SWIDTH 500 0\n"
    "DWIDTH 9 0\n"
    "BBX 8 12 0 0\n"
    "BITMAP\n"
    "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\n"
    "ENDCHAR\n"
    "ENDFONT\n";

// Pixel space with y down over the whole window, cleared to transparent black.
class FontGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        glViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom is the window height and top is 0, which turns y downward with one unit to a
        // pixel. The tests can therefore compare positions with FreeType's pixel numbers directly.
        glOrtho(0.0, GLTest::kWidth, GLTest::kHeight, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // White leaves the glyph's own coverage visible in the pixels read back.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }

    // Makes a GL error left by a test fail that test, instead of showing up in a later one that
    // reads the error flag.
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    static Core::Ref<Rend::Font> sans(float size)
    {
        Core::Ref<Rend::Font> font(new Rend::Font);
        font->loadFromFile(kSans, size);
        return font;
    }
};

// ---- Advances and glyph textures against FreeType's own.

class FontSizeGL : public FontGL, public ::testing::WithParamInterface<float> {};

std::string sizeName(const ::testing::TestParamInfo<float>& param)
{
    // GoogleTest allows letters, digits and underscores in these names, not a decimal point: 31.5
    // becomes "Tenths315".
    return "Tenths" + std::to_string(static_cast<int>(param.param * 10.0f));
}

TEST_P(FontSizeGL, AdvancesAreFreeTypesAtTheSameSize)
{
    const Core::Ref<Rend::Font> font = sans(GetParam());
    const FreeTypeFace reference(GetParam());
    EXPECT_EQ(font->getSize(), GetParam());
    EXPECT_EQ(font->getName(), kSans);
    // The control codes are included; their reference is the advance of whatever glyph FreeType
    // picks for them.
    for (unsigned code = 0; code < 128; ++code)
        EXPECT_EQ(font->getAdvance(static_cast<unsigned char>(code)), reference.glyph(code).advance)
            << "code " << code;
}

// 1 and 256 lie close to the limits of the accepted sizes: the failure cases below refuse 0 and
// 257.
INSTANTIATE_TEST_SUITE_P(Sizes, FontSizeGL, ::testing::Values(1.0f, 12.0f, 20.0f, 31.5f, 64.0f, 256.0f), sizeName);

// At size 1 a few glyphs (the hinted "@" is 5 pixels high) reach beyond 4
// times the size and are left empty.
class FontGlyphGL : public FontSizeGL {};

TEST_P(FontGlyphGL, GlyphTexturesAndQuadsAreFreeTypesBitmaps)
{
    const Core::Ref<Rend::Font> font = sans(GetParam());
    const FreeTypeFace reference(GetParam());
    // The pen stands well inside the window. Feedback reports polygons after clipping, so a quad
    // crossing the edge would come back with different corners.
    const float x = 64.0f;
    const float y = 128.0f;
    for (unsigned code = 0; code < 128; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const Bitmap bitmap = reference.glyph(code);
        const Texture texture = glyphTexture(*font, static_cast<unsigned char>(code));
        EXPECT_EQ(texture.width, powerOfTwoAtLeast(bitmap.width));
        EXPECT_EQ(texture.height, powerOfTwoAtLeast(bitmap.rows));
        EXPECT_EQ(texture.rgba, expectedTexels(bitmap));
        // A glyph without ink has been checked as a texture of one texel; its quad has no area and
        // no four distinct corners to compare.
        if (bitmap.width == 0 || bitmap.rows == 0)
            continue;
        font->begin();
        const std::vector<Vertex> drawn = feedback([&] {
            // The return value is how far the pen moves, which callers add to x for the next
            // character.
            EXPECT_EQ(font->drawChar(x, y, static_cast<unsigned char>(code)), static_cast<float>(bitmap.advance));
        });
        font->end();
        EXPECT_TRUE(sameVertices(corners(drawn), expectedCorners(x, y, bitmap)));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FontGlyphGL, ::testing::Values(12.0f, 20.0f, 31.5f, 64.0f), sizeName);

TEST_F(FontGL, A13By21BitmapGoesIntoA16By32Texture)
{
    const Core::Ref<Rend::Font> font = sans(20.0f);
    const Bitmap bitmap = FreeTypeFace(20.0f).glyph('h');
    // Pins the reference first. Were FreeType to render this glyph at another size, the numbers
    // below would be about something else.
    ASSERT_EQ(bitmap.width, 13);
    ASSERT_EQ(bitmap.rows, 21);
    const Texture texture = glyphTexture(*font, 'h');
    EXPECT_EQ(texture.width, 16);
    EXPECT_EQ(texture.height, 32);
    font->begin();
    const std::vector<Vertex> drawn = feedback([&] { font->drawChar(10.0f, 40.0f, 'h'); });
    font->end();
    const float left = 10.0f + static_cast<float>(bitmap.left);
    const float top = 40.0f - static_cast<float>(bitmap.top);
    // The far corner has the texture coordinates 13/16 and 21/32, so the padding on the right and
    // below is not drawn.
    EXPECT_TRUE(sameVertices(corners(drawn),
                             corners({windowVertex(left, top, 0.0f, 0.0f),
                                      windowVertex(left, top + 21.0f, 0.0f, 21.0f / 32.0f),
                                      windowVertex(left + 13.0f, top + 21.0f, 13.0f / 16.0f, 21.0f / 32.0f),
                                      windowVertex(left + 13.0f, top, 13.0f / 16.0f, 0.0f)})));
}

TEST_F(FontGL, ASpaceIsOneEmptyTexelAndStillAdvances)
{
    const Core::Ref<Rend::Font> font = sans(20.0f);
    // FreeType's bitmap for a space is 0 by 0, and the smallest power of two is 1.
    const Texture texture = glyphTexture(*font, ' ');
    EXPECT_EQ(texture.width, 1);
    EXPECT_EQ(texture.height, 1);
    EXPECT_EQ(texture.rgba, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    const int advance = FreeTypeFace(20.0f).glyph(' ').advance;
    // Makes sure the comparison that follows is not one of 0 with 0.
    EXPECT_GT(advance, 0);
    font->begin();
    EXPECT_EQ(font->drawChar(0.0f, 0.0f, ' '), static_cast<float>(advance));
    font->end();
}

// ---- Lines.

TEST_F(FontGL, TheSecondLineLiesOneLineHeightBelowTheFirst)
{
    const float size = 24.0f;
    // About 38.1, not rounded: the second baseline lies at about 98.1 when the first is at 60.
    const float lineHeight = size / kLineFraction;
    const Core::Ref<Rend::Font> font = sans(size);
    const float x = 20.0f;
    const float y = 60.0f;
    font->begin();
    const std::vector<Vertex> text = feedback([&] { font->drawText(x, y, "Hi\nA"); });
    // The text must equal its characters drawn singly: "H" at x, "i" one advance further, and "A"
    // back at x one line lower. They are appended in that order because sameVertices compares the
    // lists place by place.
    std::vector<Vertex> glyphs = feedback([&] { font->drawChar(x, y, 'H'); });
    const std::vector<Vertex> i =
        feedback([&] { font->drawChar(x + static_cast<float>(font->getAdvance('H')), y, 'i'); });
    const std::vector<Vertex> a = feedback([&] { font->drawChar(x, y + lineHeight, 'A'); });
    glyphs.insert(glyphs.end(), i.begin(), i.end());
    glyphs.insert(glyphs.end(), a.begin(), a.end());
    EXPECT_TRUE(sameVertices(text, glyphs));
    // A last line feed ends the text with an empty line.
    EXPECT_TRUE(sameVertices(feedback([&] { font->drawText(x, y, "Hi\n"); }),
                             feedback([&] { font->drawText(x, y, "Hi"); })));
    font->end();

    // On screen: the top of the A's ink lies a line height (plus the
    // difference of the two glyphs' tops) below the top of the H's.
    font->begin();
    font->drawText(x, y, "Hi\nA");
    font->end();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(GLTest::kWidth) * GLTest::kHeight * 3);
    // Rows of 3-byte pixels need not be a multiple of 4 bytes long. With GL's default alignment
    // the rows could be padded and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLTest::kWidth, GLTest::kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    ImageFixtures::PngPicture picture;
    picture.width = GLTest::kWidth;
    picture.height = GLTest::kHeight;
    // GL returns the bottom row first, the picture wants the top row first.
    for (int row = GLTest::kHeight - 1; row >= 0; --row)
        picture.pixels.insert(picture.pixels.end(), pixels.begin() + row * GLTest::kWidth * 3,
                              pixels.begin() + (row + 1) * GLTest::kWidth * 3);
    // The picture is for looking at; the checks below work on the pixels themselves.
    TestSupport::writeFile("font-lines.png", ImageFixtures::writePng(picture));

    const FreeTypeFace reference(size);
    const Bitmap h = reference.glyph('H');
    const Bitmap capitalA = reference.glyph('A');
    // Ink rows, top down, in the columns where both glyphs have ink.
    const int from = static_cast<int>(x) + std::max(h.left, capitalA.left) + 1;
    // One column less on either side keeps away from the faint edge columns of both glyphs.
    const int to = static_cast<int>(x) + std::min(h.left + h.width, capitalA.left + capitalA.width) - 1;
    std::vector<int> inkRows;
    for (int row = 0; row < GLTest::kHeight; ++row) {
        // Counts rows from the top, as the expected distance does, while the buffer starts at the
        // bottom.
        const int glRow = GLTest::kHeight - 1 - row;
        bool ink = false;
        for (int column = from; column < to && !ink; ++column)
            ink = pixels[(static_cast<std::size_t>(glRow) * GLTest::kWidth + column) * 3] > 0;
        if (ink)
            inkRows.push_back(row);
    }
    ASSERT_FALSE(inkRows.empty());
    const int hTop = inkRows.front();
    // Finds the last row before the first break. For ink rows 41, 42, 43, 80 it points at 43, and
    // the entry after it, 80, is where the second line begins.
    const auto gap = std::adjacent_find(inkRows.begin(), inkRows.end(), [](int above, int below) { return below != above + 1; });
    ASSERT_NE(gap, inkRows.end()) << "one block of ink rows: the lines overlap";
    const int aTop = *(gap + 1);
    // Both tops are heights above their own baselines. If the H rises one pixel higher than the A,
    // the distance between the upper edges is one pixel more than a line.
    const float expected = lineHeight + static_cast<float>(h.top - capitalA.top);
    // A pixel of tolerance, because the line height has a fraction and rows are whole.
    EXPECT_NEAR(static_cast<float>(aTop - hTop), expected, 1.0f);
}

// ---- Bytes from 128 up.

TEST_F(FontGL, BytesFrom128UpDrawNothingWithASecondFontLoaded)
{
    const Core::Ref<Rend::Font> first = sans(20.0f);
    // Loaded directly after the first font so that its lists follow the first one's without a gap;
    // the assertion below makes sure of it.
    const Core::Ref<Rend::Font> second = sans(20.0f);
    first->begin();
    const GLint firstBase = GLTest::getInteger(GL_LIST_BASE);
    first->end();
    second->begin();
    // Each font has 128 lists, one per code. Code 200 of the first font would be 128 + 72, and 72
    // is "H" in the second.
    const GLint secondBase = GLTest::getInteger(GL_LIST_BASE);
    second->end();
    // What makes it matter: list base + 200 is the second font's "H".
    ASSERT_EQ(secondBase, firstBase + 128);

    std::string high;
    // Begins at 128, so there is no zero byte and the two overloads, std::string and C string, see
    // the same 128 characters.
    for (int code = 128; code < 256; ++code)
        high += static_cast<char>(code);
    first->begin();
    EXPECT_TRUE(feedback([&] { first->drawText(10.0f, 40.0f, high); }).empty());
    EXPECT_TRUE(feedback([&] { first->drawText(10.0f, 40.0f, high.c_str()); }).empty());
    // A code without a glyph also leaves the pen where it was.
    EXPECT_TRUE(feedback([&] { EXPECT_EQ(first->drawChar(10.0f, 40.0f, 200), 0.0f); }).empty());
    // They take no room either, as they measure.
    EXPECT_TRUE(sameVertices(feedback([&] { first->drawText(10.0f, 40.0f, "A\xC8" "B\n\xFF" "C"); }),
                             feedback([&] { first->drawText(10.0f, 40.0f, "AB\nC"); })));
    first->end();
}

TEST_F(FontGL, AFontNeverLoadedDrawsNoOtherFontsLists)
{
    // Needs to exist although it is not used: its lists are what a font without lists of its own
    // might call by mistake.
    const Core::Ref<Rend::Font> loaded = sans(20.0f);
    Rend::Font empty;
    empty.begin();
    EXPECT_TRUE(feedback([&] { empty.drawText(10.0f, 40.0f, "Hello"); }).empty());
    empty.end();
}

// ---- Measures.

struct MeasureCase {
    const char* name;
    std::string text;
    // The widest line, not the sum over the text.
    int width;
    // Number of lines times the size; a text without a line feed, even an empty one, is one line.
    int height;
};

void PrintTo(const MeasureCase& c, std::ostream* out)
{
    *out << c.name;
}

class FontMeasureGL : public FontGL, public ::testing::WithParamInterface<MeasureCase> {};

// At 16: "aw" advances 30 and "wma" 50.
TEST_P(FontMeasureGL, TextSizeIsTheWidestLineAndTheLinesTimesTheSize)
{
    const Core::Ref<Rend::Font> font = sans(16.0f);
    ASSERT_EQ(font->getTextWidth("aw"), 30);
    ASSERT_EQ(font->getTextWidth("wma"), 50);
    const MeasureCase& c = GetParam();
    // Values no text can have, so a getTextSize that writes nothing would show.
    int width = -1;
    int height = -1;
    // "aw\nwma" measures max(30, 50) = 50 wide and 2 * 16 = 32 high. This height goes by the size,
    // whereas drawn lines lie 16 / 0.63, about 25.4, apart.
    font->getTextSize(c.text, width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    font->getTextSize(c.text.c_str(), width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(font->getTextHeight(c.text), c.height);

    // The width sums count every line feed with the advance of code 10.
    int sum = 0;
    // The cast keeps bytes such as 0xC8 from becoming negative where char is signed.
    for (const char byte : c.text)
        sum += font->getAdvance(static_cast<unsigned char>(byte));
    EXPECT_EQ(font->getTextWidth(c.text), sum);
    EXPECT_EQ(font->getTextWidth(c.text.c_str()), sum);
}

INSTANTIATE_TEST_SUITE_P(Texts, FontMeasureGL,
                         ::testing::Values(MeasureCase{"Empty", "", 0, 16},
                                           MeasureCase{"TwoLines", "aw\nwma", 50, 32},
                                           MeasureCase{"WiderFirst", "wma\naw", 50, 32},
                                           MeasureCase{"WidestFirstOfThree", "wma\naw\naw", 50, 48},
                                           MeasureCase{"EndingInLineFeed", "aw\n", 30, 32},
                                           MeasureCase{"OnlyLineFeeds", "\n\n", 0, 48},
                                           MeasureCase{"HighBytes", "a\xC8w\xFF", 30, 16}),
                         TestSupport::CaseName());

TEST_F(FontGL, MeasuresUseTheSizeAsAnIntegerAndCodesFrom128AreZero)
{
    const Core::Ref<Rend::Font> font = sans(16.5f);
    // The size is cut to 16 before it is multiplied: 2 * 16 = 32, not the 33 that 2 * 16.5 would
    // give.
    EXPECT_EQ(font->getTextHeight("a\nb"), 32);
    EXPECT_EQ(font->getAdvance(128), 0);
    EXPECT_EQ(font->getAdvance(255), 0);
    // 127 is the last code with a glyph, 128 the first without.
    EXPECT_GT(font->getAdvance(127), 0);
}

// ---- drawFormatted.

TEST_F(FontGL, DrawFormattedDrawsAtMost255Characters)
{
    const Core::Ref<Rend::Font> font = sans(8.0f);
    // Room for every glyph, so feedback clips none.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 4096.0, 4096.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    std::string text;
    // Lines of ten characters, 300 in all. The 255th character is an "e" and the 256th an "f",
    // both visible, so a limit that is off by one changes the vertices.
    while (text.size() < 300)
        text += "abcdefghi\n";
    font->begin();
    const std::vector<Vertex> formatted = feedback([&] { font->drawFormatted(10.0f, 20.0f, "%s", text.c_str()); });
    EXPECT_FALSE(formatted.empty());
    // Cut at 255 the texts agree; the check after it, with one character more, must not, which
    // fixes the limit from both sides.
    EXPECT_TRUE(sameVertices(formatted, feedback([&] { font->drawText(10.0f, 20.0f, text.substr(0, 255)); })));
    EXPECT_FALSE(sameVertices(formatted, feedback([&] { font->drawText(10.0f, 20.0f, text.substr(0, 256)); })));
    EXPECT_TRUE(sameVertices(feedback([&] { font->drawFormatted(10.0f, 20.0f, "%d-%s", 42, "x"); }),
                             feedback([&] { font->drawText(10.0f, 20.0f, "42-x"); })));
    // A null format is accepted and draws nothing.
    EXPECT_TRUE(feedback([&] { font->drawFormatted(10.0f, 20.0f, nullptr); }).empty());
    // A lone surrogate converts to no character: the format fails after "ab".
    EXPECT_TRUE(feedback([&] { font->drawFormatted(10.0f, 20.0f, "ab%ls", L"\xD800"); }).empty())
        << "a format that fails draws nothing of what it wrote";
    font->end();
}

// ---- begin and end.

TEST_F(FontGL, BeginSetsUpBlendedTexturingAndEndRestoresTheEnables)
{
    const Core::Ref<Rend::Font> font = sans(12.0f);
    // Turned on beforehand so that begin() has something to switch off and end() something to
    // bring back.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    font->begin();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    // The usual blending by the source's alpha; in a glyph's texels alpha is the coverage, so its
    // edges blend with the background.
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(GLTest::getInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(GLTest::getInteger(GL_ALPHA_TEST_FUNC), GL_GREATER);
    font->drawText(10.0f, 40.0f, "Text");
    font->end();
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // Lighting and culling are on again, but the depth test stays off and, as checked below, depth
    // writes too. Code that draws with depth after text has to turn both on itself.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GLTest::getInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    // After end() no glyph texture is bound, so it cannot be read or used from here on.
    EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), 0);
    // SetUp does not touch these states, and the context outlives the test, so they are put back
    // here.
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
}

TEST_F(FontGL, LoadingLeavesThePixelStoreAsItWas)
{
    // Rows aligned to 4 bytes do not fit narrow glyph textures, so loading needs another alignment
    // for a while and must put this one back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const Core::Ref<Rend::Font> font = sans(8.0f);
    EXPECT_EQ(GLTest::getInteger(GL_UNPACK_ALIGNMENT), 4);
    // A texture one texel wide has rows of 2 bytes: read 4-aligned, they
    // would overrun the glyph's buffer.
    const Bitmap bitmap = FreeTypeFace(8.0f).glyph('\'');
    // The test depends on this shape: with a single row or an even number of texels across, a
    // wrong alignment might go unnoticed.
    ASSERT_EQ(bitmap.width, 1);
    ASSERT_GT(bitmap.rows, 1);
    EXPECT_EQ(glyphTexture(*font, '\'').rgba, expectedTexels(bitmap));
}

// ---- Resource bytes.

TEST_F(FontGL, ResourceBytesBuildTheFontTheFileBuilds)
{
    const Core::Ref<Rend::Font> fromFile = sans(20.0f);
    Core::Ref<Rend::Font> fromResource(new Rend::Font);
    fromResource->loadFromResource(resourceOf("sans.ttf", fileBytes(kSans)), 20.0f);
    // A font from a resource takes the resource's name where one from a file takes the path.
    EXPECT_EQ(fromResource->getName(), "sans.ttf");
    EXPECT_EQ(fromResource->getSize(), 20.0f);
    for (int code = 0; code < 128; ++code) {
        const auto c = static_cast<unsigned char>(code);
        EXPECT_EQ(fromResource->getAdvance(c), fromFile->getAdvance(c)) << "code " << code;
        // Equal advances alone would not show damaged outlines, so the texels are compared as
        // well.
        EXPECT_EQ(glyphTexture(*fromResource, c).rgba, glyphTexture(*fromFile, c).rgba) << "code " << code;
    }
}

// ---- Load failures.

struct LoadCase {
    const char* name;
    // Runs on a new font in one test and on a loaded one in the other, so it must not assume
    // either.
    std::function<void(Rend::Font&)> load;
    const char* message;
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class FontLoadFailureGL : public FontGL, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(FontLoadFailureGL, FailsWithAClearMessageAndMakesNothing)
{
    Rend::Font font;
    TestSupport::expectRuntimeError([&] { GetParam().load(font); }, GetParam().message);
    // A failed load leaves size and name as a new font has them, not half filled with those of the
    // attempt.
    EXPECT_EQ(font.getSize(), 0.0f);
    EXPECT_EQ(font.getName(), "");
    // Whatever reaches stderr while the call throws is taken up here and dropped, to keep it out
    // of the test output.
    testing::internal::CaptureStderr();
    // Asking an unloaded font for an advance throws, although drawing with one just draws nothing.
    EXPECT_THROW(font.getAdvance('a'), std::runtime_error);
    testing::internal::GetCapturedStderr();
}

// A font loaded before stays loaded when a later load fails.
TEST_P(FontLoadFailureGL, KeepsTheFontLoadedBefore)
{
    // The state to compare with is recorded before the failing load, the texels included.
    const Core::Ref<Rend::Font> font = sans(12.0f);
    const int advance = font->getAdvance('a');
    const Texture texture = glyphTexture(*font, 'a');
    EXPECT_THROW(GetParam().load(*font), std::runtime_error);
    EXPECT_EQ(font->getSize(), 12.0f);
    EXPECT_EQ(font->getName(), kSans);
    EXPECT_EQ(font->getAdvance('a'), advance);
    // The old lists and textures must still work, so a load may give them up only once the new
    // font is complete. The "BrokenGlyph" case tests this hardest: it fails after face and size
    // have been accepted.
    EXPECT_EQ(glyphTexture(*font, 'a').rgba, texture.rgba);
}

std::string sansWithBrokenA()
{
    // A glyph's data starts with its number of contours. 0x7FFF is 32767 and still positive, so
    // FreeType takes the glyph for a simple outline and runs out of data.
    std::string bytes = fileBytes(kSans);
    // A contour count far beyond what the glyph's bytes hold.
    putBigEndian16(bytes, glyphOffset(bytes, 'A'), 0x7FFF);
    return bytes;
}

// NaN compares false with both limits, so the range check must not let it pass. The bitmap font
// has a single size, 12 points at 96 dots per inch or 16 pixels, and cannot supply the roughly 21
// pixels that size 16 asks for.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontLoadFailureGL,
    ::testing::Values(
        LoadCase{"MissingFile", [](Rend::Font& f) { f.loadFromFile("/nonexistent/font.ttf", 12.0f); }, kNewFaceFailed},
        LoadCase{"NotAFont", [](Rend::Font& f) { f.loadFromResource(resourceOf("x.ttf", "not a font at all"), 12.0f); },
                 kNewFaceFailed},
        LoadCase{"NoBytes", [](Rend::Font& f) { f.loadFromResource(resourceOf("x.ttf", ""), 12.0f); }, kNewFaceFailed},
        LoadCase{"NoResource", [](Rend::Font& f) { f.loadFromResource(Core::Ref<Core::Resource>(), 12.0f); },
                 kNewFaceFailed},
        LoadCase{"SizeZero", [](Rend::Font& f) { f.loadFromFile(kSans, 0.0f); }, "font size out of range"},
        LoadCase{"Size257", [](Rend::Font& f) { f.loadFromFile(kSans, 257.0f); }, "font size out of range"},
        LoadCase{"SizeNaN", [](Rend::Font& f) { f.loadFromFile(kSans, std::numeric_limits<float>::quiet_NaN()); },
                 "font size out of range"},
        LoadCase{"BitmapFontWithoutThatSize",
                 [](Rend::Font& f) { f.loadFromResource(resourceOf("block.bdf", kBitmapFont), 16.0f); },
                 "FT_Set_Char_Size failed"},
        LoadCase{"BrokenGlyph", [](Rend::Font& f) { f.loadFromResource(resourceOf("x.ttf", sansWithBrokenA()), 12.0f); },
                 "FT_Load_Glyph failed"}),
    TestSupport::CaseName());

// ---- Glyphs that cannot be drawn.

// 1-bit rows pack 8 pixels a byte; read as grey they would overrun.
TEST_F(FontGL, AOneBitBitmapDrawsEmptyAndStillAdvances)
{
    Core::Ref<Rend::Font> font(new Rend::Font);
    // 12 is the one size this font has: 12 * 96 / 72 = 16 pixels.
    font->loadFromResource(resourceOf("block.bdf", kBitmapFont), 12.0f);
    // The advance comes from the font's DWIDTH line and is kept although the glyph itself is left
    // empty.
    EXPECT_EQ(font->getAdvance('A'), 9);
    const Texture texture = glyphTexture(*font, 'A');
    EXPECT_EQ(texture.width, 1);
    EXPECT_EQ(texture.height, 1);
    EXPECT_EQ(texture.rgba, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(FontGL, GlyphsReachingBeyondFourTimesTheSizeDrawEmpty)
{
    // 128 times the glyphs: "A" would be some 2000 pixels wide at 12.
    Core::Ref<Rend::Font> font(new Rend::Font);
    // 2048 / 16 = 128. The limit at size 12 is 4 * 12 = 48 pixels, far below such glyphs.
    font->loadFromResource(resourceOf("huge.ttf", sansWithUnitsPerEm(16)), 12.0f);
    for (int code = 0; code < 128; ++code) {
        const auto c = static_cast<unsigned char>(code);
        const Texture texture = glyphTexture(*font, c);
        EXPECT_EQ(texture.width, 1) << "code " << code;
        EXPECT_EQ(texture.height, 1) << "code " << code;
        // Unlike the 1-bit glyph above, a glyph that is too large loses its advance as well.
        EXPECT_EQ(font->getAdvance(c), 0) << "code " << code;
    }

    // Twice the glyphs still draw.
    Core::Ref<Rend::Font> large(new Rend::Font);
    // 2048 / 1024 = 2, which keeps the "A" within the 48 pixels.
    large->loadFromResource(resourceOf("large.ttf", sansWithUnitsPerEm(1024)), 12.0f);
    EXPECT_GT(large->getAdvance('A'), sans(12.0f)->getAdvance('A'));
    // Texture widths are powers of two, so more than 16 means at least 32: the enlarged glyph was
    // drawn and not replaced by the single empty texel.
    EXPECT_GT(glyphTexture(*large, 'A').width, 16);
}

}
