#pragma once

#include "core/Ref.h"
#include "params/VariableMap.h"
#include "efx/Node.h"

#include <cstdint>
#include <string>
#include <utility>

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
