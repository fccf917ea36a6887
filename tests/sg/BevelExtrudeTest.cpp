/*
 * Checks, without drawing, how the extrude and bevel controllers cut a face off a mesh and move
 * it. The basic path builds a unit square, gives it to a model, adds a controller and calls
 * addFace, then updates the model and reads the vertices back. addFace points the triangle at
 * three new copies of its vertices, and on a dynamic mesh update places those copies from their
 * sources. The storage tests write a model or scene to bytes and read it against a mesh found by
 * name, so the shared mesh library must be cleared and refilled with an undetached mesh in
 * between.
 */
#include "MeshTestSupport.h"
#include "NodeKindsTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "core/Streamable.h"
#include "math/Envelope.h"
#include "img/Image.h"
#include "img/ImageManager.h"
#include "sg/controllers/BevelExtrudeControllers.h"
#include "sg/controllers/TerrainController.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Terrain.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;
using V = Math::Vector3;

// 0 at t = 0 to 10 at t = 10.
Core::Ref<Math::Envelope> ramp()
{
    // The constant supplies the key at t = 0, so one more linear key completes the ramp, and t = 3
    // evaluates to 3.
    Core::Ref<Math::Envelope> envelope = NodeKinds::constant(0.0f);
    envelope->insertKey(Math::EnvelopeKey::createLinear(10.0f, 10.0f));
    return envelope;
}

// An envelope that exists but has no keys, as opposed to an empty Ref. The table expects it to
// count as 0 for an offset and as 1 for a scale.
Core::Ref<Math::Envelope> keyless() { return Core::Ref<Math::Envelope>(new Math::Envelope); }

const Core::Ref<Rend::Shader>& material()
{
    // The function-local static hands the same shader to both triangles of the square, which is
    // what lets them fall into one group.
    static const Core::Ref<Rend::Shader> shader(new Rend::Shader("faces.material"));
    return shader;
}

// The unit square in the y = 0 plane: face 0 (0, 0, 0), (1, 0, 0), (1, 0, 1)
// and face 1 (0, 0, 0), (1, 0, 1), (0, 0, 1), one material group.
Core::Ref<SG::Mesh> square(std::uint16_t flags = SG::MESH_DYNAMIC, const std::string& name = "square")
{
    auto mesh = MeshTest::makeMesh({vertex(0, 0, 0), vertex(1, 0, 0), vertex(1, 0, 1), vertex(0, 0, 1)},
                                   {triangle(0, 1, 2, material()), triangle(0, 2, 3, material())});
    mesh->setName(name);
    mesh->setFlags(flags);
    // Groups hold their own index lists, so they are built once the triangles exist; the detaching
    // tests then check that these lists are renewed.
    mesh->buildGroups();
    mesh->computeBounds();
    return mesh;
}

// The mesh may be an empty Ref; the ModelWithoutMesh case relies on that.
Core::Ref<SG::Model> modelOf(const Core::Ref<SG::Mesh>& mesh, const std::string& name = "model")
{
    auto model = SceneTest::makeNode<SG::Model>(name);
    model->setMesh(mesh);
    return model;
}

// The controller joins the node before it is returned, because addFace reaches the mesh through
// its owner and answers -1 when there is none.
template <class T>
Core::Ref<T> addTo(SG::Node& node)
{
    Core::Ref<T> controller(new T);
    node.addController(controller);
    return controller;
}

// Returns a copy of the indices, so the result does not depend on the group surviving a later
// addFace. An absent group throws from at() instead of being read out of range.
std::vector<std::uint32_t> groupIndices(const SG::Mesh& mesh, std::size_t group)
{
    const Rend::PrimitiveGroup& g = mesh.getGroups().items().at(group);
    return std::vector<std::uint32_t>(g.getIndices(), g.getIndices() + g.getCount());
}

// Uses writeObject so that the bytes can go back through readObject. BadEntries calls write
// directly instead, because it feeds the bytes to the read method of an existing controller.
template <class T>
std::string bytesOf(const Core::Ref<T>& object)
{
    std::ostringstream out;
    Core::writeObject(out, object);
    return out.str();
}

// The mesh library is one instance shared by the whole process and looked up by name, so it is
// emptied before and after a test; otherwise a "square" left by one test could be found by the
// next.
class BevelExtrude : public SceneTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        MeshTest::clearMeshLibrary();
    }
    void TearDown() override
    {
        MeshTest::clearMeshLibrary();
        Fixture::TearDown();
    }
};

// One row of the FaceMoves table: which controller to attach, the time to update to, and where the
// three copies must end up, in the corner order of face 0.
struct MoveCase {
    std::string name;
    // Adds the controller to the model and face 0 to it; returns the entry's copies.
    std::function<std::array<std::uint32_t, 3>(SG::Model&)> addFace;
    float t;
    std::array<V, 3> copies;
    // Makes the model undrawable before the face is added, to show that placement does not depend
    // on visibility.
    bool hidden = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MoveCase. It makes a failure show the case name and time.
void PrintTo(const MoveCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "t", c.t); }

// Captures by value, since the table is built before the test body calls the function and the
// parameters are gone by then.
std::function<std::array<std::uint32_t, 3>(SG::Model&)> extrudeBy(Core::Ref<Math::Envelope> amount, V direction)
{
    return [=](SG::Model& model) {
        auto c = addTo<SG::ExtrudeController>(model);
        EXPECT_EQ(c->addFace(0, amount, direction), 0);
        return c->getEntry(0)->newVertices;
    };
}

// The expected positions follow (source + offset * direction) * (scale * direction), component by
// component. With offset 1, scale 2 and direction (1, 1, 1), the corner (1, 0, 0) goes to (2, 1,
// 1) and then to (4, 2, 2). With both values 1 and direction (0, 0, 1), x and y are multiplied by
// zero, so (1, 0, 1) ends at (0, 0, 2).
std::function<std::array<std::uint32_t, 3>(SG::Model&)> bevelBy(Core::Ref<Math::Envelope> offset,
                                                                 Core::Ref<Math::Envelope> scale, V direction)
{
    return [=](SG::Model& model) {
        auto c = addTo<SG::BevelController>(model);
        EXPECT_EQ(c->addFace(0, offset, scale, direction), 0);
        return c->getEntry(0)->newVertices;
    };
}

class FaceMoves : public BevelExtrude, public testing::WithParamInterface<MoveCase> {};

TEST_P(FaceMoves, CopiesArePlacedFromTheSourcesAndTheSourcesStay)
{
    const MoveCase& c = GetParam();
    auto mesh = square();
    auto model = modelOf(mesh);
    model->setDrawable(!c.hidden);
    const std::array<std::uint32_t, 3> copies = c.addFace(*model);
    // The triangle must name the copies as soon as addFace returns, before an update has placed
    // them.
    EXPECT_EQ(mesh->getTriangle(0).v, copies);
    // Two updates at the same time must give the same place. If the amount were added to the
    // copies' current position, the case that floats 2 up would end at y = 4.
    for (int frame = 0; frame < 2; ++frame)
        model->update(c.t);
    for (std::size_t k = 0; k < 3; ++k) {
        const V& p = mesh->getVertex(copies[k]).position;
        EXPECT_NEAR(p.x, c.copies[k].x, 1e-6f) << k;
        EXPECT_NEAR(p.y, c.copies[k].y, 1e-6f) << k;
        EXPECT_NEAR(p.z, c.copies[k].z, 1e-6f) << k;
    }
    EXPECT_EQ(mesh->getVertex(1).position, V(1, 0, 0)) << "the neighbours' vertices never move";
    // Face 1 keeps the original vertices 0, 2 and 3, so the diagonal it shared with face 0 opens
    // when the copies move.
    EXPECT_EQ(mesh->getTriangle(1).v, (std::array<std::uint32_t, 3>{0, 2, 3}));
}

// Listed in the order of triangle 0, so that entry k is compared with copy k.
const std::array<V, 3> kFace0{V(0, 0, 0), V(1, 0, 0), V(1, 0, 1)};

// Directions are used as given, not normalised: at t = 3 the ramp gives 3, and direction (0, 0.5,
// 0) turns that into a lift of 1.5. A missing envelope must leave an extruded face in place and
// scale a bevelled one by 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FaceMoves,
    testing::Values(MoveCase{"ExtrudeByZeroLooksAttached", extrudeBy(NodeKinds::constant(0), V(0, 1, 0)), 0, kFace0},
                    MoveCase{"ExtrudeFloatsTwoUp", extrudeBy(NodeKinds::constant(2), V(0, 1, 0)), 0,
                             {V(0, 2, 0), V(1, 2, 0), V(1, 2, 1)}},
                    MoveCase{"ExtrudeFollowsItsEnvelope", extrudeBy(ramp(), V(0, 0.5f, 0)), 3,
                             {V(0, 1.5f, 0), V(1, 1.5f, 0), V(1, 1.5f, 1)}},
                    MoveCase{"ExtrudeWithoutEnvelopeStays", extrudeBy({}, V(0, 1, 0)), 5, kFace0},
                    MoveCase{"ExtrudeOfAHiddenModelMovesToo", extrudeBy(NodeKinds::constant(2), V(0, 1, 0)), 0,
                             {V(0, 2, 0), V(1, 2, 0), V(1, 2, 1)}, true},
                    MoveCase{"ExtrudeAlongThePlaneNormal",
                             [](SG::Model& model) {
                                 // Without a direction the face's own normal is used. The edges
                                 // (1, 0, 0) and (1, 0, 1) have the cross product (0, -1, 0), so
                                 // an amount of 2 moves the face to y = -2, opposite to the cases
                                 // that pass (0, 1, 0).
                                 auto c = addTo<SG::ExtrudeController>(model);
                                 EXPECT_EQ(c->addFace(0, NodeKinds::constant(2)), 0);
                                 return c->getEntry(0)->newVertices;
                             },
                             0,
                             {V(0, -2, 0), V(1, -2, 0), V(1, -2, 1)}},
                    MoveCase{"BevelDiagonalOffsetZeroScaleOneCoincides", bevelBy(NodeKinds::constant(0), NodeKinds::constant(1), V(1, 1, 1)),
                             0, kFace0},
                    MoveCase{"BevelPushesThenScalesComponentwise", bevelBy(NodeKinds::constant(1), NodeKinds::constant(2), V(1, 1, 1)), 0,
                             {V(2, 2, 2), V(4, 2, 2), V(4, 2, 4)}},
                    MoveCase{"BevelAlongZCollapsesOntoTheAxis", bevelBy(NodeKinds::constant(1), NodeKinds::constant(1), V(0, 0, 1)), 0,
                             {V(0, 0, 1), V(0, 0, 1), V(0, 0, 2)}},
                    MoveCase{"BevelWithoutScaleEnvelopeScalesByOne", bevelBy(NodeKinds::constant(1), {}, V(1, 1, 1)), 0,
                             {V(1, 1, 1), V(2, 1, 1), V(2, 1, 2)}},
                    MoveCase{"BevelWithKeylessScaleScalesByOne", bevelBy(keyless(), keyless(), V(1, 1, 1)), 0, kFace0},
                    MoveCase{"BevelOfAHiddenModelMovesToo", bevelBy(NodeKinds::constant(1), NodeKinds::constant(2), V(1, 1, 1)), 0,
                             {V(2, 2, 2), V(4, 2, 2), V(4, 2, 4)}, true}),
    TestSupport::CaseName());

struct RefusalCase {
    std::string name;
    // The node that owns the controller, or none.
    std::function<Core::Ref<SG::Node>(const Core::Ref<SG::Mesh>&)> owner;
    // The square has two triangles, so 2 is the first index out of range; 0xFFFFFFFF is the
    // largest value the type holds.
    std::uint32_t face;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "face", c.face); }

class FaceRefused : public BevelExtrude, public testing::WithParamInterface<RefusalCase> {};

TEST_P(FaceRefused, ReturnsMinusOneAndChangesNothing)
{
    auto mesh = square();
    const Core::Ref<SG::Node> owner = GetParam().owner(mesh);
    Core::Ref<SG::ExtrudeController> extrude(new SG::ExtrudeController);
    Core::Ref<SG::BevelController> bevel(new SG::BevelController);
    // An empty owner leaves both controllers unattached, which is the WithoutOwner case itself.
    if (owner) {
        owner->addController(extrude);
        owner->addController(bevel);
    }
    EXPECT_EQ(extrude->addFace(GetParam().face, NodeKinds::constant(1), V(0, 1, 0)), -1);
    // This overload has to take its direction from the triangle, so it too must refuse before a
    // missing mesh or face is used.
    EXPECT_EQ(extrude->addFace(GetParam().face, NodeKinds::constant(1)), -1);
    EXPECT_EQ(bevel->addFace(GetParam().face, NodeKinds::constant(1), NodeKinds::constant(1), V(0, 1, 0)), -1);
    EXPECT_EQ(bevel->addFace(GetParam().face, NodeKinds::constant(1), NodeKinds::constant(1)), -1);
    EXPECT_EQ(extrude->getEntryCount(), 0u);
    EXPECT_EQ(bevel->getEntryCount(), 0u);
    // Asking for an entry beyond the count yields null, so callers can test the pointer.
    EXPECT_EQ(extrude->getEntry(0), nullptr);
    EXPECT_EQ(mesh->getVertexCount(), 4u);
    EXPECT_EQ(mesh->getTriangle(0).v, (std::array<std::uint32_t, 3>{0, 1, 2}));
    if (owner) {
        // Update is also where waiting entries get attached, so it is run to confirm that the
        // refused calls left nothing behind that changes the mesh.
        owner->update(0);
        EXPECT_EQ(mesh->getVertexCount(), 4u);
    }
}

// The first three cases use face 0, which the square has, so the owner alone is the cause of the
// refusal; in the last two the owner is fine and the index is at fault.
INSTANTIATE_TEST_SUITE_P(
    Table, FaceRefused,
    testing::Values(RefusalCase{"WithoutOwner", [](const auto&) { return Core::Ref<SG::Node>(); }, 0},
                    RefusalCase{"OwnerNotAModel",
                                [](const auto&) { return Core::Ref<SG::Node>(SceneTest::makeNode<SG::Group>("g")); },
                                0},
                    RefusalCase{"ModelWithoutMesh",
                                [](const auto&) { return Core::Ref<SG::Node>(modelOf(Core::Ref<SG::Mesh>())); }, 0},
                    RefusalCase{"FaceEqualToTheTriangleCount",
                                [](const auto& mesh) { return Core::Ref<SG::Node>(modelOf(mesh)); }, 2},
                    RefusalCase{"FaceFarBeyond", [](const auto& mesh) { return Core::Ref<SG::Node>(modelOf(mesh)); },
                                0xFFFFFFFFu}),
    TestSupport::CaseName());

// The groups copy the triangles' indices: after detaching, they must name
// the copies, or the moved face is never drawn. Per-vertex data follows.
TEST_F(BevelExtrude, DetachingRebuildsTheGroupsTangentsAndAdjacency)
{
    auto mesh = square();
    // Tangents and adjacency are built before the face is detached, so that there is existing data
    // which must grow or be renewed.
    mesh->buildTangents();
    mesh->buildAdjacency();
    // A recognisable value on vertex 2, the third corner of face 0, which should reappear on its
    // copy, vertex 6.
    mesh->getTangents()[2].tangent = V(0, 0, 7);
    auto model = modelOf(mesh);
    auto extrude = addTo<SG::ExtrudeController>(*model);
    ASSERT_EQ(extrude->addFace(0, NodeKinds::constant(2), V(0, 1, 0)), 0);
    // Taken by value, so that the comparison after the second addFace does not hang on a pointer
    // into the controller's entries.
    const SG::ExtrudeEntry entry = *extrude->getEntry(0);
    EXPECT_EQ(entry.face, 0u);
    EXPECT_EQ(entry.oldVertices, (std::array<std::uint32_t, 3>{0, 1, 2}));
    // Copies are appended after the existing four vertices. The old indices keep their meaning,
    // which face 1 and the entry's sources depend on.
    EXPECT_EQ(entry.newVertices, (std::array<std::uint32_t, 3>{4, 5, 6}));
    EXPECT_TRUE(entry.attached);
    EXPECT_EQ(mesh->getVertexCount(), 7u);
    EXPECT_EQ(mesh->getVertex(6).position, V(1, 0, 1));
    ASSERT_EQ(mesh->getGroups().size(), 1u);
    EXPECT_EQ(groupIndices(*mesh, 0), (std::vector<std::uint32_t>{4, 5, 6, 0, 2, 3}));
    ASSERT_EQ(mesh->getTangents().size(), 7u);
    EXPECT_EQ(mesh->getTangents()[6].tangent, V(0, 0, 7)) << "the copy carries its source's tangent";
    ASSERT_EQ(mesh->getNeighbours().size(), 2u);
    EXPECT_EQ(mesh->getNeighbours()[0].neighbour, (std::array<std::int32_t, 3>{-1, -1, -1}))
        << "the detached face shares no side any more";

    // A second entry for the same face detaches the copies again.
    ASSERT_EQ(extrude->addFace(0, NodeKinds::constant(1), V(0, 1, 0)), 1);
    // The triangle already names 4, 5 and 6, so those become the sources of the second entry and
    // 7, 8 and 9 its copies.
    EXPECT_EQ(extrude->getEntry(1)->oldVertices, entry.newVertices);
    EXPECT_EQ(groupIndices(*mesh, 0), (std::vector<std::uint32_t>{7, 8, 9, 0, 2, 3}));
    // The entries must run in the order they were added: the first puts vertex 5 at y = 2, and the
    // second starts from there and adds 1, putting vertex 8 at y = 3.
    model->update(0);
    EXPECT_EQ(mesh->getVertex(5).position, V(1, 2, 0)) << "the first entry still writes its copies";
    EXPECT_EQ(mesh->getVertex(8).position, V(1, 3, 0)) << "placed from them";
}

TEST_F(BevelExtrude, AStaticMeshIsDetachedButNeverMoved)
{
    auto mesh = square(SG::MESH_NORMALS | SG::MESH_STATIC);
    auto model = modelOf(mesh);
    auto extrude = addTo<SG::ExtrudeController>(*model);
    ASSERT_EQ(extrude->addFace(1, NodeKinds::constant(2), V(0, 1, 0)), 0);
    EXPECT_EQ(groupIndices(*mesh, 0), (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6}));
    // Detaching changes the indices even on a static mesh, but update must leave the positions
    // alone, so copies 4 to 6 stay at y = 0 despite the amount of 2.
    model->update(0);
    for (std::uint32_t i = 4; i < 7; ++i)
        EXPECT_EQ(mesh->getVertex(i).position.y, 0.0f);
}

// Entries come from the stream with only face, direction and envelopes:
// they wait until the owner model has its mesh, then detach their faces.
struct AttachCase {
    std::string name;
    // Triggers the attaching; the two ways must lead to the same mesh and the same bytes.
    std::function<void(SG::Model&)> attach;
};

void PrintTo(const AttachCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class StoredEntries : public BevelExtrude, public testing::WithParamInterface<AttachCase> {};

TEST_P(StoredEntries, WaitAfterReadingAttachAndWriteTheSameBytes)
{
    auto mesh = square();
    auto model = modelOf(mesh);
    auto extrude = addTo<SG::ExtrudeController>(*model);
    ASSERT_EQ(extrude->addFace(0, NodeKinds::constant(2), V(0, 1, 0)), 0);
    // Face 1 gets an extrusion without an envelope, so its copies stay where they are and the
    // bevel added to the same face below starts from unmoved corners.
    ASSERT_EQ(extrude->addFace(1, {}, V(0, 1, 0)), 1);
    auto bevel = addTo<SG::BevelController>(*model);
    ASSERT_EQ(bevel->addFace(1, NodeKinds::constant(0.5f), {}, V(1, 1, 1)), 0);
    const std::string stored = bytesOf(model);
    MeshTest::clearMeshLibrary();

    // The model finds its mesh by name while being read, so a square with its four original
    // vertices must be in the library first. The one used above already has 13.
    SG::MeshLibrary::instance().add(square());
    std::istringstream in(stored);
    const auto read = Core::readObject<SG::Model>(in);
    ASSERT_TRUE(read->getMesh());
    SG::Mesh& fresh = *read->getMesh();
    ASSERT_EQ(read->getControllerCount(), 2u);
    const auto& readExtrude = dynamic_cast<const SG::ExtrudeController&>(*read->findController("Extrude"));
    const auto& readBevel = dynamic_cast<const SG::BevelController&>(*read->findController("Bevel"));
    ASSERT_EQ(readExtrude.getEntryCount(), 2u);
    ASSERT_EQ(readBevel.getEntryCount(), 1u);
    // Attachment is not part of the stored state, so an entry starts out waiting even though it
    // was attached when written.
    EXPECT_FALSE(readExtrude.getEntry(0)->attached);
    EXPECT_EQ(readExtrude.getEntry(1)->face, 1u);
    EXPECT_EQ(readExtrude.getEntry(1)->direction, V(0, 1, 0));
    EXPECT_EQ(fresh.getVertexCount(), 4u) << "nothing attached while reading";
    EXPECT_EQ(TestSupport::hex(bytesOf(read)), TestSupport::hex(stored)) << "waiting entries are written";

    GetParam().attach(*read);
    EXPECT_TRUE(readExtrude.getEntry(0)->attached);
    EXPECT_TRUE(readExtrude.getEntry(1)->attached);
    EXPECT_TRUE(readBevel.getEntry(0)->attached);
    // Three entries add three copies each to the four vertices: 4 + 9 = 13.
    EXPECT_EQ(fresh.getVertexCount(), 13u);
    EXPECT_EQ(fresh.getTriangle(0).v, readExtrude.getEntry(0)->newVertices);
    EXPECT_EQ(fresh.getTriangle(1).v, readBevel.getEntry(0)->newVertices);
    // The extrude controller was added first and so attaches first; the bevel then finds face 1
    // already pointing at the extruded copies and takes those as its sources.
    EXPECT_EQ(readBevel.getEntry(0)->oldVertices, readExtrude.getEntry(1)->newVertices);
    read->update(0);
    EXPECT_EQ(fresh.getVertex(readExtrude.getEntry(0)->newVertices[1]).position, V(1, 2, 0));
    // The third corner of face 1 is (0, 0, 1). An offset of 0.5 along (1, 1, 1) gives (0.5, 0.5,
    // 1.5), and the missing scale counts as 1.
    EXPECT_EQ(fresh.getVertex(readBevel.getEntry(0)->newVertices[2]).position, V(0.5f, 0.5f, 1.5f));
    EXPECT_EQ(TestSupport::hex(bytesOf(read)), TestSupport::hex(stored)) << "attached entries are written";
    // A further update must see that the entries are attached; attaching again would append nine
    // more vertices.
    read->update(1);
    EXPECT_EQ(fresh.getVertexCount(), 13u) << "attached once";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StoredEntries,
    testing::Values(AttachCase{"AtLink", [](SG::Model& model) { model.linkAll(Core::Ref<SG::Node>(&model)); }},
                    AttachCase{"AtTheFirstUpdate", [](SG::Model& model) { model.update(0); }}),
    TestSupport::CaseName());

TEST_F(BevelExtrude, AStoredFaceTheMeshLacksWaitsAndIsWrittenBack)
{
    SG::MeshLibrary::instance().add(square());
    auto model = modelOf(SG::MeshLibrary::instance().find("square"));
    auto extrude = addTo<SG::ExtrudeController>(*model);
    ASSERT_EQ(extrude->addFace(1, NodeKinds::constant(2), V(0, 1, 0)), 0);
    const std::string stored = bytesOf(model);
    MeshTest::clearMeshLibrary();

    // A mesh of the same name with one triangle, so the stored face 1 does not exist in it.
    auto small = MeshTest::makeMesh({vertex(0, 0, 0), vertex(1, 0, 0), vertex(1, 0, 1)},
                                    {triangle(0, 1, 2, material())});
    small->setName("square");
    small->setFlags(SG::MESH_DYNAMIC);
    SG::MeshLibrary::instance().add(small);
    std::istringstream in(stored);
    const auto read = Core::readObject<SG::Model>(in);
    // Both occasions for attaching are tried, linking and updating, and neither may drop the entry
    // or touch the mesh.
    read->linkAll(read);
    for (float t : {0.0f, 1.0f})
        read->update(t);
    const auto& readExtrude = dynamic_cast<const SG::ExtrudeController&>(*read->findController("Extrude"));
    EXPECT_FALSE(readExtrude.getEntry(0)->attached);
    EXPECT_EQ(small->getVertexCount(), 3u);
    // The waiting entry keeps its face, direction and envelope, so saving against an unsuitable
    // mesh loses nothing.
    EXPECT_EQ(TestSupport::hex(bytesOf(read)), TestSupport::hex(stored));
}

// A stream's entry count sizes nothing: the loop ends at the first entry
// that is not there.
struct BadStreamCase {
    std::string name;
    // A factory instead of an object, so that each test reads into a new controller made after the
    // fixture's SetUp.
    std::function<Core::Ref<SG::Controller>()> controller;
    std::function<std::string()> entries;
    std::string message;
};

void PrintTo(const BadStreamCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

std::string envelopeBytes(float value) { return bytesOf(NodeKinds::constant(value)); }

class BadEntries : public BevelExtrude, public testing::WithParamInterface<BadStreamCase> {};

TEST_P(BadEntries, EndInAClearError)
{
    const Core::Ref<SG::Controller> controller = GetParam().controller();
    std::ostringstream record;
    // Writing an empty controller yields the fields that precede the entries, so the test need not
    // spell them out. The last 4 bytes are the entry count.
    controller->write(record);
    // The record without its own zero count, then the case's entries.
    std::string stream = record.str().substr(0, record.str().size() - 4) + GetParam().entries();
    std::istringstream in(stream);
    TestSupport::expectRuntimeError([&] { controller->read(in); }, GetParam().message);
}

// The fixed part of a stored entry, 16 bytes: the face index and then the direction (0, 1, 0). The
// envelopes follow it, one for an extrusion and two for a bevel.
std::string faceAndDirection(std::uint32_t face)
{
    std::string out;
    TestSupport::appendU32(out, face);
    for (float f : {0.0f, 1.0f, 0.0f})
        TestSupport::appendF32(out, f);
    return out;
}

// The count is given apart from the entries so that the two can disagree.
std::string counted(std::uint32_t count, const std::string& rest)
{
    std::string out;
    TestSupport::appendU32(out, count);
    return out + rest;
}

Core::Ref<SG::Controller> makeExtrude() { return Core::Ref<SG::Controller>(new SG::ExtrudeController); }
Core::Ref<SG::Controller> makeBevel() { return Core::Ref<SG::Controller>(new SG::BevelController); }

// The same text is expected whether the envelope is absent, of an unregistered class or of another
// class, so it does not tell which of these happened.
const std::string kWrongEnvelope = "unable to read class Math::Envelope but found class Core::Streamable *";

// Data that ends within the face or direction is reported as cut short, while trouble in an
// envelope surfaces as the wrong-class error. ExtrudeDirectionCut keeps 10 of 16 bytes, which ends
// inside the direction's second float.
INSTANTIATE_TEST_SUITE_P(
    Table, BadEntries,
    testing::Values(
        BadStreamCase{"ExtrudeHugeCountNoEntries", makeExtrude, [] { return counted(0xFFFFFFFFu, ""); },
                      "extrude entries cut short"},
        BadStreamCase{"ExtrudeOneOfTwo", makeExtrude,
                      [] { return counted(2, faceAndDirection(0) + envelopeBytes(1)); }, "extrude entries cut short"},
        BadStreamCase{"ExtrudeDirectionCut", makeExtrude,
                      [] { return counted(1, faceAndDirection(0).substr(0, 10)); }, "extrude entries cut short"},
        BadStreamCase{"ExtrudeEnvelopeMissing", makeExtrude, [] { return counted(1, faceAndDirection(0)); },
                      kWrongEnvelope},
        BadStreamCase{"BevelHugeCountNoEntries", makeBevel, [] { return counted(0xFFFFFFFFu, ""); },
                      "bevel entries cut short"},
        BadStreamCase{"BevelScaleOfAnUnregisteredKind", makeBevel,
                      [] {
                          // The offset envelope is valid, so reading gets as far as the scale,
                          // where a class name nobody registered stands.
                          std::string out = faceAndDirection(0) + envelopeBytes(1);
                          TestSupport::appendString(out, "NoSuchEnvelope");
                          return counted(1, out);
                      },
                      kWrongEnvelope},
        BadStreamCase{"BevelScaleOfAnotherClass", makeBevel,
                      [] { return counted(1, faceAndDirection(0) + envelopeBytes(1) + bytesOf(makeBevel())); },
                      kWrongEnvelope}),
    TestSupport::CaseName());

TEST_F(BevelExtrude, EntriesWithoutEnvelopeWriteOnesWithoutKeys)
{
    auto model = modelOf(square());
    auto bevel = addTo<SG::BevelController>(*model);
    ASSERT_EQ(bevel->addFace(0, {}, {}, V(1, 1, 1)), 0);
    // A missing envelope comes back as one without keys. The placement stays the same, since both
    // count as offset 0 and scale 1.
    std::istringstream in(bytesOf(bevel));
    const auto read = Core::readObject<SG::BevelController>(in);
    ASSERT_EQ(read->getEntryCount(), 1u);
    ASSERT_TRUE(read->getEntry(0)->offset);
    ASSERT_TRUE(read->getEntry(0)->scale);
    EXPECT_EQ(read->getEntry(0)->offset->keyCount(), 0u);
    EXPECT_EQ(read->getEntry(0)->scale->keyCount(), 0u);
}

// As the scene fuzz target runs it: read (which links), three updates
// without a renderer, and the same bytes written back throughout.
TEST_F(BevelExtrude, ASceneWithFacesAndATerrainControllerReadsUpdatesAndWritesBack)
{
    SG::MeshLibrary::instance().add(square(SG::MESH_DYNAMIC, "wobble"));
    Core::Ref<Img::Image2D> hills(new Img::Image2D);
    ASSERT_TRUE(hills->allocate(17, 17, Img::PixelFormat::Luminance));
    hills->setName("hills");
    Img::ImageManager::instance().add(hills);

    auto root = SceneTest::makeNode<SG::Group>("root");
    auto model = modelOf(SG::MeshLibrary::instance().find("wobble"));
    auto extrude = addTo<SG::ExtrudeController>(*model);
    // The ramp makes the position depend on time, so the updates below can show that the stored
    // envelope still drives the face after reloading.
    ASSERT_EQ(extrude->addFace(0, ramp(), V(0, 0, 1)), 0);
    auto bevel = addTo<SG::BevelController>(*model);
    ASSERT_EQ(bevel->addFace(1, NodeKinds::constant(0.25f), ramp(), V(1, 1, 1)), 0);
    root->addChild(model);
    auto terrain = SceneTest::makeNode<SG::Terrain>("terrain");
    terrain->build(hills);
    auto terrainController = addTo<SG::TerrainController>(*terrain);
    dynamic_cast<Core::Vector3Variable&>(*terrainController->find("Scale")).setValue(V(2, 0.5f, 2));
    root->addChild(terrain);
    const std::string stored = SceneTest::storeScene(root, "faces");
    MeshTest::clearMeshLibrary();

    // The mesh used for storing has had both faces detached, so a new one of the same name
    // replaces it before the scene is read.
    SG::MeshLibrary::instance().add(square(SG::MESH_DYNAMIC, "wobble"));
    const Core::Ref<SG::Mesh> mesh = SG::MeshLibrary::instance().find("wobble");
    const auto reread = SceneTest::reloadScene(stored);
    // Four vertices plus three copies for each of the two faces, present before the first update.
    EXPECT_EQ(mesh->getVertexCount(), 10u) << "attached at link";
    ASSERT_TRUE(reread);
    for (float t : {0.0f, 1.5f, 3.0f})
        reread->update(t);
    // The third corner of face 0 starts at (1, 0, 1), and at t = 3 the ramp adds 3 along z.
    EXPECT_EQ(mesh->getVertex(mesh->getTriangle(0).v[2]).position, V(1, 0, 4));
    const auto& readTerrain = dynamic_cast<const SG::Terrain&>(*reread->getRoot()->find("terrain"));
    // The scale was set on the controller's variable, not on the terrain, so finding it here shows
    // that the controller passed it on.
    EXPECT_EQ(readTerrain.getScale(), V(2, 0.5f, 2));
    EXPECT_EQ(readTerrain.getVertices().back().position.x, 16.0f) << "rebuilt under the controller's scale";

    // The terrain now writes the scale it was rebuilt with.
    SceneTest::expectScenesRewriteUnchanged();
    // The image manager is shared like the mesh library, but this fixture's TearDown clears just
    // the meshes.
    Img::ImageManager::destroy();
}

}
