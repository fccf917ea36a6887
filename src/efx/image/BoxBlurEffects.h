#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "rend/Texture.h"

#include <cstdint>
#include <vector>

namespace EFX {

// The largest power of two not above x, in the single precision the stored
// shows were made with: some exact powers give half of themselves (32
// gives 16, 128 gives 64). 0 for NaN and x below 1; at most 16384.
std::int32_t largestPowerOfTwo(float x);

// Blurs "Source" into the internal texture "Destination" with two-unit
// averaging in pass pairs i = 1, 2, 4, ... up to largestPowerOfTwo of
// "Radius", each pass copied back from the destination's area at the
// viewport origin. Needs two texture units and the texture-combine
// extension; without them it draws nothing.
class BoxBlurEffect : public Effect {
public:
    BoxBlurEffect();

    void init() override;
    // The handles stay until the next init.
    void release() override {}
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_source;
    Core::Ref<Rend::Texture> m_destination;
};

// Copies the rectangle of the frame buffer of the destination's size,
// centred on "Position" of the 640 by 480 virtual screen (y down), into the
// internal texture "Destination".
class CopyTextureEffect : public Effect {
public:
    CopyTextureEffect();

    void init() override;
    void release() override {}
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_destination;
};

using BoxBlurEffectCreator = Core::TypedCreator<BoxBlurEffect>;
using CopyTextureEffectCreator = Core::TypedCreator<CopyTextureEffect>;

}
