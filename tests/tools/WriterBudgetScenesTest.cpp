// The writer warns at the scene resource's line for every scene node whose
// values a work budget lowers, and still writes the package.
#include "TestSupport.h"
#include "WriterTestSupport.h"
#include "core/Package.h"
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
};

class WriterBudgetScenes : public WriterTest::Fixture {
protected:
    // The scene "budgets": an array of side x side x 1 copies of the box,
    // a pipe of 32 segments at 60 rings a second for that many seconds, and
    // a particle system whose records are pushed by one operator.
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
        scene->setRoot(root);
        SG::SceneLibrary::instance().add(scene);
        const std::string file = WriterTest::sceneFile();
        SG::SceneLibrary::instance().clear();
        writeFile("budgets.scenes", file);
        writeFile("box.lwo", WriterTest::boxObject("Box"));
    }

    void expectWritten()
    {
        SG::SceneLibrary::instance().clear();
        readBack();
        EXPECT_TRUE(SG::SceneLibrary::instance().find("budgets"));
    }
};

TEST_F(WriterBudgetScenes, OrdinarySizesWarnOfNothing)
{
    // 64 copies; 70 s of rings; 1,000 records.
    writeScene({8, 70.0f, 100.0f});
    ASSERT_EQ(write(kShow), 0) << m_messages;
    EXPECT_EQ(m_messages.find("warning"), std::string::npos) << m_messages;
    expectWritten();
}

TEST_F(WriterBudgetScenes, NodesPastTheirBudgetsWarnAndThePackageIsWritten)
{
    // A million copies; 10^5 s of rings; a million records.
    writeScene({1024, 1e5f, 1e5f});
    ASSERT_EQ(write(kShow), 0) << m_messages;
    const std::string at = description().string() + ":2: warning: scene \"budgets\", node ";
    EXPECT_NE(m_messages.find(at + "\"array\": "), std::string::npos) << m_messages;
    EXPECT_NE(m_messages.find("copies drawn, spread over the whole array"), std::string::npos) << m_messages;
    EXPECT_NE(m_messages.find(at + "\"pipe\": the tube built of "), std::string::npos) << m_messages;
    EXPECT_NE(m_messages.find(at + "\"particles\": at most 50000 records (2 units of work each), of the up to "
                                   "1000000 its emitters ask; fewer are emitted"),
              std::string::npos)
        << m_messages;
    expectWritten();
}

}
