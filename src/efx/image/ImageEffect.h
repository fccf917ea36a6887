#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "params/VariableMap.h"
#include "efx/Effect.h"
#include "efx/image/VirtualScreen.h"
#include "rend/Texture.h"

namespace EFX {

// Draws a library texture as a rectangle of "Width" by "Height" centred on
// "Position" of the virtual screen, turned by "Angle" and scaled about
// "Position" + "PivotPoint", tinted by "Color" in the effect's drawing mode.
class ImageEffect : public Effect {
public:
    ImageEffect();

    // The texture named by "Texture" at time 0 (none when no library entry
    // has the name) and the draw mode.
    void init() override;
    // Drops the texture.
    void release() override;
    // Without a texture the rectangle is drawn in "Color" alone, with
    // whatever texturing is current. Leaves lighting off, the depth test and
    // depth writes on and face culling on.
    void draw(Rend::Renderer& renderer, float t) override;

    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    Core::Ref<Rend::Texture> m_texture;
    // A track draws many image effects every frame: no name lookups there.
    Core::VariableSlot m_colorSlot{"Color"};
    Core::VariableSlot m_widthSlot{"Width"};
    Core::VariableSlot m_heightSlot{"Height"};
    PlacementSlots m_placementSlots;
};

using ImageEffectCreator = Core::TypedCreator<ImageEffect>;

}
