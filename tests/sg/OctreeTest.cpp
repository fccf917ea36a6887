/*
 * Checks the octree without drawing: the triangle and cube test it assigns triangles with, the
 * shape of the trees it builds, and its stream record. The build tests use small meshes whose
 * split is known beforehand and compare leaves by their vertex index triples. The record tests
 * write a tree to a string, read it back into a new octree, and also patch or cut the bytes to see
 * the read fail. Reading depends on process-wide registries and libraries, which the record
 * fixture fills before and empties after each case.
 */
#include "MeshTestSupport.h"
#include "RegistryFixture.h"
#include "TestSupport.h"
#include "rend/ShaderLibrary.h"
#include "sg/mesh/Materials.h"
#include "sg/nodes/Octree.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;

// A triangle a, b, c and whether it meets the cube from -0.5 to 0.5 on each axis.
struct CubeCase {
    std::string name;
    Math::Vector3 a, b, c;
    bool meets;
};

void PrintTo(const CubeCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class TriangleCube : public testing::TestWithParam<CubeCase> {};

TEST_P(TriangleCube, Meets)
{
    EXPECT_EQ(SG::triangleMeetsUnitCube(GetParam().a, GetParam().b, GetParam().c), GetParam().meets);
}

// Each way to accept or reject needs its own row. In CutsThroughWithoutASideInside the triangle
// surrounds the cube's whole section at z = 0.25, so testing vertices and sides alone would miss
// it. In BeyondACornerBevel each axis has a vertex at 0.45, so no single face separates the two,
// yet x + y + z is 1.6 at each vertex and the cube's corner reaches only 1.5.
INSTANTIATE_TEST_SUITE_P(
    Table, TriangleCube,
    testing::Values(CubeCase{"AVertexInside", {0, 0, 0}, {3, 0, 0}, {0, 3, 0}, true},
                    CubeCase{"AllBeyondOneFace", {0.6f, 0, 0}, {3, 0, 0}, {0.7f, 3, 0}, false},
                    CubeCase{"ASideCrossesAFace", {-2, 0.1f, 0}, {2, 0.1f, 0}, {0, 3, 0}, true},
                    CubeCase{"CutsThroughWithoutASideInside", {-3, -3, 0.25f}, {3, -3, 0.25f}, {0, 4, 0.25f}, true},
                    // The plane x - y + z = 1.2 cuts off the corner (0.5, -0.5, 0.5) and
                    // meets only that corner's diagonal, at (0.4, -0.4, 0.4).
                    CubeCase{"CutsOffACornerWithoutASideInside", {8.4f, -8.4f, -15.6f}, {3.4f, 10.6f, 8.4f},
                             {-10.6f, -3.4f, 8.4f}, true},
                    CubeCase{"BeyondACornerBevel", {0.45f, 0.45f, 0.7f}, {0.7f, 0.45f, 0.45f}, {0.45f, 0.7f, 0.45f}, false},
                    CubeCase{"BeyondAnEdgeBevel", {0.6f, 0.6f, -0.2f}, {0.6f, 0.6f, 0.2f}, {0.9f, 0.45f, 0}, false},
                    CubeCase{"FarAway", {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, false}),
    TestSupport::CaseName());

// A grid of cells x, y in [-8, 8) at z = 0, two triangles a cell.
Core::Ref<SG::Mesh> grid(int cells, const Core::Ref<Rend::Shader>& material = {})
{
    std::vector<SG::Vertex> vertices;
    // The extent stays 16 whatever the cell count, so the bounds are the same for each grid: 8
    // cells give a step of 2 and 128 triangles, 16 cells a step of 1 and 512.
    const float step = 16.0f / float(cells);
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            vertices.push_back(vertex(-8 + step * float(x), -8 + step * float(y), 0));
    std::vector<SG::Triangle> triangles;
    const auto at = [&](int x, int y) { return std::uint32_t(y * (cells + 1) + x); };
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            triangles.push_back(triangle(at(x, y), at(x + 1, y), at(x + 1, y + 1), material));
            triangles.push_back(triangle(at(x, y), at(x + 1, y + 1), at(x, y + 1), material));
        }
    auto mesh = MeshTest::makeMesh(vertices, triangles);
    mesh->computeBounds();
    return mesh;
}

// The triangles of a leaf, three indices each, as vertex triples.
std::set<std::array<std::uint32_t, 3>> leafTriangles(const SG::OctreeLeafNode& leaf)
{
    // A set drops a triangle listed twice in the same leaf and makes leaves comparable whatever
    // the order of their triangles. The order of the indices within a triple still counts.
    std::set<std::array<std::uint32_t, 3>> result;
    for (const Rend::PrimitiveGroup& group : leaf.getGroups())
        for (std::uint32_t i = 0; i + 2 < group.getCount(); i += 3)
            result.insert({group.getIndex(i), group.getIndex(i + 1), group.getIndex(i + 2)});
    return result;
}

TEST(Octree, ConstructsWithTheDefaultLimits)
{
    SG::Octree octree;
    EXPECT_TRUE(octree.isDrawable());
    EXPECT_EQ(octree.getMaxTriangles(), 256);
    EXPECT_EQ(octree.getMinSize(), 32.0f);
    EXPECT_EQ(octree.getMaxDepth(), 4);
    EXPECT_FALSE(octree.getRoot());
}

TEST(Octree, BuildRaisesItsLimits)
{
    SG::Octree octree;
    // Each argument lies below its minimum: 4 triangles become 16, size 0.5 becomes 1 and depth 1
    // becomes 2.
    octree.build(grid(2), 4, 0.5f, 1);
    EXPECT_EQ(octree.getMaxTriangles(), 16);
    EXPECT_EQ(octree.getMinSize(), 1.0f);
    EXPECT_EQ(octree.getMaxDepth(), 2);
}

TEST(Octree, ASmallMeshBuildsOneLeafOverTheBoundingCube)
{
    auto mesh = grid(8);
    SG::Octree octree;
    // The mesh's 128 triangles are within the limit of 256, so the root itself stays a leaf.
    octree.build(mesh, 256, 32, 4);
    ASSERT_EQ(octree.getLeafCount(), 1);
    EXPECT_EQ(octree.getNodeCount(), 1);
    ASSERT_EQ(octree.getLeaves().size(), 1u);
    const auto& leaf = *octree.getLeaves()[0];
    EXPECT_EQ(leaf.getBox().center(), mesh->getBounds().center());
    // The mesh is flat, yet the box is as deep as the bounding sphere's radius: the root is a cube
    // around that sphere, not a tight box.
    EXPECT_EQ(leaf.getBox().extents().z, mesh->getBounds().radius());
    EXPECT_EQ(leafTriangles(leaf).size(), 128u);
}

TEST(Octree, EveryTriangleLandsInALeafAndStraddlersInEveryOneTheyTouch)
{
    Core::Ref<Rend::Shader> a(new Rend::Shader("oct.a")), b(new Rend::Shader("oct.b"));
    auto mesh = grid(16, a);
    // Gives the first triangle of each cell the other material, so that leaves have to sort mixed
    // triangles into groups.
    for (std::uint32_t t = 0; t < mesh->getTriangleCount(); t += 2)
        mesh->getTriangle(t).material = b;
    SG::Octree octree;
    // The 512 triangles exceed 16, so the root splits. Depth 2 counts the root's own level, which
    // leaves its eight children as leaves however full they are.
    octree.build(mesh, 16, 1, 2);
    EXPECT_EQ(octree.getNodeCount(), 9);
    ASSERT_EQ(octree.getLeafCount(), 8);
    std::map<std::array<std::uint32_t, 3>, int> seen;
    for (const auto& leaf : octree.getLeaves()) {
        // One group for each of the two materials at the most.
        ASSERT_LE(leaf->getGroups().size(), 2u);
        for (const auto& t : leafTriangles(*leaf))
            ++seen[t];
    }
    // Equal to the mesh's count, so no triangle was lost. This works because no two triangles of
    // the grid share an index triple.
    EXPECT_EQ(seen.size(), mesh->getTriangleCount());
    // The grid lies on z = 0, the split plane: each triangle touches both
    // z halves; those across x = 0 or y = 0 touch more.
    int straddling = 0;
    for (const auto& [t, count] : seen) {
        EXPECT_GE(count, 2);
        straddling += count > 2;
    }
    EXPECT_GT(straddling, 0);
}

TEST(Octree, ATriangleWhollyInsideGoesToTheFirstLeafOnly)
{
    // Points inside the two lower-z octants' boxes of a tree over [-4, 4]^3.
    std::vector<SG::Vertex> vertices = {vertex(-4, -4, -4), vertex(4, 4, 4)};
    // The two corner vertices belong to no triangle. They fix the bounds, and they shift the first
    // triangle's indices to start at 2.
    std::vector<SG::Triangle> triangles;
    // Twenty triangles in the same place, enough to pass the limit of 16. Each has its own
    // vertices, so the index triples differ and the set in leafTriangles() keeps them apart.
    for (int i = 0; i < 20; ++i) {
        vertices.push_back(vertex(-2, -2, -2));
        vertices.push_back(vertex(-1.5f, -2, -2));
        vertices.push_back(vertex(-2, -1.5f, -2));
        const auto base = static_cast<std::uint32_t>(vertices.size() - 3);
        triangles.push_back(triangle(base, base + 1, base + 2));
    }
    // One across the x = 0 split, in child boxes 0 and 1 only.
    vertices.push_back(vertex(-1, -2, -2));
    vertices.push_back(vertex(1, -2, -2));
    vertices.push_back(vertex(0, -1, -2));
    // Two corners and 20 times 3 vertices come before, so the last three are 62, 63 and 64.
    triangles.push_back(triangle(62, 63, 64));
    auto mesh = MeshTest::makeMesh(vertices, triangles);
    mesh->computeBounds();
    SG::Octree octree;
    octree.build(mesh, 16, 1, 2);
    ASSERT_EQ(octree.getLeafCount(), 8);
    // The twenty inside and the one across the split.
    EXPECT_EQ(leafTriangles(*octree.getLeaves()[0]).size(), 21u);
    // Child 1 is child 0's neighbour towards positive x, so it gets the straddling triangle alone.
    // The remaining children are still leaves, with no groups.
    EXPECT_EQ(leafTriangles(*octree.getLeaves()[1]).size(), 1u);
    for (std::size_t k = 2; k < 8; ++k)
        EXPECT_TRUE(octree.getLeaves()[k]->getGroups().empty()) << "leaf " << k;
}

TEST(Octree, ATriangleCuttingThroughABoxWithNoVertexInItIsAssigned)
{
    // A triangle through the middle of child 7's box [0, 6.9]^3, each of its
    // vertices outside it.
    std::vector<SG::Vertex> vertices = {vertex(-4, -4, -4), vertex(4, 4, 4)};
    std::vector<SG::Triangle> triangles;
    // These fill child 0, so that 21 triangles in all force the split.
    for (std::uint32_t i = 0; i < 20; ++i) {
        vertices.push_back(vertex(-3, -3, -3));
        vertices.push_back(vertex(-3.5f, -3, -3));
        vertices.push_back(vertex(-3, -3.5f, -3));
        triangles.push_back(triangle(2 + 3 * i, 3 + 3 * i, 4 + 3 * i));
    }
    // Each vertex has one coordinate of -1, outside child 7, but the triangle's centre is near
    // (1.67, 1.67, 1.67), well inside it. Assigning by vertices alone would leave a hole there.
    vertices.push_back(vertex(-1, 3, 3));
    vertices.push_back(vertex(3, -1, 3));
    vertices.push_back(vertex(3, 3, -1));
    triangles.push_back(triangle(62, 63, 64));
    auto mesh = MeshTest::makeMesh(vertices, triangles);
    mesh->computeBounds();
    SG::Octree octree;
    // The limit of 0 is raised to 16, still below the 21 triangles.
    octree.build(mesh, 0, 1, 2);
    ASSERT_EQ(octree.getLeafCount(), 8);
    EXPECT_EQ(leafTriangles(*octree.getLeaves()[7]).count({62, 63, 64}), 1u);
}

class OctreeRecord : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        MeshTest::clearMeshLibrary();
        auto& registry = Core::CreatorRegistry::instance();
        // The read creates nodes from the class names in the stream, so the node classes must be
        // registered.
        registry.registerClass<SG::Octree>("Octree");
        registry.registerClass<SG::OctreeInternalNode>("OctreeInternalNode");
        registry.registerClass<SG::OctreeLeafNode>("OctreeLeafNode");
        mesh = grid(16, material);
        // The record refers to mesh and material by name, so both have to be in their libraries
        // for a read to find them.
        mesh->setName("oct.msh");
        SG::MeshLibrary::instance().add(mesh);
        SG::Materials::add(material);
    }
    void TearDown() override
    {
        MeshTest::clearMeshLibrary();
        // The material would stay in the process-wide library, and the next
        // case's own one of that name would not be found.
        Rend::ShaderLibrary::destroy();
        RegistryFixture::TearDown();
    }

    static std::string written(const SG::Octree& octree)
    {
        std::ostringstream out;
        octree.write(out);
        return out.str();
    }

    // Where the root leaf's fields start: after its stream name.
    static std::size_t leafStart(const std::string& bytes)
    {
        // 14 letters and the terminating zero, which the stream stores too.
        const std::string name("OctreeLeafNode", 15);
        const std::size_t at = bytes.find(name);
        // EXPECT, since ASSERT works only in functions that return void.
        EXPECT_NE(at, std::string::npos);
        return at + name.size();
    }

    static Core::Ref<SG::Octree> readBack(const std::string& bytes)
    {
        Core::Ref<SG::Octree> octree(new SG::Octree);
        std::istringstream in(bytes);
        octree->read(in);
        return octree;
    }

    Core::Ref<Rend::Shader> material{new Rend::Shader("oct.material")};
    Core::Ref<SG::Mesh> mesh;
};

TEST_F(OctreeRecord, RoundTripsTheTree)
{
    SG::Octree octree;
    octree.setName("tree");
    octree.build(mesh, 16, 1, 2);
    const std::string bytes = written(octree);
    const auto back = readBack(bytes);
    EXPECT_EQ(back->getName(), "tree");
    EXPECT_EQ(back->getMesh(), mesh);
    // A read doesn't restore the build's counts, so the test walks down from the root instead of
    // asking for the leaves.
    EXPECT_EQ(back->getNodeCount(), 0);
    auto* root = dynamic_cast<SG::OctreeInternalNode*>(back->getRoot().get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getBox().center(), octree.getRoot()->getBox().center());
    auto* leaf = dynamic_cast<SG::OctreeLeafNode*>(root->getChildren()[5].get());
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->getBox().extents(), octree.getLeaves()[5]->getBox().extents());
    EXPECT_EQ(leafTriangles(*leaf), leafTriangles(*octree.getLeaves()[5]));
    ASSERT_FALSE(leaf->getGroups().empty());
    EXPECT_EQ(leaf->getGroups()[0].getShader(), material);
    // Writing the copy again covers the fields not compared above.
    EXPECT_EQ(written(*back), bytes);
}

TEST_F(OctreeRecord, AnEmptyOctantRoundTripsAsALoneZeroByte)
{
    SG::Octree octree;
    octree.build(mesh, 16, 1, 2);
    auto* root = dynamic_cast<SG::OctreeInternalNode*>(octree.getRoot().get());
    ASSERT_NE(root, nullptr);
    // Removes an octant in the middle, so that the read must step over its single byte and still
    // find child 4 at the right place.
    root->getChildren()[3].reset();
    const std::string bytes = written(octree);
    const auto back = readBack(bytes);
    auto* backRoot = dynamic_cast<SG::OctreeInternalNode*>(back->getRoot().get());
    ASSERT_NE(backRoot, nullptr);
    EXPECT_FALSE(backRoot->getChildren()[3]);
    EXPECT_TRUE(backRoot->getChildren()[4]);
    EXPECT_EQ(written(*back), bytes);
    std::vector<Core::Ref<SG::OctreeLeafNode>> leaves;
    // The sphere takes in the whole tree, whose corners are about 19.6 from the origin. The
    // missing child must be passed over, which leaves 7 of 8.
    back->collectLeaves(Vis::BoundingSphere({0, 0, 0}, 100), leaves);
    EXPECT_EQ(leaves.size(), 7u);
}

TEST_F(OctreeRecord, ReadAndBuildTakeTheMeshsBounds)
{
    SG::Octree octree;
    octree.build(mesh, 16, 1, 2);
    EXPECT_EQ(octree.getLocalBounds().center(), mesh->getBounds().center());
    EXPECT_EQ(octree.getLocalBounds().radius(), mesh->getBounds().radius());
    const auto back = readBack(written(octree));
    EXPECT_EQ(back->getLocalBounds().radius(), mesh->getBounds().radius());
}

TEST_F(OctreeRecord, TheFreeBoxBytesAreWrittenZero)
{
    SG::Octree octree;
    // These limits keep the 512 triangles' root from being free to go deep; its record is looked
    // up by the first leaf name found in the bytes.
    octree.build(mesh, 256, 32, 4);
    const std::string bytes = written(octree);
    // The root leaf's kind, then the box.
    const std::size_t box = leafStart(bytes) + 4;
    EXPECT_EQ(bytes.substr(box, 4), std::string(4, '\0'));
}

TEST_F(OctreeRecord, NoMeshOrTreeWritesAnEmptyNameAndAZeroByte)
{
    SG::Octree octree;
    const std::string bytes = written(octree);
    // The terminator of the empty mesh name, then the byte that stands for a missing root.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
    const auto back = readBack(bytes);
    EXPECT_FALSE(back->getMesh());
    EXPECT_FALSE(back->getRoot());
}

TEST_F(OctreeRecord, AStoredKindThatDisagreesFailsTheRead)
{
    SG::Octree octree;
    octree.build(mesh, 256, 32, 4);
    std::string bytes = written(octree);
    // The class name still says leaf, so a leaf is created and then finds another kind in its own
    // first field.
    bytes[leafStart(bytes)] = '\0';
    TestSupport::expectRuntimeError([&] { readBack(bytes); }, "octree node of the wrong kind");
}

TEST_F(OctreeRecord, ALeafIndexBeyondTheMeshFailsTheRead)
{
    SG::Octree octree;
    octree.build(mesh, 256, 32, 4);
    // Valid indices run from 0 to the vertex count less one, here 288, so the count itself is the
    // first one out of range.
    octree.getLeaves()[0]->getGroups()[0].addIndex(mesh->getVertexCount());
    TestSupport::expectRuntimeError([&] { readBack(written(octree)); },
                                    "octree leaf index beyond its mesh's vertices");
}

TEST_F(OctreeRecord, EveryCutFailsOrGivesNoTree)
{
    // 32 triangles are just enough to split, and the short record matters because the loop reads
    // each of its prefixes. The mesh takes the name of the fixture's, so the library is cleared
    // first to leave one match.
    auto small = grid(4, material);
    small->setName("oct.msh");
    MeshTest::clearMeshLibrary();
    SG::MeshLibrary::instance().add(small);
    SG::Octree octree;
    octree.build(small, 16, 1, 2);
    ASSERT_EQ(octree.getLeafCount(), 8);
    const std::string bytes = written(octree);
    // Stops short of the full size, which would give a tree. A cut may end in a runtime_error or
    // in no root; any other exception fails the test.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // Cut inside the root's stream name: no class of that name, no tree.
        try {
            EXPECT_FALSE(readBack(bytes.substr(0, size))->getRoot()) << "cut at " << size;
        } catch (const std::runtime_error&) {
        }
    }
}

TEST_F(OctreeRecord, HugeCountsFailFastWithoutLargeAllocations)
{
    SG::Octree octree;
    octree.build(mesh, 256, 32, 4);
    const std::string bytes = written(octree);
    // Past the leaf's kind of 4 bytes and its box of 28.
    const std::size_t groupCount = leafStart(bytes) + 4 + 28;
    // Past the group count and the first group's shader name, 12 letters and a zero.
    const std::size_t indexCount = groupCount + 4 + 13;
    for (const std::size_t at : {groupCount, indexCount}) {
        std::string patched = bytes;
        // Sets each bit of the count, far more entries than the stream has bytes for. A read that
        // reserved memory by the count would be slow or fail with another exception.
        patched.replace(at, 4, std::string(4, '\xff'));
        // The thread's CPU time, so that a busy machine doesn't fail the limit.
        const double start = TestSupport::threadCpuSeconds();
        EXPECT_THROW(readBack(patched), std::runtime_error);
        EXPECT_LT(TestSupport::threadCpuSeconds() - start, 1.0);
    }
}

}
