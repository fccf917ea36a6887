#pragma once

#include "core/Ref.h"
#include "params/VariableMap.h"
#include "efx/Node.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// Something of the package without which an effect draws nothing.
struct Need {
    enum class Kind {
        // The GLSL program of the package named `name`, found by that name.
        Program,
        // The string variable `name` must name something of the package, of
        // the kind its description gives ("texture", "font", ...).
        Variable,
        // The same, and the texture it names must be made from a
        // two-dimensional image (Frame::findPicture).
        Picture,
    };

    Kind kind = Kind::Program;
    std::string name;
    // Empty: the need holds whatever the settings. Otherwise it holds only
    // while the enumeration variable of that name has the value `item`.
    std::string onlyWhile;
    std::int32_t item = 0;

    static Need program(std::string programName) { return {Kind::Program, std::move(programName), {}, 0}; }
    static Need variable(std::string variableName) { return {Kind::Variable, std::move(variableName), {}, 0}; }
    static Need picture(std::string variableName) { return {Kind::Picture, std::move(variableName), {}, 0}; }
    // The program while the enumeration variable has the value.
    static Need programWhile(std::string programName, std::string enumeration, std::int32_t value)
    {
        return {Kind::Program, std::move(programName), std::move(enumeration), value};
    }

    // Whether the need holds for the map's values at time 0.
    bool holdsFor(const Core::VariableMap& map) const;
};

// Base of every effect: an effect node with the "DrawMode" variable, which
// selects one of the drawing modes. init and release are each effect's own.
class Effect : public Node {
public:
    Effect();

    // The item names of the drawing modes in value order; null outside
    // 0 to 26.
    static const char* drawModeName(std::int32_t mode);

    // Everything the class cannot draw without, under every setting: the
    // one declaration that its own lookups and the package writer read.
    virtual std::vector<Need> needs() const;

protected:
    // The name of the first program need that holds for the values at
    // time 0; empty when none does.
    std::string neededProgram() const;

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
