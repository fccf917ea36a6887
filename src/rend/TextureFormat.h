#pragma once

#include <cstdint>

namespace Rend {

// The GL side of an Img::PixelFormat index (0 to 13). The internal format is
// what the texture stores, the pixel format how the image's bytes are laid
// out; they differ where GL refuses one as the other (Intensity uploads as
// luminance, BGR and BGRA into RGB and RGBA, Green and Blue into RGB).
struct TextureFormat {
    unsigned internalFormat;
    // 0 for the compressed formats.
    unsigned pixelFormat;
    // Bytes of one 4 by 4 block of a compressed format, 0 for the others.
    std::int32_t blockBytes;
};

constexpr std::int32_t kTextureFormatCount = 14;
// Internal textures take the uncompressed formats 0 to 10 only.
constexpr std::int32_t kUncompressedFormatCount = 11;

// Null outside 0 to 13.
const TextureFormat* findTextureFormat(std::int32_t index);

enum class TextureShape { Flat, Volume, Cube };

// Whether 0 < side <= the context's largest side for the shape
// (GL_MAX_TEXTURE_SIZE, GL_MAX_3D_TEXTURE_SIZE, GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB),
// each read from the context once; needs the context.
bool fitsTextureSide(std::int64_t side, TextureShape shape);
std::int32_t maxTextureSide(TextureShape shape);

// Every upload reads tightly packed rows, whatever the unpack alignment was.
void setTightUnpacking();
// Makes a texture whose only level is 0 complete under a mipmap filter.
void keepLevelZeroOnly(unsigned target);

}
