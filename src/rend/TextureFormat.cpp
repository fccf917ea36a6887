/*
 * Translates pixel format indices into GL formats and holds the limits and settings that uploads
 * share. The last two functions change GL state, so they need a current context.
 */
#include "rend/TextureFormat.h"

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <iterator>

namespace Rend {

namespace {

// The position of a row is its format index, so rows must not be reordered.
constexpr TextureFormat kFormats[] = {
    {GL_RED, GL_RED, 0},
    {GL_RGB, GL_GREEN, 0},
    {GL_RGB, GL_BLUE, 0},
    {GL_ALPHA, GL_ALPHA, 0},
    {GL_LUMINANCE, GL_LUMINANCE, 0},
    {GL_INTENSITY, GL_LUMINANCE, 0},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 0},
    {GL_RGB, GL_RGB, 0},
    {GL_RGBA, GL_RGBA, 0},
    {GL_RGB, GL_BGR, 0},
    {GL_RGBA, GL_BGRA, 0},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 8},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 16},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 16},
};
static_assert(std::size(kFormats) == kTextureFormatCount);

// Indexed by the value of TextureShape, so both must keep the same order.
constexpr GLenum kSideQueries[] = {GL_MAX_TEXTURE_SIZE, GL_MAX_3D_TEXTURE_SIZE, GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB};

}

const TextureFormat* findTextureFormat(std::int32_t index)
{
    if (index < 0 || index >= kTextureFormatCount)
        return nullptr;
    return &kFormats[static_cast<std::size_t>(index)];
}

std::int32_t maxTextureSide(TextureShape shape)
{
    // 0 until a query answers: without a context nothing is remembered.
    static std::array<GLint, std::size(kSideQueries)> s_sides{};
    const auto slot = static_cast<std::size_t>(shape);
    if (s_sides[slot] <= 0) {
        GLint side = 0;
        glGetIntegerv(kSideQueries[slot], &side);
        s_sides[slot] = side;
    }
    return s_sides[slot];
}

bool fitsTextureSide(std::int64_t side, TextureShape shape)
{
    return side > 0 && side <= maxTextureSide(shape);
}

void setTightUnpacking()
{
    // A row of three RGB pixels is 9 bytes; an alignment of 4 would step 12 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void keepLevelZeroOnly(unsigned target)
{
    // Acts on the texture bound to the target, so bind it first.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
}

}
