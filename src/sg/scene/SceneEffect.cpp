/*
 * Draws a library scene as one effect of the track. init looks the scene up by name and keeps a
 * reference, without which draw does nothing. Each draw evaluates the effect's variables at track
 * time, advances the scene once, then runs the optional shadow pass and the visible pass, so both
 * show the same moment. The passes are tied through GL state: shadowPass leaves unit 0's texture
 * matrix mapping into the shadow map, and normalPass draws with it and then resets it to identity.
 */
#include "sg/scene/SceneEffect.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "rend/Renderer.h"
#include "sg/nodes/Camera.h"
#include "sg/scene/Collector.h"
#include "sg/scene/SceneLibrary.h"

#include <GL/glew.h>

#include <string>

namespace EFX {

namespace {

// Maps -1..1 to 0..1 on x, y and z, in GL's column order.
constexpr GLfloat kBias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};

void pushMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void popMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void setFaceStates()
{
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}

SceneEffect::SceneEffect()
{
    Core::Ref<Core::StringVariable> scene(new Core::StringVariable);
    add("Scene", scene, "3d scene");
    scene->setConstant(true);
    // A new name takes effect only through init, the one place that looks it up.
    scene->setReinitOnChange(true);
    add("Time Offset", Core::Ref<Core::Variable>(new Core::FloatVariable), "offset time in seconds");
    Core::Ref<Core::EnumVariable> shadows(new Core::EnumVariable);
    add("Shadows", shadows, "");
    shadows->addItem("disabled", 0);
    shadows->addItem("enabled", 1);
    shadows->selectByName("disabled");
}

void SceneEffect::init()
{
    Core::StringValue name;
    evaluate("Scene", 0.0f, &name);
    m_scene = SG::SceneLibrary::instance().find(name.value());
    // Set even when no scene was found, so write then stores an empty name.
    m_initialised = true;
}

std::vector<Need> SceneEffect::needs() const
{
    return {Need::variable("Scene")};
}

void SceneEffect::release()
{
    m_scene.reset();
}

void SceneEffect::write(std::ostream& out) const
{
    // Set without the reinit it would ask for: writing binds nothing anew.
    auto* scene = dynamic_cast<Core::StringVariable*>(find("Scene").get());
    if (scene && m_initialised) {
        const bool reinit = scene->reinitOnChange();
        scene->setReinitOnChange(false);
        scene->setValue(m_scene ? m_scene->getName() : std::string());
        scene->setReinitOnChange(reinit);
    }
    Node::write(out);
}

void SceneEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_scene)
        return;
    // Held for the frame, whatever a node does to the effect.
    const Core::Ref<SG::Scene> scene = m_scene;
    Core::IntegerValue shadows;
    evaluate("Shadows", t, &shadows);
    Core::FloatValue offset;
    evaluate("Time Offset", t, &offset);
    // The variables follow track time, the scene the shifted one: t = 12 with an offset of -2.5
    // shows the scene at 9.5.
    const float sceneTime = t + offset.value();
    scene->update(sceneTime);
    if (shadows.value() != 0)
        shadowPass(renderer, *scene);
    normalPass(renderer, *scene, sceneTime);
}

void SceneEffect::shadowPass(Rend::Renderer& renderer, SG::Scene& scene)
{
    if (!scene.getRoot())
        return;
    // Keeps the node alive for the pass, since camera is a bare pointer into it. Both early
    // returns come before any state has changed.
    const Core::Ref<Core::Node> found = scene.getRoot()->find("ShadowCamera");
    auto* camera = dynamic_cast<SG::Camera*>(found.get());
    if (!camera)
        return;
    const std::string previousTarget = renderer.getRenderTargetName();
    // Put back after the pass: "none" must never reach the window's buffers,
    // which it would where "ShadowMap" is missing or framebuffer objects do
    // nothing and the pass draws on the window.
    GLint drawBuffer = GL_BACK;
    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);

    renderer.setRenderTarget("ShadowMap");
    renderer.clearDepthBuffer();
    renderer.disableAllStates();
    pushMatrices();
    renderer.setCamera(camera);
    GLfloat projection[16];
    GLfloat modelview[16];
    // Read while the stacks hold the shadow camera's matrices; popMatrices discards them before
    // the texture matrix is built.
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    GLint framebuffer = 0;
    if (GLEW_EXT_framebuffer_object)
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    // Culling front faces stores the depth of back faces, which keeps lit surfaces from shadowing
    // themselves through rounding.
    glCullFace(GL_FRONT);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_FLAT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_LIGHTING);
    if (framebuffer != 0) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }

    SG::CameraCollector collector(camera->getWorldPosition());
    scene.render(collector, renderer, true, true);

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glShadeModel(GL_SMOOTH);
    if (framebuffer != 0) {
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    }
    popMatrices();
    renderer.setRenderTarget(previousTarget);
    // Draw and read buffer selections belong to the bound framebuffer, so the saved ones are put
    // back only once the previous target is bound again.
    glDrawBuffer(static_cast<GLenum>(drawBuffer));
    glReadBuffer(static_cast<GLenum>(readBuffer));
    renderer.enableAllStates();

    renderer.selectTextureUnit(0);
    glMatrixMode(GL_TEXTURE);
    // OpenGL applies the last factor first: camera view, then projection, then bias. At w = 1 the
    // bias turns a clip x of -1 into 0.5 * -1 + 0.5 = 0 and an x of 1 into 1, the range of texture
    // coordinates.
    glLoadMatrixf(kBias);
    glMultMatrixf(projection);
    glMultMatrixf(modelview);
    glMatrixMode(GL_MODELVIEW);
}

void SceneEffect::normalPass(Rend::Renderer& renderer, SG::Scene& scene, float sceneTime)
{
    pushMatrices();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The tracked properties are chosen before tracking is enabled, since enabling it copies the
    // current colour into them at once.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    setFaceStates();
    renderer.resetStates();

    const Core::Ref<SG::Node> camera = scene.pickCamera(sceneTime);
    SG::CameraCollector collector(camera ? camera->getWorldPosition() : Math::Vector3(0, 0, 0));
    scene.render(collector, renderer, false, false);

    renderer.selectTextureUnit(0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    popMatrices();
    setFaceStates();
}

}
