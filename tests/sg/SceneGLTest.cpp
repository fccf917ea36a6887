/*
 * Draws small node trees through a real GL context and checks what is collected, in what order and
 * under which matrices, lights and camera. Quad nodes append a record to the shared sights list
 * each time they draw, and tests read names, modelview matrices and lighting state from it. A test
 * hangs nodes under the root, wraps that in a scene with a camera, updates it and then renders, or
 * calls the collector directly. The light and glow tests also read pixels back from the picture.
 */
#include "GLTestEnv.h"
#include "PictureSupport.h"
#include "SceneTestSupport.h"
#include "TestRenderer.h"
#include "rend/Renderer.h"
#include "rend/Shader.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Clone.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Switch.h"
#include "sg/scene/Collector.h"
#include "sg/scene/Scene.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<std::uint8_t, 4>;
using SceneTest::makeNode;
using SceneTest::QuadNode;
using SceneTest::sights;

// A position with this in it gives a distance that compares false with everything, which tests
// both the view check and the sort.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<std::string> names(const std::vector<Core::Ref<SG::Node>>& nodes)
{
    std::vector<std::string> all;
    for (const auto& node : nodes)
        all.push_back(node->getName());
    return all;
}

// Names in the order the quads drew. The list grows over passes, so a test that renders twice
// clears it in between.
std::vector<std::string> drawnNames()
{
    std::vector<std::string> all;
    for (const auto& sight : sights())
        all.push_back(sight.name);
    return all;
}

// A camera at (0, 0, 10) looking down -z with a 90 degree view, set on the
// renderer, and a root group to hang the nodes on.
class SceneGL : public SceneTest::Fixture {
protected:
    // Takes a pending GL error off first, so that the check in TearDown does not blame this test
    // for it. The camera is a child of the root, so updating the root updates it too.
    void SetUp() override
    {
        Fixture::SetUp();
        glGetError();
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.resetViewport();
        renderer.resetStates();
        camera = makeNode<SG::PerspectiveCamera>("camera", {0, 0, 10});
        camera->setFieldOfView(90);
        root = makeNode<SG::Group>("root");
        root->addChild(camera);
    }
    // The camera is taken off the renderer while it still exists: members go in reverse order, so
    // the camera is released before the renderer.
    void TearDown() override
    {
        renderer.setCamera(nullptr);
        renderer.resetStates();
        EXPECT_NO_THROW(GLTest::checkError("test end"));
        Fixture::TearDown();
    }

    template <class T>
    Core::Ref<T> add(const Core::Ref<SG::Node>& parent, const std::string& name, const Math::Vector3& position)
    {
        const auto node = makeNode<T>(name, position);
        parent->addChild(node);
        return node;
    }

    // Updates the tree, sets the camera and collects from the root.
    std::vector<Core::Ref<SG::Node>> collect(const Math::Vector3& viewPosition)
    {
        root->update(0.0f);
        renderer.setCamera(camera.get());
        SG::CameraCollector collector(viewPosition);
        collector.setRoot(root);
        std::vector<Core::Ref<SG::Node>> nodes;
        collector.collect(nodes);
        return nodes;
    }

    // Adds no camera, as the tests choose which cameras the scene has and from what time.
    Core::Ref<SG::Scene> sceneOfRoot()
    {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("scene");
        scene->setRoot(root);
        return scene;
    }

    GLTest::TestRenderer renderer;
    Core::Ref<SG::PerspectiveCamera> camera;
    Core::Ref<SG::Group> root;
};

// A node out of view does not hide its children: "away" is at x = 1000 and is skipped, but its
// child lands at 1000 - 1000 = 0, z = 3, in view and 10 - 3 = 7 from the view position.
TEST_F(SceneGL, CollectorTakesDrawableNodesInViewInTreeOrder)
{
    const auto group = add<SG::Group>(root, "group", {0, 0, 0});
    add<QuadNode>(group, "first", {1, 0, 0});
    add<QuadNode>(group, "second", {-1, 0, 0});
    const auto away = add<QuadNode>(root, "away", {1000, 0, 0});
    const auto back = add<QuadNode>(away, "back in view", {-1000, 0, 3});
    EXPECT_EQ(names(collect({0, 0, 10})), (std::vector<std::string>{"first", "second", "back in view"}));
    EXPECT_FLOAT_EQ(back->getCameraDistance(), 7.0f);
    EXPECT_EQ(away->getCameraDistance(), 100000000.0f) << "not taken, not measured";
}

// The switch's own children are not collected while no node is active. The active node may live
// elsewhere in the tree; it is then collected with its children twice, first through the switch,
// which comes earlier, and again in its own place.
TEST_F(SceneGL, CollectorEntersASwitchOnlyThroughItsActiveNode)
{
    const auto choice = add<SG::Switch>(root, "switch", {0, 0, 0});
    for (const char* name : {"a", "b", "c"})
        add<QuadNode>(choice, name, {0, 0, 0});
    const auto elsewhere = add<SG::Group>(root, "elsewhere", {0, 0, 0});
    const auto shown = add<QuadNode>(elsewhere, "shown", {0, 0, 0});
    add<QuadNode>(shown, "below shown", {0, 0, 0});
    EXPECT_EQ(names(collect({0, 0, 10})), (std::vector<std::string>{"shown", "below shown"}));
    choice->setActive(shown);
    EXPECT_EQ(names(collect({0, 0, 10})),
              (std::vector<std::string>{"shown", "below shown", "shown", "below shown"}));
}

// The scene draws a clone's target twice: in its own place and in the
// clone's, 3 units to the right of it.
TEST_F(SceneGL, AClonesTargetIsDrawnAgainInTheClonesPlace)
{
    add<QuadNode>(root, "quad", {-1, 0, 0});
    const auto copy = add<SG::Clone>(root, "copy", {2, 0, 0});
    copy->setTargetName("quad");
    // The clone knows its target only by name, so linking has to wait until both are in the tree.
    root->linkAll(root);
    const auto scene = sceneOfRoot();
    scene->addCamera(0, camera);
    scene->update(0.0f);
    SG::CameraCollector collector(camera->getWorldPosition());
    scene->render(collector, renderer, false, false);
    ASSERT_EQ(drawnNames(), (std::vector<std::string>{"quad", "quad"}));
    // Element 12 is the x translation of a column-major matrix. It is recorded at each draw, so
    // one node can show two places in a single pass.
    EXPECT_FLOAT_EQ(sights()[0].modelview[12], -1.0f);
    EXPECT_FLOAT_EQ(sights()[1].modelview[12], 2.0f);
}

// The distance is stored on the node, so a later collection overwrites it. It is measured from the
// position handed to the collector, not from the camera: from (0, 3, 4) it is the root of 9 + 16,
// which is 5, though the camera stays at z = 10.
TEST_F(SceneGL, ANodeCollectedTwiceKeepsTheLaterDistance)
{
    const auto quad = add<QuadNode>(root, "quad", {0, 0, 0});
    collect({0, 0, 10});
    EXPECT_FLOAT_EQ(quad->getCameraDistance(), 10.0f);
    collect({0, 3, 4});
    EXPECT_FLOAT_EQ(quad->getCameraDistance(), 5.0f);
}

// The numbers in the names are distances from the camera at z = 10. Opaque nodes come first, equal
// distances in tree order and NaN last; then the caster, although it is nearest; then the
// transparent ones from far to near, with NaN ahead. NaN nodes are drawn, not dropped.
TEST_F(SceneGL, DrawsInDrawOrderUnderEachNodesWorldMatrix)
{
    add<QuadNode>(root, "transparent 2", {0, 0, 8})->markTransparent();
    add<QuadNode>(root, "caster 1", {0, 0, 9})->setShadowCaster(true);
    add<QuadNode>(root, "opaque 5", {0, 0, 5});
    add<QuadNode>(root, "transparent 8", {0, 0, 2})->markTransparent();
    add<QuadNode>(root, "opaque NaN", {kNaN, 0, 0});
    add<QuadNode>(root, "transparent NaN", {0, kNaN, 0})->markTransparent();
    add<QuadNode>(root, "opaque 5 again", {0, 0, 5});
    const auto scene = sceneOfRoot();
    scene->addCamera(0, camera);
    scene->update(0.0f);
    SG::CameraCollector collector(camera->getWorldPosition());
    scene->render(collector, renderer, false, false);
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"opaque 5", "opaque 5 again", "opaque NaN", "caster 1",
                                                     "transparent NaN", "transparent 8", "transparent 2"}));
    // Each drew under the camera's view times its own world matrix.
    EXPECT_FLOAT_EQ(sights()[0].modelview[14], -5.0f);
    EXPECT_EQ(renderer.getCamera(), nullptr) << "cleared after the pass";

    // The shadow pass draws only the casters, in collection order, under the
    // camera the caller set.
    sights().clear();
    // The first pass left the renderer without a camera, so one has to be set again before the
    // shadow pass.
    renderer.setCamera(camera.get());
    SG::CameraCollector again(camera->getWorldPosition());
    scene->render(again, renderer, true, true);
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"caster 1"}));
    EXPECT_EQ(renderer.getCamera(), camera.get());
}

// Time -1 lies before the first camera's time of 0, so update leaves none active. Render then
// falls back to the first one and makes it active: the quad is 10 units away, where the later
// camera would give 20.
TEST_F(SceneGL, BeforeEverySwitchTheRenderTakesTheFirstCamera)
{
    const auto later = add<SG::PerspectiveCamera>(root, "later", {0, 0, 20});
    add<QuadNode>(root, "quad", {0, 0, 0});
    const auto scene = sceneOfRoot();
    scene->addCamera(0, camera);
    scene->addCamera(10, later);
    scene->update(-1.0f);
    EXPECT_FALSE(scene->getActiveCamera());
    SG::CameraCollector collector({0, 0, 0});
    scene->render(collector, renderer, false, false);
    ASSERT_EQ(sights().size(), 1u);
    EXPECT_FLOAT_EQ(sights()[0].modelview[14], -10.0f);
    EXPECT_EQ(scene->getActiveCamera(), camera);
}

TEST_F(SceneGL, ASceneWithoutRootNeitherDrawsNorClearsTheLights)
{
    const auto light = makeNode<SG::DirectionalLight>("light");
    renderer.addLight(light.get());
    renderer.setCamera(camera.get());
    Core::Ref<SG::Scene> empty(new SG::Scene);
    SG::CameraCollector collector({0, 0, 0});
    empty->render(collector, renderer, false, false);
    // Only the first light's bit is set: the light added above is still there.
    EXPECT_EQ(renderer.getUsedLightMask(), 1u);
    EXPECT_EQ(renderer.getCamera(), camera.get());
    // The light is local to this test and goes before the renderer does, so it is taken off here.
    renderer.removeAllLights();
}

// A white quad facing a red directional light from the camera's side; a
// dark second light keeps lighting on whatever the first does.
class SceneLightGL : public SceneGL {
protected:
    // Returns the pixel at the centre of the picture, where the quad is. Red means the light
    // reached it, black that the quad was drawn but not lit by it, and blue, the clear colour,
    // that no quad was drawn.
    Pixel renderQuadLitBy(const Core::Ref<SG::Node>& redParent)
    {
        const float none[4] = {0, 0, 0, 1};
        // Without this, GL's default ambient light would keep an unlit quad from being pure black.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        const auto red = add<SG::DirectionalLight>(redParent, "red", {0, 0, 0});
        red->setDiffuse({1, 0, 0, 1});
        red->setSpecular({0, 0, 0, 1});
        const auto dark = add<SG::DirectionalLight>(root, "dark", {0, 0, 0});
        dark->setDiffuse({0, 0, 0, 1});
        dark->setSpecular({0, 0, 0, 1});
        add<QuadNode>(root, "quad", {0, 0, 0});
        const auto scene = sceneOfRoot();
        scene->addCamera(0, camera);
        scene->update(0.0f);
        renderer.setClearColor(0, 0, 1, 1);
        renderer.clear(3);
        SG::CameraCollector collector(camera->getWorldPosition());
        scene->render(collector, renderer, false, false);
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "the lights are removed after the pass";
        EXPECT_TRUE(sights().at(0).lighting);
        return GLTest::readPixel(128, 128);
    }
};

TEST_F(SceneLightGL, ALitQuadIsRedUnderARedLight)
{
    EXPECT_EQ(renderQuadLitBy(root), (Pixel{255, 0, 0, 255}));
}

// The switch has no active node, so the walk does not get to the light below it.
TEST_F(SceneLightGL, ALightUnderASwitchLightsNothing)
{
    EXPECT_EQ(renderQuadLitBy(add<SG::Switch>(root, "switch", {0, 0, 0})), (Pixel{0, 0, 0, 255}));
}

// The light's settings for one glow test and the count of glows expected from them.
struct GlowCase {
    const char* name;
    float linear;
    bool material;
    // Glows drawn; with one, a green square of half-size 1 / linear.
    std::uint32_t glows;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const GlowCase& c, std::ostream* out)
{
    *out << c.name;
}

// The first row gives a half-size of 1 / 0.5 = 2. Each of the others takes away one thing the glow
// needs: the linear term, which sizes it, or the material.
const GlowCase kGlowCases[] = {
    {"LinearHalfGlowsTwoUnitsEachWay", 0.5f, true, 1},
    {"NoLinearTermNoGlow", 0.0f, true, 0},
    {"NoMaterialNoGlow", 0.5f, false, 0},
};

class SceneGlowGL : public SceneGL, public ::testing::WithParamInterface<GlowCase> {};

// A point light at the origin, ten units in front of the camera, drawn by
// the scene's own render: the view is 20 units high at its distance, so a
// glow of half-size 2 covers the middle fifth of the picture.
TEST_P(SceneGlowGL, APointLightGlowsInTheScenesRender)
{
    const GlowCase& c = GetParam();
    const auto light = add<SG::PointLight>(root, "light", {0, 0, 0});
    light->setAttenuation(1, c.linear, 0);
    light->setDiffuse({0, 1, 0, 1});
    // Set in every case, so the glow expected of the first row does not depend on the light being
    // lit.
    light->setLit(false);
    if (c.material)
        light->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("glow")));
    const auto scene = sceneOfRoot();
    scene->addCamera(0, camera);
    scene->update(0.0f);
    renderer.setClearColor(0, 0, 1, 1);
    renderer.clear(3);
    SG::CameraCollector collector(camera->getWorldPosition());
    scene->render(collector, renderer, false, false);
    SceneGLTest::savePicture();

    EXPECT_EQ(renderer.getGlowCount(), c.glows);
    const Pixel background{0, 0, 255, 255};
    // Where no glow is expected, the inner points must show the background too.
    const Pixel glow = c.glows ? Pixel{0, 255, 0, 255} : background;
    // 128 +- 25.6 pixels.
    for (const auto& [x, y] : {std::pair{128, 128}, {105, 105}, {151, 151}, {105, 151}})
        EXPECT_EQ(GLTest::readPixel(x, y), glow) << x << ", " << y;
    // The glow's edges fall at 102.4 and 153.6, so 105 and 151 above are inside and 100 and 156
    // here are outside, each over two pixels clear of the edge. That catches a glow of the wrong
    // size without depending on how the edge itself is rasterised.
    for (const auto& [x, y] : {std::pair{100, 128}, {156, 128}, {128, 100}, {128, 156}})
        EXPECT_EQ(GLTest::readPixel(x, y), background) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Lights, SceneGlowGL, ::testing::ValuesIn(kGlowCases), TestSupport::CaseName());

}
