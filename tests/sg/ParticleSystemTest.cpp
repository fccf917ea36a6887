/*
 * Runs particle systems without a window and compares them with results worked out by hand. The
 * scene tests drive emitters and a particle node: an emitter's update adds to the spawns it owes,
 * and the node's step turns them into records and moves those. The table tests take one emitter
 * and one record: recordDraws notes the numbers a seed gives and winds the generators back, a
 * formula uses them in the expected order, and the emitter then runs on the same numbers. The
 * generators, the mesh library and the total record limit are shared, so the tests seed or restore
 * them.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "math/Random.h"
#include "rend/Renderer.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleEmitterController.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A renderer without a window whose only use is the frame time the
// particle nodes and emitters step by.
class FrameClock : public GLTest::NullRenderer {
public:
    void setFrameTime(double seconds) { m_frameTime = seconds; }
    double getFrameTime() override { return m_frameTime; }

private:
    // A test that never sets a time steps by 0 seconds: spawns already owed are emitted, but none
    // accrue from the rate.
    double m_frameTime = 0.0;
};

template <class T>
Core::Ref<T> make(const std::string& name, const Math::Vector3& position = Math::Vector3(0, 0, 0))
{
    return SceneTest::makeNode<T>(name, position);
}

// A root with an emitter and a particle node that names it, updated in
// that order as a scene walk does.
class ParticleScene : public NodeKinds::Fixture {
protected:
    // There are two generators: nextRandom serves most draws, and the Brownian emitter picks its
    // axes with libraryRandom. Both need a seed for a test to repeat.
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        Math::setRandomSeed(1);
        Math::seedLibraryRandom(1);
        root = make<SG::Group>("root");
        particles = make<SG::Particles>("particles");
    }
    void TearDown() override
    {
        // Tests add meshes under fixed names, which would otherwise still be found by later tests.
        MeshTest::clearMeshLibrary();
        NodeKinds::Fixture::TearDown();
    }

    // Puts the emitter both in the node and in the list that frame updates. A test that calls
    // addEmitter alone gets no spawns from the rate and has to set spawnAccumulator itself.
    void attach(const Core::Ref<SG::ParticleEmitter>& emitter)
    {
        emitters.push_back(emitter);
        particles->addEmitter(emitter);
    }
    // Emitters first, then the particle node, as a scene walk meets them.
    void frame(double dt)
    {
        clock.setFrameTime(dt);
        for (const auto& emitter : emitters)
            emitter->update(0.0f);
        // The node spends in this frame what the emitters have just accrued; the other order would
        // delay every spawn by a frame. The 0 passed to update is the scene time, and the step
        // comes from the clock.
        particles->update(0.0f);
    }

    // Nothing here hands the clock to the nodes, yet its time is the one they step by, so it has
    // to exist for as long as they are updated.
    FrameClock clock;
    std::vector<Core::Ref<SG::ParticleEmitter>> emitters;
    Core::Ref<SG::Group> root;
    Core::Ref<SG::Particles> particles;
};

// At 2 a second, 0.3 s gives 0.6, too little for a record. The second frame makes it 1.2: one
// record is emitted and 0.2 is carried over.
TEST_F(ParticleScene, SpawnRateAccruesAcrossFramesAndKeepsTheRemainder)
{
    auto emitter = make<SG::SmokeEmitter>("smoke");
    emitter->getProps().spawnRate = 2.0f;
    attach(emitter);
    frame(0.3);
    EXPECT_FLOAT_EQ(emitter->getProps().spawnAccumulator, 0.6f);
    EXPECT_TRUE(particles->getParticles().empty());
    frame(0.3);
    ASSERT_EQ(particles->getParticles().size(), 1u);
    EXPECT_NEAR(emitter->getProps().spawnAccumulator, 0.2f, 1e-6f);
    EXPECT_EQ(particles->getParticles()[0].emitter, emitter.get());
}

TEST_F(ParticleScene, ABurstEmitsOnlyWhatItHolds)
{
    auto emitter = make<SG::NewtonEmitter>("burst");
    SG::ParticleEmitterProps& props = emitter->getProps();
    // Replaces all the flags, respawn included. No dead record is reused then, so the size of the
    // vector counts every spawn.
    props.flags = SG::EMITTER_BURST;
    props.spawnRate = 3.0f;
    props.spawnAccumulator = 2.5f;
    attach(emitter);
    frame(1.0);
    EXPECT_EQ(particles->getParticles().size(), 2u);
    EXPECT_FLOAT_EQ(props.spawnAccumulator, 0.5f) << "no accumulation from the rate";
    frame(1.0);
    EXPECT_EQ(particles->getParticles().size(), 2u);
    // A burst gets nothing from the passing of time; only init fills it again. The rate of 3 then
    // serves as a number of records, taking the count from 2 to 5.
    emitter->init();
    frame(1.0);
    EXPECT_EQ(particles->getParticles().size(), 5u) << "the refill gives the rate";
}

// The writer's warning: emitters that ask exactly the node's 100,000 records
// (one unit of work each) are held to nothing; one more is.
TEST_F(ParticleScene, EmittersAskingPastTheRecordLimitAreToldOnTheirEdge)
{
    // What an emitter asks depends on its kind. A burst asks its rate as a plain number; otherwise
    // it is the rate times the longest life, plus what is already owed. For the last row that is
    // 1000 * (90 + 10) + 1 = 100001. The variance counts by its size, so -10 lengthens the life
    // just as 10 would.
    struct Row {
        const char* name;
        std::uint32_t flags;
        float rate;
        float life;
        float variance;
        float accumulator;
        std::vector<std::string> lowered;
    };
    const std::string past = "at most 100000 records (1 units of work each), of the up to 100001 its emitters ask; "
                             "fewer are emitted";
    const Row rows[] = {
        {"a burst of the limit", SG::EMITTER_BURST, 100000.0f, 1.0f, 0.0f, 0.0f, {}},
        {"a burst of one more", SG::EMITTER_BURST, 100001.0f, 1.0f, 0.0f, 0.0f, {past}},
        // 1,000 a second living 90 + |-10| seconds.
        {"a rate of the limit", 0, 1000.0f, 90.0f, -10.0f, 0.0f, {}},
        {"a rate and one waiting", 0, 1000.0f, 90.0f, -10.0f, 1.0f, {past}},
    };
    for (const Row& row : rows) {
        // A new node for each row, since the emitters of earlier rows would add to what is asked.
        auto node = make<SG::Particles>("particles");
        auto emitter = make<SG::SmokeEmitter>("smoke");
        SG::ParticleEmitterProps& props = emitter->getProps();
        props.flags = row.flags;
        props.spawnRate = row.rate;
        props.lifetimeBase = row.life;
        props.lifetimeVariance = row.variance;
        props.spawnAccumulator = row.accumulator;
        node->addEmitter(emitter);
        ASSERT_EQ(node->getRecordLimit(), 100000u);
        std::vector<std::string> lowered;
        node->describeLowered(lowered);
        EXPECT_EQ(lowered, row.lowered) << row.name;
    }
}

TEST_F(ParticleScene, WithoutRespawnDeadRecordsStayAndTheVectorGrows)
{
    for (const bool respawn : {false, true}) {
        SCOPED_TRACE(respawn ? "respawn" : "no respawn");
        particles = make<SG::Particles>("particles");
        auto emitter = make<SG::SphereEmitter>("sphere");
        SG::ParticleEmitterProps& props = emitter->getProps();
        props.flags = respawn ? SG::EMITTER_RESPAWN : 0u;
        props.spawnRate = 4.0f;
        // At 4 a second and 0.25 s a frame, one spawn falls due each frame. A life of 0.3 s
        // outlasts one frame and ends in the next. With respawn a dead record takes the next spawn
        // in its own place, so the vector stops at 2; without it all 8 stay.
        props.lifetimeBase = 0.3f;
        attach(emitter);
        for (int i = 0; i < 8; ++i)
            frame(0.25);
        // One record a frame; each lives two frames.
        EXPECT_EQ(particles->getParticles().size(), respawn ? 2u : 8u);
        // The list still holds this pass's emitter, which the next pass would otherwise go on
        // updating.
        emitters.clear();
    }
}

// Reading A, B, F, C and reversing gives C, F, B, A; F is then moved to the end, as it turns the
// gathered force into velocity and must run after the operators that add to it. Writing undoes the
// reversal and puts F last: A, B, C, F. Reading that gives C, B, A, F once more.
TEST_F(ParticleScene, OperatorsApplyForcesFirstInReverseStreamOrder)
{
    std::string body = NodeKinds::nodeRecord("particles");
    TestSupport::appendString(body, "");
    TestSupport::appendString(body, "");
    TestSupport::appendU32(body, 0);
    TestSupport::appendU32(body, 5);
    for (const char* name : {"A", "B", "F", "C", "missing"})
        TestSupport::appendString(body, name);
    std::istringstream in(body);
    particles->read(in);
    EXPECT_EQ(particles->getOperatorNames().size(), 5u);

    auto a = make<SG::Force>("A");
    auto b = make<SG::RadialForce>("B");
    auto f = make<SG::ForceToVelocity>("F");
    auto c = make<SG::VortexForce>("C");
    for (const Core::Ref<SG::Node>& node : std::vector<Core::Ref<SG::Node>>{a, b, f, c})
        root->addChild(node);
    root->addChild(particles);
    // Linking turns the names into operators, so they have to be under the root by now. The list
    // of names is emptied once it has been used.
    root->linkAll(root);
    const auto& ops = particles->getOperators();
    ASSERT_EQ(ops.size(), 4u) << "the missing name is dropped";
    EXPECT_EQ(ops[0], c);
    EXPECT_EQ(ops[1], b);
    EXPECT_EQ(ops[2], a);
    EXPECT_EQ(ops[3], f);
    EXPECT_TRUE(particles->getOperatorNames().empty());

    // Written so that reading gives the same order again.
    std::string stored = NodeKinds::nodeRecord("particles");
    TestSupport::appendString(stored, "");
    TestSupport::appendString(stored, "");
    TestSupport::appendU32(stored, 0);
    TestSupport::appendU32(stored, 4);
    for (const char* name : {"A", "B", "C", "F"})
        TestSupport::appendString(stored, name);
    EXPECT_EQ(TestSupport::hex(SceneTest::body(*particles)), TestSupport::hex(stored));
    auto again = make<SG::Particles>("again");
    std::istringstream reread(stored);
    again->read(reread);
    again->link(root);
    EXPECT_EQ(again->getOperators(), ops);
}

TEST_F(ParticleScene, AnEmitterLinkedTwiceEmitsOnceAndWritesTwice)
{
    auto emitter = make<SG::SmokeEmitter>("e");
    emitter->getProps().spawnAccumulator = 1.5f;
    root->addChild(emitter);
    // The name is found, but the node is no emitter, so linking drops it and two of the three
    // names remain.
    root->addChild(make<SG::Group>("not an emitter"));
    std::string body = NodeKinds::nodeRecord("particles");
    TestSupport::appendString(body, "");
    TestSupport::appendString(body, "");
    TestSupport::appendU32(body, 3);
    for (const char* name : {"e", "not an emitter", "e"})
        TestSupport::appendString(body, name);
    TestSupport::appendU32(body, 0);
    std::istringstream in(body);
    particles->read(in);
    EXPECT_TRUE(particles->getEmitters().empty());
    // Only linked emitters are written. Names that have been read but not yet looked up do not
    // count, so both counts are 0 here.
    std::string unlinked = NodeKinds::nodeRecord("particles");
    TestSupport::appendString(unlinked, "");
    TestSupport::appendString(unlinked, "");
    TestSupport::appendU32(unlinked, 0);
    TestSupport::appendU32(unlinked, 0);
    EXPECT_EQ(TestSupport::hex(SceneTest::body(*particles)), TestSupport::hex(unlinked)) << "written before linking";

    particles->link(root);
    ASSERT_EQ(particles->getEmitters().size(), 2u);
    // A step of 0 seconds still emits what is owed. Of 1.5, one whole record comes out, though the
    // emitter is listed twice.
    particles->step(0.0f);
    EXPECT_EQ(particles->getParticles().size(), 1u);

    std::string linked = NodeKinds::nodeRecord("particles");
    TestSupport::appendString(linked, "");
    TestSupport::appendString(linked, "");
    TestSupport::appendU32(linked, 2);
    TestSupport::appendString(linked, "e");
    TestSupport::appendString(linked, "e");
    TestSupport::appendU32(linked, 0);
    EXPECT_EQ(TestSupport::hex(SceneTest::body(*particles)), TestSupport::hex(linked));
}

TEST_F(ParticleScene, NamesCutShortThrow)
{
    std::string body = NodeKinds::nodeRecord("particles");
    TestSupport::appendString(body, "");
    TestSupport::appendString(body, "");
    // The count promises far more names than the one that follows. The read has to stop with its
    // own error where the stream ends, not fail while setting memory aside for the count.
    TestSupport::appendU32(body, 0xFFFFFFFFu);
    TestSupport::appendString(body, "e");
    std::istringstream in(body);
    TestSupport::expectRuntimeError([&] { particles->read(in); }, "particle emitter names cut short");

    std::string operators = NodeKinds::nodeRecord("particles");
    TestSupport::appendString(operators, "");
    TestSupport::appendString(operators, "");
    TestSupport::appendU32(operators, 0);
    TestSupport::appendU32(operators, 2);
    TestSupport::appendString(operators, "a");
    std::istringstream cut(operators);
    TestSupport::expectRuntimeError([&] { particles->read(cut); }, "particle operator names cut short");
}

TEST_F(ParticleScene, MaterialAndMeshAreFoundByName)
{
    NodeKinds::addShader("glow", true);
    auto mesh = NodeKinds::fan(3, "drop");
    SG::MeshLibrary::instance().add(mesh);
    std::string body = NodeKinds::nodeRecord("particles");
    TestSupport::appendString(body, "glow");
    TestSupport::appendString(body, "drop");
    TestSupport::appendU32(body, 0);
    TestSupport::appendU32(body, 0);
    std::istringstream in(body);
    particles->read(in);
    ASSERT_TRUE(particles->getMaterial());
    EXPECT_EQ(particles->getMesh(), mesh);
    // setMesh with a mesh makes the node opaque, but reading stores the mesh without that step, so
    // the node stays transparent with a mesh set.
    EXPECT_TRUE(particles->isTransparent()) << "stored directly, not through setMesh";
    EXPECT_EQ(TestSupport::hex(SceneTest::body(*particles)), TestSupport::hex(body));
}

// An emitter added twice has to be removed twice. After the first removal its records keep their
// emitter; the second clears the pointer and ends their time, because a record does not keep its
// emitter alive and the next step would follow a dangling pointer.
TEST_F(ParticleScene, RemovingAnEmitterKillsItsRecordsAndTheStepSkipsThem)
{
    auto emitter = make<SG::SmokeEmitter>("smoke");
    emitter->getProps().spawnAccumulator = 3.0f;
    particles->addEmitter(emitter);
    particles->addEmitter(emitter);
    particles->step(0.1f);
    ASSERT_EQ(particles->getParticles().size(), 3u);
    particles->removeEmitter(emitter);
    EXPECT_EQ(particles->getParticles()[0].emitter, emitter.get()) << "still listed once";
    particles->removeEmitter(emitter);
    // Lets go of the test's own reference, so that the step below runs with the emitter gone.
    emitter.reset();
    for (const SG::Particle& p : particles->getParticles()) {
        EXPECT_EQ(p.emitter, nullptr);
        EXPECT_LE(p.timeLeft, 0.0f);
    }
    // Under the sanitizers this would read the freed emitter.
    const Math::Vector3 before = particles->getParticles()[0].position;
    particles->step(0.1f);
    EXPECT_EQ(particles->getParticles()[0].position, before);
}

TEST_F(ParticleScene, RelinkingDropsRecordsOfEmittersNoLongerFound)
{
    auto emitter = make<SG::NewtonEmitter>("newton");
    emitter->getProps().spawnAccumulator = 1.0f;
    particles->addEmitter(emitter);
    particles->step(0.0f);
    // The emitter was added directly and is not under the root, so building the list again from
    // the root leaves it out. Its record stays in the vector but may no longer point to it.
    particles->link(root);
    EXPECT_TRUE(particles->getEmitters().empty());
    ASSERT_EQ(particles->getParticles().size(), 1u);
    EXPECT_EQ(particles->getParticles()[0].emitter, nullptr);
}

TEST_F(ParticleScene, ANonFiniteOrHugeAccumulatorStopsAtTheCaps)
{
    auto emitter = make<SG::NewtonEmitter>("newton");
    SG::ParticleEmitterProps& props = emitter->getProps();
    particles->addEmitter(emitter);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Tries each value in three places: as the amount owed, as the rate while 5 are owed, and as a
    // rate that time has added to the amount owed. None of them may lead to a record.
    for (const float bad : {inf, -inf, nan}) {
        props.spawnAccumulator = bad;
        particles->step(0.1f);
        // A rate that is not finite emits nothing, whatever is owed.
        props.spawnAccumulator = 5.0f;
        props.spawnRate = bad;
        particles->step(0.1f);
        // Without the burst flag preUpdate adds rate times frame time, so one second carries the
        // bad rate into the accumulator.
        props.flags = 0;
        clock.setFrameTime(1.0);
        emitter->preUpdate(0.0f);
        particles->step(0.1f);
        // Puts the rate and the flags back, so that the next value is first tried as the amount
        // owed alone.
        props.spawnRate = 0.0f;
        props.flags = SG::EMITTER_RESPAWN;
    }
    EXPECT_TRUE(particles->getParticles().empty());

    // Floats near 1e30 lie about 7.6e22 apart, so taking away one spawn at a time changes nothing.
    // A loop that waited for the amount to fall below 1 would never end, hence the cap on each
    // step. The same rounding lets the amount compare equal to 1e30 afterwards.
    props.spawnAccumulator = 1e30f;
    particles->step(0.1f);
    EXPECT_EQ(particles->getParticles().size(), SG::Particles::kMaxEmittedPerStep);
    EXPECT_EQ(props.spawnAccumulator, 1e30f) << "the rest stays owed";
}

TEST_F(ParticleScene, NodesSharingAnOwingEmitterStopAtTheSharedLimit)
{
    // Restores the shared limit in a destructor, so that it happens however the test is left.
    struct LimitGuard {
        ~LimitGuard() { SG::Particles::setTotalRecordLimit(SG::Particles::kMaxTotalRecords); }
    } guard;
    // Counted from the records that exist already, so exactly 150 more fit, whatever else is
    // alive.
    SG::Particles::setTotalRecordLimit(SG::Particles::getTotalRecords() + 150);
    auto emitter = make<SG::NewtonEmitter>("newton");
    emitter->getProps().spawnAccumulator = 1e30f;
    particles->addEmitter(emitter);
    Core::Ref<SG::Particles> other(new SG::Particles);
    other->addEmitter(emitter);

    // Both nodes could emit far more. The first to step takes all 150, and the second finds none
    // left until the first is destroyed.
    particles->step(0.1f);
    other->step(0.1f);
    EXPECT_EQ(particles->getParticles().size(), 150u);
    EXPECT_TRUE(other->getParticles().empty());

    // A node's records free the budget when the node goes.
    particles->removeEmitter(emitter);
    particles.reset();
    other->step(0.1f);
    EXPECT_EQ(other->getParticles().size(), 150u);
}

// The box around (-2, 0, 4) and (4, 8, 4) has its centre at (1, 4, 4) and half sides of 3, 4 and
// 0, so the radius is sqrt(9 + 16) = 5. The size of the records adds nothing, and both count
// although a default record has no time left. Without records the result is a point at the origin,
// not a box turned inside out.
TEST_F(ParticleScene, BoundsCoverEveryRecordAndStartEmpty)
{
    particles->step(0.0f);
    EXPECT_EQ(particles->getLocalBounds().center(), Math::Vector3(0, 0, 0));
    EXPECT_EQ(particles->getLocalBounds().radius(), 0.0f);
    SG::Particle a;
    a.position.set(-2, 0, 4);
    SG::Particle b;
    b.position.set(4, 8, 4);
    particles->getParticles().adopt({a, b});
    particles->step(0.0f);
    EXPECT_EQ(particles->getLocalBounds().center(), Math::Vector3(1, 4, 4));
    EXPECT_FLOAT_EQ(particles->getLocalBounds().radius(), 5.0f);
}

// Two NaNs are needed here: the comparison must also treat them as equal to each other for the
// sort to be well defined. The expected order is 5, 2, 1, -3 and then both NaNs.
TEST_F(ParticleScene, TheSortPutsNaNDepthsNearest)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<SG::Particle> records(6);
    const float depths[] = {1, nan, 5, nan, -3, 2};
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].viewDepth = depths[i];
    std::sort(records.begin(), records.end(), &SG::Particles::fartherFirst);
    EXPECT_EQ(records[0].viewDepth, 5.0f);
    EXPECT_EQ(records[3].viewDepth, -3.0f);
    EXPECT_TRUE(std::isnan(records[4].viewDepth) && std::isnan(records[5].viewDepth));
}

// A spawn without a path is still paid for. It leaves a record that is dead from the start at the
// emitter's position, so the amount owed falls below 1 and the emitter does not try again without
// end.
TEST_F(ParticleScene, ASplineEmitterWithoutPathLeavesOneDeadRecordPerSpawn)
{
    auto emitter = make<SG::SplineEmitter>("spline", {1, 2, 3});
    emitter->updateTransform();
    emitter->getProps().spawnAccumulator = 2.0f;
    particles->addEmitter(emitter);
    particles->step(0.5f);
    ASSERT_EQ(particles->getParticles().size(), 2u);
    for (const SG::Particle& p : particles->getParticles()) {
        EXPECT_EQ(p.emitter, emitter.get());
        EXPECT_EQ(p.position, Math::Vector3(1, 2, 3));
        EXPECT_LE(p.timeLeft, 0.0f);
    }
    EXPECT_LT(emitter->getProps().spawnAccumulator, 1.0f);
    particles->step(0.5f);
    EXPECT_EQ(particles->getParticles()[0].position, Math::Vector3(1, 2, 3)) << "moved no further";
}

TEST_F(ParticleScene, BrownianStepsNeverRepeatAnAxis)
{
    auto emitter = make<SG::BrownianEmitter>("brown");
    emitter->getProps().spawnAccumulator = 3.0f;
    // Long enough for no record to die in the 51 steps of 0.01 s, so the vector keeps its three
    // records.
    emitter->getProps().lifetimeBase = 1000.0f;
    particles->addEmitter(emitter);
    particles->step(0.01f);
    EXPECT_NE(emitter->getLastAxis(), 0) << "the first step after construction";
    // Finds the one axis a unit step lies on; -1 stands for a zero vector.
    const auto axisOf = [](const Math::Vector3& v) {
        for (int k = 0; k < 3; ++k)
            if (v[k] != 0.0f)
                return k;
        return -1;
    };
    // Equal to no axis, so the first comparison passes. From there on the check runs from record
    // to record, because the last axis belongs to the emitter and is shared by its records.
    int last = -1;
    for (int i = 0; i < 50; ++i) {
        particles->step(0.01f);
        ASSERT_EQ(particles->getParticles().size(), 3u);
        // Records are stepped in vector order, one emitter step each.
        for (const SG::Particle& p : particles->getParticles()) {
            EXPECT_FLOAT_EQ(p.velocity.length(), 1.0f);
            const int axis = axisOf(p.velocity);
            EXPECT_NE(axis, last);
            last = axis;
        }
        EXPECT_EQ(emitter->getLastAxis(), last);
    }
}

// The emitter block: the header, reserved and filler bytes are ignored on
// reading and written as 0.
TEST(ParticleEmitterBlock, ReadsFieldByFieldAndWritesZeroedPadding)
{
    std::string block;
    TestSupport::appendU32(block, 0xDEADBEEFu);
    const float head[] = {2.5f, 0.75f};
    for (float v : head)
        TestSupport::appendF32(block, v);
    TestSupport::appendU32(block, 3);
    block += std::string("\x7F\x55\xAA\x01", 4);
    // Each float holds 10 plus its index, so a value tells which one was read: sizeRate is 21, the
    // float at index 11. With the 20 bytes before them the 26 floats end the block at byte 124.
    for (int i = 0; i < 26; ++i)
        TestSupport::appendF32(block, 10.0f + static_cast<float>(i));
    ASSERT_EQ(block.size(), SG::ParticleEmitterProps::kStreamSize);

    SG::ParticleEmitterProps props;
    std::istringstream in(block);
    props.read(in);
    EXPECT_EQ(props.spawnRate, 2.5f);
    EXPECT_EQ(props.spawnAccumulator, 0.75f);
    EXPECT_EQ(props.flags, 3u);
    EXPECT_EQ(props.lifetimeBase, 10.0f);
    EXPECT_EQ(props.sizeRate, 21.0f);
    EXPECT_EQ(props.colour.x, 22.0f);
    EXPECT_EQ(props.colour.w, 25.0f);
    EXPECT_EQ(props.colourVariance.w, 29.0f);
    EXPECT_EQ(props.spread, 30.0f);
    EXPECT_EQ(props.windDirection, Math::Vector3(31, 32, 33));
    EXPECT_EQ(props.rangeHigh, 34.0f);
    EXPECT_EQ(props.rangeLow, 35.0f);

    std::ostringstream out;
    props.write(out);
    std::string expected = block;
    // Bytes 0 to 3 and 16 to 19 are the two parts that are not kept; every other byte has to come
    // back as it was read.
    expected.replace(0, 4, std::string(4, '\0'));
    expected.replace(16, 4, std::string(4, '\0'));
    EXPECT_EQ(TestSupport::hex(out.str()), TestSupport::hex(expected));

    SG::ParticleEmitterProps cut;
    // One byte less than the whole block. The read must not store a field until all 124 bytes are
    // there, so the props keep their default values when it throws.
    std::istringstream shortIn(block.substr(0, 123));
    TestSupport::expectRuntimeError([&] { cut.read(shortIn); }, "particle emitter block cut short");
    EXPECT_EQ(cut.lifetimeBase, 1.0f) << "left as it was";
}

// The draws an emitter will see, taken from the same sequence beforehand.
struct Draws {
    std::vector<float> values;
    std::vector<int> library;
    // The next number to use in each list. The two move independently, as the two generators do.
    std::size_t next = 0;
    std::size_t nextLibrary = 0;

    // A formula that uses more than the 32 recorded numbers throws here rather than reading past
    // the end.
    float operator()() { return values.at(next++); }
    int libraryRandom() { return library.at(nextLibrary++); }
    // Filled from z to x, the order in which the emitters' random vectors take their numbers. With
    // draws 0.1, 0.2, 0.3 the vector is (0.3, 0.2, 0.1).
    Math::Vector3 vector3()
    {
        Math::Vector3 v;
        v.z = (*this)();
        v.y = (*this)();
        v.x = (*this)();
        return v;
    }
    // The same backward order for a colour: the first draw goes to w, the alpha.
    Math::Vector4 vector4()
    {
        Math::Vector4 v;
        v.w = (*this)();
        v.z = (*this)();
        v.y = (*this)();
        v.x = (*this)();
        return v;
    }
};

// Notes 32 numbers of each generator and then seeds both again, so that whatever runs next gets
// the same numbers from the start. Nothing may draw between this call and the emitter under test.
Draws recordDraws(std::uint32_t seed, std::uint32_t librarySeed)
{
    Draws d;
    Math::setRandomSeed(seed);
    for (int i = 0; i < 32; ++i)
        d.values.push_back(Math::nextRandom());
    Math::setRandomSeed(seed);
    Math::seedLibraryRandom(librarySeed);
    for (int i = 0; i < 32; ++i)
        d.library.push_back(Math::libraryRandom());
    Math::seedLibraryRandom(librarySeed);
    return d;
}

// The fields mostly differ from one another, and no variance is 0, so an emitter that reads the
// wrong field or leaves out a variance gives a visibly different record.
SG::ParticleEmitterProps testProps()
{
    SG::ParticleEmitterProps p;
    p.lifetimeBase = 2.0f;
    p.lifetimeVariance = 0.5f;
    p.massBase = 0.2f;
    p.massVariance = 0.05f;
    p.speedBase = 3.0f;
    p.speedVariance = 1.0f;
    p.sizeBase = 1.5f;
    p.sizeVariance = 0.25f;
    p.energyBase = 1.0f;
    p.energyVariance = 0.5f;
    p.colour.set(0.5f, 0.6f, 0.7f, 0.8f);
    p.colourVariance.set(0.1f, 0.2f, 0.3f, 0.4f);
    p.spread = 2.0f;
    p.windDirection.set(0.5f, 1.0f, 0.25f);
    p.rangeHigh = 4.0f;
    p.rangeLow = -2.0f;
    return p;
}

const Math::Vector3 kEmitterAt(1, 2, 3);

// The base initialisation, from the recorded draws.
void baseInit(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props)
{
    p.energy = props.energyBase + d() * props.energyVariance;
    p.mass = props.massBase + d() * props.massVariance;
    p.inverseMass = 1.0f / p.mass;
    p.size = props.sizeBase + d() * props.sizeVariance;
    p.lifetime = props.lifetimeBase + d() * props.lifetimeVariance;
    p.timeLeft = p.lifetime;
    p.colour = props.colour + props.colourVariance.multiply(d.vector4());
}

// Takes one draw. With the test's base of 3 and variance of 1, a draw of 0.5 gives 1.25 * 1 + 3 =
// 4.25.
float speed(Draws& d, const SG::ParticleEmitterProps& props)
{
    return (d() * 0.5f + 1.0f) * props.speedVariance + props.speedBase;
}

// The direction takes its three draws before the eight of baseInit. It is stretched by the wind on
// each axis before it is normalised, so a wind of 0 on an axis would leave no scatter there.
void alongWind(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props)
{
    const Math::Vector3 dir = d.vector3().multiply(props.windDirection).normalized();
    baseInit(p, d, props);
    p.position = kEmitterAt;
    p.previousPosition = kEmitterAt;
    p.velocity = props.windDirection + dir * props.spread;
}

// Takes four draws before baseInit: three for the direction and one for its length, which is up to
// the draw times the spread. Unlike alongWind, the wind does not shape the scatter; it is only
// added at the end.
void smokeInit(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props)
{
    Math::Vector3 dir = d.vector3().normalized();
    dir *= d() * props.spread;
    baseInit(p, d, props);
    p.position = kEmitterAt;
    p.previousPosition = kEmitterAt;
    p.velocity = props.windDirection + dir;
}

// One row for each kind of emitter. The function gets a default record to fill in, so a field it
// leaves alone is expected to keep its default value.
struct KindCase {
    std::string name;
    std::function<Core::Ref<SG::ParticleEmitter>()> make;
    // The first record worked out by hand from the draws.
    std::function<void(SG::Particle&, Draws&, const SG::ParticleEmitterProps&)> expect;
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.name;
}

template <class T>
std::function<Core::Ref<SG::ParticleEmitter>()> maker()
{
    return [] { return Core::Ref<SG::ParticleEmitter>(new T); };
}

// Path from (0, 0, 0) at t = -100 to (200, 0, 0) at t = 100: x = t + 100.
const float kEmitTime = 5.0f;

std::vector<KindCase> kindCases()
{
    // The Newton row changes nothing and draws nothing: such an emitter leaves the new record's
    // fields at their defaults.
    return {
        {"Bubble", maker<SG::BubbleEmitter>(), alongWind},
        {"Fire", maker<SG::FireEmitter>(), alongWind},
        {"Newton", maker<SG::NewtonEmitter>(), [](SG::Particle&, Draws&, const SG::ParticleEmitterProps&) {}},
        {"Rain", maker<SG::RainEmitter>(),
         [](SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props) {
             baseInit(p, d, props);
             // The first of these draws goes to z and the second to x, in keeping with the vectors
             // that are filled from the back.
             const float a = d();
             const float b = d();
             p.position = kEmitterAt + Math::Vector3(b * props.sizeBase, props.rangeHigh, a * props.sizeBase);
             p.previousPosition = p.position;
             // The wind is not part of the starting velocity here; the rain step adds it to the
             // movement each time.
             p.velocity.set(0, d() * props.speedBase, 0);
         }},
        {"Smoke", maker<SG::SmokeEmitter>(), smokeInit},
        {"Sphere", maker<SG::SphereEmitter>(),
         [](SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props) {
             const Math::Vector3 dir = d.vector3().normalized();
             baseInit(p, d, props);
             // The record starts on a sphere of radius sizeBase about the emitter, 1.5 here, and
             // flies straight outward, as one direction serves for both place and velocity.
             p.position = kEmitterAt + dir * props.sizeBase;
             p.previousPosition = p.position;
             p.velocity = dir * speed(d, props);
         }},
        {"Brownian", maker<SG::BrownianEmitter>(),
         [](SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props) {
             int axis = 0;
             // A new emitter's last axis is 0, so a draw that gives 0 is thrown away and taken
             // again; the first step is along y or z. These numbers come from libraryRandom and so
             // do not move the eight draws of baseInit.
             while (axis == 0)
                 axis = d.libraryRandom() % 3;
             Math::Vector3 step(0, 0, 0);
             step[axis] = d.libraryRandom() % 2 != 0 ? 1.0f : -1.0f;
             baseInit(p, d, props);
             // The start is offset by the whole range, 4 - (-2) = 6 units along the axis, not by
             // the unit step.
             p.position = kEmitterAt + step * (props.rangeHigh - props.rangeLow);
             p.previousPosition = p.position;
             p.velocity = step * speed(d, props);
         }},
        {"Spline", maker<SG::SplineEmitter>(),
         [](SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props) {
             const Math::Vector3 onPath(kEmitTime + 100.0f, 0, 0);
             baseInit(p, d, props);
             const Math::Vector3 offset = d.vector3() * (props.rangeHigh - props.rangeLow);
             // For a spline record previousPosition holds the offset from the path, not an earlier
             // place, and lifetime holds the path time. Only timeLeft keeps the life that baseInit
             // drew. At path time 5 the point on the path is x = 105, and the emitter's own
             // position plays no part.
             p.previousPosition = offset;
             p.position = onPath + offset;
             p.lifetime = kEmitTime;
         }},
    };
}

class FirstRecord : public NodeKinds::Fixture, public testing::WithParamInterface<KindCase> {};

// Leaves out the force and the emitter pointer; callers check these themselves. The comparison
// allows a few units in the last place, so a sum done in another order still passes.
void expectSame(const SG::Particle& got, const SG::Particle& want)
{
    EXPECT_FLOAT_EQ(got.energy, want.energy);
    EXPECT_FLOAT_EQ(got.mass, want.mass);
    EXPECT_FLOAT_EQ(got.inverseMass, want.inverseMass);
    EXPECT_FLOAT_EQ(got.size, want.size);
    EXPECT_FLOAT_EQ(got.timeLeft, want.timeLeft);
    EXPECT_FLOAT_EQ(got.lifetime, want.lifetime);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(got.position[k], want.position[k]) << "position " << k;
        EXPECT_FLOAT_EQ(got.previousPosition[k], want.previousPosition[k]) << "previous " << k;
        EXPECT_FLOAT_EQ(got.velocity[k], want.velocity[k]) << "velocity " << k;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(got.colour[k], want.colour[k]) << "colour " << k;
}

TEST_P(FirstRecord, FollowsTheDrawOrder)
{
    const KindCase& kind = GetParam();
    Core::Ref<SG::ParticleEmitter> emitter = kind.make();
    emitter->setPosition(kEmitterAt);
    emitter->updateTransform();
    if (kind.name == "Spline") {
        NodeKinds::addLinearPath(*emitter, {0, 0, 0}, {200, 0, 0});
        // The path time comes from the argument of preUpdate. Without this call the record would
        // not start at x = 105, and without a path it would be dead from the start.
        emitter->preUpdate(kEmitTime);
    }
    // Set after preUpdate, so nothing that call accrued is left and exactly one spawn is owed.
    emitter->getProps() = testProps();
    emitter->getProps().spawnAccumulator = 1.0f;
    // A copy, because initParticle takes the spawn out of the emitter's own props.
    const SG::ParticleEmitterProps props = emitter->getProps();

    Draws draws = recordDraws(77, 5);
    SG::Particle want;
    kind.expect(want, draws, props);
    SG::Particle got;
    // Has to follow recordDraws directly: the emitter gets the numbers from the start of the seed,
    // while the formula above used only the recorded copies.
    emitter->initParticle(got);
    expectSame(got, want);
    EXPECT_EQ(got.emitter, emitter.get());
    EXPECT_FLOAT_EQ(emitter->getProps().spawnAccumulator, 0.0f);
    // No draw beyond those worked out.
    Math::setRandomSeed(77);
    for (std::size_t i = 0; i < draws.next; ++i)
        Math::nextRandom();
    EXPECT_EQ(Math::nextRandom(), draws.values.at(draws.next));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FirstRecord, testing::ValuesIn(kindCases()), TestSupport::CaseName());

// One update of a record by each kind, worked out from the draws the kind
// takes, in their order.
using StepFormula = std::function<void(SG::Particle&, Draws&, const SG::ParticleEmitterProps&, float)>;

// Decay and growth rates other than 1, so that a step that skips one shows.
SG::ParticleEmitterProps stepProps()
{
    SG::ParticleEmitterProps p = testProps();
    p.energyDecay = 0.5f;
    p.sizeRate = 2.0f;
    return p;
}

// The common end of every step; these cases owe no spawn, so a dead record
// stays dead.
void finishStep(SG::Particle& p)
{
    // Only values below 0 kill; a record at exactly 0 energy or size lives on. The time left is
    // then set to 0, whatever remained.
    if (p.energy < 0.0f || p.size < 0.0f)
        p.timeLeft = 0.0f;
}

// normalize(randomVector3) * (rnd * factor * spread), flattened.
Math::Vector3 jitter(Draws& d, float factor, float spread)
{
    Math::Vector3 j = d.vector3().normalized();
    j *= d() * factor * spread;
    j.y = 0.0f;
    return j;
}

// The time step enters through the velocity, and the position then moves by the whole velocity
// rather than velocity times dt. The range is tested after the move. Inside it the time left is
// not touched at all; beyond it, it falls by 2 dt.
void bubbleStep(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props, float dt)
{
    const float range = props.rangeHigh - props.rangeLow;
    const Math::Vector3 dir = d.vector3().normalized();
    p.velocity += (props.windDirection + dir * props.spread) * dt;
    p.previousPosition = p.position;
    p.position += p.velocity;
    p.energy -= props.energyDecay * dt;
    if ((p.position - kEmitterAt).length() > range)
        p.timeLeft -= 2.0f * dt;
    p.force.set(0, 0, 0);
    p.colour.w = p.energy * props.colour.w;
    finishStep(p);
}

// Fire shrinks at sizeRate where the other kinds grow. The alpha is set from the energy after its
// decay: 0.9 - 0.5 * 0.25 = 0.775, times the props' alpha of 0.8, gives 0.62.
void fireStep(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props, float dt)
{
    const Math::Vector3 j = jitter(d, 0.5f, props.spread);
    p.previousPosition = p.position;
    p.position += (j + p.velocity) * dt;
    p.size -= props.sizeRate * dt;
    p.energy -= props.energyDecay * dt;
    p.timeLeft -= dt;
    p.force.set(0, 0, 0);
    p.colour.w = p.energy * props.colour.w;
    finishStep(p);
}

void rainStep(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props, float dt)
{
    const Math::Vector3 j = jitter(d, 1.0f, props.spread);
    p.previousPosition = p.position;
    p.position += (p.velocity + props.windDirection + j) * dt;
    p.force.set(0, 0, 0);
    p.size += props.sizeRate * dt;
    p.timeLeft -= dt;
    p.energy -= props.energyDecay * dt;
    p.colour.w = p.energy * props.colour.w;
    // The height is compared after the move and as a world height, with no regard to the emitter's
    // own. Both comparisons are strict, so a drop exactly on a limit lives.
    if (p.position.y < props.rangeLow || p.position.y > props.rangeHigh + 1.0f)
        p.timeLeft = 0.0f;
    finishStep(p);
}

// The draws and the movement match fireStep, with the same jitter factor of 0.5; only the size
// goes the other way and grows.
void smokeStep(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props, float dt)
{
    const Math::Vector3 j = jitter(d, 0.5f, props.spread);
    p.size += props.sizeRate * dt;
    p.previousPosition = p.position;
    p.position += (j + p.velocity) * dt;
    p.timeLeft -= dt;
    p.energy -= props.energyDecay * dt;
    p.force.set(0, 0, 0);
    p.colour.w = p.energy * props.colour.w;
    finishStep(p);
}

// Alpha is the energy alone.
void sphereStep(SG::Particle& p, Draws&, const SG::ParticleEmitterProps& props, float dt)
{
    p.size += props.sizeRate * dt;
    p.previousPosition = p.position;
    p.position += p.velocity * dt;
    p.timeLeft -= dt;
    p.energy -= props.energyDecay * dt;
    // Not multiplied by the props' alpha as bubble, fire, rain and smoke do, so the 0.775 left
    // after the decay is the alpha itself.
    p.colour.w = p.energy;
    p.force.set(0, 0, 0);
    finishStep(p);
}

// A new emitter's last axis is 0; the step is a unit vector.
void brownianStep(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props, float dt)
{
    p.size += props.sizeRate * dt;
    p.previousPosition = p.position;
    // Moves by the velocity of the step before; the one drawn below first takes effect in the next
    // step. It also replaces the starting speed, so from then on the record moves at 1 unit a
    // second.
    p.position += p.velocity * dt;
    int axis = 0;
    while (axis == 0)
        axis = d.libraryRandom() % 3;
    p.velocity.set(0, 0, 0);
    p.velocity[axis] = d.libraryRandom() % 2 != 0 ? 1.0f : -1.0f;
    p.timeLeft -= dt;
    p.energy -= props.energyDecay * dt;
    p.colour.w = p.energy;
    p.force.set(0, 0, 0);
    finishStep(p);
}

// The path is x = t + 100; the path time rides in lifetime, the offset in
// previousPosition.
void splineStep(SG::Particle& p, Draws&, const SG::ParticleEmitterProps& props, float dt)
{
    p.size += props.sizeRate * dt;
    p.timeLeft -= dt;
    // The path time advances at speedBase: 5 + 3 * 0.25 = 5.75 puts the path at x = 105.75 and,
    // with an offset of 0.5, the record at 106.25. previousPosition must stay as it is, for it
    // holds that offset.
    p.lifetime += props.speedBase * dt;
    p.position = Math::Vector3(p.lifetime + 100.0f, 0, 0) + p.previousPosition;
    p.energy -= props.energyDecay * dt;
    p.colour.w = p.energy;
    p.force.set(0, 0, 0);
    finishStep(p);
}

struct StepCase {
    std::string name;
    std::function<Core::Ref<SG::ParticleEmitter>()> make;
    SG::Particle in;
    float dt;
    StepFormula step;
    // timeLeft afterwards, worked out by hand: the edge the case is about.
    // None where a respawn draws a new one.
    std::optional<float> timeLeft;
    // With nothing owed a dead record stays dead. Only the respawn row sets 1, to let the record
    // start again within the same update.
    float spawns = 0.0f;
};

void PrintTo(const StepCase& c, std::ostream* out)
{
    *out << c.name << " (dt " << c.dt << ", y " << c.in.position.y << ")";
}

// A live record with every field away from its default.
SG::Particle liveRecord(const Math::Vector3& offset, const Math::Vector3& velocity)
{
    SG::Particle p;
    p.energy = 0.9f;
    p.mass = 0.25f;
    p.inverseMass = 4.0f;
    p.size = 1.2f;
    p.timeLeft = 1.5f;
    p.lifetime = 2.0f;
    p.position = kEmitterAt + offset;
    // This position and the force of 5 below are values no step would produce by chance, so a step
    // that forgot to update one or clear the other is noticed.
    p.previousPosition.set(-7, -7, -7);
    p.velocity = velocity;
    p.force.set(5, 5, 5);
    p.colour.set(0.1f, 0.2f, 0.3f, 0.4f);
    return p;
}

SG::Particle withSize(SG::Particle p, float size)
{
    p.size = size;
    return p;
}

SG::Particle withEnergy(SG::Particle p, float energy)
{
    p.energy = energy;
    return p;
}

// A drop at the absolute height y; its fall cancels the wind's rise
// (velocity.y -1, wind.y 1), so y stays exactly where it is.
SG::Particle dropAt(float y)
{
    // The sum -1 + 1 is exactly 0 and the jitter has no height, so no rounding moves the drop off
    // the limit it is meant to test.
    SG::Particle p = liveRecord({0, 0, 0}, {0.2f, -1.0f, 0});
    p.position.y = y;
    return p;
}

// On the path at path time 5 with the offset (0.5, -1, 2).
SG::Particle riding()
{
    SG::Particle p = liveRecord({0, 0, 0}, {0, 0, 0});
    p.lifetime = 5.0f;
    p.previousPosition.set(0.5f, -1.0f, 2.0f);
    // Agrees with the other fields: path time 5 gives x = 105, and the offset (0.5, -1, 2) is
    // added to it.
    p.position = Math::Vector3(105.5f, -1.0f, 2.0f);
    return p;
}

// The step uses its four draws before the record is found dead, and the new start goes on with the
// next twelve from the same sequence. The position is overwritten, so the record begins again at
// the emitter; in place means in the same slot of the vector.
void smokeStepAndRespawn(SG::Particle& p, Draws& d, const SG::ParticleEmitterProps& props, float dt)
{
    smokeStep(p, d, props, dt);
    smokeInit(p, d, props);
}

std::vector<StepCase> stepCases()
{
    // Slow enough for the bubble at 5 units to stay in range. Its velocity and the wind bring it
    // to about 5.24, and the random part adds at most 2 * 0.25 = 0.5, which is still below 6.
    const Math::Vector3 slow(0.1f, -0.2f, 0.3f);
    const SG::Particle near = liveRecord({0.5f, 0.25f, -0.5f}, slow);
    // range = rangeHigh - rangeLow = 6: a bubble inside it (here beyond
    // rangeHigh 4) does not age, one beyond it ages twice as fast.
    return {
        {"BubbleInsideItsRangeDoesNotAge", maker<SG::BubbleEmitter>(), liveRecord({5, 0, 0}, slow), 0.25f,
         bubbleStep, 1.5f},
        {"BubbleBeyondItsRangeAgesTwice", maker<SG::BubbleEmitter>(), liveRecord({10, 0, 0}, slow), 0.25f,
         bubbleStep, 1.5f - 2.0f * 0.25f},
        {"Fire", maker<SG::FireEmitter>(), near, 0.25f, fireStep, 1.25f},
        // 0.1 - 2 * 0.25 < 0.
        {"FireBelowSizeZeroDies", maker<SG::FireEmitter>(), withSize(near, 0.1f), 0.25f, fireStep, 0.0f},
        // rangeLow -2 and rangeHigh + 1 = 5 are world heights; the emitter
        // stands at y = 2.
        {"RainInsideItsHeights", maker<SG::RainEmitter>(), liveRecord({0, 0.5f, 0}, slow), 0.5f, rainStep, 1.0f},
        {"RainAtTheTopLimitLives", maker<SG::RainEmitter>(), dropAt(5.0f), 0.5f, rainStep, 1.0f},
        {"RainAboveTheTopLimitDies", maker<SG::RainEmitter>(), dropAt(5.25f), 0.5f, rainStep, 0.0f},
        {"RainAtTheBottomLimitLives", maker<SG::RainEmitter>(), dropAt(-2.0f), 0.5f, rainStep, 1.0f},
        {"RainBelowTheBottomLimitDies", maker<SG::RainEmitter>(), dropAt(-2.25f), 0.5f, rainStep, 0.0f},
        {"Smoke", maker<SG::SmokeEmitter>(), near, 0.25f, smokeStep, 1.25f},
        // 0.1 - 0.5 * 0.25 < 0.
        {"SmokeOutOfEnergyDies", maker<SG::SmokeEmitter>(), withEnergy(near, 0.1f), 0.25f, smokeStep, 0.0f},
        {"SmokeOutOfEnergyRespawnsInPlace", maker<SG::SmokeEmitter>(), withEnergy(near, 0.1f), 0.25f,
         smokeStepAndRespawn, std::nullopt, 1.0f},
        {"Sphere", maker<SG::SphereEmitter>(), near, 0.25f, sphereStep, 1.25f},
        {"Brownian", maker<SG::BrownianEmitter>(), near, 0.25f, brownianStep, 1.25f},
        {"Spline", maker<SG::SplineEmitter>(), riding(), 0.25f, splineStep, 1.25f},
        {"NewtonLeavesTheRecord", maker<SG::NewtonEmitter>(), near, 0.25f,
         [](SG::Particle&, Draws&, const SG::ParticleEmitterProps&, float) {}, 1.5f},
    };
}

class UpdateStep : public NodeKinds::Fixture, public testing::WithParamInterface<StepCase> {};

TEST_P(UpdateStep, FollowsTheFormulas)
{
    const StepCase& c = GetParam();
    Core::Ref<SG::ParticleEmitter> emitter = c.make();
    emitter->setPosition(kEmitterAt);
    emitter->updateTransform();
    // No preUpdate is needed here, as a step takes the path time from the record and not from the
    // emitter.
    if (c.name == "Spline")
        NodeKinds::addLinearPath(*emitter, {0, 0, 0}, {200, 0, 0});
    emitter->getProps() = stepProps();
    emitter->getProps().spawnAccumulator = c.spawns;
    // Copied before the update, since a respawn lowers the emitter's own accumulator.
    const SG::ParticleEmitterProps props = emitter->getProps();

    Draws draws = recordDraws(91, 3);
    SG::Particle want = c.in;
    c.step(want, draws, props, c.dt);
    SG::Particle got = c.in;
    // The record in the table belongs to no emitter, so the link that a spawn would make is set by
    // hand.
    got.emitter = emitter.get();
    emitter->updateParticle(got, c.dt);
    expectSame(got, want);
    EXPECT_EQ(got.force, want.force);
    // Compares with a plain number as well as with the formula, so a mistake shared by the formula
    // and the emitter would still show in the case's main value.
    if (c.timeLeft) {
        EXPECT_FLOAT_EQ(got.timeLeft, *c.timeLeft);
    }
    // A respawn uses up one owed spawn, the same price as a new record.
    EXPECT_FLOAT_EQ(emitter->getProps().spawnAccumulator, c.spawns > 0.0f ? c.spawns - 1.0f : 0.0f);
    // No draw beyond those worked out.
    Math::setRandomSeed(91);
    for (std::size_t i = 0; i < draws.next; ++i)
        Math::nextRandom();
    EXPECT_EQ(Math::nextRandom(), draws.values.at(draws.next));
    Math::seedLibraryRandom(3);
    for (std::size_t i = 0; i < draws.nextLibrary; ++i)
        Math::libraryRandom();
    EXPECT_EQ(Math::libraryRandom(), draws.library.at(draws.nextLibrary));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpdateStep, testing::ValuesIn(stepCases()), TestSupport::CaseName());

// The controller's variables are found by name and set before it is attached. It runs after the
// emitter has accrued, so the first update still counts with the old rate and leaves 0; the second
// adds 7 * 0.5 = 3.5.
TEST_F(ParticleScene, TheEmitterControllerWritesOnlyToAnEmitter)
{
    Core::Ref<SG::ParticleEmitterController> controller(new SG::ParticleEmitterController);
    EXPECT_EQ(controller->getTypeName(), "Emitter");
    dynamic_cast<Core::FloatVariable&>(*controller->find("Spawn Rate")).setValue(7.0f);
    dynamic_cast<Core::Vector4Variable&>(*controller->find("Color")).setValue(Math::Vector4(1, 0.5f, 0.25f, 0.5f));
    dynamic_cast<Core::Vector3Variable&>(*controller->find("Wind Direction")).setValue(Math::Vector3(0, 2, 0));
    auto emitter = make<SG::BubbleEmitter>("bubbles");
    emitter->addController(controller);
    clock.setFrameTime(0.5);
    emitter->update(0.0f);
    const SG::ParticleEmitterProps& props = emitter->getProps();
    EXPECT_EQ(props.spawnAccumulator, 0.0f) << "accumulated with the rate before the controller";
    emitter->update(0.0f);
    EXPECT_EQ(props.spawnAccumulator, 3.5f);
    EXPECT_EQ(props.spawnRate, 7.0f);
    EXPECT_EQ(props.colour.y, 0.5f);
    EXPECT_EQ(props.colour.w, 0.5f);
    EXPECT_EQ(props.windDirection, Math::Vector3(0, 2, 0));

    emitter->removeController(controller);
    // The same controller now sits on a node that has no emitter props. The update has to notice
    // this and leave the node as it is.
    particles->addController(controller);
    particles->update(0.0f);
    EXPECT_FLOAT_EQ(particles->getLocalBounds().radius(), 0.0f) << "a particle node is left alone";
}

}

namespace {

// As the scene fuzz target does: a scene with every particle class reads,
// links, updates without a renderer and writes back the same bytes.
TEST_F(ParticleScene, EveryParticleClassReadsLinksUpdatesAndWritesBack)
{
    auto mesh = NodeKinds::fan(6, "wobble");
    // The reflection is stored with its mesh's name only, so the mesh has to be in the library
    // when the scene is read again.
    SG::MeshLibrary::instance().add(mesh);
    auto system = make<SG::Particles>("system");
    const std::vector<Core::Ref<SG::ParticleEmitter>> kinds = {
        make<SG::BubbleEmitter>("bubble"), make<SG::FireEmitter>("fire"),     make<SG::NewtonEmitter>("newton"),
        make<SG::RainEmitter>("rain"),     make<SG::SmokeEmitter>("smoke"),   make<SG::SphereEmitter>("sphere"),
        make<SG::BrownianEmitter>("brownian"), make<SG::SplineEmitter>("spline")};
    for (const auto& emitter : kinds) {
        // Each emitter owes three whole records and a half. The half never becomes a record, since
        // no time passes to add to it.
        emitter->getProps().spawnAccumulator = 3.5f;
        emitter->getProps().spread = 0.5f;
        root->addChild(emitter);
        system->addEmitter(emitter);
    }
    // The spline emitter is the last in the list. It needs its path before the scene is stored;
    // without one its records would be dead from the start.
    NodeKinds::addLinearPath(*kinds.back(), {0, 0, 0}, {10, 0, 0});
    kinds[4]->addController(Core::Ref<SG::Controller>(new SG::ParticleEmitterController));
    auto reflection = make<SG::ReflectionMesh>("mesh");
    reflection->setMesh(mesh);
    const std::vector<Core::Ref<SG::ParticleOperator>> ops = {
        make<SG::RadialForce>("radial"), make<SG::ReflectionPlane>("plane"), make<SG::ReflectionSphere>("ball"),
        reflection,  make<SG::Force>("force"), make<SG::ForceToVelocity>("integrate"), make<SG::VortexForce>("vortex")};
    for (const auto& op : ops) {
        root->addChild(op);
        system->addOperator(op);
    }
    // The node goes in after its emitters and operators, the order in which a scene walk should
    // meet them.
    root->addChild(system);

    const auto reread = SceneTest::reloadScene(SceneTest::storeScene(root, "particles"));
    ASSERT_TRUE(reread);
    // The first update emits the 3 records that each of the 8 emitters owes, 24 in all. The scene
    // time moves on, but the frame time stays 0, so the later updates add none.
    for (float t : {0.0f, 1.5f, 3.0f})
        reread->update(t);
    auto* found = dynamic_cast<SG::Particles*>(reread->getRoot()->find("system").get());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getEmitters().size(), kinds.size());
    EXPECT_EQ(found->getOperators().size(), ops.size());
    EXPECT_EQ(found->getParticles().size(), 3u * kinds.size()) << "the stored spawns, no frame time";

    SceneTest::expectScenesRewriteUnchanged();
}

}
