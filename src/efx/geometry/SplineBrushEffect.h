#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Vector2.h"
#include "rend/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EFX {

// A brush stroke along the animated "Position" path, stamped into the
// destination alpha from the effect's start up to t, masks a full-screen
// texture: where the stroke is painted the picture below shows. Works on
// the 640 x 480 screen; the drawing mode is not used.
class SplineBrushEffect : public Effect {
public:
    // Most stamps one frame draws (each a path evaluation and a quad). A
    // longer stroke draws every 2nd (4th, 8th, ...) sample and the last,
    // so that the whole path up to t shows.
    static constexpr std::int64_t kMaxStamps = 100000;
    // Samples counted from the start: with more (rates far past any
    // screen's pixels) the stamps are spread evenly over the time up to t.
    static constexpr std::int64_t kMaxSamples = std::int64_t(1) << 40;

    // What a frame at t stamps: samples start + k / segments up to t, one
    // at the start alone when segments is not a positive number.
    struct Stamps {
        std::int64_t samples = 0;
        // Every stride-th sample from the start is stamped, and the last.
        std::int64_t stride = 1;
        std::int64_t count() const;
        // The sample of stamp i < count().
        std::int64_t sample(std::int64_t i) const;
    };

    SplineBrushEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

    // `most` (2 or more) bounds the stamps as kMaxStamps does.
    static Stamps stamps(float start, float t, float segments, std::int64_t most = kMaxStamps);
    // The number of stamps a frame at t draws.
    static std::int64_t stampCount(float start, float t, float segments);
    // When sample k of a frame at t lies.
    static float stampTime(const Stamps& stamps, std::int64_t k, float start, float t, float segments);

    // The most stamps a frame draws, as init makes room for them; 0 before
    // init and without both textures.
    std::int64_t getStampRoom() const { return static_cast<std::int64_t>(m_texCoords.size() / 4); }

private:
    // The stamps init makes room for at the present values: as many as the
    // range's last frame samples, at most kMaxStamps and at least 2; none
    // without both textures. A frame that would sample more (a "Segments"
    // that falls) keeps within them by the same strides.
    std::int64_t plannedStamps() const;
    static std::uint64_t bytesFor(std::int64_t stamps);

    Core::Ref<Rend::Texture> m_brush;
    Core::Ref<Rend::Texture> m_texture;
    // The stamps' quads, four corners each, kept from frame to frame.
    Core::ChargedArray<Math::Vector2> m_corners;
    Core::ChargedArray<Math::Vector2> m_texCoords;
};

using SplineBrushEffectCreator = Core::TypedCreator<SplineBrushEffect>;

}
