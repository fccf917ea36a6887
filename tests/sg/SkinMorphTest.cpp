/*
 * Builds small scenes by hand and checks what the skin and morph controllers do to a model's
 * vertices, to their own streams and to the memory total. Stream bodies are put together field by
 * field and read by a controller; a skin then needs a link from the root to turn its stored names
 * into bones. Updating the root or the model runs the controller, which rewrites the positions of
 * the model's mesh, and the tests read them back through at(). Both fixtures start the mesh away
 * from the expected results, so an untouched vertex differs from a moved one.
 */
#include "MeshTestSupport.h"
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "params/Variable.h"
#include "sg/controllers/MorphController.h"
#include "sg/controllers/SkinController.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Model.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;
using SceneTest::makeNode;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The one triangle uses vertices 0, 1 and 2, so at least three positions are needed; further ones
// become vertices that no triangle uses. The flag defaults to dynamic because the controllers
// leave a static mesh alone.
Core::Ref<SG::Mesh> meshOf(const std::vector<Math::Vector3>& positions, std::uint16_t flags = SG::MESH_DYNAMIC,
                           const std::string& name = "mesh")
{
    std::vector<SG::Vertex> vertices;
    for (const Math::Vector3& p : positions)
        vertices.push_back(vertex(p.x, p.y, p.z));
    auto mesh = MeshTest::makeMesh(vertices, {triangle(0, 1, 2)});
    mesh->setFlags(flags);
    mesh->setName(name);
    return mesh;
}

Core::Ref<SG::Model> modelOf(const Core::Ref<SG::Mesh>& mesh)
{
    auto model = makeNode<SG::Model>("model");
    model->setMesh(mesh);
    return model;
}

// The controller record of a kind without variables.
std::string controllerRecord(const std::string& typeName)
{
    std::string body;
    appendU32(body, 0);
    appendString(body, typeName);
    return body;
}

// Lays out the body in the order it is read: controller record, one byte for the bound flag, a
// 32-bit count, then the names. The flag is an int, so the stream test can also write a 2.
std::string skinBody(int bound, const std::vector<std::string>& names)
{
    std::string body = controllerRecord("Skin") + TestSupport::bytes({bound});
    appendU32(body, static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names)
        appendString(body, name);
    return body;
}

// The skin returned holds names only and has no bones until it is linked to a tree that contains
// them.
Core::Ref<SG::SkinController> readSkin(const std::string& body)
{
    Core::Ref<SG::SkinController> skin(new SG::SkinController);
    std::istringstream in(body);
    skin->read(in);
    return skin;
}

// The radius matters to a later bind; weights set by hand do not depend on it.
Core::Ref<SG::Bone> boneUnder(const Core::Ref<SG::Node>& parent, const std::string& name,
                              const Math::Vector3& position, float radius = 1.0f)
{
    auto bone = makeNode<SG::Bone>(name, position);
    bone->setRadius(radius);
    parent->addChild(bone);
    return bone;
}

void expectNear(const Math::Vector3& got, const Math::Vector3& want, float tolerance, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " component " << i;
}

// A skinned model of three vertices under a root with two bones, b1 at
// (1, 0, 0) turned a quarter by heading and b2 at (0, 2, 0).
class SGSkin : public NodeKinds::Fixture {
protected:
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        root = makeNode<SG::Group>("root");
        b1 = boneUnder(root, "b1", Math::Vector3(1, 0, 0));
        b1->setRotation(Math::Vector3(1.5707964f, 0, 0));
        b2 = boneUnder(root, "b2", Math::Vector3(0, 2, 0));
        // A vertex the skin skips stays at these positions, which tells it apart from one that
        // collapsed to the origin for want of weight.
        model = modelOf(meshOf({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}));
        root->addChild(model);
    }

    // The skin as read with the flag and names, linked from the root.
    Core::Ref<SG::SkinController> skinFrom(int bound, const std::vector<std::string>& names)
    {
        auto skin = readSkin(skinBody(bound, names));
        // The controller has to be on the model before linkAll, which reaches it from the root and
        // resolves its names.
        model->addController(skin);
        root->linkAll(root);
        return skin;
    }

    // Looks the mesh up on each call, so after setMesh the same index refers to the new mesh.
    const Math::Vector3& at(std::size_t i) { return model->getMesh()->getVertex(i).position; }

    Core::Ref<SG::Group> root;
    Core::Ref<SG::Bone> b1, b2;
    Core::Ref<SG::Model> model;
};

TEST_F(SGSkin, HalfwayBetweenTwoBonesAndCollapsedWithoutWeight)
{
    // Two entries each: the third vertex is beyond them and weighs 0.
    for (const auto& bone : {b1, b2})
        bone->resizeInfluences(2);
    // The two weights of vertex 0 sum to 1: 0.5 * (1, 0, 1) + 0.5 * (1, 2, 0) gives (1, 1, 0.5).
    b1->setWeight(0, 0.5f);
    b1->setRestPosition(0, Math::Vector3(1, 0, 0));
    b2->setWeight(0, 0.5f);
    b2->setRestPosition(0, Math::Vector3(1, 0, 0));
    // A rest position without a weight: entry 1 weighs 0 in both bones, so (3, 3, 3) must not show
    // in the result.
    b2->setRestPosition(1, Math::Vector3(3, 3, 3));
    skinFrom(1, {"b1", "b2"});
    root->update(0.0f);
    root->update(0.0f);
    // b1 carries (1, 0, 0) to (1, 0, 1), b2 to (1, 2, 0).
    expectNear(at(0), Math::Vector3(1, 1, 0.5f), 1e-6f, "halfway");
    EXPECT_EQ(at(1), Math::Vector3(0, 0, 0)) << "all weights 0";
    EXPECT_EQ(at(2), Math::Vector3(0, 0, 0)) << "beyond the bones' entries";
}

TEST_F(SGSkin, ANameStoredTwiceCountsTheBoneTwice)
{
    b2->resizeInfluences(3);
    // Half the weight, met twice: 0.5 * (1, 2, 0) added two times gives (1, 2, 0), where counting
    // the bone once would give (0.5, 1, 0).
    b2->setWeight(0, 0.5f);
    b2->setRestPosition(0, Math::Vector3(1, 0, 0));
    // Only the two "b2" entries find a bone: "nowhere" matches no node, "root" is a group, and the
    // empty name finds nothing.
    const auto skin = skinFrom(1, {"b2", "b2", "nowhere", "root", ""});
    ASSERT_EQ(skin->getBones().size(), 2u);
    root->update(0.0f);
    root->update(0.0f);
    EXPECT_EQ(at(0), Math::Vector3(1, 2, 0));
    // Linking gives the names up; from then on the bone list alone records what was found.
    EXPECT_TRUE(skin->getBoneNames().empty());
}

TEST_F(SGSkin, NotBoundStaticOrNotOnAModelMovesNothing)
{
    b2->resizeInfluences(3);
    // With full weight b2 would carry vertex 0 away from (5, 5, 5), so finding it still there
    // means the skin did not move it.
    b2->setWeight(0, 1.0f);
    skinFrom(0, {"b2"});
    root->update(0.0f);
    EXPECT_EQ(at(0), Math::Vector3(5, 5, 5)) << "bound 0";

    auto still = modelOf(meshOf({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, SG::MESH_STATIC));
    root->addChild(still);
    auto skin = readSkin(skinBody(1, {"b2"}));
    still->addController(skin);
    skin->link(root);
    root->update(0.0f);
    EXPECT_EQ(still->getMesh()->getVertex(0).position, Math::Vector3(5, 5, 5)) << "static";

    // A group has no mesh to move, so nothing is compared here: the update and the direct apply
    // only have to return.
    auto group = makeNode<SG::Group>("group");
    auto other = readSkin(skinBody(1, {"b2"}));
    group->addController(other);
    other->link(root);
    group->update(0.0f);
    other->apply(0.0f);
}

TEST_F(SGSkin, AHiddenModelIsStillSkinned)
{
    b2->resizeInfluences(3);
    // No rest position is set, so entry 0 rests at the bone's origin and full weight puts the
    // vertex at b2's own position, (0, 2, 0).
    b2->setWeight(0, 1.0f);
    skinFrom(1, {"b2"});
    model->setDrawable(false);
    root->update(0.0f);
    root->update(0.0f);
    EXPECT_EQ(at(0), Math::Vector3(0, 2, 0));
}

TEST_F(SGSkin, AddingOrRemovingABoneUnbinds)
{
    auto skin = skinFrom(1, {"b1"});
    EXPECT_TRUE(skin->isBound());
    // addBone ignores a bone that is held already, unlike linking, which keeps a bone once for
    // each time its name is stored.
    skin->addBone(b1);
    EXPECT_EQ(skin->getBones().size(), 1u) << "held already";
    // A change to the bone list, here by adding and below by removing, clears the bound flag until
    // bind runs again.
    skin->addBone(b2);
    EXPECT_FALSE(skin->isBound());
    skin->bind();
    EXPECT_TRUE(skin->isBound());
    skin->removeBone(b1);
    EXPECT_FALSE(skin->isBound());
    EXPECT_EQ(skin->getBones().size(), 1u);
}

// A second skin binds a bone the first one shares to a mesh of its own: the
// first then moves by the bone's entries as that bind left them, weights
// and rest positions alike, and vertices past them weigh 0.
struct SharedBoneCase {
    std::string name;
    // Its size becomes the shared bone's entry count, which decides how many of the first skin's
    // vertices can still move.
    std::vector<Math::Vector3> otherMesh;
    // The first skin's five vertices once the bone moved to (10, 0, 0).
    std::vector<Math::Vector3> expected;
};

// GoogleTest finds this by argument lookup and prints the case with it instead of the raw bytes of
// the struct.
void PrintTo(const SharedBoneCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "other vertices", c.otherMesh.size());
}

class SGSkinSharedBone : public SGSkin, public testing::WithParamInterface<SharedBoneCase> {};

TEST_P(SGSkinSharedBone, TheOtherSkinsBindIsWhatMoves)
{
    const SharedBoneCase& c = GetParam();
    // Every vertex of the first mesh lies within the bone's radius.
    model->setMesh(meshOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}}));
    auto shared = boneUnder(root, "shared", Math::Vector3(0, 0, 0), 2.0f);
    auto other = modelOf(meshOf(c.otherMesh, SG::MESH_DYNAMIC, "other"));
    root->addChild(other);
    // Both records carry bound 0, so neither skin moves its mesh before its own bind below.
    auto first = readSkin(skinBody(0, {"shared"}));
    auto second = readSkin(skinBody(0, {"shared"}));
    model->addController(first);
    other->addController(second);
    root->linkAll(root);
    root->update(0.0f);
    // This bind gives the shared bone five entries, one for each vertex of the first mesh; the
    // second bind replaces them, which the entry count then shows.
    first->bind();
    root->update(0.0f);
    second->bind();
    ASSERT_EQ(shared->getInfluenceCount(), c.otherMesh.size());

    // The entries were taken with the bone at the origin, so moving it by 10 along x adds 10 to
    // each weighted rest position: (0, 1.5, 0) goes to (10, 1.5, 0).
    shared->setPosition(Math::Vector3(10, 0, 0));
    root->update(1.0f);
    root->update(1.0f);
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        expectNear(at(i), c.expected[i], 1e-5f, "vertex " + std::to_string(i));
    // The second skin's own lists were built by its bind.
    expectNear(other->getMesh()->getVertex(1).position, Math::Vector3(10, 1.5f, 0), 1e-5f, "other vertex 1");
}

// (5, 0, 0) and (0, 0, 9) lie beyond the radius and weigh 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SGSkinSharedBone,
    testing::Values(
        SharedBoneCase{"FewerVertices",
                       {{5, 0, 0}, {0, 1.5f, 0}, {0, 0, 0.5f}},
                       {{0, 0, 0}, {10, 1.5f, 0}, {10, 0, 0.5f}, {0, 0, 0}, {0, 0, 0}}},
        SharedBoneCase{"AsManyVertices",
                       {{5, 0, 0}, {0, 1.5f, 0}, {0, 0, 0.5f}, {0, 0, 9}, {1, 0, 1}},
                       {{0, 0, 0}, {10, 1.5f, 0}, {10, 0, 0.5f}, {0, 0, 0}, {11, 0, 1}}},
        SharedBoneCase{"MoreVertices",
                       {{5, 0, 0}, {0, 1.5f, 0}, {0, 0, 0.5f}, {0, 0, 9}, {1, 0, 1}, {0, 1, 0}, {1, 0, 0}},
                       {{0, 0, 0}, {10, 1.5f, 0}, {10, 0, 0.5f}, {0, 0, 0}, {11, 0, 1}}}),
    TestSupport::CaseName());

struct WeightCase {
    std::string name;
    // A negative radius is no reach at all: it selects weighting by inverse distance.
    float radius;
    float distance;
    float weight;
};

void PrintTo(const WeightCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "radius", c.radius, "distance", c.distance);
}

class SGSkinBindWeight : public testing::TestWithParam<WeightCase> {};

TEST_P(SGSkinBindWeight, FromRadiusAndDistance)
{
    const WeightCase& c = GetParam();
    EXPECT_EQ(SG::SkinController::bindWeight(c.radius, c.distance), c.weight);
}

// At half the radius the expected 2.3283064e-10 is 0.5 to the power 32, so the weight falls off
// very steeply. A negative radius gives 1 / distance, as in 1 / 4 = 0.25. At distance 0 the weight
// is 1 whether the radius is positive, zero or negative, so no division by zero shows, and a NaN
// in either argument gives 0.
INSTANTIATE_TEST_SUITE_P(Table, SGSkinBindWeight,
                         testing::Values(WeightCase{"HalfTheRadius", 2, 1, 2.3283064e-10f},
                                         WeightCase{"AtTheBone", 2, 0, 1},
                                         WeightCase{"OnTheRadius", 2, 2, 0},
                                         WeightCase{"BeyondTheRadius", 2, 3, 0},
                                         WeightCase{"RadiusZeroAtTheBone", 0, 0, 1},
                                         WeightCase{"RadiusZeroAway", 0, 0.5f, 0},
                                         WeightCase{"NegativeRadiusInverseDistance", -1, 4, 0.25f},
                                         WeightCase{"NegativeRadiusAtTheBone", -1, 0, 1},
                                         WeightCase{"NaNDistance", 2, kNaN, 0},
                                         WeightCase{"NaNRadius", kNaN, 1, 0}),
                         TestSupport::CaseName());

TEST_F(SGSkin, BindNormalisesAndLeavesUnreachedVerticesAtZero)
{
    // b1 reaches (1, 0, 0) only, b2 (0, 2, 0) only; (5, 0, 0) is out of both.
    b1->setRotation(Math::Vector3(0, 0, 0));
    // With no rotation and b1 at the origin, its rest positions equal the mesh positions, hence
    // the (1, 0, 0) expected for vertex 0.
    b1->setPosition(Math::Vector3(0, 0, 0));
    b1->setRadius(2.0f);
    // Vertex 0 is 1 away from b1, half its radius, and vertex 2 is 2.5 away, beyond it. b2 keeps
    // radius 1 and lies 0.5 from vertex 2, so each of these vertices has a single bone, whose
    // weight normalises to 1.
    auto mesh = meshOf({{1, 0, 0}, {5, 0, 0}, {0, 2.5f, 0}});
    model->setMesh(mesh);
    auto skin = skinFrom(0, {"b1", "b2"});
    root->update(0.0f);
    skin->bind();
    // bind gives a bone one entry for each vertex of the mesh, including those it does not reach.
    ASSERT_EQ(b1->getInfluenceCount(), 3u);
    ASSERT_EQ(b2->getInfluenceCount(), 3u);
    EXPECT_EQ(b1->getWeight(0), 1.0f) << "2.3e-10 alone, normalised";
    EXPECT_EQ(b2->getWeight(0), 0.0f);
    EXPECT_EQ(b1->getWeight(1), 0.0f);
    EXPECT_EQ(b2->getWeight(1), 0.0f);
    EXPECT_EQ(b1->getWeight(2), 0.0f);
    EXPECT_EQ(b2->getWeight(2), 1.0f);
    EXPECT_EQ(b1->getRestPosition(0), Math::Vector3(1, 0, 0));
    // Rest positions are relative to the bone: (0, 2.5, 0) less b2's (0, 2, 0).
    EXPECT_EQ(b2->getRestPosition(2), Math::Vector3(0, 0.5f, 0));
    EXPECT_TRUE(skin->isBound());

    root->update(1.0f);
    EXPECT_EQ(mesh->getVertex(0).position, Math::Vector3(1, 0, 0));
    EXPECT_EQ(mesh->getVertex(1).position, Math::Vector3(0, 0, 0)) << "no bone reaches it";
    EXPECT_EQ(mesh->getVertex(2).position, Math::Vector3(0, 2.5f, 0));

    // Two bones share the vertex in proportion: 1 / 4 at distance 4
    // against 1 / 1 at distance 1.
    b1->setRadius(-1.0f);
    b2->setRadius(-1.0f);
    b1->setPosition(Math::Vector3(-3, 0, 0));
    b2->setPosition(Math::Vector3(1, 1, 0));
    root->update(1.0f);
    skin->bind();
    // Before normalising the weights are 0.25 and 1, so the shares are 0.25 / 1.25 and 1 / 1.25.
    EXPECT_FLOAT_EQ(b1->getWeight(0), 0.2f);
    EXPECT_FLOAT_EQ(b2->getWeight(0), 0.8f);
}

TEST_F(SGSkin, StreamBodyReadsAndWritesBack)
{
    // These skins are not linked, so the names, even an empty one, and the flag value 2 have to
    // come back just as they were read.
    for (const std::string& body : {skinBody(1, {"b1", "", "b2"}), skinBody(2, {}), skinBody(0, {"x"})}) {
        // The registered class name and a zero byte come first; the shorter type name "Skin"
        // follows inside the controller record.
        const std::string bytes = std::string("SkinController") + '\0' + body;
        std::istringstream in(bytes);
        const auto object = Core::CreatorRegistry::instance().readObject(in);
        ASSERT_TRUE(object);
        // A read that stopped early would leave bytes behind for whatever is read next.
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
        std::ostringstream out;
        Core::CreatorRegistry::instance().writeObject(out, object);
        EXPECT_EQ(TestSupport::hex(out.str()), TestSupport::hex(bytes));
    }
    // Linked, the names of the bones found.
    auto skin = skinFrom(1, {"b1", "nowhere", "b1"});
    // "nowhere" is dropped, and b1 is written twice because the bone list holds it twice.
    EXPECT_EQ(TestSupport::hex(SceneTest::body(*skin)), TestSupport::hex(skinBody(1, {"b1", "b1"})));
}

// Linked, a skin pays for the bones it found and no more: the room its
// names took, and the room set aside for names that found nothing, go back.
TEST_F(SGSkin, LinkedItPaysForTheRoomOfTheBonesFoundAlone)
{
    // The reset comes after the fixture has built its nodes, so the total compared below counts
    // what is charged from here on.
    Core::MemoryTotal::reset();
    auto skin = skinFrom(0, {"b1", "nowhere", "b2", "gone", ""});
    ASSERT_EQ(skin->getBones().size(), 2u);
    // Five names were read and two found a bone, so two pointers are paid for, not five.
    EXPECT_EQ(skin->chargedBytes(), 2 * sizeof(SG::Bone*));
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 2 * sizeof(SG::Bone*)) << "the total holds what the skin says it pays";
}

TEST_F(SGSkin, BoneCountsBeyondTheStreamAreRefused)
{
    // Two names follow the count: 3 is one too many, and 0xffffffff has to end in the same error
    // rather than in a huge allocation.
    for (const std::uint32_t count : {3u, 0xffffffffu}) {
        std::string body = controllerRecord("Skin") + TestSupport::bytes({1});
        appendU32(body, count);
        appendString(body, "a");
        appendString(body, "b");
        SG::SkinController skin;
        std::istringstream in(body);
        TestSupport::expectRuntimeError([&] { skin.read(in); }, "skin bone names cut short");
    }
}

// Three targets of three vertices: vertex 0 is (1, 0, 0), (0, 1, 0) and
// (0, 0, 1) in T0, T1, T2; the mesh starts elsewhere.
class SGMorph : public NodeKinds::Fixture {
protected:
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        model = modelOf(meshOf({{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}));
        morph = Core::Ref<SG::MorphController>(new SG::MorphController);
        model->addController(morph);
        // Each target puts vertex 0 on an axis of its own, so the components of the blended vertex
        // are the weights of T0, T1 and T2 themselves.
        const Math::Vector3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int k = 0; k < 3; ++k)
            morph->addTarget(meshOf({units[k], units[k] * 2.0f, units[k] * 3.0f}, SG::MESH_STATIC,
                                    "T" + std::to_string(k)));
    }

    void setAmount(float amount)
    {
        // Casting to a reference makes a variable of another type throw std::bad_cast.
        dynamic_cast<Core::FloatVariable&>(*morph->find("Amount")).setValue(amount);
    }

    const Math::Vector3& at(std::size_t i) { return model->getMesh()->getVertex(i).position; }

    Core::Ref<SG::Model> model;
    Core::Ref<SG::MorphController> morph;
};

struct AmountCase {
    std::string name;
    float amount;
    Math::Vector3 vertex0;
};

void PrintTo(const AmountCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "amount", c.amount); }

class SGMorphAmount : public SGMorph, public testing::WithParamInterface<AmountCase> {};

TEST_P(SGMorphAmount, BlendsTheTargets)
{
    setAmount(GetParam().amount);
    model->update(0.0f);
    expectNear(at(0), GetParam().vertex0, 1e-6f, "vertex 0");
    // Vertex 2 is three times vertex 0 in each target, so both the result and the tolerance scale
    // by 3.
    expectNear(at(2), GetParam().vertex0 * 3.0f, 3e-6f, "vertex 2");
}

// At 1.25 the blend is a Catmull-Rom step a quarter of the way from T1 to T2, with T0 as the
// neighbour on both sides because the targets wrap round. T0 weighs -0.0703125 - 0.0234375 =
// -0.09375, T1 0.8671875 and T2 0.2265625, which sum to 1.
const Math::Vector3 kSegment125(-0.09375f, 0.8671875f, 0.2265625f);

// Amounts wrap at the target count: 3 becomes 0 and 4.25 becomes 1.25. Halfway, the inner targets
// weigh 0.5625 each and the outer two -0.0625 each; both outer ones are T2 here, hence -0.125. 3e9
// is a multiple of 3 that a float holds exactly but a 32-bit int cannot hold.
INSTANTIATE_TEST_SUITE_P(Table, SGMorphAmount,
                         testing::Values(AmountCase{"OneIsTheSecondTarget", 1, {0, 1, 0}},
                                         AmountCase{"ZeroIsTheFirst", 0, {1, 0, 0}},
                                         AmountCase{"ThreeCyclesToTheFirst", 3, {1, 0, 0}},
                                         AmountCase{"HalfBetweenTheFirstTwo", 0.5f, {0.5625f, 0.5625f, -0.125f}},
                                         AmountCase{"OneAndAQuarter", 1.25f, kSegment125},
                                         AmountCase{"FourAndAQuarterAsOneAndAQuarter", 4.25f, kSegment125},
                                         AmountCase{"FarBeyondAnyIntegerCycles", 3e9f, {1, 0, 0}}),
                         TestSupport::CaseName());

TEST_F(SGMorph, NegativeOrNonFiniteAmountsLeaveTheMesh)
{
    // A negative amount is not wrapped into the cycle, and NaN or infinity has no place in it.
    for (float amount : {-0.1f, kNaN, kInf, -kInf}) {
        setAmount(amount);
        model->update(0.0f);
        EXPECT_EQ(at(0), Math::Vector3(9, 9, 9)) << amount;
    }
}

TEST_F(SGMorph, TargetsOfAnotherSizeOrTooFewLeaveTheMesh)
{
    // addTarget turns down a mesh whose vertex count differs from that of the targets already
    // held.
    morph->addTarget(meshOf({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}));
    EXPECT_EQ(morph->getTargets().size(), 3u) << "another vertex count";

    // Now the model's mesh is the odd one: with four vertices against three it is left alone, even
    // at vertex 0, which each target has.
    auto bigger = meshOf({{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {6, 6, 6}});
    model->setMesh(bigger);
    model->update(0.0f);
    EXPECT_EQ(at(0), Math::Vector3(9, 9, 9));

    model->setMesh(meshOf({{9, 9, 9}, {8, 8, 8}, {7, 7, 7}}));
    const std::vector<Math::Vector3> any = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // These are new meshes that share only their names with the targets held, so removeTarget has
    // to match by name.
    auto t1 = meshOf(any, SG::MESH_STATIC, "T1");
    auto t2 = meshOf(any, SG::MESH_STATIC, "T2");
    morph->removeTarget(t1);
    morph->removeTarget(t2);
    ASSERT_EQ(morph->getTargets().size(), 1u);
    EXPECT_EQ(morph->getTargets()[0].name, "T0");
    model->update(0.0f);
    EXPECT_EQ(at(0), Math::Vector3(9, 9, 9)) << "a single target";
}

TEST_F(SGMorph, AHiddenModelOrAStaticMeshIsLeft)
{
    model->setDrawable(false);
    model->update(0.0f);
    EXPECT_EQ(at(0), Math::Vector3(9, 9, 9));
    model->setDrawable(true);
    // The model is drawable again, so the static flag alone keeps the controller from moving it.
    model->getMesh()->setFlags(SG::MESH_STATIC);
    model->update(0.0f);
    EXPECT_EQ(at(0), Math::Vector3(9, 9, 9));
}

// v and n are the counts claimed for vertices per target and for targets, while targets and
// vertices say how much data is really written, so a test can make them disagree.
std::string morphBody(std::uint32_t v, std::uint32_t n, int targets, int vertices)
{
    // The record of a fresh controller, its declared Amount with it, without
    // its two counts.
    std::string body = SceneTest::body(SG::MorphController());
    // Drops the last 8 bytes, the two 32-bit counts of a controller without targets.
    body.resize(body.size() - 8);
    appendU32(body, v);
    appendU32(body, n);
    for (int k = 0; k < targets; ++k) {
        appendString(body, "T" + std::to_string(k));
        // Eight floats make a vertex. The NaN at index 3 of each target checks that values pass
        // through without being altered.
        for (int i = 0; i < vertices * 8; ++i)
            appendF32(body, i == 3 ? kNaN : static_cast<float>(k * 100 + i) * 0.5f);
    }
    return body;
}

TEST_F(SGMorph, StreamBodyReadsAndWritesBack)
{
    const std::string bytes = std::string("MorphController") + '\0' + morphBody(2, 3, 3, 2);
    std::istringstream in(bytes);
    const auto object = Core::CreatorRegistry::instance().readObject(in);
    ASSERT_TRUE(object);
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
    const auto* read = dynamic_cast<const SG::MorphController*>(object.get());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->getTargets().size(), 3u);
    // The last float of vertex 1 is index 15, and in target 2 that is (200 + 15) * 0.5 = 107.5.
    EXPECT_EQ(read->getTargets()[2].vertices[1].texCoord.y, 107.5f);
    std::ostringstream out;
    Core::CreatorRegistry::instance().writeObject(out, object);
    EXPECT_EQ(TestSupport::hex(out.str()), TestSupport::hex(bytes));

    // Reading again replaces the targets.
    std::istringstream none(morphBody(0, 0, 0, 0));
    // The fixture's controller holds three targets before this read.
    morph->read(none);
    EXPECT_TRUE(morph->getTargets().empty());
}

TEST_F(SGMorph, CountsBeyondTheStreamAreRefused)
{
    struct Cut {
        std::uint32_t v;
        std::uint32_t n;
        int targets;
        int vertices;
    };
    // The first two cases lack a target and a vertex. 0x10000000 vertices of 32 bytes make 2^33
    // bytes, which wraps to 0 in 32 bits, and the fourth overflows further. In the last the
    // targets have no vertices, so only the missing names can reveal the false count.
    for (const Cut& cut : {Cut{2, 3, 2, 2}, Cut{2, 2, 2, 1}, Cut{0x10000000u, 1, 1, 1}, Cut{0xffffffffu, 0xffffffffu, 1, 1},
                           Cut{0, 0xffffffffu, 4, 0}}) {
        SG::MorphController controller;
        std::istringstream in(morphBody(cut.v, cut.n, cut.targets, cut.vertices));
        TestSupport::expectRuntimeError([&] { controller.read(in); }, "morph targets cut short");
    }
}

TEST_F(SGMorph, DeclaresItsAmount)
{
    EXPECT_EQ(morph->getTypeName(), "Morph");
    // By default a controller therefore shows its second target, as amount 1 does in the table
    // above.
    EXPECT_EQ(dynamic_cast<Core::FloatVariable&>(*morph->find("Amount")).value(), 1.0f);
    EXPECT_EQ(morph->find("Amount")->description(), "morph amount");
    EXPECT_EQ(SG::SkinController().getTypeName(), "Skin");
}

}
