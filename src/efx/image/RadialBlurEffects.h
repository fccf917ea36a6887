#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "rend/Texture.h"

#include <vector>

namespace EFX {

// One GL_QUADS primitive in colour (1, 1, 1, alpha), w by h grown by grow
// on every side about (cx, cy), its texture coordinates inset by half a
// texel, t near 0 at the top edge (y0) of the passes' y-down space. That
// shows every texture kind the right way up: an image's first row is its
// top, and internal and render-target textures, whose first row is the
// bottom of what was copied or drawn, bind with a t-flip.
void drawGrownQuad(float cx, float cy, float grow, float alpha, float w, float h);
// The same quad turned by angle degrees about its own centre.
void drawTwistedQuad(float cx, float cy, float grow, float alpha, float angle, float w, float h);

// A zoom blur of "Source" into the internal texture "Destination": pass i
// (1, 2, 4, ... up to largestPowerOfTwo of "Radius") draws the previous
// result grown by i pixels, half transparent, over itself. Leaves the blend
// function (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) and GL_MODULATE on unit 0.
class RadialBlurEffect : public Effect {
public:
    RadialBlurEffect();

    void init() override;
    void release() override {}
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_source;
    Core::Ref<Rend::Texture> m_destination;
};

// The radial blur with every pass also turned by "Twist" x i / P degrees,
// about "Center".
class SpiralBlurEffect : public Effect {
public:
    SpiralBlurEffect();

    void init() override;
    void release() override {}
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

private:
    Core::Ref<Rend::Texture> m_source;
    Core::Ref<Rend::Texture> m_destination;
};

using RadialBlurEffectCreator = Core::TypedCreator<RadialBlurEffect>;
using SpiralBlurEffectCreator = Core::TypedCreator<SpiralBlurEffect>;

}
