#pragma once

#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "core/Resource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Rend {

struct FontGlyph;

// A FreeType font as one texture and one display list per character code 0
// to 127, drawn between begin and end. Text is laid out in pixels with y
// down: a line's baseline lies at its y, lines size / 0.63 apart. Loading,
// drawing and destroying a loaded font need the GL context. Its glyph
// textures count against the package's memory total while it holds them,
// and its glyph bitmaps while it loads; past the total a load throws naming
// the font (its resource, or "font" and the path).
class Font : public Core::Countable {
public:
    Font() = default;
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Sizes from 1 to 256. Failures throw std::runtime_error with FreeType's
    // step in the message, and a font loaded before stays as it was.
    void loadFromFile(const std::string& path, float size);
    // The resource's bytes are the font file; the font takes its name.
    void loadFromResource(const Core::Ref<Core::Resource>& resource, float size);

    // Pushes the list, enable, transform and current attributes and sets up
    // blended, alpha-tested 2-D texturing with this font's list base. The
    // blend and alpha functions stay set after end. The glyphs are bound on
    // unit 0, which the process's renderer unbinds first.
    void begin();
    // Pops them; depth test and depth writes end off, texturing off.
    void end();

    // Returns the advance; a code from 128 up draws nothing.
    float drawChar(float x, float y, unsigned char code);
    // Each line feed starts a new line; bytes from 128 up draw nothing.
    void drawText(float x, float y, const std::string& text);
    void drawText(float x, float y, const char* text);
    // printf-style; at most the first 255 characters are drawn.
    void drawFormatted(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // 0 for codes from 128 up. On a font never loaded it writes a line to
    // standard error and throws "font width lookup error", and so do the
    // width measures for any advance they look up.
    int getAdvance(unsigned char code) const;
    // Sum of the advances of every byte, line feeds included.
    int getTextWidth(const std::string& text) const;
    int getTextWidth(const char* text) const;
    // (line feeds + 1) x the size as an integer.
    int getTextHeight(const std::string& text) const;
    // The widest line's advances and the text height.
    void getTextSize(const std::string& text, int& width, int& height) const;
    void getTextSize(const char* text, int& width, int& height) const;

    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    float getSize() const { return m_size; }
    std::uint64_t chargedBytes() const { return m_charge.getBytes(); }

private:
    void upload(const std::vector<FontGlyph>& glyphs, const std::string& what);
    void releaseObjects();
    void drawLines(float x, float y, std::string_view text);
    int measureWidth(std::string_view text) const;
    void measureSize(std::string_view text, int& width, int& height) const;
    int measureHeight(std::string_view text) const;

    std::string m_name;
    // kFontGlyphCount GL texture names, or none.
    std::unique_ptr<std::uint32_t[]> m_textureNames;
    // First of kFontGlyphCount consecutive display lists; 0 for none.
    std::uint32_t m_listBase = 0;
    float m_size = 0.0f;
    std::vector<std::int32_t> m_advances;
    Core::MemoryCharge m_charge;
};

}
