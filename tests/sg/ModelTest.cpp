/*
 * Checks what a model does to its mesh without a GL window: the values taken over by setMesh, the
 * work of each update, and the stream form. For a drawable model with controllers and a dynamic
 * mesh, update restores the rest positions, runs the controllers, then recomputes normals and
 * bounds. A controller that shifts vertices by a fixed step makes this visible, since a missing
 * restore shows up as a growing shift. Streams carry just the name of the mesh, so reading depends
 * on the shared mesh library, which the fixture empties after each test.
 */
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "sg/Controller.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/nodes/Model.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;
using SceneTest::body;

// Moves every vertex of its model's mesh by `step` along x, as a deformer.
class ShiftController : public SG::Controller {
public:
    explicit ShiftController(float shift) : step(shift) {}
    void apply(float) override
    {
        // The cast gives null for an owner of another kind, and the controller then does nothing.
        auto* model = dynamic_cast<SG::Model*>(getOwnerNode());
        if (!model || !model->getMesh())
            return;
        for (SG::Vertex& v : model->getMesh()->getVertices())
            v.position.x += step;
    }
    float step;
};

// A triangle in the z = 0 plane with normals pointing the wrong way, so a
// recompute shows.
Core::Ref<SG::Mesh> triangleMesh(std::uint16_t flags, const std::string& name = "model.msh")
{
    auto mesh = MeshTest::makeMesh({vertex(0, 0, 0), vertex(2, 0, 0), vertex(0, 2, 0)}, {triangle(0, 1, 2)});
    for (SG::Vertex& v : mesh->getVertices())
        v.normal.set(1, 0, 0);
    mesh->setName(name);
    mesh->setFlags(flags);
    mesh->computeBounds();
    return mesh;
}

// Lists x in vertex order, so a whole shape can be compared at once.
std::vector<float> xs(const SG::Mesh& mesh)
{
    std::vector<float> all;
    for (const SG::Vertex& v : mesh.getVertices())
        all.push_back(v.position.x);
    return all;
}

class SGModel : public SceneTest::Fixture {
protected:
    void TearDown() override
    {
        MeshTest::clearMeshLibrary();
        Fixture::TearDown();
    }

    // A shift of zero means no controller at all, which is a different case from a controller that
    // moves nothing: without controllers the rest positions are not restored.
    static Core::Ref<SG::Model> model(const Core::Ref<SG::Mesh>& mesh, float shift = 0.0f)
    {
        Core::Ref<SG::Model> result(new SG::Model);
        result->setMesh(mesh);
        if (shift != 0.0f)
            result->addController(Core::Ref<SG::Controller>(new ShiftController(shift)));
        return result;
    }
};

TEST_F(SGModel, ConstructsDrawableWithoutMesh)
{
    SG::Model model;
    EXPECT_TRUE(model.isDrawable());
    EXPECT_FALSE(model.getMesh());
    EXPECT_TRUE(model.getRestPositions().empty());
}

TEST_F(SGModel, SetMeshTakesBoundsTransparencyAndTheRestPositionsOfADynamicMesh)
{
    auto dynamic = triangleMesh(SG::MESH_DYNAMIC | SG::MESH_TRANSPARENT);
    const auto m = model(dynamic);
    EXPECT_TRUE(m->isTransparent());
    EXPECT_EQ(m->getLocalBounds().center(), dynamic->getBounds().center());
    EXPECT_EQ(m->getLocalBounds().radius(), dynamic->getBounds().radius());
    ASSERT_EQ(m->getRestPositions().size(), 3u);
    EXPECT_EQ(m->getRestPositions()[1], Math::Vector3(2, 0, 0));

    // Replacing the mesh must also drop what came from the old one, here the transparency and the
    // three rest positions.
    m->setMesh(triangleMesh(SG::MESH_STATIC));
    EXPECT_FALSE(m->isTransparent());
    EXPECT_TRUE(m->getRestPositions().empty()) << "a static mesh is never restored";

    // Unusual bounds are set first, so the return to a unit sphere at the origin can be told from
    // bounds left unchanged.
    m->setLocalBounds(Vis::BoundingSphere({5, 5, 5}, 7));
    m->setMesh({});
    EXPECT_EQ(m->getLocalBounds().center(), Math::Vector3(0, 0, 0));
    EXPECT_EQ(m->getLocalBounds().radius(), 1.0f);
}

// Each frame goes back to 0, 2, 0 and adds 1, giving 1, 3, 1; without the restore three frames
// would give 3, 5, 3. The bounds centre at x = 2 is midway between 1 and 3, so they are computed
// after the shift.
TEST_F(SGModel, EachFrameOfADynamicMeshStartsFromTheRestShape)
{
    auto mesh = triangleMesh(SG::MESH_DYNAMIC);
    const auto m = model(mesh, 1.0f);
    for (int frame = 0; frame < 3; ++frame)
        m->update(float(frame));
    EXPECT_EQ(xs(*mesh), (std::vector<float>{1, 3, 1})) << "deformed once, not three times";
    EXPECT_EQ(mesh->getVertex(0).normal, Math::Vector3(0, 0, 1)) << "normals recomputed after the controllers";
    EXPECT_FLOAT_EQ(m->getLocalBounds().center().x, 2.0f) << "bounds follow the deformed mesh";
}

// Positions edited by hand survive, because nothing is restored when there is no controller to
// deform the mesh. Normals and bounds are still recomputed, with the centre at 11, midway between
// 10 and 12.
TEST_F(SGModel, WithoutControllersADynamicMeshKeepsItsPositionsButIsRecomputed)
{
    auto mesh = triangleMesh(SG::MESH_DYNAMIC);
    const auto m = model(mesh);
    for (SG::Vertex& v : mesh->getVertices())
        v.position.x += 10;
    m->update(0.0f);
    EXPECT_EQ(xs(*mesh), (std::vector<float>{10, 12, 10}));
    EXPECT_EQ(mesh->getVertex(0).normal, Math::Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(m->getLocalBounds().center().x, 11.0f);
}

// Two updates add 1 twice, turning 0, 2, 0 into 2, 4, 2, and the wrong normal stays as it was.
TEST_F(SGModel, AStaticMeshIsNeitherRestoredNorRecomputed)
{
    auto mesh = triangleMesh(SG::MESH_STATIC);
    const auto m = model(mesh, 1.0f);
    m->update(0.0f);
    m->update(1.0f);
    EXPECT_EQ(xs(*mesh), (std::vector<float>{2, 4, 2})) << "the controller runs, nothing restores";
    EXPECT_EQ(mesh->getVertex(0).normal, Math::Vector3(1, 0, 0));
}

// The mesh is dynamic, yet hiding the node skips both the restore and the recompute. Controllers
// run regardless, so the shift adds up as it does for a static mesh.
TEST_F(SGModel, ANodeThatIsNotDrawableLeavesItsMeshAlone)
{
    auto mesh = triangleMesh(SG::MESH_DYNAMIC);
    const auto m = model(mesh, 1.0f);
    m->setDrawable(false);
    m->update(0.0f);
    m->update(1.0f);
    EXPECT_EQ(xs(*mesh), (std::vector<float>{2, 4, 2}));
    EXPECT_EQ(mesh->getVertex(0).normal, Math::Vector3(1, 0, 0));
}

// Each model keeps its own rest positions, and both take them before the first update, while the
// mesh is undeformed. The second model therefore starts from 0, 2, 0 and gives 5, 7, 5, not 6, 8,
// 6 on top of the first.
TEST_F(SGModel, TwoModelsSharingADynamicMeshLeaveTheShapeOfTheLastUpdated)
{
    auto mesh = triangleMesh(SG::MESH_DYNAMIC);
    const auto first = model(mesh, 1.0f);
    const auto second = model(mesh, 5.0f);
    first->update(0.0f);
    second->update(0.0f);
    EXPECT_EQ(xs(*mesh), (std::vector<float>{5, 7, 5}));
    second->update(1.0f);
    first->update(1.0f);
    EXPECT_EQ(xs(*mesh), (std::vector<float>{1, 3, 1}));
}

// The model stored three rest positions, so the restore covers the first three vertices. The
// fourth keeps its x of 7 and goes to 8 and then 9.
TEST_F(SGModel, VerticesAddedAfterTheRestPositionsKeepTheirs)
{
    auto mesh = triangleMesh(SG::MESH_DYNAMIC);
    const auto m = model(mesh, 1.0f);
    mesh->addVertex(vertex(7, 7, 7));
    m->update(0.0f);
    m->update(1.0f);
    EXPECT_EQ(xs(*mesh), (std::vector<float>{1, 3, 1, 9})) << "the added vertex is moved twice";
}

TEST_F(SGModel, ReadFindsItsMeshByNameAndWritesItBack)
{
    auto mesh = triangleMesh(SG::MESH_DYNAMIC | SG::MESH_TRANSPARENT);
    SG::MeshLibrary::instance().add(mesh);
    const auto m = model(mesh);
    m->setName("m");
    const std::string bytes = body(*m);
    // The record ends with the nine characters of the mesh name and a terminating zero, which the
    // length of 10 includes.
    EXPECT_EQ(bytes.substr(bytes.size() - 10), std::string("model.msh", 10));

    Core::Ref<SG::Model> back(new SG::Model);
    std::istringstream in(bytes);
    back->read(in);
    EXPECT_EQ(back->getMesh(), mesh);
    EXPECT_TRUE(back->isTransparent());
    EXPECT_EQ(back->getRestPositions().size(), 3u);
    EXPECT_EQ(body(*back), bytes);
}

// The mesh is deliberately not added to the library, so the name is written but cannot be resolved
// on reading.
TEST_F(SGModel, AMeshNameNotInTheLibraryGivesNoMeshAndWritesTheEmptyName)
{
    auto mesh = triangleMesh(SG::MESH_STATIC, "elsewhere.msh");
    const auto m = model(mesh);
    const std::string bytes = body(*m);

    Core::Ref<SG::Model> back(new SG::Model);
    std::istringstream in(bytes);
    back->read(in);
    EXPECT_FALSE(back->getMesh());
    EXPECT_EQ(back->getLocalBounds().center(), Math::Vector3(0, 0, 0));
    EXPECT_EQ(back->getLocalBounds().radius(), 1.0f);
    const std::string again = body(*back);
    // The 14 bytes cut off are the 13 characters of the name and its zero; a lone zero takes their
    // place. An unresolved name is thus lost when the model is written again.
    EXPECT_EQ(again, bytes.substr(0, bytes.size() - 14) + std::string(1, '\0'));
    SceneTest::NullRenderer renderer;
    back->render(renderer);
    EXPECT_EQ(renderer.getNodeCount(), 0u) << "no mesh, no draw";
}

}
