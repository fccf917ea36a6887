// The nodes that draw one mesh many times a frame stop at the copy budget;
// what they draw within it is what they always drew.
#include "GLTestEnv.h"
#include "MeshGLSupport.h"
#include "MeshTestSupport.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "sg/SceneDrawing.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/SplineMesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;

// A small square of two triangles in one material group.
Core::Ref<SG::Mesh> square()
{
    static const Core::Ref<Rend::Shader> s_material(new Rend::Shader("budget.material"));
    auto mesh = MeshTest::makeMesh(
        {vertex(-0.01f, -0.01f, 0), vertex(0.01f, -0.01f, 0), vertex(0.01f, 0.01f, 0), vertex(-0.01f, 0.01f, 0)},
        {triangle(0, 1, 2, s_material), triangle(0, 2, 3, s_material)});
    mesh->setFlags(SG::MESH_NORMALS | SG::MESH_STATIC);
    mesh->buildGroups();
    mesh->computeBounds();
    return mesh;
}

struct CopyCase {
    const char* name;
    // A node that draws `copies` copies of the mesh when nothing bounds them.
    std::function<Core::Ref<SG::Node>(const Core::Ref<SG::Mesh>& mesh, std::int32_t copies)> make;
    std::int32_t copies;
    bool bounded;
};

void PrintTo(const CopyCase& c, std::ostream* out)
{
    *out << c.name;
}

Core::Ref<SG::Node> array(const Core::Ref<SG::Mesh>& mesh, std::int32_t copies)
{
    Core::Ref<SG::Array> node(new SG::Array);
    node->setMesh(mesh);
    node->setCountX(1024);
    node->setCountY((copies + 1023) / 1024);
    node->setSpacing(Math::Vector3(0.001f, 0.001f, 1));
    return node;
}

// Read from a stream, so that it holds its count of frames before any
// update lays them out.
Core::Ref<SG::Node> splineMesh(const Core::Ref<SG::Mesh>& mesh, std::int32_t copies)
{
    SG::SplineMesh source;
    source.setMesh(mesh);
    source.setCount(copies);
    std::ostringstream out;
    source.write(out);
    SG::MeshLibrary::instance().add(mesh);
    std::istringstream in(out.str());
    Core::Ref<SG::SplineMesh> node(new SG::SplineMesh);
    node->read(in);
    MeshTest::clearMeshLibrary();
    return node;
}

class SceneBudgetCopies : public MeshTest::GLFixture, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(SceneBudgetCopies, StopAtTheBudget)
{
    const CopyCase& c = GetParam();
    const auto mesh = square();
    mesh->setName("square");
    const Core::Ref<SG::Node> node = c.make(mesh, c.copies);
    renderer.pushTransform(node->getWorldMatrix());
    node->render(renderer);
    renderer.popTransform();
    const std::size_t most = SG::kMaxCopyWork / SG::meshDrawWork(*mesh);
    const std::size_t drawn = c.bounded ? most : static_cast<std::size_t>(c.copies);
    EXPECT_EQ(renderer.getTriangleCount(), 2 * drawn);
}

const CopyCase kCopies[] = {
    {"ArrayWithin", array, 2048, false},
    {"ArrayPast", array, 1 << 20, true},
    {"SplineMeshWithin", splineMesh, 100, false},
    {"SplineMeshPast", splineMesh, SG::SplineMesh::kMaxCount, true},
};

INSTANTIATE_TEST_SUITE_P(Nodes, SceneBudgetCopies, ::testing::ValuesIn(kCopies), TestSupport::CaseName());

}
