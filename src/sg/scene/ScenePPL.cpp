/*
 * Lights a scene by drawing it again for each collected light, each time with the shader program
 * of that light's kind. The first pass lays down colour and depth under the materials' own states;
 * later ones add their light on the same surfaces. The renderer's blend and depth states are
 * switched off after the first pass so that materials do not undo the adding setup, and are
 * switched on again at the end.
 */
#include "sg/scene/ScenePPL.h"

#include "rend/Renderer.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Light.h"
#include "sg/scene/Collector.h"

#include <GL/glew.h>

#include <algorithm>

namespace SG {

namespace {

const char* programName(const Light& light)
{
    if (dynamic_cast<const DirectionalLight*>(&light))
        return "ppl_dirlight.glsl";
    if (dynamic_cast<const PointLight*>(&light))
        return "ppl_pointlight.glsl";
    if (dynamic_cast<const SpotLight*>(&light))
        return "ppl_spotlight.glsl";
    return nullptr;
}

// Later passes add their light to what the first drew, on the surfaces it
// left in the depth buffer; the pushed bits bring the first pass's state back.
void beginAddedPasses()
{
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    if (GLEW_EXT_blend_minmax)
        glBlendEquationEXT(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    // Less-or-equal lets the same surfaces pass again at the depth the first pass stored; a strict
    // less would reject them.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
}

void endAddedPasses()
{
    glPopAttrib();
}

}

void ScenePPL::renderPerPixelLighting(Collector& collector, Rend::Renderer& renderer, bool keepCamera)
{
    if (!getRoot())
        return;
    // Held for the call, whatever a node's render does to the scene.
    const Core::Ref<Node> root = getRoot();
    collector.setRoot(root);
    Core::Ref<Node> camera = getActiveCamera();
    bool cameraSet = false;
    if (!keepCamera) {
        if (!camera)
            camera = pickCamera(0.0f);
        if (camera) {
            renderer.setCamera(dynamic_cast<Camera*>(camera.get()));
            cameraSet = true;
        }
    }

    std::vector<Core::Ref<Node>> nodes;
    collector.collect(nodes);
    // Stable, so nodes that rank equal keep the order they were collected in.
    std::stable_sort(nodes.begin(), nodes.end(), [](const Core::Ref<Node>& a, const Core::Ref<Node>& b) {
        return isDrawnBefore(*a, *b);
    });
    // Plain pointers: during this call it is nodes that keeps the lights alive.
    m_lights.clear();
    for (const Core::Ref<Node>& node : nodes)
        if (auto* light = dynamic_cast<Light*>(node.get()))
            m_lights.push_back(light);

    for (std::size_t i = 0; i < m_lights.size(); ++i) {
        Light* light = m_lights[i];
        // With three lights, the adding state is pushed before the second, kept for the third and
        // popped after the loop; a single light never pushes it.
        if (i == 1)
            beginAddedPasses();
        selectProgram(renderer, *light);
        renderer.addLight(light);
        for (const Core::Ref<Node>& node : nodes) {
            renderer.pushTransform(node->getWorldMatrix());
            node->render(renderer);
            renderer.popTransform();
        }
        renderer.removeLight(light);
        if (i == 0) {
            renderer.setBlendStateEnabled(false);
            renderer.setZBufferStateEnabled(false);
        }
    }
    if (m_lights.size() > 1)
        endAddedPasses();

    renderer.setBlendStateEnabled(true);
    renderer.setZBufferStateEnabled(true);
    renderer.setProgramStateEnabled(true);
    releaseProgram(renderer);
    if (cameraSet)
        renderer.setCamera(nullptr);
    renderer.removeAllLights();
}

void ScenePPL::selectProgram(Rend::Renderer& renderer, const Light& light)
{
    releaseProgram(renderer);
    const char* name = programName(light);
    const Core::Ref<Rend::Program> program = name ? renderer.findProgram(name) : Core::Ref<Rend::Program>();
    renderer.setProgramStateEnabled(true);
    // m_currentProgram is set only when a program was found, so releaseProgram undoes exactly what
    // was put in use.
    if (program) {
        renderer.useProgram(program);
        m_currentProgram = program;
    }
    renderer.setProgramStateEnabled(false);
}

void ScenePPL::releaseProgram(Rend::Renderer& renderer)
{
    if (!m_currentProgram)
        return;
    renderer.unuseProgram(m_currentProgram);
    m_currentProgram.reset();
}

}
