/*
 * Turns a font into one texture and one display list per glyph code and draws text by calling
 * those lists. Loading rasterises the glyphs, and upload makes the GL objects and then swaps them
 * in for the old ones. Each list draws its quad and moves the pen, so a run of characters is drawn
 * by calling their lists in turn. Text drawing belongs between begin and end, since begin sets the
 * list base that callLine relies on. The measuring methods use the stored advances and need no GL.
 */
#include "rend/Font.h"

#include "core/Printable.h"
#include "rend/FontRaster.h"
#include "rend/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace Rend {

namespace {

// GL fills and reads the uint32_t array directly, without a cast.
static_assert(std::is_same_v<GLuint, std::uint32_t>, "texture names are kept as GLuint");

// The share of a line's height that the size takes.
constexpr float kSizeToLineHeight = 0.63f;
// What drawFormatted formats into, the terminating 0 included.
constexpr std::size_t kFormatBytes = 256;
// glCallLists takes a signed count, so callLine splits longer runs into pieces of this size.
constexpr std::size_t kMaxCallCount = static_cast<std::size_t>(std::numeric_limits<GLsizei>::max());

// Widths and heights are summed in 64 bits and limited here, so very long text gives the largest
// int and does not wrap round.
int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

bool isDrawn(char c)
{
    // Where char is signed, byte 233 would be -23 and pass the comparison; the cast keeps it at
    // 233.
    return static_cast<unsigned char>(c) < kFontGlyphCount;
}

void setGlyphTextureState()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

// The glyph's texture, and its list: the textured quad at the pen, then the
// pen moved by the advance.
void uploadGlyph(GLuint texture, GLuint list, const FontGlyph& glyph, GLint maxSide)
{
    static const std::uint8_t kEmptyTexel[2] = {0, 0};
    // A glyph too large for the context gets a single transparent texel and an empty quad. Its
    // advance is kept, so the text after it stays in place.
    const bool fits = glyph.textureWidth <= maxSide && glyph.textureHeight <= maxSide;
    const GLsizei textureWidth = fits ? glyph.textureWidth : 1;
    const GLsizei textureHeight = fits ? glyph.textureHeight : 1;
    const GLint width = fits ? glyph.width : 0;
    const GLint rows = fits ? glyph.rows : 0;
    const GLint top = fits ? glyph.top : 0;

    glBindTexture(GL_TEXTURE_2D, texture);
    setGlyphTextureState();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, fits ? glyph.texels.data() : kEmptyTexel);

    // The glyph may fill just part of its texture: 10 texels of 16 give s = 0.625.
    const float s = static_cast<float>(width) / static_cast<float>(textureWidth);
    const float t = static_cast<float>(rows) / static_cast<float>(textureHeight);
    glNewList(list, GL_COMPILE);
    glBindTexture(GL_TEXTURE_2D, texture);
    setGlyphTextureState();
    // The left offset is undone by the pop and the advance follows it. With left 1 and advance 9
    // the quad starts at 1 and the next pen is at 9, not 10.
    glPushMatrix();
    glTranslatef(static_cast<float>(fits ? glyph.left : 0), 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    // y grows downwards, with the baseline at 0: top 12 and 15 rows span -12 to 3.
    glVertex2i(0, -top);
    glTexCoord2f(0.0f, t);
    glVertex2i(0, rows - top);
    glTexCoord2f(s, t);
    glVertex2i(width, rows - top);
    glTexCoord2f(s, 0.0f);
    glVertex2i(width, -top);
    glEnd();
    glPopMatrix();
    glTranslatef(static_cast<float>(glyph.advance), 0.0f, 0.0f);
    glEndList();
}

// Bytes from 128 up would call the lists after this font's, which are the
// next font's: glGenLists hands out consecutive blocks.
void callLine(std::string_view line, std::string& kept)
{
    // Text without such bytes is drawn straight from the caller's memory; kept is filled just when
    // something has to be left out.
    if (!std::all_of(line.begin(), line.end(), isDrawn)) {
        kept.clear();
        std::copy_if(line.begin(), line.end(), std::back_inserter(kept), isDrawn);
        line = kept;
    }
    while (!line.empty()) {
        const std::size_t count = std::min(line.size(), kMaxCallCount);
        glCallLists(static_cast<GLsizei>(count), GL_UNSIGNED_BYTE, line.data());
        line.remove_prefix(count);
    }
}

}

Font::~Font()
{
    releaseObjects();
}

void Font::loadFromFile(const std::string& path, float size)
{
    const std::string what = "font \"" + path + "\"";
    Core::MemoryCharge bitmaps;
    upload(rasteriseFontFile(path, size, bitmaps, what), what);
    // Size and name change after upload has succeeded, so they keep describing the glyphs that are
    // loaded.
    m_size = size;
    m_name = path;
}

void Font::loadFromResource(const Core::Ref<Core::Resource>& resource, float size)
{
    const std::uint8_t* data = resource ? resource->getData() : nullptr;
    const std::size_t byteCount = resource ? resource->getSize() : 0;
    const std::string what = resource ? Core::MemoryTotal::nameOf(*resource, resource->getName()) : "font";
    // Given back once the glyphs are uploaded and gone.
    Core::MemoryCharge bitmaps;
    upload(rasteriseFontData(data, byteCount, size, bitmaps, what), what);
    // No face opens without bytes, so the resource exists here.
    m_size = size;
    m_name = resource->getName();
}

// Everything is rasterised and charged before the first GL object is made,
// so a failure leaves the font as it was.
void Font::upload(const std::vector<FontGlyph>& glyphs, const std::string& what)
{
    // Held apart from m_charge, so during a reload the old and the new textures both count until
    // the old ones are released.
    Core::MemoryCharge textures;
    textures.set(fontTextureBytes(glyphs), what);
    std::unique_ptr<std::uint32_t[]> textureNames(new std::uint32_t[kFontGlyphCount]);
    // One consecutive block, so a glyph's list is the base plus its code: with base 257, code 65
    // is list 322.
    const GLuint listBase = glGenLists(kFontGlyphCount);
    if (listBase == 0)
        throw std::runtime_error("glGenLists failed");
    glGenTextures(kFontGlyphCount, textureNames.get());
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);

    // Rows of odd widths are packed tightly.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // A texel has two bytes here; under GL's default alignment of 4 a row of one texel would be
    // taken as 4 bytes long.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int code = 0; code < kFontGlyphCount; ++code)
        uploadGlyph(textureNames[code], listBase + static_cast<GLuint>(code), glyphs[code], maxSide);
    glPopClientAttrib();

    // Has to precede the assignments below: it works on the members, so after them it would delete
    // the new lists and textures.
    releaseObjects();
    m_charge = std::move(textures);
    m_textureNames = std::move(textureNames);
    m_listBase = listBase;
    m_advances.clear();
    for (const FontGlyph& glyph : glyphs)
        m_advances.push_back(glyph.advance);
}

// The tests for 0 and null let it run on a font that holds nothing, without a GL call. The
// advances stay; upload replaces them.
void Font::releaseObjects()
{
    if (m_listBase != 0)
        glDeleteLists(m_listBase, kFontGlyphCount);
    m_listBase = 0;
    if (m_textureNames)
        glDeleteTextures(kFontGlyphCount, m_textureNames.get());
    m_textureNames.reset();
    m_charge.clear();
}

void Font::begin()
{
    // The glyphs take unit 0 past the renderer, which must not take what it
    // bound there for what is drawn: their texels carry their coverage in
    // every channel, premultiplied, where an image's are straight.
    if (Renderer::instance)
        Renderer::instance->unbindTexture(0, nullptr);
    // These groups cover the list base, the enable switches, the matrix mode and the current
    // colour. The blend and alpha functions set below belong to none of them, so they remain in
    // force after end.
    glPushAttrib(GL_LIST_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    // Drops fragments without any coverage, so the empty part of a quad leaves no trace.
    glAlphaFunc(GL_GREATER, 0.0f);
    glListBase(m_listBase);
}

void Font::end()
{
    glPopAttrib();
    // Set after the pop, so whatever begin found, depth testing, depth writes and 2D texturing are
    // off from here on. Code that needs them must turn them on again.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

float Font::drawChar(float x, float y, unsigned char code)
{
    // Looked up before drawing, so a font that was not loaded throws here.
    const int advance = getAdvance(code);
    if (m_listBase != 0 && code < kFontGlyphCount) {
        glPushMatrix();
        glTranslatef(x, y, 0.0f);
        // glCallList takes the full list name and ignores the list base, unlike glCallLists. The
        // surrounding push and pop discard the list's pen movement; the caller moves on by the
        // returned advance.
        glCallList(m_listBase + code);
        glPopMatrix();
    }
    return static_cast<float>(advance);
}

void Font::drawText(float x, float y, const std::string& text)
{
    drawLines(x, y, text);
}

void Font::drawText(float x, float y, const char* text)
{
    if (text)
        drawLines(x, y, text);
}

void Font::drawFormatted(float x, float y, const char* format, ...)
{
    if (!format)
        return;
    char text[kFormatBytes];
    std::va_list arguments;
    va_start(arguments, format);
    // Longer output is cut to 255 characters and a terminating 0. A negative result means
    // formatting failed, and the text is then emptied.
    const int written = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (written < 0)
        text[0] = 0;
    drawLines(x, y, text);
}

void Font::drawLines(float x, float y, std::string_view text)
{
    // A font never loaded has no lists of its own to call.
    if (m_listBase == 0)
        return;
    // A size of 12.6 gives lines about 20 apart.
    const float lineHeight = m_size / kSizeToLineHeight;
    std::string kept;
    std::size_t start = 0;
    for (std::size_t line = 0;; ++line) {
        const std::size_t feed = text.find('\n', start);
        const std::size_t stop = feed == std::string_view::npos ? text.size() : feed;
        // Every line starts from the caller's matrix, so the pen movement of one line does not
        // carry into the next. Text ending in a line feed runs one more round with an empty line.
        glPushMatrix();
        glTranslatef(x, y + static_cast<float>(line) * lineHeight, 0.0f);
        callLine(text.substr(start, stop - start), kept);
        glPopMatrix();
        if (feed == std::string_view::npos)
            break;
        start = feed + 1;
    }
}

int Font::getAdvance(unsigned char code) const
{
    // The advances are filled by upload, so too few of them means that no font was loaded. In a
    // loaded font a code past the glyphs measures 0, in step with callLine, which leaves it out.
    if (m_advances.size() < static_cast<std::size_t>(kFontGlyphCount)) {
        std::cerr << "SIZE: " << m_advances.size() << " GLYPH:" << static_cast<int>(code) << " "
                  << Core::printable(std::string(1, static_cast<char>(code))) << std::endl;
        throw std::runtime_error("font width lookup error");
    }
    return code < kFontGlyphCount ? m_advances[code] : 0;
}

int Font::getTextWidth(const std::string& text) const
{
    return measureWidth(text);
}

int Font::getTextWidth(const char* text) const
{
    return text ? measureWidth(text) : 0;
}

int Font::getTextHeight(const std::string& text) const
{
    return measureHeight(text);
}

void Font::getTextSize(const std::string& text, int& width, int& height) const
{
    measureSize(text, width, height);
}

void Font::getTextSize(const char* text, int& width, int& height) const
{
    measureSize(text ? std::string_view(text) : std::string_view(), width, height);
}

int Font::measureWidth(std::string_view text) const
{
    // The text is taken as one line: a line feed adds its own advance and does not start a new
    // count. Empty text gives 0 even without a loaded font.
    std::int64_t width = 0;
    for (const char c : text)
        width += getAdvance(static_cast<unsigned char>(c));
    return clampToInt(width);
}

int Font::measureHeight(std::string_view text) const
{
    // Empty text counts as one line. The size is cut to a whole number before multiplying: three
    // lines at 12.8 give 36.
    const std::int64_t lines = std::count(text.begin(), text.end(), '\n') + 1;
    return clampToInt(lines * static_cast<std::int64_t>(m_size));
}

void Font::measureSize(std::string_view text, int& width, int& height) const
{
    std::int64_t widest = std::numeric_limits<std::int64_t>::min();
    std::int64_t line = 0;
    for (const char c : text) {
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
        } else {
            line += getAdvance(static_cast<unsigned char>(c));
        }
    }
    // The last line has no feed to close it, so it is compared here. With advances a = 8, b = 9
    // and c = 7, "ab\nc" gives the larger of 17 and 7.
    width = clampToInt(std::max(widest, line));
    height = measureHeight(text);
}

}
