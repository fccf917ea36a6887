#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "rend/Texture.h"

#include <cstdint>

namespace EFX {

// A brush stroke along the animated "Position" path, stamped into the
// destination alpha from the effect's start up to t, masks a full-screen
// texture: where the stroke is painted the picture below shows. Works on
// the 640 x 480 screen; the drawing mode is not used.
class SplineBrushEffect : public Effect {
public:
    // Most stamps one frame draws, from the start time on.
    static constexpr std::int64_t kMaxStamps = 100000;

    SplineBrushEffect();

    void init() override;
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;

    // The number of stamps a frame at t draws: samples start + k / segments
    // up to t, one at the start alone when segments is not a positive
    // number, at most kMaxStamps.
    static std::int64_t stampCount(float start, float t, float segments);

private:
    Core::Ref<Rend::Texture> m_brush;
    Core::Ref<Rend::Texture> m_texture;
};

using SplineBrushEffectCreator = Core::TypedCreator<SplineBrushEffect>;

}
