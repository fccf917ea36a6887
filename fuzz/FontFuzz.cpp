// The glyph rasteriser over DejaVu Sans with byte patches: the file is far
// larger than an input may be, so the input describes changes to it.
// Byte 0 picks the size (1 to 32). Then records follow: a region byte, a
// 3-byte little-endian offset into the region (modulo its length), a length
// byte and that many bytes to write there, cut at the region's end. The
// regions are the table directory, each table, and the outline bytes of the
// glyph of each character code 0 to 127, so that most patches land on what
// the rasteriser reads.

#include "rend/FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A byte range of the font file, with offset counted from the start of the file.
struct Region {
    std::size_t offset;
    std::size_t length;
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "FontFuzz: %s\n", what);
    std::abort();
}

// Reads count bytes, high byte first, so 01 02 gives 258. The value holds at most four bytes; a
// read past the end of the file aborts.
std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int count)
{
    if (at + static_cast<std::size_t>(count) > bytes.size())
        fail("DejaVu Sans is not the file expected");
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The unpatched file and the ranges a patch may hit. A record picks a region by its index, so
// changing their order changes what a saved input does.
struct Sans {
    std::vector<std::uint8_t> bytes;
    std::vector<Region> regions;
};

// Searches the table directory, whose 16-byte entries start at byte 12: the tag comes first, the
// table's offset at +8 and its length at +12. A missing tag aborts, so callers need not test the
// result.
Region table(const std::vector<std::uint8_t>& bytes, const char* tag)
{
    const std::uint32_t count = bigEndian(bytes, 4, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (std::equal(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(entry)))
            return {bigEndian(bytes, entry + 8, 4), bigEndian(bytes, entry + 12, 4)};
    }
    fail("a table is missing");
}

Sans load()
{
    Sans sans;
    std::ifstream file(kSans, std::ios::binary);
    sans.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (sans.bytes.empty())
        fail("cannot read /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf (fonts-dejavu-core)");
    const std::vector<std::uint8_t>& bytes = sans.bytes;

    const std::uint32_t tables = bigEndian(bytes, 4, 2);
    // The directory itself comes first: with 20 tables it covers bytes 0 to 331.
    sans.regions.push_back({0, 12 + 16 * std::size_t(tables)});
    for (std::uint32_t i = 0; i < tables; ++i)
        sans.regions.push_back({bigEndian(bytes, 12 + 16 * i + 8, 4), bigEndian(bytes, 12 + 16 * i + 12, 4)});

    // FreeType serves only to map character codes to glyph indices. The face reads from bytes
    // without copying it, so the vector must stay unchanged until FT_Done_Face.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
        fail("FreeType cannot open DejaVu Sans");
    // This field of the head table tells whether loca holds 4-byte offsets or 2-byte offsets
    // stored halved, where an entry of 100 means byte 200.
    const bool longOffsets = bigEndian(bytes, table(bytes, "head").offset + 50, 2) != 0;
    const Region loca = table(bytes, "loca");
    const Region glyf = table(bytes, "glyf");
    for (FT_ULong code = 0; code < static_cast<FT_ULong>(Rend::kFontGlyphCount); ++code) {
        // A code the font does not map gives index 0, the missing-glyph outline, so several
        // regions can be the same.
        const std::size_t index = FT_Get_Char_Index(face, code);
        const std::size_t start = longOffsets ? bigEndian(bytes, loca.offset + 4 * index, 4)
                                              : 2 * std::size_t(bigEndian(bytes, loca.offset + 2 * index, 2));
        // A glyph's outline ends where the next one begins, hence the entry after its own.
        const std::size_t end = longOffsets ? bigEndian(bytes, loca.offset + 4 * index + 4, 4)
                                            : 2 * std::size_t(bigEndian(bytes, loca.offset + 2 * index + 2, 2));
        sans.regions.push_back({glyf.offset + start, end > start ? end - start : 0});
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // Patches are written without a further check against the file size, so each region must fit
    // here. Testing the offset first keeps the subtraction from wrapping.
    for (const Region& region : sans.regions)
        if (region.offset >= bytes.size() || region.length > bytes.size() - region.offset)
            fail("a region lies outside the file");
    return sans;
}

// Loaded on the first call and shared, const, by all later runs, as the source from which patches
// are undone.
const Sans& sans()
{
    static const Sans loaded = load();
    return loaded;
}

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Gives 1 for zero, so an empty glyph still has a 1 x 1 texture; 5 gives 8.
std::int32_t powerOfTwoAtLeast(std::int32_t n)
{
    std::int32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Checks what must hold for a glyph however damaged the font is: bounded dimensions, a texture of
// two bytes per texel, and zero padding outside the bitmap.
void checkGlyph(const Rend::FontGlyph& glyph, float size)
{
    // At size 1 this is 4, so a bitmap may be 6 texels wide; at size 32 the limit is 130.
    const std::int32_t reach = static_cast<std::int32_t>(4.0f * size);
    check(glyph.width >= 0 && glyph.rows >= 0 && glyph.width <= reach + 2 && glyph.rows <= reach + 2);
    check(glyph.textureWidth == powerOfTwoAtLeast(glyph.width));
    check(glyph.textureHeight == powerOfTwoAtLeast(glyph.rows));
    check(glyph.advance >= -reach && glyph.advance <= reach);
    const std::size_t width = static_cast<std::size_t>(glyph.textureWidth);
    check(glyph.texels.size() == width * static_cast<std::size_t>(glyph.textureHeight) * 2);
    for (std::size_t j = 0; j < static_cast<std::size_t>(glyph.textureHeight); ++j)
        for (std::size_t i = 0; i < width; ++i) {
            const std::uint8_t* texel = &glyph.texels[(j * width + i) * 2];
            check(texel[0] == texel[1]);
            if (i >= static_cast<std::size_t>(glyph.width) || j >= static_cast<std::size_t>(glyph.rows))
                check(texel[0] == 0);
        }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Sans& original = sans();
    // Patched in place and mended after each run: a fresh copy of the whole
    // file every run would cost more than the rasterising.
    static std::vector<std::uint8_t> font = original.bytes;
    std::vector<Region> patched;
    const float fontSize = 1.0f + static_cast<float>(data[0] % 32);
    std::size_t at = 1;
    // Since size is at least 1, the subtraction cannot wrap. Fewer than five bytes left make no
    // record header and are ignored.
    while (size - at >= 5) {
        const Region& region = original.regions[data[at] % original.regions.size()];
        const std::size_t offset = data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16;
        const std::size_t length = data[at + 4];
        at += 5;
        // In a 10-byte input whose first record claims 200 bytes, only the 4 after its header are
        // taken.
        const std::size_t taken = std::min(length, size - at);
        // An empty region (a space's glyph) takes no patch.
        if (region.length > 0) {
            // In a region of length 10, offset 27 lands at 7, leaving room for 3 bytes.
            const std::size_t into = region.offset + offset % region.length;
            const std::size_t count = std::min(taken, region.offset + region.length - into);
            std::copy(data + at, data + at + count, font.begin() + static_cast<std::ptrdiff_t>(into));
            patched.push_back({into, count});
        }
        // Skips the whole payload, including bytes cut off at the region's end or meant for an
        // empty region, so the next record starts in the right place.
        at += taken;
    }
    try {
        Core::MemoryCharge bitmaps;
        const std::vector<Rend::FontGlyph> glyphs =
            Rend::rasteriseFontData(font.data(), font.size(), fontSize, bitmaps, "font");
        check(glyphs.size() == static_cast<std::size_t>(Rend::kFontGlyphCount));
        for (const Rend::FontGlyph& glyph : glyphs)
            checkGlyph(glyph, fontSize);
    } catch (const std::runtime_error&) {
    }
    // Reached after a runtime_error too, so the next run starts from the intact font. Overlapping
    // patches may be mended in any order, because each copy takes original bytes.
    for (const Region& region : patched) {
        const auto from = original.bytes.begin() + static_cast<std::ptrdiff_t>(region.offset);
        std::copy(from, from + static_cast<std::ptrdiff_t>(region.length),
                  font.begin() + static_cast<std::ptrdiff_t>(region.offset));
    }
    return 0;
}
