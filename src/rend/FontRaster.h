#pragma once

#include "core/MemoryTotal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Rend {

// A font holds the glyphs of character codes 0 to 127.
constexpr int kFontGlyphCount = 128;

// Sizes a font can be rasterised at: points at 96 dpi, as FreeType takes them.
constexpr float kMinFontSize = 1.0f;
constexpr float kMaxFontSize = 256.0f;

// One character's glyph, as its texture is uploaded.
struct FontGlyph {
    // The bitmap's size in pixels; 0 by 0 for a glyph that draws nothing.
    std::int32_t width = 0;
    std::int32_t rows = 0;
    // From the pen to the bitmap's left column, and up to its top row.
    std::int32_t left = 0;
    std::int32_t top = 0;
    // The smallest powers of two holding the bitmap (1 for 0).
    std::int32_t textureWidth = 1;
    std::int32_t textureHeight = 1;
    // textureWidth x textureHeight luminance-alpha pairs, top row first; both
    // bytes are the bitmap's coverage, 0 outside the bitmap.
    std::vector<std::uint8_t> texels = std::vector<std::uint8_t>(2, 0);
    // Horizontal advance in whole pixels.
    std::int32_t advance = 0;
};

// The kFontGlyphCount glyphs of face 0 of a font file, or of font-file bytes
// (which need to live only during the call), at the given size. No GL.
// FreeType failures and sizes outside kMinFontSize to kMaxFontSize throw
// std::runtime_error. A glyph that reaches further than 4 times the size is
// left empty without being rasterised, and an advance that long becomes 0;
// a bitmap that is not 8-bit grey is left empty too. The glyphs' texels are
// charged to `bitmaps` under `what` as each glyph is copied, before its
// texels are allocated (past the total std::runtime_error names `what`); the
// caller gives the charge back when it drops the glyphs.
std::vector<FontGlyph> rasteriseFontFile(const std::string& path, float size, Core::MemoryCharge& bitmaps,
                                         const std::string& what);
std::vector<FontGlyph> rasteriseFontData(const std::uint8_t* data, std::size_t byteCount, float size,
                                         Core::MemoryCharge& bitmaps, const std::string& what);

// What a font of the glyphs holds in the GL driver, the one plan of its
// charge: each glyph's texture of four bytes a texel (luminance and alpha
// are uploaded as RGBA) in whole 64 x 64 tiles, and 64 KiB for its texture
// object and display list.
std::uint64_t fontTextureBytes(const std::vector<FontGlyph>& glyphs);

}
