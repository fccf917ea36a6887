#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "sg/scene/Scene.h"

#include <ostream>
#include <vector>

namespace Rend {
class Renderer;
}

namespace EFX {

// Shows a scene of the scene library inside the track: while its range
// holds the track time t, it advances the scene to t + "Time Offset" and
// draws it through the scene's camera, optionally after a depth-only pass
// from the node "ShadowCamera" into the render target "ShadowMap". The
// drawing mode stays hidden and unused: the scene's materials blend.
class SceneEffect : public Effect {
public:
    // Declares "Scene" (string, constant, reinit on change), "Time Offset"
    // (float) and "Shadows" (enumeration "disabled" 0, "enabled" 1).
    SceneEffect();

    // Binds the library's scene named by "Scene" at time 0; a name that
    // finds none, or a "Scene" of another kind, binds none.
    void init() override;
    void release() override;
    void draw(Rend::Renderer& renderer, float t) override;
    // "Scene".
    std::vector<Need> needs() const override;

    // Stores the bound scene's name, or the empty name without one, in
    // "Scene" first, then writes the effect node. An effect that init never
    // ran on writes "Scene" as it stands: nothing has looked the name up
    // (the package writer runs no init), and the empty name would lose it.
    void write(std::ostream& out) const override;

    const Core::Ref<SG::Scene>& getScene() const { return m_scene; }

private:
    // The depth-only pass from "ShadowCamera", after which unit 0's texture
    // matrix holds its bias, projection and view; nothing without the node.
    void shadowPass(Rend::Renderer& renderer, SG::Scene& scene);
    void normalPass(Rend::Renderer& renderer, SG::Scene& scene, float sceneTime);

    Core::Ref<SG::Scene> m_scene;
    bool m_initialised = false;
};

using SceneEffectCreator = Core::TypedCreator<SceneEffect>;

}
