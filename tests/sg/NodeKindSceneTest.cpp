/*
 * Puts nodes of many kinds under one group, stores the scene, reads it back, updates the copy and
 * checks that it is written again unchanged. The shader, mesh and image go into their libraries
 * first, because the nodes are given them from there and their stored records refer to them by
 * name. Those libraries outlive the test, so the mesh library and the image manager are cleared
 * again before it returns.
 */
#include "NodeKindsTestSupport.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/ParticleMesh.h"
#include "sg/nodes/Pipe.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SoftMesh.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/nodes/SplineOutline.h"
#include "sg/nodes/Terrain.h"
#include "img/Image.h"
#include "img/ImageManager.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

class NodeKindScene : public NodeKinds::Fixture {};

// As the scene fuzz target does: a scene with every kind reads, updates
// without a renderer at a few times, and writes back the same bytes.
TEST_F(NodeKindScene, EveryKindReadsUpdatesWithoutARendererAndWritesBack)
{
    NodeKinds::addShader("mat");
    // Starts from an empty library: a failed ASSERT returns before the cleanup at the end of a
    // test, so meshes may be left from an earlier one.
    MeshTest::clearMeshLibrary();
    SG::MeshLibrary::instance().add(NodeKinds::fan(6, "mesh"));

    auto root = SceneTest::makeNode<SG::Group>("root");
    auto billboard = SceneTest::makeNode<SG::Billboard>("bill");
    billboard->setMaterial(Rend::ShaderLibrary::instance()->find("mat"));
    root->addChild(billboard);
    auto bone = SceneTest::makeNode<SG::Bone>("bone");
    bone->resizeInfluences(2);
    root->addChild(bone);
    auto pipe = SceneTest::makeNode<SG::Pipe>("pipe");
    pipe->setTimes(0, 2);
    NodeKinds::addLinearPath(*pipe, {-100, 1, 0}, {100, 1, 0});
    root->addChild(pipe);
    auto ribbon = SceneTest::makeNode<SG::Ribbon>("ribbon");
    ribbon->setSegments(29);
    NodeKinds::addLinearPath(*ribbon, {-100, 1, 0}, {100, 1, 0});
    root->addChild(ribbon);
    auto outline = SceneTest::makeNode<SG::SplineOutline>("outline");
    outline->setMesh(SG::MeshLibrary::instance().find("mesh"));
    outline->setMorphFactor(0.35f);
    root->addChild(outline);
    auto shaft = SceneTest::makeNode<SG::LightShaft>("shaft");
    shaft->setMesh(SG::MeshLibrary::instance().find("mesh"));
    root->addChild(shaft);
    auto sprites = SceneTest::makeNode<SG::ParticleMesh>("sprites");
    sprites->setMesh(SG::MeshLibrary::instance().find("mesh"));
    root->addChild(sprites);
    auto copies = SceneTest::makeNode<SG::SplineMesh>("copies");
    copies->setMesh(SG::MeshLibrary::instance().find("mesh"));
    copies->setCount(4);
    copies->setRange(0, 2);
    NodeKinds::addLinearPath(*copies, {-100, 1, 0}, {100, 1, 0});
    root->addChild(copies);
    auto soft = SceneTest::makeNode<SG::SoftMesh>("soft");
    soft->setMesh(SG::MeshLibrary::instance().find("mesh"));
    soft->setPosition({1, 2, 3});
    root->addChild(soft);
    Core::Ref<Img::Image2D> hills(new Img::Image2D);
    ASSERT_TRUE(hills->allocate(17, 17, Img::PixelFormat::Luminance));
    // A terrain record holds its image by name, so the image has to be named and registered before
    // the scene is reloaded.
    hills->setName("hills");
    Img::ImageManager::instance().add(hills);
    auto terrain = SceneTest::makeNode<SG::Terrain>("terrain");
    terrain->setShader(Rend::ShaderLibrary::instance()->find("mat"));
    terrain->build(hills);
    root->addChild(terrain);
    const auto reread = SceneTest::reloadScene(SceneTest::storeScene(root, "kinds"));
    ASSERT_TRUE(reread);
    // For the pipe, whose times are 0 and 2, these are the start, a moment inside and one far
    // beyond the end. The copy has never been drawn, so an update must not count on state that a
    // render would have set up.
    for (float t : {0.0f, 1.5f, 1e9f})
        reread->update(t);
    // What the updates left can be written and read back unchanged.
    SceneTest::expectScenesRewriteUnchanged();
    MeshTest::clearMeshLibrary();
    Img::ImageManager::destroy();
}

}
