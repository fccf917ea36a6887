#pragma once

#include "core/CreatorRegistry.h"
#include "params/VariableMap.h"
#include "efx/Effect.h"

#include <string>

namespace EFX {

// Switches the renderer to the render target named by "RenderTarget"
// ("screen" is the window) and clears the buffers "ClearMask" selects
// (colour 1, depth 2, stencil 4) with the clear values. Everything drawn
// after it, until the next switch, goes to that target. Draws nothing and
// does not use the drawing mode.
class RenderTargetEffect : public Effect {
public:
    RenderTargetEffect();

    // The target's name is "RenderTarget" at time 0.
    void init() override;
    void release() override {}
    // On every active frame: the switch, then the clear values and the clear
    // unless the mask is 0. A name the renderer does not know draws to and
    // clears the window; a stored mask outside 0 to 7 is handed on as it is.
    void draw(Rend::Renderer& renderer, float t) override;

    const std::string& getTargetName() const { return m_targetName; }

private:
    std::string m_targetName = "screen";
    // Read every active frame: no name lookups there.
    Core::VariableSlot m_clearMaskSlot{"ClearMask"};
    Core::VariableSlot m_colorSlot{"Color"};
    Core::VariableSlot m_accumSlot{"Accum"};
    Core::VariableSlot m_depthSlot{"Depth"};
    Core::VariableSlot m_stencilSlot{"Stencil"};
};

using RenderTargetEffectCreator = Core::TypedCreator<RenderTargetEffect>;

}
