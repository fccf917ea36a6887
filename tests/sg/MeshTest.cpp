/*
 * Checks SG::Mesh on small meshes put together in code: a typical test fills in vertices and
 * triangles, runs one build step and compares the tables, flags or hits it leaves with numbers
 * worked out by hand. The random adjacency test has no such numbers and compares with
 * linearAdjacency, a slower second builder kept here. Where one rule has several inputs, a case
 * struct, its PrintTo, a fixture class and a table of values belong together. Order matters:
 * segment and ray queries need edge planes built after the last triangle was added, so twoLayers
 * builds them before it returns.
 */
#include "MeshTestSupport.h"
#include "TestSupport.h"
#include "sg/mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using MeshTest::makeMesh;
using MeshTest::triangle;
using MeshTest::vertex;

TEST(Mesh, ConstructsStaticWithNormalsAndTheUnitSphere)
{
    SG::Mesh mesh;
    EXPECT_EQ(mesh.getFlags(), SG::MESH_NORMALS | SG::MESH_STATIC);
    EXPECT_EQ(mesh.getBounds().center(), Math::Vector3(0, 0, 0));
    EXPECT_EQ(mesh.getBounds().radius(), 1.0f);
    // Name 0 is the one OpenGL reserves for no buffer, so a new mesh must not have created any
    // yet.
    EXPECT_EQ(mesh.getVertexBufferName(), 0u);
    EXPECT_EQ(mesh.getIndexBufferName(), 0u);
    const SG::Triangle t;
    EXPECT_EQ(t.area, 0.0f);
    EXPECT_EQ(t.facesLight, 0);
}

struct FlagCase {
    std::string name;
    std::uint16_t flags;
    std::uint16_t mask;
    bool expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// namespace that holds FlagCase.
void PrintTo(const FlagCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "flags", c.flags, "mask", c.mask);
}

class MeshFlags : public testing::TestWithParam<FlagCase> {};

// The rule is (flags & mask) == mask. An empty mask is therefore satisfied by any flags, while
// 0x08 against 0x18 fails because bit 0x10 is missing.
TEST_P(MeshFlags, HasFlagsNeedsEveryBitOfTheMask)
{
    SG::Mesh mesh;
    mesh.setFlags(GetParam().flags);
    EXPECT_EQ(mesh.hasFlags(GetParam().mask), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, MeshFlags,
                         testing::Values(FlagCase{"ZeroMask", 0, 0, true},
                                         FlagCase{"BothBits", 0x18, 0x18, true},
                                         FlagCase{"StaticOnly", 0x08, 0x18, false},
                                         FlagCase{"DynamicOnly", 0x10, 0x18, false},
                                         FlagCase{"MoreBitsThanAsked", 0x1ff, 0x140, true}),
                         TestSupport::CaseName());

TEST(Mesh, StreamsItsNameAndFlagsOnly)
{
    SG::Mesh mesh;
    mesh.setName("cube.msh");
    mesh.setFlags(0x1dd);
    mesh.addVertex(vertex(1, 2, 3));
    std::ostringstream out;
    mesh.write(out);
    // Eight characters of name, the closing zero byte, then the 16 flag bits with the low byte
    // first: 0x1dd becomes dd 01. The length 11 has to be given, because a string built from the
    // bare literal would end at the embedded zero.
    EXPECT_EQ(out.str(), std::string("cube.msh\0\xdd\x01", 11));
    std::istringstream in(out.str());
    SG::Mesh back;
    back.read(in);
    EXPECT_EQ(back.getName(), "cube.msh");
    EXPECT_EQ(back.getFlags(), 0x1dd);
    // The vertex added before writing must not come back, as geometry is no part of this record.
    EXPECT_EQ(back.getVertexCount(), 0u);
}

TEST(Mesh, AddTriangleComputesTheAreaAndKeepsThePlane)
{
    SG::Mesh mesh;
    mesh.addVertex(vertex(0, 0, 0));
    mesh.addVertex(vertex(2, 0, 0));
    mesh.addVertex(vertex(0, 3, 0));
    mesh.addVertex(vertex(4, 0, 0));
    SG::Triangle t = triangle(0, 1, 2);
    // Deliberately not the plane of these corners, which would be z = 0 with d = 0. Finding d = 4
    // afterwards shows that addTriangle fills in the area but does not touch the plane.
    t.plane.set(1, 2, 3, 4);
    EXPECT_EQ(mesh.addTriangle(t), 0u);
    // The sides from the right angle are 2 and 3 long, so the area is 2 * 3 / 2 = 3.
    EXPECT_FLOAT_EQ(mesh.getTriangle(0).area, 3.0f);
    EXPECT_EQ(mesh.getTriangle(0).plane.d, 4.0f);
    // Collinear.
    EXPECT_EQ(mesh.addTriangle(triangle(0, 1, 3)), 1u);
    EXPECT_EQ(mesh.getTriangle(1).area, 0.0f);
}

TEST(Mesh, ComputeNormalsWeighsByAreaAndLeavesUnusedVerticesZero)
{
    auto mesh = makeMesh({vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0), vertex(5, 5, 5)},
                         {triangle(0, 1, 2)});
    // A stale normal on a vertex that no triangle uses: computeNormals has to reset it to zero and
    // must not divide by the zero length when normalizing.
    mesh->getVertex(3).normal.set(1, 1, 1);
    mesh->computeNormals();
    EXPECT_EQ(mesh->getVertex(0).normal, Math::Vector3(0, 0, 1));
    EXPECT_EQ(mesh->getVertex(3).normal, Math::Vector3(0, 0, 0));
    const SG::Triangle& t = mesh->getTriangle(0);
    EXPECT_FLOAT_EQ(t.area, 0.5f);
    EXPECT_EQ(t.plane.normal(), Math::Vector3(0, 0, 1));
    EXPECT_EQ(t.plane.d, 0.0f);
    EXPECT_EQ(mesh->getFlags(), SG::MESH_NORMALS | SG::MESH_STATIC);
}

// Triangle (0, 1, 2) faces +z and triangle (0, 3, 1) faces +y, with equal areas. Vertex 0 is in
// both, so its normal is (0, 1, 1) scaled to length 1, which gives sqrt(0.5) for y and z. Vertex 2
// is only in the first and keeps a pure +z.
TEST(Mesh, VertexNormalsFromPlanesSetTheNormalsFlag)
{
    auto mesh = makeMesh({vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0), vertex(0, 0, 1)},
                         {triangle(0, 1, 2), triangle(0, 3, 1)});
    // A new mesh already carries MESH_NORMALS, so the flags are cleared first; otherwise the check
    // below would pass without the call doing anything.
    mesh->setFlags(0);
    mesh->computeVertexNormals();
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_NORMALS));
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(mesh->getVertex(0).normal.y, h, 1e-6f);
    EXPECT_NEAR(mesh->getVertex(0).normal.z, h, 1e-6f);
    EXPECT_EQ(mesh->getVertex(2).normal, Math::Vector3(0, 0, 1));
}

struct BoundsCase {
    std::string name;
    std::vector<SG::Vertex> vertices;
    Math::Vector3 center;
    float radius;
};

void PrintTo(const BoundsCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class MeshBounds : public testing::TestWithParam<BoundsCase> {};

// The sphere is taken from the bounding box: its centre is the middle of the box and its radius
// half the diagonal. In the last case the box runs from (-1, 0, 2) to (3, 4, 2), so the centre is
// (1, 2, 2) and the radius sqrt(16 + 16 + 0) / 2.
TEST_P(MeshBounds, AreTheBoxsCircumscribedSphere)
{
    SG::Mesh mesh;
    // Starting from other bounds proves that they are replaced, not extended, and that a mesh
    // without vertices is set back to the unit sphere.
    mesh.getBounds().set(Math::Vector3(9, 9, 9), 9);
    for (const SG::Vertex& v : GetParam().vertices)
        mesh.addVertex(v);
    mesh.computeBounds();
    EXPECT_EQ(mesh.getBounds().center(), GetParam().center);
    EXPECT_FLOAT_EQ(mesh.getBounds().radius(), GetParam().radius);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeshBounds,
    testing::Values(BoundsCase{"NoVertexGivesTheUnitSphere", {}, {0, 0, 0}, 1.0f},
                    BoundsCase{"OneVertexGivesRadiusZero", {vertex(1, 2, 3)}, {1, 2, 3}, 0.0f},
                    BoundsCase{"Box", {vertex(-1, 0, 2), vertex(3, 4, 2), vertex(1, 2, 2)}, {1, 2, 2},
                               std::sqrt(32.0f) / 2}),
    TestSupport::CaseName());

TEST(Mesh, GroupsByMaterialObjectInOrderOfFirstUse)
{
    // Two shaders with the same name but different identity: grouping by name would merge them and
    // give two groups instead of three.
    Core::Ref<Rend::Shader> a(new Rend::Shader("same"));
    Core::Ref<Rend::Shader> b(new Rend::Shader("same"));
    auto mesh = makeMesh({vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)},
                         {triangle(0, 1, 2, b), triangle(2, 1, 0, a), triangle(1, 2, 0, b), triangle(0, 2, 1)});
    mesh->buildGroups();
    auto& groups = mesh->getGroups();
    ASSERT_EQ(groups.size(), 3u);
    // The shader b comes first because triangle 0 uses it, although a was created earlier.
    EXPECT_EQ(groups[0].getShader(), b);
    EXPECT_EQ(groups[1].getShader(), a);
    // A triangle without material gets a group without one.
    EXPECT_FALSE(groups[2].getShader());
    ASSERT_EQ(groups[0].getCount(), 6u);
    // Triangles 0 and 2 share b, so their corners follow each other in triangle order with the
    // winding kept.
    const std::uint32_t expected[] = {0, 1, 2, 1, 2, 0};
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(groups[0].getIndex(i), expected[i]);
    EXPECT_EQ(groups[2].getCount(), 3u);
    EXPECT_FALSE(mesh->hasFlags(SG::MESH_TRANSPARENT));

    mesh->getTriangle(1).material = MeshTest::blendShader("glass");
    mesh->buildGroups();
    // Still three groups: a rebuild replaces the old list and does not append to it.
    EXPECT_EQ(mesh->getGroups().size(), 3u);
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_TRANSPARENT));
    // Only ever set.
    mesh->getTriangle(1).material = a;
    mesh->buildGroups();
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_TRANSPARENT));
}

// A unit square cut along the diagonal 0-2. Sides are numbered as they are first met: triangle 0
// brings 0-1, 1-2 and 2-0 as edges 0, 1 and 2, then triangle 1 meets the diagonal again and adds
// 2-3 and 3-0 as edges 3 and 4.
TEST(Mesh, AdjacencyOfTwoTrianglesSharingASide)
{
    auto mesh = makeMesh({vertex(0, 0, 0), vertex(1, 0, 0), vertex(1, 1, 0), vertex(0, 1, 0)},
                         {triangle(0, 1, 2), triangle(0, 2, 3)});
    mesh->setFlags(0);
    mesh->buildAdjacency();
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_ADJACENCY));
    const auto& edges = mesh->getEdges();
    ASSERT_EQ(edges.size(), 5u);
    const std::int32_t shared = mesh->findEdge(2, 0);
    ASSERT_EQ(shared, 2);
    EXPECT_EQ(edges[2].firstTriangle, 0);
    EXPECT_EQ(edges[2].secondTriangle, 1);
    int outer = 0;
    for (const SG::Edge& edge : edges)
        outer += edge.secondTriangle == -1;
    // An edge with no second triangle holds -1 there, which is so for the four sides of the square
    // but not for the diagonal.
    EXPECT_EQ(outer, 4);
    const auto& neighbours = mesh->getNeighbours();
    ASSERT_EQ(neighbours.size(), 2u);
    // Slot k of a record stands for the side from corner k to corner (k + 1) % 3, so the diagonal
    // is slot 2 of triangle 0 and slot 0 of triangle 1.
    EXPECT_EQ(neighbours[0].edge[2], 2);
    EXPECT_EQ(neighbours[0].neighbour[2], 1);
    EXPECT_EQ(neighbours[0].neighbour[0], -1);
    EXPECT_EQ(neighbours[1].edge[0], 2);
    EXPECT_EQ(neighbours[1].neighbour[0], 0);
    EXPECT_EQ(mesh->findEdge(1, 3), -1);
}

// The adjacency as the linear search builds it, the reference for the keyed one.
void linearAdjacency(const SG::Mesh& mesh, std::vector<SG::Edge>& edges,
                     std::vector<SG::TriangleNeighbours>& neighbours)
{
    // Only the edge list of this mesh is used: findEdge searches it while the loop fills it, which
    // makes the position of an edge its order of first use.
    SG::Mesh scratch;
    for (std::size_t i = 0; i < mesh.getTriangleCount(); ++i) {
        const auto t = static_cast<std::int32_t>(i);
        SG::TriangleNeighbours record;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t a = mesh.getTriangles()[i].v[k];
            const std::uint32_t b = mesh.getTriangles()[i].v[(k + 1) % 3];
            std::int32_t e = scratch.findEdge(a, b);
            if (e == -1) {
                e = static_cast<std::int32_t>(scratch.getEdges().size());
                scratch.getEdges().push_back(SG::Edge{std::int32_t(a), std::int32_t(b), t, -1});
            } else if (scratch.getEdges()[std::size_t(e)].secondTriangle == t) {
                // A triangle that repeats a corner, such as (a, b, a), walks a-b twice. If
                // triangle 5 made that edge, the first pass stores t as second, and this branch
                // then overwrites 5 as first, so the edge ends up with t on both sides.
                scratch.getEdges()[std::size_t(e)].firstTriangle = t;
            } else {
                // A later triangle on the same side replaces the earlier second one: with
                // triangles 0, 1 and 2 on one edge, the edge keeps 0 and 2.
                scratch.getEdges()[std::size_t(e)].secondTriangle = t;
            }
            record.edge[k] = e;
        }
        // Records are found by triangle number further down, so the caller has to pass an empty
        // list.
        neighbours.push_back(record);
    }
    edges = scratch.getEdges();
    for (std::size_t i = 0; i < neighbours.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            // Neighbours need a second pass, since an edge may still gain or change its second
            // triangle until the last triangle has been walked. A triangle pushed out of its edge
            // gets the first one: in the example of three on one edge, triangle 1 gets 0.
            const SG::Edge& edge = edges[std::size_t(neighbours[i].edge[k])];
            neighbours[i].neighbour[k] =
                edge.firstTriangle == std::int32_t(i) ? edge.secondTriangle : edge.firstTriangle;
        }
}

TEST(Mesh, KeyedAdjacencyEqualsTheLinearSearchOnRandomMeshes)
{
    // A fixed seed gives the same number sequence on each run. C++ leaves the order of argument
    // evaluation open, so which corner gets which number may depend on the compiler; both builders
    // see the same mesh, so the comparison holds either way.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        // Few vertices: shared, repeated and degenerate sides are common.
        const std::uint32_t vertexCount = 3 + random() % 12;
        std::vector<SG::Vertex> vertices(vertexCount);
        std::vector<SG::Triangle> triangles;
        // 60 triangles have 180 sides, while 14 vertices, the most there can be, allow only 105
        // different pairs, counting a vertex with itself. Some sides must therefore repeat in
        // every round.
        for (int i = 0; i < 60; ++i)
            triangles.push_back(triangle(random() % vertexCount, random() % vertexCount, random() % vertexCount));
        SG::Mesh mesh(vertices, triangles);
        mesh.buildAdjacency();
        std::vector<SG::Edge> edges;
        std::vector<SG::TriangleNeighbours> neighbours;
        linearAdjacency(mesh, edges, neighbours);
        // Fatal on purpose, as the loop below indexes both lists with one counter.
        ASSERT_EQ(mesh.getEdges().size(), edges.size());
        for (std::size_t e = 0; e < edges.size(); ++e) {
            const SG::Edge& got = mesh.getEdges()[e];
            EXPECT_EQ(got.first, edges[e].first);
            EXPECT_EQ(got.second, edges[e].second);
            EXPECT_EQ(got.firstTriangle, edges[e].firstTriangle) << "round " << round << " edge " << e;
            EXPECT_EQ(got.secondTriangle, edges[e].secondTriangle) << "round " << round << " edge " << e;
        }
        ASSERT_EQ(mesh.getNeighbours().size(), neighbours.size());
        for (std::size_t t = 0; t < neighbours.size(); ++t) {
            EXPECT_EQ(mesh.getNeighbours()[t].edge, neighbours[t].edge);
            EXPECT_EQ(mesh.getNeighbours()[t].neighbour, neighbours[t].neighbour);
        }
    }
}

TEST(Mesh, EdgePlanesPointIntoTheTriangle)
{
    auto mesh = makeMesh({vertex(0, 0, 0), vertex(2, 0, 0), vertex(0, 2, 0)}, {triangle(0, 1, 2)});
    mesh->buildEdgePlanes();
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_EDGE_PLANES));
    ASSERT_EQ(mesh->getEdgePlanes().size(), 1u);
    const auto& planes = mesh->getEdgePlanes()[0].plane;
    const Math::Vector3 inside(0.5f, 0.5f, 0);
    for (const Math::Plane& plane : planes) {
        EXPECT_GT(plane.distance(inside), 0.0f);
        EXPECT_NEAR(plane.normal().length(), 1.0f, 1e-6f);
    }
    // Plane k belongs to the side from corner k to the next. Side 0 runs along the x axis, so
    // inwards is +y; side 1 lies on x + y = 2, which contains (1, 1, 0).
    EXPECT_EQ(planes[0].normal(), Math::Vector3(0, 1, 0));
    EXPECT_NEAR(planes[1].distance(Math::Vector3(1, 1, 0)), 0.0f, 1e-6f);
}

// Triangle 0 at z = 0 and triangle 1 at z = -1, both facing +z over x, y in [0, 2].
Core::Ref<SG::Mesh> twoLayers()
{
    // The triangle on vertices 3 to 5 is listed first, so index 0 is the layer at z = -1 and index
    // 1 the one at z = 0. The segment and ray cases rely on this order to tell lowest index from
    // nearest hit.
    auto mesh = makeMesh({vertex(0, 0, 0), vertex(2, 0, 0), vertex(0, 2, 0), vertex(0, 0, -1), vertex(2, 0, -1),
                          vertex(0, 2, -1)},
                         {triangle(3, 4, 5), triangle(0, 1, 2)});
    mesh->buildEdgePlanes();
    return mesh;
}

struct SegmentCase {
    std::string name;
    Math::Vector3 a;
    Math::Vector3 b;
    bool hits;
    Math::Vector3 point;
    std::uint32_t index;
};

void PrintTo(const SegmentCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class MeshSegment : public testing::TestWithParam<SegmentCase> {};

TEST_P(MeshSegment, FindsTheFirstTriangleCrossedFrontToBack)
{
    auto mesh = twoLayers();
    // Values that no case produces, so a hit has to write both outputs and a miss can be seen to
    // leave the point alone.
    Math::Vector3 point(7, 7, 7);
    std::uint32_t index = 99;
    const SegmentCase& c = GetParam();
    EXPECT_EQ(mesh->intersectSegment(c.a, c.b, point, &index), c.hits);
    if (c.hits) {
        EXPECT_NEAR(point.x, c.point.x, 1e-6f);
        EXPECT_NEAR(point.y, c.point.y, 1e-6f);
        EXPECT_NEAR(point.z, c.point.z, 1e-6f);
        EXPECT_EQ(index, c.index);
    } else {
        EXPECT_EQ(point, Math::Vector3(7, 7, 7));
    }
}

// A hit needs a start strictly in front of the plane and an end on or behind it. The side test
// accepts distance zero, so (1, 0) on the side y = 0 counts, while (1.5, 1.5) lies beyond x + y =
// 2. Segments ending at z = -0.5 stop short of triangle 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MeshSegment,
    testing::Values(
        // The lower index wins although triangle 1 is nearer to a.
        SegmentCase{"LowerIndexNotNearest", {0.5f, 0.5f, 1}, {0.5f, 0.5f, -2}, true, {0.5f, 0.5f, -1}, 0},
        SegmentCase{"StartOnThePlaneMisses", {0.5f, 0.5f, 0}, {0.5f, 0.5f, -0.5f}, false, {}, 0},
        SegmentCase{"EndOnThePlaneHitsAtTheEnd", {0.5f, 0.5f, 1}, {0.5f, 0.5f, 0}, true, {0.5f, 0.5f, 0}, 1},
        SegmentCase{"OnASideCountsAsInside", {1, 0, 1}, {1, 0, -0.5f}, true, {1, 0, 0}, 1},
        SegmentCase{"BackToFrontMisses", {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 1}, false, {}, 0},
        SegmentCase{"OutsideTheSidesMisses", {1.5f, 1.5f, 1}, {1.5f, 1.5f, -2}, false, {}, 0}),
    TestSupport::CaseName());

TEST(Mesh, RayTestUsesThePlanesRayAndTheEdgePlanes)
{
    auto mesh = twoLayers();
    Math::Vector3 point;
    std::uint32_t index = 99;
    EXPECT_TRUE(mesh->intersectRay({0.5f, 0.5f, 5}, {0, 0, -1}, point, &index));
    // From above the ray meets z = 0 first, yet index 0 at z = -1 is reported: as with segments,
    // the lowest index wins.
    EXPECT_EQ(index, 0u);
    EXPECT_NEAR(point.z, -1.0f, 1e-6f);
    EXPECT_FALSE(mesh->intersectRay({0.5f, 0.5f, 5}, {0, 0, 1}, point, &index));
    EXPECT_FALSE(mesh->intersectRay({3, 3, 5}, {0, 0, -1}, point, &index));
}

TEST(Mesh, SegmentAndRayTestsWithoutEdgePlanesMiss)
{
    auto mesh = twoLayers();
    // This triangle comes after the edge planes were built, so they no longer serve the mesh and
    // both queries miss, even though the two older triangles still lie in the path.
    mesh->addTriangle(triangle(0, 1, 2));
    mesh->computePlanes();
    Math::Vector3 point;
    EXPECT_FALSE(mesh->intersectSegment({0.5f, 0.5f, 1}, {0.5f, 0.5f, -2}, point));
    EXPECT_FALSE(mesh->intersectRay({0.5f, 0.5f, 5}, {0, 0, -1}, point));
}

TEST(Mesh, TangentsOfATexturedQuadFollowU)
{
    // u grows along +x, v along -y: a left-handed frame gives handedness -1.
    auto mesh = makeMesh({vertex(0, 0, 0, 0, 1), vertex(1, 0, 0, 1, 1), vertex(1, 1, 0, 1, 0), vertex(0, 1, 0, 0, 0)},
                         {triangle(0, 1, 2), triangle(0, 2, 3)});
    mesh->buildTangents();
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_TANGENTS));
    ASSERT_EQ(mesh->getTangents().size(), 4u);
    for (const SG::VertexTangent& t : mesh->getTangents()) {
        EXPECT_NEAR(t.tangent.x, 1.0f, 1e-6f);
        EXPECT_NEAR(t.tangent.y, 0.0f, 1e-6f);
        // For a face towards +z, the normal crossed with the tangent +x gives +y. The v direction
        // is -y, hence the factor -1.
        EXPECT_EQ(t.handedness, -1.0f);
        EXPECT_NEAR(t.bitangent.y, -1.0f, 1e-6f);
    }
    // Flipping v makes it grow along +y, so the same square now gives a right-handed frame, and
    // the second build has to replace the first result.
    mesh->getVertex(0).texCoord.set(0, 0);
    mesh->getVertex(1).texCoord.set(1, 0);
    mesh->getVertex(2).texCoord.set(1, 1);
    mesh->getVertex(3).texCoord.set(0, 1);
    mesh->buildTangents();
    EXPECT_EQ(mesh->getTangents()[0].handedness, 1.0f);
    EXPECT_NEAR(mesh->getTangents()[0].bitangent.y, 1.0f, 1e-6f);
}

// The second triangle has texture coordinates (1, 0), (0.5, 0.5) and (0, 1), all on the line u + v
// = 1. Its texture area is zero, and dividing by it would spread infinities or NaN to vertices 1
// and 2, which it shares with the first triangle.
TEST(Mesh, ATriangleWithoutTextureAreaAddsNoTangent)
{
    auto mesh = makeMesh({vertex(0, 0, 0, 0, 0), vertex(1, 0, 0, 1, 0), vertex(0, 1, 0, 0, 1), vertex(2, 2, 0, 0.5f, 0.5f)},
                         {triangle(0, 1, 2), triangle(1, 3, 2)});
    mesh->getVertex(3).texCoord.set(0.5f, 0.5f);
    mesh->buildTangents();
    for (const SG::VertexTangent& t : mesh->getTangents()) {
        EXPECT_TRUE(std::isfinite(t.tangent.x) && std::isfinite(t.tangent.y) && std::isfinite(t.tangent.z));
        EXPECT_TRUE(std::isfinite(t.bitangent.x));
    }
    // Vertex 3 is only in the flat-textured triangle.
    EXPECT_EQ(mesh->getTangents()[3].tangent, Math::Vector3(0, 0, 0));
    EXPECT_NEAR(mesh->getTangents()[0].tangent.x, 1.0f, 1e-6f);
}

TEST(Mesh, AVertexAddedAfterTheTangentsGetsAZeroTangent)
{
    auto mesh = makeMesh({vertex(0, 0, 0), vertex(1, 0, 0, 1, 0), vertex(0, 1, 0, 0, 1)}, {triangle(0, 1, 2)});
    mesh->addVertex(vertex(5, 5, 5));
    // Before the first build there is no tangent list to keep in step, so adding a vertex leaves
    // it empty.
    EXPECT_TRUE(mesh->getTangents().empty());
    mesh->buildTangents();
    EXPECT_EQ(mesh->addVertex(vertex(6, 6, 6)), 4u);
    // Once the list exists it holds one entry per vertex, so a new vertex adds a zero entry to
    // keep the indices matching.
    ASSERT_EQ(mesh->getTangents().size(), 5u);
    EXPECT_EQ(mesh->getTangents()[4].tangent, Math::Vector3(0, 0, 0));
}

}
