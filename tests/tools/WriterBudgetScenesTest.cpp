// The writer warns at the scene resource's line for every scene node whose
// values a work budget lowers, and still writes the package.
#include "TestSupport.h"
#include "WriterTestSupport.h"
#include "core/Package.h"
#include "core/Streamable.h"
#include "math/Vector3.h"
#include "sg/controllers/IKChain.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Pipe.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

constexpr const char* kMesh = "box.lwo";

// The scene resource stands on line 2.
const char* const kShow = R"(resource MeshResource "box.lwo" box.lwo
resource SceneResource "scenes.sg" budgets.scenes
render
    material "Box"
        colors diffuse 1 0 0 1
)";

struct Sizes {
    std::int32_t arraySide;
    float pipeSeconds;
    // Of an emitter whose records live 10 s.
    float spawnRate;
    // Of a chain on one axis each toward one goal.
    std::int32_t ikJoints;
};

class WriterBudgetScenes : public WriterTest::Fixture {
protected:
    // The scene "budgets": an array of side x side x 1 copies of the box,
    // a pipe of 32 segments at 60 rings a second for that many seconds, and
    // a particle system whose records are pushed by one operator, and an
    // inverse-kinematics chain.
    void writeScene(const Sizes& sizes)
    {
        Core::Ref<SG::Mesh> mesh(new SG::Mesh);
        mesh->setName(kMesh);
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("budgets");
        Core::Ref<SG::Group> root(new SG::Group);
        root->setName("root");
        Core::Ref<SG::Array> array(new SG::Array);
        array->setName("array");
        array->setMesh(mesh);
        array->setCountX(sizes.arraySide);
        array->setCountY(sizes.arraySide);
        root->addChild(array);
        Core::Ref<SG::Pipe> pipe(new SG::Pipe);
        pipe->setName("pipe");
        pipe->setTimes(0, sizes.pipeSeconds);
        pipe->setRate(60);
        pipe->setSegments(32);
        root->addChild(pipe);
        Core::Ref<SG::SmokeEmitter> emitter(new SG::SmokeEmitter);
        emitter->setName("smoke");
        emitter->getProps().spawnRate = sizes.spawnRate;
        emitter->getProps().lifetimeBase = 10.0f;
        root->addChild(emitter);
        Core::Ref<SG::ForceToVelocity> push(new SG::ForceToVelocity);
        push->setName("push");
        root->addChild(push);
        Core::Ref<SG::Particles> particles(new SG::Particles);
        particles->setName("particles");
        particles->addEmitter(emitter);
        particles->addOperator(push);
        root->addChild(particles);
        addChain(*root, sizes.ikJoints);
        scene->setRoot(root);
        SG::SceneLibrary::instance().add(scene);
        const std::string file = WriterTest::sceneFile();
        SG::SceneLibrary::instance().clear();
        writeFile("budgets.scenes", file);
        writeFile("box.lwo", WriterTest::boxObject("Box"));
    }

    // Links "link<i>" under the root, each the parent of "joint<i>" free
    // along x, and a goal pulling the last link; the solver lists them by
    // name, as a scene file does, and links them when the scene is read.
    static void addChain(SG::Group& root, std::int32_t joints)
    {
        std::ostringstream listed;
        Core::Ref<SG::IKController> solver(new SG::IKController);
        solver->setName("solver");
        solver->SG::Node::write(listed);
        Core::writeU32(listed, static_cast<std::uint32_t>(joints));
        Core::Ref<SG::Group> link;
        for (std::int32_t i = 0; i < joints; ++i) {
            link = Core::Ref<SG::Group>(new SG::Group);
            link->setName("link" + std::to_string(i));
            link->setPosition(Math::Vector3(static_cast<float>(i), 0, 0));
            root.addChild(link);
            Core::Ref<SG::IKJoint> joint(new SG::IKJoint);
            joint->setName("joint" + std::to_string(i));
            joint->setTranslate(0, true);
            joint->setTranslateLow(Math::Vector3(-1, 0, 0));
            joint->setTranslateHigh(Math::Vector3(1, 0, 0));
            link->addChild(joint);
            Core::writeString(listed, joint->getName());
        }
        Core::Ref<SG::IKGoal> goal(new SG::IKGoal);
        goal->setName("goal");
        goal->setPosition(Math::Vector3(0, 5, 0));
        goal->setEffector(link);
        goal->setWeight(1.0f);
        root.addChild(goal);
        Core::writeU32(listed, 1);
        Core::writeString(listed, "goal");
        std::istringstream in(listed.str());
        solver->read(in);
        root.addChild(solver);
    }

    void expectWritten()
    {
        SG::SceneLibrary::instance().clear();
        // What the package read stays in the libraries while it lasts.
        const Core::Ref<Core::QBCFormat> package = readBack();
        EXPECT_TRUE(SG::SceneLibrary::instance().find("budgets"));
    }
};

TEST_F(WriterBudgetScenes, OrdinarySizesWarnOfNothing)
{
    // 64 copies; 70 s of rings; 1,000 records; 10 joints.
    writeScene({8, 70.0f, 100.0f, 10});
    ASSERT_EQ(write(kShow), 0) << m_messages;
    EXPECT_EQ(m_messages.find("warning"), std::string::npos) << m_messages;
    expectWritten();
}

TEST_F(WriterBudgetScenes, NodesPastTheirBudgetsWarnAndThePackageIsWritten)
{
    // A million copies; 10^5 s of rings; a million records; 1,000 joints,
    // 1,000 x (1 + 8,000) a pass: every 3rd, 334 x (1 + 2,672).
    writeScene({1024, 1e5f, 1e5f, 1000});
    ASSERT_EQ(write(kShow), 0) << m_messages;
    const std::string at = description().string() + ":2: warning: scene \"budgets\", node ";
    EXPECT_NE(m_messages.find(at + "\"array\": "), std::string::npos) << m_messages;
    EXPECT_NE(m_messages.find("copies drawn, spread over the whole array"), std::string::npos) << m_messages;
    EXPECT_NE(m_messages.find(at + "\"pipe\": the tube built of "), std::string::npos) << m_messages;
    EXPECT_NE(m_messages.find(at + "\"particles\": at most 50000 records (2 units of work each), of the up to "
                                   "1000000 its emitters ask; fewer are emitted"),
              std::string::npos)
        << m_messages;
    EXPECT_NE(m_messages.find(at + "\"solver\": 334 of the 1000 joints, spread evenly over the list, so that one pass "
                                   "fits a frame's work"),
              std::string::npos)
        << m_messages;
    EXPECT_EQ(m_messages.find(" goals, spread evenly"), std::string::npos) << "its one goal is kept\n" << m_messages;
    expectWritten();
}

// 200 joints on one axis each and one goal cost 320,200 a pass: the chain
// keeps every joint, and three passes fit a frame.
TEST_F(WriterBudgetScenes, AChainWithinOnePassKeepsAllItsJoints)
{
    writeScene({8, 70.0f, 100.0f, 200});
    ASSERT_EQ(write(kShow), 0) << m_messages;
    const std::string at = description().string() + ":2: warning: scene \"budgets\", node \"solver\": ";
    EXPECT_NE(m_messages.find(at + "3 of the 128 passes a frame"), std::string::npos) << m_messages;
    EXPECT_EQ(m_messages.find("joints"), std::string::npos) << m_messages;
    expectWritten();
}

}
