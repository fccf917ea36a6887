#pragma once

#include "core/Ref.h"
#include "math/Vector4.h"
#include "params/VariableMap.h"
#include "efx/Node.h"
#include "rend/Texture.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Rend {
class Renderer;
}

namespace EFX {

// Adds a new variable of kind V under the name, with every flag clear.
template <class V>
Core::Ref<V> declareVariable(Core::VariableMap& map, const std::string& name,
                             const std::string& description)
{
    Core::Ref<V> variable(new V);
    map.add(name, variable, description);
    return variable;
}

// Drawing modes are the item values 0 to 26 of "DrawMode".
constexpr std::int32_t kDrawModeCount = 27;

// Base of every effect: an effect node with the "DrawMode" variable, which
// selects one of the drawing modes. init and release are each effect's own.
class Effect : public Node {
public:
    Effect();

    // The item names of the drawing modes in value order; null outside
    // 0 to 26.
    static const char* drawModeName(std::int32_t mode);

protected:
    // Stores "DrawMode" at time 0 as the draw mode, for init. A map without
    // the variable, as while a constructor still declares, leaves 0.
    void initDrawMode();

    // Draws under a drawing mode: twice for a two-pass mode, with the second
    // pass's blend setting before the second draw, once otherwise.
    template <class Draw>
    static void drawInMode(std::int32_t mode, Draw&& drawGeometry)
    {
        beginBlend(mode);
        drawPasses(mode, std::forward<Draw>(drawGeometry));
        endBlend(mode);
    }

    // Whether beginBlend sets a blend that adds the source whole over a
    // destination kept by one minus the source alpha ("src over"): a blend
    // of premultiplied colour, so a straight colour's alpha must fade it
    // before it arrives.
    static bool blendsPremultiplied(std::int32_t mode);

    // The draw's colour as its mode blends it: unchanged for most modes,
    // premultiplied by its alpha for those that blend premultiplied colour.
    // Give the texture on unit 0 (bound by the caller): for an image
    // texture, whose texels are straight alpha, unit 1's combiner then
    // premultiplies the modulated fragment, texel alpha included, and the
    // colour stays straight. Where the combiner is missing, and for the
    // textures drawn into, which hold premultiplied colour, only the colour
    // is premultiplied.
    class ModeColour {
    public:
        ModeColour(Rend::Renderer& renderer, std::int32_t mode,
                   const Core::Ref<Rend::Texture>& texture = nullptr);
        ~ModeColour();
        ModeColour(const ModeColour&) = delete;
        ModeColour& operator=(const ModeColour&) = delete;

        Math::Vector4 operator()(const Math::Vector4& colour) const;
        // False when the colours given to GL must be premultiplied by hand.
        bool combinesTexels() const { return m_combined; }

    private:
        Rend::Renderer& m_renderer;
        Core::Ref<Rend::Texture> m_texture;
        bool m_premultiplied = false;
        bool m_combined = false;
    };

    // The draws alone, for effects that set more state after beginBlend.
    template <class Draw>
    static void drawPasses(std::int32_t mode, Draw&& drawGeometry)
    {
        if (needsSecondPass(mode)) {
            beginFirstPass(mode);
            drawGeometry();
            beginSecondPass(mode);
        }
        std::forward<Draw>(drawGeometry)();
    }
};

}
