#include "GLTestEnv.h"
#include "SceneTestSupport.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "core/Package.h"
#include "core/params/Variable.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "rend/Renderer.h"
#include "sg/controllers/TransformController.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneEffect.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"
#include "writer/Builder.h"
#include "writer/Command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using SceneTest::makeNode;
using SceneTest::Matrix;
using SceneTest::QuadNode;
using SceneTest::sights;

Core::Ref<Math::Envelope> line(float from, float to, float end)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::createLinear(from, 0.0f));
    envelope->insertKey(Math::EnvelopeKey::createLinear(to, end));
    return envelope;
}

// Moves its node along x by one unit a second from the origin.
Core::Ref<SG::TransformController> movingAlongX()
{
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Core::Ref<Core::Vector3Variable> position(new Core::Vector3Variable);
    position->setEnvelope(Core::Ref<Math::Vector3Envelope>(
        new Math::Vector3Envelope(line(0, 100, 100), line(0, 0, 100), line(0, 0, 100))));
    controller->add("Position", position, "position");
    return controller;
}

// Loads a show through the package the writer makes of it: the scenes of
// the library go into the scene file, the description names it.
class SceneEffectGL : public SceneTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        glGetError();
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.resetViewport();
        renderer.resetStates();
    }
    void TearDown() override
    {
        renderer.setCamera(nullptr);
        renderer.resetStates();
        EXPECT_NO_THROW(GLTest::checkError("test end"));
        Fixture::TearDown();
    }

    // "box": cameras "near" at z = 10 from time 0 and "far" at z = 20 from
    // time 5, and a quad moving along x.
    static void buildBox()
    {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("box");
        const auto root = makeNode<SG::Group>("root");
        const auto nearCamera = makeNode<SG::PerspectiveCamera>("near", {0, 0, 10});
        const auto farCamera = makeNode<SG::PerspectiveCamera>("far", {0, 0, 20});
        nearCamera->setFieldOfView(90);
        farCamera->setFieldOfView(90);
        const auto quad = makeNode<QuadNode>("quad");
        quad->addController(movingAlongX());
        root->addChild(nearCamera);
        root->addChild(farCamera);
        root->addChild(quad);
        scene->setRoot(root);
        scene->addCamera(0, nearCamera);
        scene->addCamera(5, farCamera);
        SG::SceneLibrary::instance().add(scene);
    }

    // The track of the show whose track section is the given lines, read
    // back from the package as the player reads it.
    Core::Ref<EFX::Track> loadShow(const std::string& trackLines)
    {
        std::ostringstream contents;
        Core::Ref<SG::SceneResource>(new SG::SceneResource)->writeContents(contents);
        SG::SceneLibrary::instance().clear();
        TestSupport::writeFile(m_folder.file("scenes.bin"), contents.str());
        Writer::Diagnostics diagnostics;
        const Core::Ref<Core::QBCFormat> made = Writer::buildPackage(
            "resource SceneResource \"scenes.sg\" scenes.bin\ntrack 0 10\n" + trackLines,
            Writer::DirectoryFiles({m_folder.path()}), diagnostics);
        EXPECT_TRUE(made);
        if (!made)
            return {};
        Writer::savePackage(*made, m_folder.path());
        SG::SceneLibrary::instance().clear();

        Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
        Core::Ref<Core::ResourceReaderQBC> reader(new Core::ResourceReaderQBC(format));
        reader->open(m_folder.file(Writer::kPackageName).string());
        const auto* resource = dynamic_cast<EFX::TrackResource*>(reader->get("track.efx").get());
        EXPECT_NE(resource, nullptr);
        return resource ? resource->getTrack() : Core::Ref<EFX::Track>();
    }

    EFX::SceneEffect& effectOf(EFX::Track& track)
    {
        return dynamic_cast<EFX::SceneEffect&>(*track.getChildren().at(0));
    }

    GLTest::TestRenderer renderer;
    TestSupport::TempDir m_folder;
};

TEST_F(SceneEffectGL, ShowsItsSceneAtTrackTimePlusTheOffset)
{
    buildBox();
    const auto track = loadShow("    SceneEffect show 0 10\n"
                                "        Scene = \"box\"\n"
                                "        \"Time Offset\" = 2\n");
    ASSERT_TRUE(track);
    EFX::SceneEffect& effect = effectOf(*track);
    ASSERT_TRUE(effect.getScene()) << "bound by the track resource's initialisation";

    // Matrices of the caller's own, which the effect leaves as they were.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 2, -3, 4, -5, 6);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(7, 8, 9);
    const Matrix projection = SceneTest::glMatrix(GL_PROJECTION_MATRIX);
    const Matrix modelview = SceneTest::glMatrix(GL_MODELVIEW_MATRIX);

    track->render(renderer, 3.0f);
    const SG::Node& quad = dynamic_cast<const SG::Node&>(*effect.getScene()->getRoot()->find("quad"));
    EXPECT_FLOAT_EQ(quad.getPosition().x, 5.0f);
    EXPECT_EQ(effect.getScene()->getActiveCamera()->getName(), "far");
    ASSERT_EQ(sights().size(), 1u);
    EXPECT_FLOAT_EQ(sights()[0].modelview[12], 5.0f);
    EXPECT_FLOAT_EQ(sights()[0].modelview[14], -20.0f) << "seen through the camera picked at 5";
    EXPECT_EQ(SceneTest::glMatrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(SceneTest::glMatrix(GL_MODELVIEW_MATRIX), modelview);
    EXPECT_EQ(renderer.getCamera(), nullptr);
    glMatrixMode(GL_TEXTURE);
    EXPECT_EQ(SceneTest::glMatrix(GL_TEXTURE_MATRIX), (Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(SceneEffectGL, ANameThatFindsNoSceneDrawsNothingAndIsWrittenEmpty)
{
    buildBox();
    const auto track = loadShow("    SceneEffect show 0 10\n"
                                "        Scene = \"nothing by this name\"\n");
    ASSERT_TRUE(track);
    track->render(renderer, 3.0f);
    EXPECT_TRUE(sights().empty());
    std::ostringstream out;
    Core::writeObject(out, Core::Ref<EFX::Track>(track));
    std::istringstream in(out.str());
    const auto again = Core::readObject<EFX::Track>(in);
    const auto* scene = dynamic_cast<const Core::StringVariable*>(effectOf(*again).find("Scene").get());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->value(), "");
}

}
