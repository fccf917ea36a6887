#pragma once

// A picture whose four quadrants differ, red top left, green top right,
// blue bottom left and yellow bottom right, as each texture kind holds it:
// an image's first row is its top; an internal texture filled by a copy of
// the frame buffer, and a render target drawn into, have their first row
// at the bottom. An effect that shows each kind the right way up shows the
// same picture from all three.

#include "PostEffectGLSupport.h"
#include "rend/InternalTexture.h"
#include "rend/PBufferTexture.h"

#include <GL/glew.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace PostTest {

inline const Pixel kQuadrantRed{255, 0, 0, 255};
inline const Pixel kQuadrantGreen{0, 255, 0, 255};
inline const Pixel kQuadrantBlue{0, 0, 255, 255};
inline const Pixel kQuadrantYellow{255, 255, 0, 255};

enum class QuadrantKind { Image, Internal, RenderTarget };

struct QuadrantSource {
    const char* name;
    QuadrantKind kind;
};

inline void PrintTo(const QuadrantSource& source, std::ostream* out)
{
    *out << source.name;
}

inline const QuadrantSource kImageQuadrants{"Image", QuadrantKind::Image};
inline const QuadrantSource kInternalQuadrants{"Internal", QuadrantKind::Internal};
inline const QuadrantSource kRenderTargetQuadrants{"RenderTarget", QuadrantKind::RenderTarget};
inline const QuadrantSource kAllQuadrantSources[] = {kImageQuadrants, kInternalQuadrants, kRenderTargetQuadrants};

// The picture's colour at (x, y) counted from its top left corner.
inline Pixel quadrantAt(int x, int y, int side)
{
    const bool right = x >= side / 2;
    if (y < side / 2)
        return right ? kQuadrantGreen : kQuadrantRed;
    return right ? kQuadrantYellow : kQuadrantBlue;
}

// Rows from the top, or from the bottom as the frame buffer stores them.
inline std::vector<std::uint8_t> quadrantPixels(int side, bool bottomFirst)
{
    return makePixels(side, side, [side, bottomFirst](int x, int y) {
        return quadrantAt(x, bottomFirst ? side - 1 - y : y, side);
    });
}

// Writes the picture the right way up at the lower left corner of the
// current frame buffer, whatever the GL state.
inline void putQuadrants(int side)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glWindowPos2i(0, 0);
    const std::vector<std::uint8_t> pixels = quadrantPixels(side, true);
    glDrawPixels(side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPopAttrib();
}

// Adds the picture, side by side texels, to the texture library under the
// name as a texture of the kind. The internal texture is copied from the
// lower left corner of the current frame buffer, which it overwrites.
inline Core::Ref<Rend::Texture> addQuadrants(Rend::Renderer& renderer, const QuadrantSource& source,
                                             const std::string& name, int side)
{
    Core::Ref<Rend::Texture> texture;
    switch (source.kind) {
    case QuadrantKind::Image:
        texture = new PixelTexture(name, side, side, quadrantPixels(side, false));
        break;
    case QuadrantKind::Internal: {
        Core::Ref<Rend::InternalTexture> internal(new Rend::InternalTexture);
        internal->setName(name);
        internal->setSize(side, side, 8);
        internal->setFilter(0);
        putQuadrants(side);
        internal->copyFramebufferRegion(0, 0, 0, 0, side, side);
        texture = internal;
        break;
    }
    case QuadrantKind::RenderTarget: {
        const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget(name, side, side, false);
        target->begin();
        putQuadrants(side);
        target->end();
        Core::Ref<Rend::PBufferTexture> drawn(new Rend::PBufferTexture);
        drawn->setRenderTarget(target);
        texture = drawn;
        break;
    }
    }
    Rend::TextureLibrary::instance()->add(texture);
    return texture;
}

// Each quadrant's middle of a picture shown the right way up, its colour
// given by a function of (x, y) from the top left corner, compared with the
// four expected colours in the order top left, top right, bottom left,
// bottom right.
template <class Shown>
::testing::AssertionResult quadrantsAre(Shown&& shown, int side, const Pixel (&expected)[4], int tolerance = 2)
{
    const int near = side / 4;
    const int far = side - 1 - side / 4;
    const int points[4][2] = {{near, near}, {far, near}, {near, far}, {far, far}};
    const char* const names[4] = {"top left", "top right", "bottom left", "bottom right"};
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (int i = 0; i < 4; ++i) {
        const Pixel actual = shown(points[i][0], points[i][1]);
        if (!pixelNear(actual, expected[i], tolerance)) {
            if (result)
                result = ::testing::AssertionFailure();
            result << names[i] << " is " << format(actual) << ", not " << format(expected[i]) << "; ";
        }
    }
    return result;
}

inline const Pixel kUprightQuadrants[4] = {kQuadrantRed, kQuadrantGreen, kQuadrantBlue, kQuadrantYellow};

// An internal texture as its t-flip shows it: (x, y) from the top left.
inline auto shownTexture(const Rend::Texture& texture, int side)
{
    return [pixels = readTexture(texture, side, side), side](int x, int y) {
        return pixels[static_cast<std::size_t>((side - 1 - y) * side + x)];
    };
}

// The current frame buffer's lower left side by side pixels: (x, y) from the top left.
inline auto shownFramebuffer(int side)
{
    return [side](int x, int y) { return GLTest::readPixel(x, side - 1 - y); };
}

}
