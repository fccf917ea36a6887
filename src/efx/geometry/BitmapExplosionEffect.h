#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/Texture.h"

#include <array>
#include <cstdint>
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
    // A larger picture builds no particles: one sprite a pixel, each drawn
    // every frame in immediate mode, twice in the two-pass drawing modes,
    // some 0.8 us a sprite.
    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 15;

    struct Particle {
        // (x / W - 0.5, y / H - 0.5, -5) for pixel (x, y).
        Math::Vector3 home;
        // Where the last draw put it.
        Math::Vector3 current;
        // Displacement per unit of explode.
        Math::Vector3 velocity;
        Math::Vector4 color;
        // Half the sprite's side: 2 / W.
        float size = 0.0f;
    };

    BitmapExplosionEffect();

    void init() override;
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    // All particles as one batch of quads, aligned with the current modelview.
    void drawParticles(float scaleX, float scaleY, float explode, const Math::Vector4& colour);

    // A pixel's bytes as red, green, blue and alpha by the image's format:
    // RGB gives alpha 255, luminance grey, a single channel what GL shows of
    // it. False for the compressed formats, which hold no pixels to read.
    static bool readRGBA(const Img::Image2D& image, std::int32_t x, std::int32_t y,
                         std::array<std::uint8_t, 4>& rgba);

    const std::vector<Particle>& getParticles() const { return m_particles; }

private:
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::Texture> m_particleTexture;
    std::vector<Particle> m_particles;
};

using BitmapExplosionEffectCreator = Core::TypedCreator<BitmapExplosionEffect>;

}
