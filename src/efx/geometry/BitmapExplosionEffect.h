#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/Texture.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace Img {
class Image2D;
}

namespace EFX {

// One camera-facing sprite per pixel of a picture, in the pixel's colour; at
// "Explode" 0 the sprites rebuild the picture, above it each flies along its
// own fixed velocity. The picture texture gives the colours, "Particle" the
// sprite's look.
class BitmapExplosionEffect : public Effect {
public:
    // One sprite a pixel, moved and drawn every frame from a vertex array
    // (twice in the two-pass drawing modes): a picture of more pixels is
    // sampled at every 2nd (3rd, ...) pixel across and down over its whole
    // extent, each sprite that much larger.
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 18;

    struct Particle {
        // (x / W - 0.5, y / H - 0.5, -5) for pixel (x, y).
        Math::Vector3 home;
        // Where the last draw put it.
        Math::Vector3 current;
        // Displacement per unit of explode.
        Math::Vector3 velocity;
        Math::Vector4 color;
        // Half the sprite's side: 2 / W, times the stride.
        float size = 0.0f;
    };

    // Handed to GL as interleaved client arrays: the layout is fixed.
    struct SpriteVertex {
        Math::Vector3 position;
        Math::Vector2 texCoord;
        Math::Vector4 colour;
    };
    static_assert(sizeof(SpriteVertex) == 36 && std::is_standard_layout_v<SpriteVertex>);

    // Every how many pixels, across and down, a width x height picture is
    // sampled: 1 up to kMaxPixels pixels.
    static std::int64_t sampleStride(std::int32_t width, std::int32_t height);

    BitmapExplosionEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;
    // All particles as one batch of quads, aligned with the current modelview.
    void drawParticles(float scaleX, float scaleY, float explode, const Math::Vector4& colour);

    // A pixel's bytes as red, green, blue and alpha by the image's format:
    // RGB gives alpha 255, luminance grey, a single channel what GL shows of
    // it. False for the compressed formats, which hold no pixels to read.
    static bool readRGBA(const Img::Image2D& image, std::int32_t x, std::int32_t y,
                         std::array<std::uint8_t, 4>& rgba);

    const std::vector<Particle>& getParticles() const { return m_particles.items(); }

private:
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::Texture> m_particleTexture;
    // Sprites a draw hands to GL at once.
    static constexpr std::size_t kRun = 8192;
    // What init makes of the picture "Texture" names: a sprite every
    // stride-th pixel across and down, and the corners of one run of them;
    // nothing without a picture whose pixels can be read.
    struct Plan {
        const Img::Image2D* image = nullptr;
        std::int64_t stride = 1;
        std::int64_t across = 0;
        std::int64_t down = 0;
        std::size_t sprites() const { return static_cast<std::size_t>(across * down); }
        std::size_t corners() const { return 4 * std::min(kRun, sprites()); }
        std::uint64_t bytes() const;
    };
    Plan plan() const;

    Core::ChargedArray<Particle> m_particles;
    // The corners of a run of particles, reused from draw to draw; made at
    // init.
    Core::ChargedArray<SpriteVertex> m_vertices;
};

using BitmapExplosionEffectCreator = Core::TypedCreator<BitmapExplosionEffect>;

}
