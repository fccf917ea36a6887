#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "rend/Program.h"
#include "sg/scene/Scene.h"

#include <vector>

namespace SG {

class Light;

// A scene that can also be drawn with one pass per light, each with the
// program of the light's kind; streams and otherwise behaves as a Scene.
class ScenePPL : public Scene {
public:
    // Nothing without a root. Collects as render does and draws every
    // collected node once per collected light, that light alone enabled;
    // from the second pass on the passes add to the first. Afterwards the
    // blend, depth-buffer and program states apply again, no program is in
    // use and no light is left. No light draws nothing.
    virtual void renderPerPixelLighting(Collector& collector, Rend::Renderer& renderer, bool keepCamera);

    // "ppl_dirlight.glsl", "ppl_pointlight.glsl" or "ppl_spotlight.glsl" by
    // the light's kind, from the renderer's programs; none for another
    // kind or a name it does not hold. Leaves the program states off, so
    // that materials keep the pass's program.
    void selectProgram(Rend::Renderer& renderer, const Light& light);

    const std::vector<Light*>& getLights() const { return m_lights; }
    const Core::Ref<Rend::Program>& getCurrentProgram() const { return m_currentProgram; }

private:
    void releaseProgram(Rend::Renderer& renderer);

    std::vector<Light*> m_lights;
    Core::Ref<Rend::Program> m_currentProgram;
};

using ScenePPLCreator = Core::TypedCreator<ScenePPL>;

}
