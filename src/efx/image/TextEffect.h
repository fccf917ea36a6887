#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "params/VariableMap.h"
#include "efx/Effect.h"
#include "efx/image/VirtualScreen.h"
#include "rend/Font.h"

#include <vector>

namespace EFX {

// Draws "Text" in a library font on the virtual screen: the text's box
// (the font's measure) centred on "Position", turned by "Angle" and scaled
// about its centre plus "PivotPoint", in "Color" and the drawing mode.
class TextEffect : public Effect {
public:
    TextEffect();

    // The font named by "Font" at time 0 (none when the library has no font
    // of that name) and the draw mode.
    void init() override;
    // Keeps the font.
    void release() override {}
    // Nothing, and no state touched, without a font. "Text" is read at time
    // 0 whatever t is. Every enable returns to what it was; depth writes end
    // on.
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

    const Core::Ref<Rend::Font>& getFont() const { return m_font; }

private:
    Core::Ref<Rend::Font> m_font;
    // Read every frame: no name lookups there.
    Core::VariableSlot m_textSlot{"Text"};
    Core::VariableSlot m_colorSlot{"Color"};
    PlacementSlots m_placementSlots;
};

using TextEffectCreator = Core::TypedCreator<TextEffect>;

}
