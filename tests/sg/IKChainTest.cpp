#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "sg/controllers/IKChain.h"
#include "sg/nodes/Group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SceneTest::makeNode;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;

constexpr float kPi = 3.1415927f;

// A joint marker under `parent`.
Core::Ref<SG::IKJoint> jointUnder(const Core::Ref<SG::Node>& parent, const std::string& name)
{
    auto joint = makeNode<SG::IKJoint>(name);
    parent->addChild(joint);
    return joint;
}

Core::Ref<SG::IKGoal> goalUnder(const Core::Ref<SG::Node>& parent, const std::string& name,
                                const Math::Vector3& position, const Core::Ref<SG::Node>& effector, float weight)
{
    auto goal = makeNode<SG::IKGoal>(name, position);
    goal->setEffector(effector);
    goal->setWeight(weight);
    parent->addChild(goal);
    return goal;
}

Core::Ref<SG::Group> groupUnder(const Core::Ref<SG::Node>& parent, const std::string& name,
                                const Math::Vector3& position)
{
    auto group = makeNode<SG::Group>(name, position);
    parent->addChild(group);
    return group;
}

void turnsFreely(SG::IKJoint& joint)
{
    joint.setRotate(2, true);
    joint.setRotateLow(Math::Vector3(-kPi, -kPi, -kPi));
    joint.setRotateHigh(Math::Vector3(kPi, kPi, kPi));
    joint.setRotateDamping(Math::Vector3(1, 1, 1));
}

// Shoulder at the origin, elbow and hand one unit apart along x, each a
// joint's parent so every kept step refreshes the rest of the arm; the
// shoulder and elbow turn by bank, visited from the hand back (a straight
// arm visited from the shoulder first points itself at the goal and then
// sees it straight ahead at every joint). A bank turns a node clockwise
// about z while the solver predicts a turn about the world matrix's z
// column, so the rig is mirrored in z (as left-handed rigs are), which
// makes the two agree.
struct Arm {
    Core::Ref<SG::Group> root = makeNode<SG::Group>("rig");
    Core::Ref<SG::IKController> solver = makeNode<SG::IKController>("solver");
    Core::Ref<SG::Group> shoulder, elbow, hand;
    Core::Ref<SG::IKGoal> goal;

    Arm(const Math::Vector3& target, float weight)
    {
        root->setScale(Math::Vector3(1, 1, -1));
        // First child: the solver sees the goal as last updated.
        root->addChild(solver);
        shoulder = groupUnder(root, "shoulder", Math::Vector3(0, 0, 0));
        elbow = groupUnder(shoulder, "elbow", Math::Vector3(1, 0, 0));
        hand = groupUnder(elbow, "hand", Math::Vector3(1, 0, 0));
        auto js = jointUnder(shoulder, "js");
        auto je = jointUnder(elbow, "je");
        turnsFreely(*js);
        turnsFreely(*je);
        solver->addJoint(js);
        solver->addJoint(je);
        solver->addJoint(jointUnder(hand, "jh"));
        goal = goalUnder(root, "goal", target, hand, weight);
        solver->addGoal(goal);
        solver->setForward(false);
    }
};

class SGIKChain : public NodeKinds::Fixture {};

TEST_F(SGIKChain, ATwoJointArmReachesAReachableGoalOverFrames)
{
    Arm arm(Math::Vector3(0.5f, 1.2f, 0), 1.0f);
    // The goal's world position is zero until its first update: the first
    // frame aims at the origin.
    arm.root->update(0.0f);
    EXPECT_LT(arm.hand->getWorldPosition().length(), 1e-3f);
    for (float t : {1.0f, 2.0f}) {
        arm.root->update(t);
        const Math::Vector3 reached = arm.hand->getWorldPosition();
        EXPECT_NEAR(reached.x, 0.5f, 1e-3f) << t;
        EXPECT_NEAR(reached.y, 1.2f, 1e-3f) << t;
        EXPECT_NEAR(reached.z, 0.0f, 1e-6f) << t;
    }
    EXPECT_EQ(arm.shoulder->getPosition(), Math::Vector3(0, 0, 0)) << "rotation joints leave positions";
}

// v turned as a node's bank turns it: clockwise about its z, the other way
// from the right-handed sense.
std::array<double, 3> bankTurn(double angle, const std::array<double, 3>& v)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * v[0] + s * v[1], c * v[1] - s * v[0], v[2]};
}

// The arm of two unit links along `along`, banked about the z axis of a rig
// turned by `tilt`, so that in the world the joints turn about x, y or an
// oblique axis; mirrored in z as the arm is. The goal lies in the arm's
// plane in the rig's frame: the hand ends at it, or straight toward one out
// of reach. Heading and pitch turn a node about its y and x while the solver
// predicts a turn about the x and y columns, so a chain turns about another
// axis by its rig.
struct PlaneCase {
    std::string name;
    Math::Vector3 tilt;
    Math::Vector3 along;
    Math::Vector3 goal;
};

void PrintTo(const PlaneCase& c, std::ostream* out)
{
    const auto components = [](const Math::Vector3& v) { return std::array<float, 3>{v.x, v.y, v.z}; };
    TestSupport::describe(out, c.name, "tilt", components(c.tilt), "along", components(c.along), "goal",
                          components(c.goal));
}

class SGIKPlane : public NodeKinds::Fixture, public testing::WithParamInterface<PlaneCase> {};

TEST_P(SGIKPlane, TheHandReachesTheGoalInTheArmsPlane)
{
    const PlaneCase& c = GetParam();
    auto root = makeNode<SG::Group>("rig");
    root->setScale(Math::Vector3(1, 1, -1));
    root->setRotation(c.tilt);
    auto solver = makeNode<SG::IKController>("solver");
    root->addChild(solver);
    auto shoulder = groupUnder(root, "shoulder", Math::Vector3(0, 0, 0));
    auto elbow = groupUnder(shoulder, "elbow", c.along);
    auto hand = groupUnder(elbow, "hand", c.along);
    for (const auto& link : {shoulder, elbow}) {
        auto joint = jointUnder(link, "j" + link->getName());
        turnsFreely(*joint);
        solver->addJoint(joint);
    }
    // Without an axis: the refresh after a kept step reaches the hand.
    solver->addJoint(jointUnder(hand, "jhand"));
    auto goal = goalUnder(root, "goal", c.goal, hand, 1.0f);
    solver->addGoal(goal);
    solver->setForward(false);
    // The first frame sees the goal at the origin.
    for (float t : {0.0f, 1.0f, 2.0f})
        root->update(t);

    const auto inDouble = [](const Math::Vector3& v) { return std::array<double, 3>{v.x, v.y, v.z}; };
    const double reach = std::min(1.0, 2.0 / double(c.goal.length()));
    std::array<double, 3> expected = inDouble(c.goal);
    for (double& component : expected)
        component *= reach;
    for (const auto& link : {shoulder, elbow}) {
        EXPECT_EQ(link->getRotation().x, 0.0f) << link->getName();
        EXPECT_EQ(link->getRotation().y, 0.0f) << link->getName();
    }
    // Where the angles the solver left put the hand, in the rig's frame.
    const std::array<double, 3> along = inDouble(c.along);
    std::array<double, 3> forearm = bankTurn(double(elbow->getRotation().z), along);
    for (std::size_t i = 0; i < 3; ++i)
        forearm[i] += along[i];
    const std::array<double, 3> reached = bankTurn(double(shoulder->getRotation().z), forearm);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(reached[i], expected[i], 1e-3) << "the angles' hand, component " << i;
    const Math::Vector3 world = root->getWorldMatrix().transformPoint(
        Math::Vector3(float(expected[0]), float(expected[1]), float(expected[2])));
    const Math::Vector3 handAt = hand->getWorldPosition();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(handAt[i], world[i], 1e-3f) << "the hand in the world, component " << i;
}

// A rig heading a quarter turn carries its z onto the world's -x (mirrored,
// +x); one pitched a quarter onto +y (mirrored, -y).
INSTANTIATE_TEST_SUITE_P(
    Table, SGIKPlane,
    testing::Values(PlaneCase{"AboutWorldX", {kPi / 2, 0, 0}, {1, 0, 0}, {0.5f, 1.2f, 0}},
                    PlaneCase{"AboutWorldY", {0, kPi / 2, 0}, {0, 1, 0}, {-1.2f, 0.5f, 0}},
                    PlaneCase{"AboutAnObliqueAxis", {0.5f, -0.7f, 0.3f}, {1, 0, 0}, {0.5f, 1.2f, 0}},
                    PlaneCase{"AboutAnotherObliqueAxisTowardNegativeComponents", {-1.0f, 0.4f, 2.0f},
                              {0.6f, -0.8f, 0}, {-0.3f, -1.1f, 0}},
                    PlaneCase{"OutOfReachTheArmPointsAtTheGoal", {0.3f, 0.9f, -0.6f}, {1, 0, 0}, {-1.5f, 2.5f, 0}}),
    TestSupport::CaseName());

TEST_F(SGIKChain, ZeroWeightsTakeNoStepButClearTheRotations)
{
    Arm arm(Math::Vector3(1, 1, 0), 0.0f);
    arm.shoulder->setRotation(Math::Vector3(0.25f, 0.5f, 0.75f));
    arm.elbow->setRotation(Math::Vector3(0, 0, 1));
    for (float t : {0.0f, 1.0f}) {
        arm.root->update(t);
        EXPECT_EQ(arm.shoulder->getRotation(), Math::Vector3(0, 0, 0));
        EXPECT_EQ(arm.elbow->getRotation(), Math::Vector3(0, 0, 0));
        EXPECT_EQ(arm.hand->getWorldPosition(), Math::Vector3(2, 0, 0));
    }
}

TEST_F(SGIKChain, AJointWithDefaultsMovesNothing)
{
    Arm arm(Math::Vector3(1, 1, 0), 1.0f);
    for (SG::IKJoint* joint : arm.solver->getJoints())
        joint->setRotate(2, false);
    arm.root->update(0.0f);
    arm.root->update(1.0f);
    EXPECT_EQ(arm.hand->getWorldPosition(), Math::Vector3(2, 0, 0));
}

struct GoalSpec {
    Math::Vector3 position;
    float weight;
    bool effector = true;
};

// One translation step along x of a slider (the effector) toward goals.
struct TranslateCase {
    std::string name;
    float start;
    std::function<void(SG::IKJoint&)> setUp;
    std::vector<GoalSpec> goals;
    bool kept;
    float x;
};

void PrintTo(const TranslateCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "start", c.start); }

void limits(SG::IKJoint& j, float low, float high, float damping)
{
    j.setTranslate(0, true);
    j.setTranslateLow(Math::Vector3(low, 0, 0));
    j.setTranslateHigh(Math::Vector3(high, 0, 0));
    j.setTranslateDamping(Math::Vector3(damping, 0, 0));
}

std::vector<TranslateCase> translateCases()
{
    const Math::Vector3 at3(3, 0, 0);
    return {
        {"WholeStepWithinTheLimits", 0, [](auto& j) { limits(j, -10, 10, 1); }, {{at3, 1}}, true, 3},
        {"DampingScalesTheStep", 0, [](auto& j) { limits(j, -10, 10, 0.5f); }, {{at3, 1}}, true, 1.5f},
        {"DampingAboveOneLeavesItWhole", 0, [](auto& j) { limits(j, -10, 10, 4); }, {{at3, 1}}, true, 3},
        {"ClampedAtTheHighLimit", 0, [](auto& j) { limits(j, -1, 0.5f, 1); }, {{at3, 1}}, true, 0.5f},
        {"FactorZeroOnlyTheClampMoves", 0, [](auto& j) { limits(j, 1, 2, 0); }, {{at3, 1}}, true, 1},
        {"FactorZeroInsideTheLimitsIsRejected", 0, [](auto& j) { limits(j, -1, 1, 0); }, {{at3, 1}}, false, 0},
        {"LimitsZeroProposeZeroKeptWhenCloser", 2, [](auto& j) { limits(j, 0, 0, 1); }, {{{-1, 0, 0}, 1}}, true, 0},
        {"LimitsZeroProposeZeroRejectedWhenFarther", 2, [](auto& j) { limits(j, 0, 0, 1); }, {{at3, 1}}, false, 2},
        {"AClampedChangeOfZeroIsRejected", 0.5f, [](auto& j) { limits(j, -1, 0.5f, 1); }, {{at3, 1}}, false, 0.5f},
        {"OpposingGoalsOfEqualWeightCancel", 0, [](auto& j) { limits(j, -10, 10, 1); },
         {{at3, 1}, {{-3, 0, 0}, 1}}, false, 0},
        {"WeightsSummingToZeroTakeNoStep", 0, [](auto& j) { limits(j, -10, 10, 1); },
         {{at3, 1}, {{-3, 0, 0}, -1}}, false, 0},
        {"WeightedMeanOfTheGoals", 0, [](auto& j) { limits(j, -10, 10, 1); },
         {{at3, 3}, {{1, 0, 0}, 1}}, true, 2.5f},
        {"AMissingEffectorCountsAtTheOrigin", 5, [](auto& j) { limits(j, -10, 10, 1); },
         {{{2, 0, 0}, 1, false}}, true, 7},
    };
}

class SGIKTranslateStep : public NodeKinds::Fixture, public testing::WithParamInterface<TranslateCase> {};

TEST_P(SGIKTranslateStep, MovesTheParentOrKeepsIt)
{
    const TranslateCase& c = GetParam();
    auto root = makeNode<SG::Group>("root");
    auto slider = groupUnder(root, "slider", Math::Vector3(c.start, 0, 0));
    auto joint = jointUnder(slider, "joint");
    c.setUp(*joint);
    std::vector<Core::Ref<SG::IKGoal>> held;
    std::vector<SG::IKGoal*> goals;
    for (const GoalSpec& spec : c.goals) {
        held.push_back(goalUnder(root, "goal", spec.position, spec.effector ? Core::Ref<SG::Node>(slider) : Core::Ref<SG::Node>(), spec.weight));
        goals.push_back(held.back().get());
    }
    root->update(0.0f);
    EXPECT_EQ(joint->translateStep(0, goals), c.kept);
    EXPECT_EQ(slider->getPosition(), Math::Vector3(c.x, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Table, SGIKTranslateStep, testing::ValuesIn(translateCases()), TestSupport::CaseName());

TEST_F(SGIKChain, RotationStepTurnsTowardTheGoalWithinTheLimits)
{
    auto root = makeNode<SG::Group>("root");
    auto pivot = groupUnder(root, "pivot", Math::Vector3(0, 0, 0));
    auto tip = groupUnder(pivot, "tip", Math::Vector3(1, 0, 0));
    auto joint = jointUnder(pivot, "joint");
    turnsFreely(*joint);
    auto goal = goalUnder(root, "goal", Math::Vector3(0, 1, 0), tip, 1.0f);
    const std::vector<SG::IKGoal*> goals{goal.get()};
    root->update(0.0f);

    EXPECT_TRUE(joint->rotateStep(2, goals));
    EXPECT_NEAR(pivot->getRotation().z, kPi / 2, 1e-6f) << "a quarter turn about z";

    pivot->setRotation(Math::Vector3(0, 0, 0));
    joint->setRotateHigh(Math::Vector3(0, 0, 0.5f));
    EXPECT_TRUE(joint->rotateStep(2, goals));
    EXPECT_EQ(pivot->getRotation().z, 0.5f) << "clamped at the limit";
    EXPECT_FALSE(joint->rotateStep(2, goals)) << "at the limit the change is 0";
    EXPECT_EQ(pivot->getRotation().z, 0.5f);

    // The tip on the axis: no direction to turn in.
    tip->setPosition(Math::Vector3(0, 0, 0));
    root->update(0.0f);
    pivot->setRotation(Math::Vector3(0, 0, 0));
    EXPECT_FALSE(joint->rotateStep(2, goals));
}

TEST_F(SGIKChain, AJointWithoutASceneNodeParentTakesNoStep)
{
    SG::IKJoint loose;
    loose.setTranslate(0, true);
    loose.setTranslateHigh(Math::Vector3(10, 10, 10));
    auto goal = makeNode<SG::IKGoal>("goal");
    goal->setWeight(1.0f);
    const std::vector<SG::IKGoal*> goals{goal.get()};
    EXPECT_FALSE(loose.translateStep(0, goals));
    EXPECT_FALSE(loose.rotateStep(0, goals));
    EXPECT_EQ(loose.getAxis(1), Math::Vector3(0, 1, 0));
    loose.updateParentTransform();
}

// A slides along x toward a goal 3 units on; B and C are markers below it.
// One pass: the refresh after A's step reaches the joints after A in the
// list, whatever order they are visited in.
struct RefreshCase {
    std::string name;
    std::vector<int> order;
    bool forward;
    float bx;
    float cx;
};

void PrintTo(const RefreshCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "order", c.order, "forward", c.forward);
}

class SGIKRefresh : public NodeKinds::Fixture, public testing::WithParamInterface<RefreshCase> {};

TEST_P(SGIKRefresh, ReachesOnlyTheJointsListedAfterTheOneThatMoved)
{
    const RefreshCase& c = GetParam();
    auto root = makeNode<SG::Group>("root");
    auto a = groupUnder(root, "a", Math::Vector3(0, 0, 0));
    auto b = groupUnder(a, "b", Math::Vector3(1, 0, 0));
    auto cc = groupUnder(b, "c", Math::Vector3(1, 0, 0));
    const Core::Ref<SG::IKJoint> joints[] = {jointUnder(a, "ja"), jointUnder(b, "jb"), jointUnder(cc, "jc")};
    limits(*joints[0], -10, 10, 1);
    auto goal = goalUnder(root, "goal", Math::Vector3(5, 0, 0), cc, 1.0f);
    root->update(0.0f);

    auto solver = makeNode<SG::IKController>("solver");
    for (int i : c.order)
        solver->addJoint(joints[i]);
    solver->addGoal(goal);
    solver->setIterations(1);
    solver->setForward(c.forward);
    solver->preUpdate(0.0f);
    EXPECT_EQ(a->getWorldPosition(), Math::Vector3(3, 0, 0));
    EXPECT_EQ(b->getWorldPosition(), Math::Vector3(c.bx, 0, 0));
    EXPECT_EQ(cc->getWorldPosition(), Math::Vector3(c.cx, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Table, SGIKRefresh,
                         testing::Values(RefreshCase{"RootFirst", {0, 1, 2}, true, 4, 5},
                                         RefreshCase{"RootFirstVisitedBackwards", {0, 1, 2}, false, 4, 5},
                                         RefreshCase{"TipFirstLagsBehind", {2, 1, 0}, true, 1, 2}),
                         TestSupport::CaseName());

TEST_F(SGIKChain, SettersKeepTheirBounds)
{
    SG::IKController solver;
    EXPECT_EQ(solver.getIterations(), 128);
    EXPECT_TRUE(solver.isForward());
    solver.setIterations(0);
    EXPECT_EQ(solver.getIterations(), 1);
    solver.setIterations(-5);
    EXPECT_EQ(solver.getIterations(), 1);
    EXPECT_FALSE(solver.isDrawable());
    EXPECT_FALSE(SG::IKGoal().isDrawable());
    EXPECT_FALSE(SG::IKJoint().isDrawable());
}

TEST_F(SGIKChain, LinkKeepsJointsAndGoalsFoundAndDropsTheRest)
{
    auto root = makeNode<SG::Group>("root");
    auto j1 = jointUnder(root, "j1");
    auto j2 = jointUnder(root, "j2");
    groupUnder(root, "plain", Math::Vector3(0, 0, 0));
    auto effector = groupUnder(root, "hand", Math::Vector3(0, 0, 0));
    auto goal = makeNode<SG::IKGoal>("goal");
    root->addChild(goal);
    std::string names;
    appendU32(names, 6);
    for (const char* name : {"j1", "missing", "plain", "j2", "j1", ""})
        appendString(names, name);
    appendU32(names, 3);
    for (const char* name : {"goal", "j1", "goal"})
        appendString(names, name);
    std::string body = NodeKinds::nodeRecord("solver") + names;
    auto solver = makeNode<SG::IKController>("solver");
    std::istringstream in(body);
    solver->read(in);
    root->addChild(solver);
    root->linkAll(root);
    ASSERT_EQ(solver->getJoints().size(), 2u);
    EXPECT_EQ(solver->getJoints()[0], j1.get());
    EXPECT_EQ(solver->getJoints()[1], j2.get());
    ASSERT_EQ(solver->getGoals().size(), 1u);
    EXPECT_EQ(solver->getGoals()[0], goal.get());
    EXPECT_TRUE(solver->getJointNames().empty());
    EXPECT_EQ(solver->chargedBytes(), 2 * sizeof(SG::IKJoint*) + sizeof(SG::IKGoal*))
        << "the room of the names and of what they did not find goes back";

    // Linked, it writes the names of what it holds.
    std::string linked = NodeKinds::nodeRecord("solver");
    appendU32(linked, 2);
    appendString(linked, "j1");
    appendString(linked, "j2");
    appendU32(linked, 1);
    appendString(linked, "goal");
    EXPECT_EQ(TestSupport::hex(SceneTest::body(*solver)), TestSupport::hex(linked));

    solver->removeJoint(j1);
    solver->removeGoal(goal);
    ASSERT_EQ(solver->getJoints().size(), 1u);
    EXPECT_EQ(solver->getJoints()[0], j2.get());
    EXPECT_TRUE(solver->getGoals().empty());
}

// Thinned, the nodes kept are spread over the whole list, in order, first
// and last included, so the whole chain still bends.
template <class T>
void expectSpreadEvenly(const std::vector<T*>& held, std::size_t kept, const char* prefix, int listed)
{
    ASSERT_EQ(held.size(), kept);
    std::vector<int> indices;
    for (const T* node : held)
        indices.push_back(std::stoi(node->getName().substr(std::string(prefix).size())));
    EXPECT_EQ(indices.front(), 0);
    EXPECT_EQ(indices.back(), listed - 1);
    if (kept < 2)
        return;
    const int narrowest = (listed - 1) / (static_cast<int>(kept) - 1);
    const int widest = (listed - 1 + static_cast<int>(kept) - 2) / (static_cast<int>(kept) - 1);
    for (std::size_t i = 1; i < indices.size(); ++i) {
        EXPECT_GE(indices[i] - indices[i - 1], narrowest) << i;
        EXPECT_LE(indices[i] - indices[i - 1], widest) << i;
    }
}

// A pass costs axes x (goals + 8 x joints): a chain is thinned only when
// one pass of it all passes 2^20, both lists by one stride.
struct LinkCase {
    const char* name;
    int joints;
    int axes;
    int goals;
    std::size_t keptJoints;
    std::size_t keptGoals;
};

void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

const LinkCase kLinkCases[] = {
    // 200 x (1 + 1,600) = 320,200.
    {"TwoHundredJointsOnOneAxis", 200, 1, 1, 200, 1},
    // Joints without an axis cost nothing, whatever the lists hold.
    {"LongListsWithoutAxes", 300, 0, 300, 300, 300},
    // 256 x (2,048 + 2,048) is 2^20 exactly.
    {"OnePassOfTheWholeBudget", 256, 1, 2048, 256, 2048},
    // One goal more: every 2nd of each, 128 x (1,025 + 1,024).
    {"OneGoalPastIt", 256, 1, 2049, 128, 1025},
    // 1,800 x 2,700 past it; every 2nd still costs 900 x 1,350, every 3rd
    // 600 x 900.
    {"EveryAxisOfLongLists", 300, 6, 300, 100, 100},
};

class SGIKLink : public NodeKinds::Fixture, public testing::WithParamInterface<LinkCase> {};

TEST_P(SGIKLink, ThinsTheChainOnlyPastOnePassOfTheFramesWork)
{
    const LinkCase& c = GetParam();
    auto root = makeNode<SG::Group>("root");
    std::string names;
    appendU32(names, static_cast<std::uint32_t>(c.joints));
    for (int i = 0; i < c.joints; ++i) {
        auto joint = jointUnder(root, "j" + std::to_string(i));
        for (int k = 0; k < c.axes; ++k) {
            if (k < 3)
                joint->setTranslate(k, true);
            else
                joint->setRotate(k - 3, true);
        }
        appendString(names, "j" + std::to_string(i));
    }
    appendU32(names, static_cast<std::uint32_t>(c.goals));
    for (int i = 0; i < c.goals; ++i) {
        root->addChild(makeNode<SG::IKGoal>("g" + std::to_string(i)));
        appendString(names, "g" + std::to_string(i));
    }
    auto solver = makeNode<SG::IKController>("solver");
    std::istringstream in(NodeKinds::nodeRecord("solver") + names);
    solver->read(in);
    solver->link(root);
    expectSpreadEvenly(solver->getJoints(), c.keptJoints, "j", c.joints);
    expectSpreadEvenly(solver->getGoals(), c.keptGoals, "g", c.goals);

    std::vector<std::string> expected;
    const auto warned = [&expected](std::size_t kept, int all, const char* what) {
        if (kept < static_cast<std::size_t>(all))
            expected.push_back(std::to_string(kept) + " of the " + std::to_string(all) + " " + what +
                               ", spread evenly over the list, so that one pass fits a frame's work");
    };
    warned(c.keptJoints, c.joints, "joints");
    warned(c.keptGoals, c.goals, "goals");
    std::vector<std::string> lowered;
    solver->describeLowered(lowered);
    // Fewer passes a frame are said after the lists.
    if (!lowered.empty() && lowered.back().find("passes a frame") != std::string::npos)
        lowered.pop_back();
    EXPECT_EQ(lowered, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SGIKLink, testing::ValuesIn(kLinkCases), TestSupport::CaseName());

// Added one by one, a joint or goal that would take one pass past the
// frame's work is left out; a joint without an axis still adds to every
// refresh.
TEST_F(SGIKChain, AddingPastOnePassOfTheFramesWorkIsRefused)
{
    auto root = makeNode<SG::Group>("root");
    auto solver = makeNode<SG::IKController>("solver");
    const auto joint = [&](int i, bool free) {
        auto j = jointUnder(root, "j" + std::to_string(i));
        j->setTranslate(0, free);
        return j;
    };
    for (int i = 0; i < 256; ++i)
        solver->addJoint(joint(i, true));
    const auto goal = [&](const std::string& name) {
        auto g = makeNode<SG::IKGoal>(name);
        root->addChild(g);
        return g;
    };
    for (int i = 0; i < 2048; ++i)
        solver->addGoal(goal("g" + std::to_string(i)));
    ASSERT_EQ(solver->getJoints().size(), 256u);
    ASSERT_EQ(solver->getGoals().size(), 2048u);
    solver->addGoal(goal("past"));
    solver->addJoint(joint(256, true));
    solver->addJoint(joint(257, false));
    EXPECT_EQ(solver->getJoints().size(), 256u);
    EXPECT_EQ(solver->getGoals().size(), 2048u);
}

// A chain of 200 links along x, each turned by its own joint within 0.005
// either way, the tip far from a goal it cannot reach: every joint takes
// its step in the first frame that sees the goal. Mirrored in z as the arm
// is, so that a bank turns the way the solver predicts.
TEST_F(SGIKChain, ALongChainWithinTheBudgetSolvesEveryJoint)
{
    constexpr int kLinks = 200;
    auto root = makeNode<SG::Group>("rig");
    root->setScale(Math::Vector3(1, 1, -1));
    auto solver = makeNode<SG::IKController>("solver");
    root->addChild(solver);
    std::vector<Core::Ref<SG::Group>> links;
    Core::Ref<SG::Node> parent = root;
    std::string names;
    appendU32(names, kLinks);
    for (int i = 0; i < kLinks; ++i) {
        auto link = groupUnder(parent, "link" + std::to_string(i), Math::Vector3(i == 0 ? 0.0f : 1.0f, 0, 0));
        auto joint = jointUnder(link, "j" + std::to_string(i));
        joint->setRotate(2, true);
        joint->setRotateLow(Math::Vector3(0, 0, -0.005f));
        joint->setRotateHigh(Math::Vector3(0, 0, 0.005f));
        joint->setRotateDamping(Math::Vector3(1, 1, 1));
        appendString(names, "j" + std::to_string(i));
        links.push_back(link);
        parent = link;
    }
    auto tip = groupUnder(parent, "tip", Math::Vector3(1, 0, 0));
    goalUnder(root, "goal", Math::Vector3(0, 400, 0), tip, 1.0f);
    appendU32(names, 1);
    appendString(names, "goal");
    std::istringstream in(NodeKinds::nodeRecord("solver") + names);
    solver->read(in);
    solver->setForward(false);
    root->linkAll(root);
    ASSERT_EQ(solver->getJoints().size(), std::size_t(kLinks));

    // The goal's world position is the origin until its first update.
    root->update(0.0f);
    root->update(1.0f);
    std::vector<int> unsolved;
    for (int i = 0; i < kLinks; ++i)
        if (links[static_cast<std::size_t>(i)]->getRotation().z == 0.0f)
            unsolved.push_back(i);
    EXPECT_TRUE(unsolved.empty()) << unsolved.size() << " joints never turned, from link " << unsolved.front();
    EXPECT_GT(tip->getWorldPosition().y, 1.0f) << "the chain bends toward the goal";
}

TEST_F(SGIKChain, GoalLinksItsNodesAndKeepsNamesThatFoundNothing)
{
    auto root = makeNode<SG::Group>("root");
    auto target = groupUnder(root, "target", Math::Vector3(1, 2, 3));
    auto goal = makeNode<SG::IKGoal>("goal");
    std::string fields;
    appendString(fields, "target");
    appendString(fields, "nowhere");
    appendF32(fields, 0.5f);
    std::istringstream in(NodeKinds::nodeRecord("goal") + fields);
    goal->read(in);
    target->addChild(goal);
    root->linkAll(root);
    EXPECT_EQ(goal->getTarget().get(), target.get());
    EXPECT_FALSE(goal->getEffector());
    EXPECT_EQ(goal->getWeight(), 0.5f);
    root->update(0.0f);
    EXPECT_EQ(goal->getGoalPosition(), Math::Vector3(1, 2, 3));
    EXPECT_EQ(goal->getEffectorPosition(), Math::Vector3(0, 0, 0));

    target->setName("renamed");
    std::string renamed;
    appendString(renamed, "renamed");
    appendString(renamed, "nowhere");
    appendF32(renamed, 0.5f);
    EXPECT_EQ(TestSupport::hex(SceneTest::body(*goal)), TestSupport::hex(NodeKinds::nodeRecord("goal") + renamed));
}

// Bodies after the node record, read and written back unlinked.
using NodeKinds::StreamCase;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<StreamCase> streamCases()
{
    return {
        {"Joint", "IKJoint",
         [](std::string& b) {
             b += TestSupport::bytes({1, 0, 2});
             for (float v : {-1.0f, -2.0f, kNaN, 1.0f, 2.0f, 3.0f, 0.5f, 1.5f, -0.5f})
                 appendF32(b, v);
             b += TestSupport::bytes({0, 1, 0});
             for (float v : {-3.0f, 0.0f, 0.0f, 3.0f, 1e30f, 0.0f, 1.0f, 0.25f, 2.0f})
                 appendF32(b, v);
         }},
        {"Goal", "IKGoal",
         [](std::string& b) {
             appendString(b, "target");
             appendString(b, "hand");
             appendF32(b, -0.75f);
         }},
        {"GoalWithoutNames", "IKGoal",
         [](std::string& b) {
             appendString(b, "");
             appendString(b, "");
             appendF32(b, 0.0f);
         }},
        {"Controller", "IKController",
         [](std::string& b) {
             appendU32(b, 2);
             appendString(b, "shoulder");
             appendString(b, "");
             appendU32(b, 1);
             appendString(b, "goal");
         }},
    };
}

class SGIKStream : public NodeKinds::Fixture, public testing::WithParamInterface<StreamCase> {};

TEST_P(SGIKStream, ReadsAndWritesBackByteForByte)
{
    NodeKinds::expectRoundTrip(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SGIKStream, testing::ValuesIn(streamCases()), TestSupport::CaseName());

TEST_F(SGIKChain, NameCountsBeyondTheStreamAreRefused)
{
    struct Cut {
        std::uint32_t joints;
        std::uint32_t goals;
        const char* message;
    };
    for (const Cut& cut : {Cut{3, 0, "IK joint names cut short"}, Cut{0xffffffffu, 0, "IK joint names cut short"},
                           Cut{2, 2, "IK goal names cut short"}, Cut{2, 0xffffffffu, "IK goal names cut short"}}) {
        std::string body = NodeKinds::nodeRecord("solver");
        appendU32(body, cut.joints);
        appendString(body, "a");
        appendString(body, "b");
        if (cut.joints == 2) {
            appendU32(body, cut.goals);
            appendString(body, "g");
        }
        SG::IKController solver;
        std::istringstream in(body);
        TestSupport::expectRuntimeError([&] { solver.read(in); }, cut.message);
    }
}

}
