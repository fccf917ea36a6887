// The work budgets of the scene nodes: the sizes of a real show keep every
// node's own behaviour, and the products a package can make large keep
// the whole picture at lower detail past their budgets.
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "sg/SceneDrawing.h"
#include "sg/controllers/IKChain.h"
#include "sg/controllers/SkinController.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using SceneTest::makeNode;

class SceneBudget : public NodeKinds::Fixture {};

// `joints` joint markers free on `axes` axes each (translations first), and
// `goals` goals, all under one root.
struct Chain {
    Core::Ref<SG::Group> root = makeNode<SG::Group>("root");
    Core::Ref<SG::IKController> solver = makeNode<SG::IKController>("solver");
    std::vector<Core::Ref<SG::Group>> links;

    Chain(std::size_t joints, int axes, std::size_t goals)
    {
        root->addChild(solver);
        for (std::size_t i = 0; i < joints; ++i) {
            auto link = makeNode<SG::Group>("link" + std::to_string(i), {static_cast<float>(i), 0, 0});
            root->addChild(link);
            auto joint = makeNode<SG::IKJoint>("joint" + std::to_string(i));
            for (int k = 0; k < axes; ++k) {
                if (k < 3)
                    joint->setTranslate(k, true);
                else
                    joint->setRotate(k - 3, true);
            }
            joint->setRotateLow(Math::Vector3(-1, -1, -1));
            joint->setRotateHigh(Math::Vector3(1, 1, 1));
            link->addChild(joint);
            solver->addJoint(joint);
            links.push_back(link);
        }
        for (std::size_t i = 0; i < goals; ++i) {
            auto goal = makeNode<SG::IKGoal>("goal" + std::to_string(i), {1, 2, 0});
            goal->setEffector(links.empty() ? Core::Ref<SG::Node>() : Core::Ref<SG::Node>(links.back()));
            goal->setWeight(1.0f);
            root->addChild(goal);
            solver->addGoal(goal);
        }
    }
};

// A chain free on all six axes, of this many joints and goals, costs one
// pass just within a frame's work.
constexpr std::size_t kFullJoints = 128;
constexpr std::size_t kFullGoals = 256;

struct PassCase {
    const char* name;
    std::size_t joints;
    int axes;
    std::size_t goals;
    // All the iterations, some but not all, or the one every chain runs.
    enum { All, Some, One } runs;
};

void PrintTo(const PassCase& c, std::ostream* out)
{
    *out << c.name;
}

class SceneBudgetPasses : public SceneBudget, public ::testing::WithParamInterface<PassCase> {};

TEST_P(SceneBudgetPasses, FollowTheSizeOfTheChain)
{
    const PassCase& c = GetParam();
    Chain chain(c.joints, c.axes, c.goals);
    const std::int32_t passes = chain.solver->framePasses();
    const std::int32_t all = chain.solver->getIterations();
    switch (c.runs) {
    case PassCase::All:
        EXPECT_EQ(passes, all);
        break;
    case PassCase::Some:
        EXPECT_GE(passes, 1);
        EXPECT_LT(passes, all);
        break;
    case PassCase::One:
        EXPECT_EQ(passes, 1);
        break;
    }
    // As many passes as the budget holds, and one past it.
    const std::int64_t pass = std::int64_t(c.joints) * c.axes *
                              (std::int64_t(c.goals) + SG::IKController::kRefreshWork * std::int64_t(c.joints));
    if (passes < all && c.runs != PassCase::One) {
        EXPECT_LE(passes * pass, SG::IKController::kMaxFrameWork);
        EXPECT_GT((passes + 1) * pass, SG::IKController::kMaxFrameWork);
    }
}

const PassCase kPasses[] = {
    {"AnArm", 3, 1, 1, PassCase::All},
    {"TenJointsFreeOnEveryAxis", 10, 6, 2, PassCase::All},
    {"NoJoints", 0, 6, 8, PassCase::All},
    {"NoAxes", 40, 0, 8, PassCase::All},
    {"ALongChain", 64, 6, kFullGoals, PassCase::Some},
    {"ManyGoals", 16, 6, kFullGoals, PassCase::Some},
    {"OnePassJustFits", kFullJoints, 6, kFullGoals, PassCase::One},
};

INSTANTIATE_TEST_SUITE_P(Chains, SceneBudgetPasses, ::testing::ValuesIn(kPasses), TestSupport::CaseName());

// A chain too dear for one pass within the budget still runs one: its
// joints move, where a chain left alone would only lose its rotations.
TEST_F(SceneBudget, AChainOfOnePassStillMovesItsJoints)
{
    Chain chain(kFullJoints, 6, kFullGoals);
    ASSERT_EQ(chain.solver->framePasses(), 1);
    chain.root->update(0.0f);
    std::size_t moved = 0;
    for (std::size_t i = 0; i < chain.links.size(); ++i)
        moved += chain.links[i]->getPosition() != Math::Vector3(static_cast<float>(i), 0, 0) ||
                         chain.links[i]->getRotation() != Math::Vector3(0, 0, 0)
                     ? 1
                     : 0;
    EXPECT_GT(moved, 0u);
}

// A plain operator costs a record one unit, a reflection mesh one for
// every eight triangles besides, a drawn mesh eight for each unit of its
// drawing.
TEST_F(SceneBudget, ARecordsWorkCountsItsOperatorsAndMesh)
{
    auto particles = makeNode<SG::Particles>("particles");
    EXPECT_EQ(particles->getWorkPerRecord(), 1u);
    particles->addOperator(Core::Ref<SG::ParticleOperator>(new SG::ForceToVelocity));
    particles->addOperator(Core::Ref<SG::ParticleOperator>(new SG::RadialForce));
    EXPECT_EQ(particles->getWorkPerRecord(), 3u);
    Core::Ref<SG::ReflectionMesh> reflection(new SG::ReflectionMesh);
    particles->addOperator(reflection);
    EXPECT_EQ(particles->getWorkPerRecord(), 4u) << "no mesh: no triangles";
    reflection->setMesh(NodeKinds::fan(80));
    EXPECT_EQ(particles->getWorkPerRecord(), 14u);
    const auto mesh = NodeKinds::fan(20);
    mesh->buildGroups();
    particles->setMesh(mesh);
    EXPECT_EQ(particles->getWorkPerRecord(), 14u + 8u * SG::meshDrawWork(*mesh));
}

// Spawns owed beyond the budget stay owed; the records of all nodes
// together count their work.
TEST_F(SceneBudget, NodesEmitNoMoreRecordsThanTheirWorkAllows)
{
    auto emitter = makeNode<SG::NewtonEmitter>("newton");
    emitter->getProps().spawnAccumulator = 1e30f;
    auto heavy = makeNode<SG::Particles>("heavy");
    heavy->addEmitter(emitter);
    for (int i = 0; i < 9; ++i)
        heavy->addOperator(Core::Ref<SG::ParticleOperator>(new SG::Force));
    const std::size_t before = SG::Particles::getTotalRecords();
    for (int step = 0; step < 4; ++step)
        heavy->step(0.1f);
    EXPECT_EQ(heavy->getParticles().size(), SG::Particles::kMaxRecords / 10);
    EXPECT_EQ(SG::Particles::getTotalRecords() - before, SG::Particles::kMaxRecords / 10 * 10);
    EXPECT_EQ(emitter->getProps().spawnAccumulator, 1e30f) << "the rest stays owed";

    auto plain = makeNode<SG::Particles>("plain");
    plain->addEmitter(emitter);
    for (int step = 0; step < 4; ++step)
        plain->step(0.1f);
    EXPECT_EQ(plain->getParticles().size(),
              std::min(SG::Particles::kMaxRecords, SG::Particles::kMaxTotalRecords - (before + SG::Particles::kMaxRecords / 10 * 10)));
}

// A thousand records drawn as a 500-triangle mesh from buffers are all
// held: the mesh costs its draw call, not its triangles.
TEST_F(SceneBudget, AThousandRecordsOfAMeshAreAllHeld)
{
    auto emitter = makeNode<SG::NewtonEmitter>("newton");
    emitter->getProps().spawnAccumulator = 1000.5f;
    auto particles = makeNode<SG::Particles>("particles");
    particles->addEmitter(emitter);
    const auto mesh = NodeKinds::fan(500);
    mesh->setFlags(SG::MESH_NORMALS | SG::MESH_STATIC);
    mesh->buildGroups();
    particles->setMesh(mesh);
    particles->step(0.1f);
    EXPECT_EQ(particles->getParticles().size(), 1000u);
}

// The balls of one update share a budget of points; the next update gives
// it afresh.
TEST_F(SceneBudget, BallsPastTheUpdatesPointsAddNothing)
{
    auto grid = makeNode<SG::CubeGrid>("grid");
    grid->setResolution(SG::CubeGrid::kMaxResolution);
    grid->setSize(2.0f);
    const std::int32_t middle = grid->getPointCount() / 2;
    // Each covers the whole lattice: one uses up the update's points.
    grid->addBall(Math::Vector3(0, 0, 0), 1.0f, 10.0f);
    const float once = grid->getPoint(middle).value;
    ASSERT_GT(once, 0.0f);
    grid->addBall(Math::Vector3(0, 0, 0), 1.0f, 10.0f);
    EXPECT_EQ(grid->getPoint(middle).value, once);
    grid->preUpdate(0.0f);
    grid->addBall(Math::Vector3(0, 0, 0), 1.0f, 10.0f);
    EXPECT_EQ(grid->getPoint(middle).value, once) << "decay 0 cleared the field; the ball added again";

    // Small balls fit many times over.
    auto small = makeNode<SG::CubeGrid>("small");
    small->setResolution(16);
    small->setSize(2.0f);
    for (int i = 0; i < 100; ++i)
        small->addBall(Math::Vector3(0, 0, 0), 0.01f, 10.0f);
    EXPECT_NEAR(small->getPoint(small->getPointCount() / 2).value, 100 * 0.01f, 1e-4f);
}

// A strip of more samples than a frame builds keeps its length with fewer
// samples.
TEST_F(SceneBudget, LongRibbonsAreBuiltOfFewerSamples)
{
    SG::Ribbon ribbon;
    NodeKinds::addLinearPath(ribbon, {-100, 5, 0}, {100, 5, 0});
    ribbon.setSegments(static_cast<std::int32_t>(SG::Ribbon::kMaxSamples) - 1);
    ribbon.setLength(1.0f);
    ribbon.postUpdate(50.0f);
    ASSERT_EQ(ribbon.getPositions().size(), 2 * static_cast<std::size_t>(SG::Ribbon::kMaxBuiltSamples));
    // Position(t) = (t, 5, 0): the first sample at t, the last a length back.
    EXPECT_NEAR(ribbon.getPositions().front().x, 50.0f, 1e-4f);
    EXPECT_NEAR(ribbon.getPositions().back().x, 49.0f, 1e-4f);

    std::vector<std::string> lowered;
    ribbon.describeLowered(lowered);
    EXPECT_EQ(lowered.size(), 1u);

    ribbon.setSegments(1 << 30);
    ribbon.postUpdate(50.0f);
    ASSERT_EQ(ribbon.getPositions().size(), 2 * static_cast<std::size_t>(SG::Ribbon::kMaxBuiltSamples))
        << "more samples than a strip counts";
    EXPECT_NEAR(ribbon.getPositions().back().x, 49.0f, 1e-4f);

    ribbon.setSegments(99);
    ribbon.postUpdate(50.0f);
    EXPECT_EQ(ribbon.getPositions().size(), 200u) << "a short strip keeps its samples";
    lowered.clear();
    ribbon.describeLowered(lowered);
    EXPECT_TRUE(lowered.empty());
}

// A skin of 40,000 vertices and 64 bones: every vertex is the sum over
// the bones that weigh on it, bone by bone, whichever bones those are.
TEST_F(SceneBudget, LargeSkinsFollowEveryBone)
{
    constexpr int kVertices = 40000, kBones = 64;
    auto root = makeNode<SG::Group>("root");
    std::vector<SG::Vertex> vertices;
    for (int i = 0; i < kVertices; ++i)
        vertices.push_back(MeshTest::vertex(0.01f * static_cast<float>(i), 0, 0));
    auto mesh = MeshTest::makeMesh(vertices, {MeshTest::triangle(0, 1, 2)});
    mesh->setFlags(SG::MESH_DYNAMIC);
    auto model = makeNode<SG::Model>("model");
    model->setMesh(mesh);
    root->addChild(model);
    Core::Ref<SG::SkinController> skin(new SG::SkinController);
    model->addController(skin);
    std::vector<Core::Ref<SG::Bone>> bones;
    for (int b = 0; b < kBones; ++b) {
        // 6.25 apart, each reaching its two neighbours.
        bones.push_back(makeNode<SG::Bone>("bone" + std::to_string(b), {6.25f * static_cast<float>(b), 0, 0}));
        bones.back()->setRadius(12.5f);
        root->addChild(bones.back());
        skin->addBone(bones.back());
    }
    root->update(0.0f);
    skin->bind();
    EXPECT_GT(skin->getInfluenceCount(kVertices - 1), 0u) << "the last vertex by the last bones";
    for (int b = 0; b < kBones; ++b)
        bones[std::size_t(b)]->setPosition({6.25f * static_cast<float>(b), 5.0f, static_cast<float>(b % 2)});
    root->update(0.0f);
    root->update(0.0f);
    for (std::size_t i = 0; i < std::size_t(kVertices); ++i) {
        Math::Vector3 sum(0, 0, 0);
        for (const auto& bone : bones)
            if (bone->getWeight(i) != 0.0f)
                sum += bone->toWorld(bone->getRestPosition(i)) * bone->getWeight(i);
        ASSERT_EQ(mesh->getVertex(i).position, sum) << "vertex " << i;
        ASSERT_NEAR(sum.y, 5.0f, 1e-3f) << "vertex " << i << " moved with its bones";
    }
}

// A real show's copies all have their frames; past the budget the copies
// kept still run the whole row, first to last.
TEST_F(SceneBudget, SplineMeshesSpreadTheCopiesTheyKeep)
{
    SG::SplineMesh node;
    // Position(t) = (t, 0, 0).
    NodeKinds::addLinearPath(node, {-100, 0, 0}, {100, 0, 0});
    node.setRange(-100, 100);
    node.setDistance(0.003f);
    node.setOffset(0.0f);
    const auto mesh = NodeKinds::fan(200);
    mesh->buildGroups();
    node.setMesh(mesh);
    node.setCount(1000);
    node.postUpdate(0.0f);
    ASSERT_EQ(node.getFrames().size(), 1000u);
    for (std::size_t i = 0; i < 1000; i += 111)
        EXPECT_NEAR(node.getFrames()[i].position.x, -100.0f + 0.003f * static_cast<float>(i), 1e-3f);

    mesh->setFlags(SG::MESH_NORMALS);
    node.setCount(SG::SplineMesh::kMaxCount);
    node.postUpdate(0.0f);
    const auto& frames = node.getFrames();
    ASSERT_GT(frames.size(), 1u);
    ASSERT_LT(frames.size(), std::size_t(SG::SplineMesh::kMaxCount)) << "client arrays cost their triangles";
    EXPECT_NEAR(frames.front().position.x, -100.0f, 1e-3f);
    EXPECT_NEAR(frames.back().position.x, -100.0f + 0.003f * (SG::SplineMesh::kMaxCount - 1), 0.01f);
    EXPECT_NEAR(frames.back().tangent.x, 1.0f, 1e-4f) << "turned toward the next copy of the row";
    std::vector<std::string> lowered;
    node.describeLowered(lowered);
    EXPECT_EQ(lowered.size(), 1u);
}

}
