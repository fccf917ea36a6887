#include "rend/FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H

#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>

namespace Rend {

namespace {

constexpr FT_UInt kDpi = 96;
// How far a glyph may reach, in multiples of the size.
constexpr float kReachFactor = 4.0f;

const char* const kNewFaceFailed = "FT_New_Face failed (there is probably a problem with your font file)";

// Each of FreeType's objects is freed on every way out of a load.
class FreeTypeLibrary {
public:
    FreeTypeLibrary()
    {
        if (FT_Init_FreeType(&m_library) != 0)
            throw std::runtime_error("FT_Init_FreeType failed");
    }
    ~FreeTypeLibrary() { FT_Done_FreeType(m_library); }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library get() const { return m_library; }

private:
    FT_Library m_library = nullptr;
};

struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Face = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

struct GlyphDeleter {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphCopy = std::unique_ptr<FT_GlyphRec_, GlyphDeleter>;

bool within(FT_Pos value, FT_Pos low, FT_Pos high)
{
    return value >= low && value <= high;
}

// Whole pixels of a 26.6 value, rounded toward minus infinity.
std::int32_t floorPixels(FT_Pos value)
{
    FT_Pos whole = value / 64;
    if (value % 64 < 0)
        --whole;
    return static_cast<std::int32_t>(whole);
}

std::int32_t powerOfTwoAtLeast(std::int64_t n)
{
    std::int32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Whether the loaded glyph stays within `limit` (26.6) of the pen, before
// anything is rasterised: a damaged outline can span millions of pixels.
bool slotFits(const FT_GlyphSlotRec& slot, FT_Pos limit)
{
    const FT_Glyph_Metrics& metrics = slot.metrics;
    if (!within(metrics.width, 0, limit) || !within(metrics.height, 0, limit) ||
        !within(metrics.horiBearingX, -limit, limit) || !within(metrics.horiBearingY, -limit, limit))
        return false;
    if (slot.format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot.outline, &box);
        // Bounds first, so the sums cannot overflow.
        return within(box.xMin, -limit, limit) && within(box.xMax, box.xMin, box.xMin + limit) &&
               within(box.yMax, -limit, limit) && within(box.yMin, box.yMax - limit, box.yMax);
    }
    if (slot.format == FT_GLYPH_FORMAT_BITMAP) {
        const FT_Pos side = limit / 64;
        return slot.bitmap.width <= side && slot.bitmap.rows <= side &&
               within(slot.bitmap_left, -side, side) && within(slot.bitmap_top, -side, side);
    }
    return true;
}

// What a glyph's copy charges, and under which name.
struct BitmapCharge {
    Core::MemoryCharge& charge;
    const std::string& what;
};

// Reads the rows by the bitmap's pitch, which may pad them or run bottom up.
void copyBitmap(const FT_BitmapGlyphRec& source, FT_Pos limit, FontGlyph& glyph, const BitmapCharge& bitmaps)
{
    const FT_Bitmap& bitmap = source.bitmap;
    // The rasteriser rounds the outline's box outward by up to a pixel each side.
    const std::int64_t maxSide = limit / 64 + 2;
    const std::int64_t width = bitmap.width;
    const std::int64_t rows = bitmap.rows;
    const std::int64_t pitch = bitmap.pitch;
    // Other pixel modes (1-bit among them) hold fewer bytes than pixels.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || width > maxSide || rows > maxSide ||
        std::llabs(pitch) < width || !within(source.left, -maxSide, maxSide) ||
        !within(source.top, -maxSide, maxSide))
        return;
    if (width > 0 && rows > 0 && !bitmap.buffer)
        return;

    const std::int32_t textureWidth = powerOfTwoAtLeast(width);
    const std::int32_t textureHeight = powerOfTwoAtLeast(rows);
    const std::size_t texelBytes = std::size_t(textureWidth) * std::size_t(textureHeight) * 2;
    bitmaps.charge.set(bitmaps.charge.getBytes() + texelBytes, bitmaps.what);
    glyph.width = static_cast<std::int32_t>(width);
    glyph.rows = static_cast<std::int32_t>(rows);
    glyph.left = static_cast<std::int32_t>(source.left);
    glyph.top = static_cast<std::int32_t>(source.top);
    glyph.textureWidth = textureWidth;
    glyph.textureHeight = textureHeight;
    glyph.texels.assign(texelBytes, 0);
    for (std::int64_t j = 0; j < rows; ++j) {
        const std::int64_t rowOffset = pitch >= 0 ? j * pitch : (rows - 1 - j) * -pitch;
        const unsigned char* row = bitmap.buffer + rowOffset;
        std::uint8_t* out = glyph.texels.data() + static_cast<std::size_t>(j) * std::size_t(textureWidth) * 2;
        for (std::int64_t i = 0; i < width; ++i) {
            out[2 * i] = row[i];
            out[2 * i + 1] = row[i];
        }
    }
}

FontGlyph rasteriseGlyph(FT_Face face, FT_ULong code, FT_Int32 loadFlags, FT_Pos limit, const BitmapCharge& bitmaps)
{
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), loadFlags) != 0)
        throw std::runtime_error("FT_Load_Glyph failed");
    const FT_GlyphSlotRec& slot = *face->glyph;
    FontGlyph glyph;
    if (within(slot.advance.x, -limit, limit))
        glyph.advance = floorPixels(slot.advance.x);
    if (!slotFits(slot, limit))
        return glyph;

    FT_Glyph raw = nullptr;
    if (FT_Get_Glyph(face->glyph, &raw) != 0)
        throw std::runtime_error("FT_Get_Glyph failed");
    GlyphCopy copy(raw);
    if (FT_Glyph_To_Bitmap(&raw, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0)
        throw std::runtime_error("FT_Glyph_To_Bitmap failed");
    if (raw != copy.get()) {
        // The conversion replaced the copy and freed it.
        copy.release();
        copy.reset(raw);
    }
    if (copy->format == FT_GLYPH_FORMAT_BITMAP)
        copyBitmap(*reinterpret_cast<const FT_BitmapGlyphRec*>(copy.get()), limit, glyph, bitmaps);
    return glyph;
}

template <class OpenFace>
std::vector<FontGlyph> rasterise(float size, const BitmapCharge& bitmaps, OpenFace openFace)
{
    if (!(size >= kMinFontSize && size <= kMaxFontSize))
        throw std::runtime_error("font size out of range");
    const FreeTypeLibrary library;
    FT_Face opened = nullptr;
    if (openFace(library.get(), &opened) != 0)
        throw std::runtime_error(kNewFaceFailed);
    const Face face(opened);

    const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(size * 64.0f);
    if (FT_Set_Char_Size(face.get(), charSize, charSize, kDpi, kDpi) != 0)
        throw std::runtime_error("FT_Set_Char_Size failed");
    // An outline face's embedded bitmaps may be 1-bit; its outlines give grey.
    const FT_Int32 loadFlags = FT_IS_SCALABLE(face.get()) ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT;
    const FT_Pos limit = static_cast<FT_Pos>(kReachFactor * size * 64.0f);

    std::vector<FontGlyph> glyphs;
    glyphs.reserve(kFontGlyphCount);
    for (FT_ULong code = 0; code < kFontGlyphCount; ++code)
        glyphs.push_back(rasteriseGlyph(face.get(), code, loadFlags, limit, bitmaps));
    return glyphs;
}

}

std::vector<FontGlyph> rasteriseFontFile(const std::string& path, float size, Core::MemoryCharge& bitmaps,
                                         const std::string& what)
{
    return rasterise(size, BitmapCharge{bitmaps, what}, [&](FT_Library library, FT_Face* face) {
        return FT_New_Face(library, path.c_str(), 0, face);
    });
}

std::uint64_t fontTextureBytes(const std::vector<FontGlyph>& glyphs)
{
    // Drivers keep a texture in whole tiles of 64 x 64 texels, and beside
    // it the texture object and the glyph's display list (Mesa's hold about
    // 30 KiB each): a font's many small glyphs hold far more than their
    // texels.
    constexpr std::uint64_t kGlyphObjectBytes = 64 * 1024;
    const auto tiled = [](std::int32_t side) { return (std::uint64_t(side) + 63) / 64 * 64; };
    std::uint64_t bytes = 0;
    for (const FontGlyph& glyph : glyphs)
        bytes += tiled(glyph.textureWidth) * tiled(glyph.textureHeight) * 4u + kGlyphObjectBytes;
    return bytes;
}

std::vector<FontGlyph> rasteriseFontData(const std::uint8_t* data, std::size_t byteCount, float size,
                                         Core::MemoryCharge& bitmaps, const std::string& what)
{
    return rasterise(size, BitmapCharge{bitmaps, what}, [&](FT_Library library, FT_Face* face) -> FT_Error {
        if (!data || byteCount == 0 || byteCount > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
            return FT_Err_Invalid_Argument;
        return FT_New_Memory_Face(library, data, static_cast<FT_Long>(byteCount), 0, face);
    });
}

}
