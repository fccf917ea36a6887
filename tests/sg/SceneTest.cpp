/*
 * Checks how SG::Scene keeps its timed camera switches, picks a camera for a given time, reads and
 * writes its body, and orders nodes for drawing. Most tests build a body with sceneBytes, read it
 * with readScene and then look at the switches or at the camera picked. The draw order tests need
 * no scene: they sort loose nodes with the scene's own comparison. NaN turns up as a time and as a
 * distance, since it has no natural place in an order.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using SceneTest::Fixture;
using SceneTest::makeNode;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A scene "s" whose root holds cameras A, B and C and a group named "",
// with the given switches (camera name, time) appended as stored.
std::string sceneBytes(const std::vector<std::pair<std::string, float>>& switches)
{
    const auto root = makeNode<SG::Group>("root");
    for (const char* name : {"A", "B", "C"})
        root->addChild(makeNode<SG::PerspectiveCamera>(name));
    root->addChild(makeNode<SG::Group>(""));
    std::string bytes;
    appendString(bytes, "s");
    bytes += SceneTest::streamed(root);
    // Switches are stored in the order given, so a test can hand them over unsorted and see what
    // reading makes of them.
    appendU32(bytes, static_cast<std::uint32_t>(switches.size()));
    for (const auto& [name, time] : switches) {
        appendString(bytes, name);
        appendF32(bytes, time);
    }
    return bytes;
}

// Reads the body alone, which begins with the scene's name and not with a class name. Errors pass
// through to the caller.
Core::Ref<SG::Scene> readScene(const std::string& bytes)
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    std::istringstream in(bytes);
    scene->read(in);
    return scene;
}

// An empty pick becomes "none", which no camera in these tests is called.
std::string picked(const SG::Scene& scene, float t)
{
    const Core::Ref<SG::Node> camera = scene.pickCamera(t);
    return camera ? camera->getName() : "none";
}

class SGScene : public Fixture {};

TEST_F(SGScene, PicksTheLastSwitchAtOrBeforeT)
{
    const auto scene = readScene(sceneBytes({{"C", 20}, {"A", 0}, {"B", 10}}));
    ASSERT_EQ(scene->getCameras().size(), 3u);
    EXPECT_EQ(scene->getCameras().front().camera->getName(), "A") << "sorted by time";
    // A switch counts from its own time on, so 10 already gives B, and the last one has no end, so
    // 25 gives C. Nothing has started at -1, and NaN is not at or after any time.
    for (const auto& [t, name] : std::vector<std::pair<float, std::string>>{
             {5, "A"}, {10, "B"}, {25, "C"}, {-1, "none"}, {kNaN, "none"}})
        EXPECT_EQ(picked(*scene, t), name) << t;
    scene->update(15);
    EXPECT_EQ(scene->getActiveCamera()->getName(), "B");
    // Going back before the first switch has to clear the active camera, not leave B in place.
    scene->update(-1);
    EXPECT_FALSE(scene->getActiveCamera());
}

TEST_F(SGScene, OneSwitchIsPickedWhateverTheTime)
{
    // A lone switch is taken without looking at its time: 0 comes before 10 and still gives B.
    const auto scene = readScene(sceneBytes({{"B", 10}}));
    EXPECT_EQ(picked(*scene, 0), "B");
    EXPECT_EQ(picked(*scene, kNaN), "B");
}

TEST_F(SGScene, EqualTimesKeepTheirStoredOrderAndNaNTimesSortLast)
{
    // Sorted, this becomes C at 1, A at 10, B at 10 and C at NaN. At 10 the later of the two equal
    // entries wins, so B is picked, and the NaN entry is not reached even at 1e30.
    const auto scene = readScene(sceneBytes({{"C", kNaN}, {"A", 10}, {"B", 10}, {"C", 1}}));
    const auto& cameras = scene->getCameras();
    ASSERT_EQ(cameras.size(), 4u);
    EXPECT_EQ(cameras[0].time, 1.0f);
    EXPECT_EQ(cameras[1].camera->getName(), "A");
    EXPECT_EQ(cameras[2].camera->getName(), "B");
    EXPECT_TRUE(std::isnan(cameras[3].time));
    EXPECT_EQ(picked(*scene, 10), "B");
    EXPECT_EQ(picked(*scene, 1e30f), "B");
}

TEST_F(SGScene, NamesThatFindNoCameraGiveEmptyEntries)
{
    // The empty name finds nothing, not even the group without a name.
    const auto scene = readScene(sceneBytes({{"nobody", 0}, {"", 5}}));
    ASSERT_EQ(scene->getCameras().size(), 2u);
    EXPECT_FALSE(scene->getCameras()[0].camera);
    EXPECT_FALSE(scene->getCameras()[1].camera);
    // An entry without a camera is written with an empty name and its time, so "nobody" does not
    // come back.
    EXPECT_EQ(SceneTest::body(*scene), sceneBytes({{"", 0}, {"", 5}}));
}

TEST_F(SGScene, AddCameraTakesCamerasOnlyAndReplacesAnEqualTime)
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    const auto a = makeNode<SG::PerspectiveCamera>("a"), b = makeNode<SG::PerspectiveCamera>("b");
    scene->addCamera(10, a);
    // The group is refused, b takes the place of a at 10, and a at 5 is sorted in front: two
    // entries remain.
    scene->addCamera(0, makeNode<SG::Group>("group"));
    scene->addCamera(10, b);
    scene->addCamera(5, a);
    ASSERT_EQ(scene->getCameras().size(), 2u);
    EXPECT_EQ(scene->getCameras()[0].camera, a);
    EXPECT_EQ(scene->getCameras()[1].camera, b);
    scene->removeCamera(5);
    ASSERT_EQ(scene->getCameras().size(), 1u);
    // The one switch left would be picked at any time if the scene had a root.
    EXPECT_FALSE(scene->pickCamera(0)) << "no root";
}

TEST_F(SGScene, WithoutRootOneZeroByteReadsBackAsNone)
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    std::string expected;
    appendString(expected, "");
    expected += '\0';
    appendU32(expected, 0);
    EXPECT_EQ(SceneTest::body(*scene), expected);
    const auto read = readScene(expected);
    EXPECT_FALSE(read->getRoot());
    read->update(1);
    EXPECT_FALSE(read->pickCamera(1));
}

TEST_F(SGScene, BadRecordsFailWithClearMessages)
{
    std::string unregistered;
    appendString(unregistered, "s");
    appendString(unregistered, "NoSuchNode");
    appendU32(unregistered, 0);
    TestSupport::expectRuntimeError([&] { readScene(unregistered); },
                                    "unable to read class SG::Node but found class Core::Streamable *");
    std::string notANode;
    appendString(notANode, "s");
    // "Scene" names a class that can be made but is no node; it fails with the same message as an
    // unknown name.
    appendString(notANode, "Scene");
    TestSupport::expectRuntimeError([&] { readScene(notANode); },
                                    "unable to read class SG::Node but found class Core::Streamable *");

    // A huge switch count ends with the stream; so does a cut time.
    std::string cut = sceneBytes({});
    // Without switches the body ends with its four-byte count, which is replaced here.
    cut.resize(cut.size() - 4);
    appendU32(cut, 0xFFFFFFFFu);
    appendString(cut, "A");
    TestSupport::expectRuntimeError([&] { readScene(cut); }, "unable to read scene");
    // The body ends with the four-byte time of the switch. Two bytes fewer cut that time in half;
    // nine fewer take all of it and five bytes in front of it.
    const std::string whole = sceneBytes({{"A", 1}});
    TestSupport::expectRuntimeError([&] { readScene(whole.substr(0, whole.size() - 2)); },
                                    "unable to read scene");
    TestSupport::expectRuntimeError([&] { readScene(whole.substr(0, whole.size() - 9)); },
                                    "unable to read scene");
}

struct Placed {
    const char* name;
    int renderClass;
    float distance;
};

// Makes a node for each entry, sorts them and returns their names. The expected class is checked
// first, so a wrong order can be told from a wrong class. The sort is stable, which lets nodes
// with equal keys show that they stay in the order given.
std::vector<std::string> drawOrder(const std::vector<Placed>& placed)
{
    std::vector<Core::Ref<SG::Node>> nodes;
    for (const Placed& p : placed) {
        const auto node = makeNode<SG::Group>(p.name);
        if (p.renderClass == 3)
            node->markTransparent();
        node->setShadowCaster(p.renderClass == 2);
        node->setCameraDistance(p.distance);
        EXPECT_EQ(SG::Scene::renderClass(*node), p.renderClass);
        nodes.push_back(node);
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const Core::Ref<SG::Node>& a, const Core::Ref<SG::Node>& b) {
        return SG::Scene::isDrawnBefore(*a, *b);
    });
    std::vector<std::string> names;
    for (const auto& node : nodes)
        names.push_back(node->getName());
    return names;
}

TEST(SGSceneDrawOrder, OpaqueThenShadowCastersNearToFarThenTransparentFarToNear)
{
    // The class goes before the distance: o5 is drawn before the nearer s1. Among the transparent
    // nodes the farther t8 comes before t2.
    EXPECT_EQ(drawOrder({{"t2", 3, 2}, {"s1", 2, 1}, {"o5", 1, 5}, {"t8", 3, 8}}),
              (std::vector<std::string>{"o5", "s1", "t8", "t2"}));
    // NaN counts as the farthest; equal keys keep the collection order.
    EXPECT_EQ(drawOrder({{"oNaN", 1, kNaN}, {"o3", 1, 3}, {"tNaN", 3, kNaN}, {"t1", 3, 1}, {"oNaN2", 1, kNaN},
                         {"o3b", 1, 3}, {"tNaN2", 3, kNaN}}),
              (std::vector<std::string>{"o3", "o3b", "oNaN", "oNaN2", "tNaN", "tNaN2", "t1"}));
}

}
