// The nodes that draw one mesh many times a frame: a real show's copies
// are all drawn; past the copy budget the copies drawn still span them all.
#include "GLTestEnv.h"
#include "MeshGLSupport.h"
#include "MeshTestSupport.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "sg/SceneDrawing.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/SplineMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;

// A disc of `triangles` triangles and radius 0.01 drawn from buffers.
Core::Ref<SG::Mesh> disc(int triangles)
{
    static const Core::Ref<Rend::Shader> s_material(new Rend::Shader("budget.material"));
    std::vector<SG::Vertex> vertices{vertex(0, 0, 0)};
    std::vector<SG::Triangle> list;
    for (int i = 0; i < triangles; ++i) {
        const float phi = static_cast<float>(i) * 6.2831855f / static_cast<float>(triangles);
        vertices.push_back(vertex(0.01f * std::cos(phi), 0.01f * std::sin(phi), 0));
        list.push_back(triangle(0, static_cast<std::uint32_t>(1 + i),
                                static_cast<std::uint32_t>(1 + (i + 1) % triangles), s_material));
    }
    auto mesh = MeshTest::makeMesh(vertices, list);
    mesh->setFlags(SG::MESH_NORMALS | SG::MESH_STATIC);
    mesh->buildGroups();
    mesh->computeBounds();
    mesh->setName("disc");
    return mesh;
}

struct CopyCase {
    const char* name;
    // A node that draws `copies` copies of the mesh when nothing bounds them.
    std::function<Core::Ref<SG::Node>(const Core::Ref<SG::Mesh>& mesh, std::int32_t copies)> make;
    std::int32_t copies;
    int triangles;
    bool bounded;
};

void PrintTo(const CopyCase& c, std::ostream* out)
{
    *out << c.name;
}

// Rows of 1024 (fewer copies: one row) along x, rows along z.
Core::Ref<SG::Node> array(const Core::Ref<SG::Mesh>& mesh, std::int32_t copies)
{
    Core::Ref<SG::Array> node(new SG::Array);
    node->setMesh(mesh);
    node->setCountX(std::min(copies, 1024));
    node->setCountZ((copies + 1023) / 1024);
    node->setSpacing(Math::Vector3(0.001f, 0.001f, 1));
    return node;
}

// 8 x 8 copies, layers along z.
Core::Ref<SG::Node> layers(const Core::Ref<SG::Mesh>& mesh, std::int32_t copies)
{
    Core::Ref<SG::Array> node(new SG::Array);
    node->setMesh(mesh);
    node->setCountX(8);
    node->setCountZ(copies / 8);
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

TEST_P(SceneBudgetCopies, DrawAllOrSpreadOverAll)
{
    const CopyCase& c = GetParam();
    const auto mesh = disc(c.triangles);
    const Core::Ref<SG::Node> node = c.make(mesh, c.copies);
    renderer.pushTransform(node->getWorldMatrix());
    node->render(renderer);
    renderer.popTransform();
    const std::size_t drawn = renderer.getTriangleCount() / std::size_t(c.triangles);
    EXPECT_EQ(renderer.getTriangleCount() % std::size_t(c.triangles), 0u);
    std::vector<std::string> lowered;
    node->describeLowered(lowered);
    if (!c.bounded) {
        EXPECT_EQ(drawn, std::size_t(c.copies));
        EXPECT_TRUE(lowered.empty());
        return;
    }
    EXPECT_GT(drawn, 0u);
    EXPECT_LE(drawn, SG::kMaxCopyWork / SG::meshDrawWork(*mesh));
    EXPECT_EQ(lowered.size(), 1u);
}

const CopyCase kCopies[] = {
    {"EightByEightOfFiveThousandTriangles", layers, 64, 5000, false},
    {"AThousandOfTwelveTriangles", array, 1000, 12, false},
    {"ArrayWithin", array, 2048, 2, false},
    {"ArrayPast", array, 1 << 20, 2, true},
    {"SplineMeshWithin", splineMesh, 100, 2, false},
    {"SplineMeshPast", splineMesh, SG::SplineMesh::kMaxCount, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Nodes, SceneBudgetCopies, ::testing::ValuesIn(kCopies), TestSupport::CaseName());

// The copies an array past its budget draws thin out alike on every axis
// and still reach its corners.
TEST(SceneBudgetArray, CopiesPastTheBudgetSpanTheWholeArray)
{
    SG::Array node;
    node.setCountX(1024);
    node.setCountY(3);
    node.setCountZ(300);
    std::vector<Math::Vector3> offsets;
    node.forEachCopy([&](const Math::Vector3& offset) { offsets.push_back(offset); }, 10000);
    ASSERT_GT(offsets.size(), 1000u);
    ASSERT_LE(offsets.size(), 10000u);
    // A stride of 6 on every axis: y keeps its middle copy.
    const SG::Array::Kept kept = node.keptCopies(10000);
    EXPECT_EQ(kept.x, 171);
    EXPECT_EQ(kept.y, 1);
    EXPECT_EQ(kept.z, 50);
    EXPECT_EQ(offsets.front(), node.getCopyOffset(0, 1, 0));
    EXPECT_EQ(offsets.back(), node.getCopyOffset(1023, 1, 299));
    node.forEachCopy([&](const Math::Vector3&) { offsets.push_back({}); });
    EXPECT_EQ(offsets.size(), std::size_t(kept.total()) + std::size_t(1024) * 3 * 300)
        << "within the budget every copy";
}

}
