/*
 * Checks that SG::ScenePPL stores the same body as SG::Scene, with a different class name in
 * front. Two functions build scene bodies by hand; the parameterized test reads each one as a
 * ScenePPL and as a plain scene and compares what both write back. The last test sends the lit
 * scene through SG::SceneLibrary, a single shared instance, so it has to write, empty the library
 * and read again in that order.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/scene/Scene.h"
#include "sg/scene/ScenePPL.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SceneTest::makeNode;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;

// The bytes come from a function called inside the test, so no node is made while the cases are
// being registered.
struct Body {
    std::string name;
    std::function<std::string()> bytes;
};

void PrintTo(const Body& body, std::ostream* out)
{
    *out << body.name;
}

std::string rootless()
{
    std::string bytes;
    appendString(bytes, "empty");
    // A lone zero byte takes the place of the streamed root.
    bytes += '\0';
    appendU32(bytes, 0);
    return bytes;
}

// A root with a camera, lights of three kinds and a plain node, and two
// switches.
std::string litTree()
{
    const auto root = makeNode<SG::Group>("root");
    root->addChild(makeNode<SG::PerspectiveCamera>("camera", {0, 0, 10}));
    root->addChild(makeNode<SG::OrthographicCamera>("above", {0, 10, 0}));
    auto point = makeNode<SG::PointLight>("point", {-4, 0, 1});
    point->setAttenuation(1, 0, 0.5f);
    root->addChild(point);
    root->addChild(makeNode<SG::SpotLight>("spot", {4, 0, 1}));
    root->addChild(makeNode<SG::DirectionalLight>("sun"));
    root->addChild(makeNode<SceneTest::QuadNode>("plane"));
    std::string bytes;
    appendString(bytes, "lit");
    bytes += SceneTest::streamed(root);
    // The count has to match the pairs of camera name and start time that follow.
    appendU32(bytes, 2);
    appendString(bytes, "camera");
    appendF32(bytes, 0);
    appendString(bytes, "above");
    appendF32(bytes, 2.5f);
    return bytes;
}

class SGScenePPLStream : public SceneTest::Fixture, public testing::WithParamInterface<Body> {};

// The stream name differs from a plain scene's; the body is the same and
// returns byte for byte.
TEST_P(SGScenePPLStream, ReadsAndWritesTheBodyOfAScene)
{
    const std::string body = GetParam().bytes();
    std::string streamed = "ScenePPL";
    streamed += '\0';
    streamed += body;

    // The caller asks for a plain SG::Scene, so the stored name alone decides which class is made.
    const auto scene = SceneTest::readStreamed<SG::Scene>(streamed);
    ASSERT_TRUE(scene);
    ASSERT_NE(dynamic_cast<SG::ScenePPL*>(scene.get()), nullptr);
    EXPECT_EQ(TestSupport::hex(SceneTest::streamed(scene)), TestSupport::hex(streamed));

    SG::Scene plain;
    std::istringstream in(body);
    plain.read(in);
    EXPECT_EQ(TestSupport::hex(SceneTest::body(plain)), TestSupport::hex(SceneTest::body(*scene)));
    EXPECT_EQ(scene->getRoot() != nullptr, plain.getRoot() != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bodies, SGScenePPLStream,
                         testing::Values(Body{"rootless", &rootless}, Body{"litTree", &litTree}),
                         TestSupport::CaseName());

// The library holds it as a scene of its own class: a resource with one
// reads, updates like a plain scene and writes back the same bytes.
class SGScenePPLResource : public SceneTest::Fixture {};

TEST_F(SGScenePPLResource, TravelsInTheSceneResource)
{
    Core::Ref<SG::ScenePPL> stored(new SG::ScenePPL);
    std::istringstream in(litTree());
    stored->read(in);
    SG::SceneLibrary::instance().add(stored);
    // A resource writes what the library holds at that moment; clearing it afterwards makes sure
    // that the scene found below came from the bytes.
    const std::string bytes = SceneTest::body(SG::SceneResource());
    SG::SceneLibrary::instance().clear();

    SG::SceneResource loaded;
    std::istringstream reread(bytes);
    loaded.read(reread);
    const auto& scenes = SG::SceneLibrary::instance().getScenes();
    ASSERT_EQ(scenes.size(), 1u);
    ASSERT_NE(dynamic_cast<SG::ScenePPL*>(scenes[0].get()), nullptr);
    // Time 1 lies between the switches at 0 and 2.5, so the first one is active.
    scenes[0]->update(1);
    EXPECT_EQ(scenes[0]->getActiveCamera()->getName(), "camera");
    EXPECT_EQ(TestSupport::hex(SceneTest::body(loaded)), TestSupport::hex(bytes));
}

}
