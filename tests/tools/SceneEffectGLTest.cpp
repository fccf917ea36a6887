#include "ScenePackageTestSupport.h"
#include "WriterTestSupport.h"
#include "TestSupport.h"
#include "efx/TrackResource.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a scene effect does with its scene, offset and shadows is the scene
// graph's own test; here the writer's description of one must make the
// package that the scene graph's and the effects' classes write of the same
// show, which the player then reads as that effect.
class WriterSceneEffect : public WriterTest::Fixture {
protected:
    // "lit": a root and the node its shadow pass looks from.
    static void addLit()
    {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("lit");
        const auto root = SceneTest::makeNode<SG::Group>("root");
        root->addChild(SceneTest::makeNode<SG::PerspectiveCamera>("ShadowCamera", {0, 0, -8}));
        scene->setRoot(root);
        SG::SceneLibrary::instance().add(scene);
    }
};

TEST_F(WriterSceneEffect, WithOffsetAndShadowsMakesThePackageTheClassesWrite)
{
    addLit();
    writeFile("lit.scenes", WriterTest::sceneFile());
    const std::string expected = ScenePackageTest::packageBytes(
        {Core::Ref<Core::Resource>(new SG::SceneResource),
         Core::Ref<Core::Resource>(new EFX::TrackResource(ScenePackageTest::sceneEffectTrack("lit", 2.0f, "enabled")))});
    SG::SceneLibrary::instance().clear();

    ASSERT_EQ(write("resource SceneResource \"scenes.sg\" lit.scenes\n"
                    "track 0 10\n"
                    "    SceneEffect show 0 10\n"
                    "        Scene = \"lit\"\n"
                    "        \"Time Offset\" = 2\n"
                    "        Shadows = enabled\n"),
              0)
        << m_messages;
    EXPECT_EQ(TestSupport::hex(TestSupport::readFile(output() / Writer::kPackageName)), TestSupport::hex(expected));
}

}
