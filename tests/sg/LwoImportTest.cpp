/*
 * Builds small LWO objects in memory, imports them through the mesh library and checks the mesh
 * that comes out. A test chains LwoWriter calls, takes the bytes from form() and hands them to the
 * fixture's import(), which wraps them in a MeshResource for importLWO. Some tests also read the
 * same bytes with LwoReader and expect the mesh to be that layer with z negated, the corner order
 * turned and the second texture value flipped. Meshes and shaders live in process-wide libraries
 * keyed by name, so the fixtures clear them around each test.
 */
#include "LwoObjects.h"
#include "MeshTestSupport.h"
#include "RegistryFixture.h"
#include "TestSupport.h"
#include "core/Property.h"
#include "rend/ShaderLibrary.h"
#include "sg/mesh/LwoReader.h"
#include "sg/mesh/Materials.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace {

using Lwo::LwoImageBlock;
using Lwo::LwoMapEntry;
using Lwo::LwoPoint;
using Lwo::LwoWriter;
namespace Axis = Lwo::Axis;
namespace Projection = Lwo::Projection;

// Makes a resource that owns a copy of the file's bytes. The size travels with the buffer because
// the data is binary and may hold zero bytes; an empty string still gives a non-null buffer of
// size 0, which the shortest cut in EveryCutGivesNoMesh uses.
Core::Ref<SG::MeshResource> resource(const std::string& name, const std::string& data, std::int32_t flags = 8)
{
    Core::Ref<SG::MeshResource> r(new SG::MeshResource);
    r->setName(name);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[data.size()]);
    std::copy(data.begin(), data.end(), bytes.get());
    r->setData(std::move(bytes), static_cast<std::uint32_t>(data.size()));
    // The Flags property must exist, as the result of find is dereferenced at once. Casting to a
    // reference makes a property of another type throw std::bad_cast instead of going on with a
    // null pointer.
    dynamic_cast<Core::IntegerProperty&>(*r->find("Flags")).setValue(flags);
    return r;
}

// Shared by the tests that import straight from bytes. Meshes stay in the library under their
// names, so without the clearing a test could find one that an earlier test left.
class LwoImport : public testing::Test {
protected:
    void SetUp() override { MeshTest::clearMeshLibrary(); }
    void TearDown() override
    {
        MeshTest::clearMeshLibrary();
        // Shaders made for surface names outlast a single import. Without this, repeating the
        // tests in one process would break the check that imp.Once is not there at first.
        Rend::ShaderLibrary::destroy();
    }

    // Gives an empty Ref when the import fails, so tests check it before use. The temporary from
    // resource() keeps the resource alive until importLWO has returned. A test that needs two
    // meshes side by side passes a different name for the second.
    Core::Ref<SG::Mesh> import(const std::string& bytes, std::int32_t flags = 8, const std::string& name = "obj.lwo")
    {
        return SG::MeshLibrary::instance().importLWO(*resource(name, bytes, flags));
    }
};

// A quad and a triangle on z = 0 of one surface, with a UV map over every
// point; LightWave's front faces +z, which the import turns to -z.
std::string quadAndTriangle(const std::string& surface = "imp.Red")
{
    LwoWriter w;
    w.tags({surface}).layer();
    // Point 4 belongs to the triangle alone, while the quad and the triangle share the side 1-2.
    w.points({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {3, 1, 0}});
    // Each entry is a point, a polygon and its values. In a map over points the polygon stays 0;
    // cube() fills it in for the entries of a single face.
    w.vertexMap("TXUV", 2, "UV",
                {{0, 0, {0.25f, 0.25f}}, {1, 0, {1.0f, 0.0f}}, {2, 0, {1.0f, 1.0f}}, {3, 0, {0.0f, 1.0f}},
                 {4, 0, {0.5f, 0.5f}}});
    w.polygons("FACE", {{0, 1, 2, 3}, {1, 4, 2}});
    // Pairs of a polygon's index and an index into the tags, here tag 0 for both polygons.
    w.polygonTags("SURF", {{0, 0}, {1, 0}});
    LwoImageBlock block;
    block.vertexMap = "UV";
    w.surface({surface, 0.0f, 0.0f, {block}});
    return w.form();
}

TEST_F(LwoImport, AQuadAndATriangleGiveThreeTriangles)
{
    const auto mesh = import(quadAndTriangle());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getName(), "obj.lwo");
    EXPECT_EQ(SG::MeshLibrary::instance().find("obj.lwo"), mesh);
    EXPECT_EQ(mesh->getFlags(), SG::MESH_NORMALS | SG::MESH_TEXCOORDS | SG::MESH_STATIC);
    // A map with one value per point splits nothing, so the five points stay five vertices.
    ASSERT_EQ(mesh->getVertexCount(), 5u);
    ASSERT_EQ(mesh->getTriangleCount(), 3u);
    // The halves (0 1 2), (0 2 3) of the quad, each turned round.
    EXPECT_EQ(mesh->getTriangle(0).v, (std::array<std::uint32_t, 3>{2, 1, 0}));
    EXPECT_EQ(mesh->getTriangle(1).v, (std::array<std::uint32_t, 3>{3, 2, 0}));
    for (const SG::Triangle& t : mesh->getTriangles()) {
        EXPECT_EQ(t.plane.normal(), Math::Vector3(0, 0, -1));
        EXPECT_EQ(t.plane.d, 0.0f);
        EXPECT_EQ(t.area, 0.0f);
        EXPECT_EQ(t.material, mesh->getTriangle(0).material);
    }
    // Needed beside the comparison in the loop, which would also hold if all three materials were
    // null.
    ASSERT_TRUE(mesh->getTriangle(0).material);
    EXPECT_EQ(mesh->getTriangle(0).material->getName(), "imp.Red");
    // The second value flipped.
    EXPECT_EQ(mesh->getVertex(0).texCoord.x, 0.25f);
    EXPECT_EQ(mesh->getVertex(0).texCoord.y, 0.75f);
    EXPECT_EQ(mesh->getVertex(1).texCoord.y, 1.0f);
    // The file's normal is +z; negating z along with the positions gives -z, which agrees with the
    // planes above.
    EXPECT_EQ(mesh->getVertex(4).normal, Math::Vector3(0, 0, -1));
    ASSERT_EQ(mesh->getGroups().size(), 1u);
    // One surface makes one group, and three triangles of three corners make 9 indices.
    EXPECT_EQ(mesh->getGroups()[0].getCount(), 9u);
    // The points span 3 in x, 2 in y and 0 in z, so half the diagonal of their box is sqrt(9 + 4)
    // / 2.
    EXPECT_FLOAT_EQ(mesh->getBounds().radius(), std::sqrt(13.0f) / 2);
}

// Materials are found by surface name alone, so two objects from different files end up with the
// same shader instance.
TEST_F(LwoImport, ASurfaceNameMakesOneShaderForEveryObject)
{
    EXPECT_FALSE(SG::Materials::find("imp.Once"));
    const auto first = import(quadAndTriangle("imp.Once"));
    const auto shader = SG::Materials::find("imp.Once");
    ASSERT_TRUE(shader);
    // A shader made by the import for a name not yet known carries no states.
    EXPECT_TRUE(shader->getStates().empty());
    // Another mesh name makes this a second object beside the first, while the surface name stays
    // the same.
    const auto second = import(quadAndTriangle("imp.Once"), 8, "other.lwo");
    EXPECT_EQ(second->getTriangle(0).material, shader);
    EXPECT_EQ(first->getTriangle(0).material, shader);
}

// A shader already registered under the surface's name is the one used. It has to be added before
// the import, which would otherwise make a plain one for that name. The surface itself has
// transparency 0, so the transparent flag can only come from the shader.
TEST_F(LwoImport, ABlendMaterialMakesTheMeshTransparent)
{
    SG::Materials::add(MeshTest::blendShader("imp.Glass"));
    LwoWriter w;
    w.tags({"imp.Glass"}).layer().points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.polygons("FACE", {{0, 1, 2}}).polygonTags("SURF", {{0, 0}});
    w.surface({"imp.Glass", 0.0f, 0.0f, {}});
    const auto mesh = import(w.form());
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_TRANSPARENT));
    // The surface has no image block and the file no UV map, so there is nothing to make texture
    // coordinates from.
    EXPECT_FALSE(mesh->hasFlags(SG::MESH_TEXCOORDS));
}

// Polygons 0 and 2 are on the transparent surface and polygon 1 on the solid one. The transparent
// tag and polygon come first in the file, so file order alone would fail here. The solid triangle
// must move to the front, and the other two keep their order behind it.
TEST_F(LwoImport, TransparentSurfacesComeLastWithTheirGroup)
{
    LwoWriter w;
    w.tags({"imp.Clear", "imp.Solid"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    w.polygons("FACE", {{0, 1, 2}, {1, 3, 2}, {0, 2, 3}});
    w.polygonTags("SURF", {{0, 0}, {1, 1}, {2, 0}});
    // The number after the name is the transparency; 0.5 here is what sends the surface to the
    // back.
    w.surface({"imp.Clear", 0.5f, 0.0f, {}});
    w.surface({"imp.Solid", 0.0f, 0.0f, {}});
    const auto mesh = import(w.form());
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getTriangleCount(), 3u);
    EXPECT_EQ(mesh->getTriangle(0).material->getName(), "imp.Solid");
    EXPECT_EQ(mesh->getTriangle(1).v, (std::array<std::uint32_t, 3>{2, 1, 0}));
    EXPECT_EQ(mesh->getTriangle(2).v, (std::array<std::uint32_t, 3>{3, 2, 0}));
    ASSERT_EQ(mesh->getGroups().size(), 2u);
    EXPECT_EQ(mesh->getGroups()[0].getShader()->getName(), "imp.Solid");
    // Two transparent triangles of three corners each.
    EXPECT_EQ(mesh->getGroups()[1].getCount(), 6u);
}

TEST_F(LwoImport, AFaceWithoutSurfaceTakesDefaultAndKeepsTheNumbering)
{
    LwoWriter w;
    w.tags({"imp.Named"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    w.polygons("FACE", {{0, 1, 2}, {1, 3, 2}});
    // Polygon 0 gets no tag on purpose. Polygon 1 must still find its own, which it would not if
    // untagged polygons were dropped before the tags were matched.
    w.polygonTags("SURF", {{1, 0}});
    w.surface({"imp.Named", 0.0f, 0.0f, {}});
    // 0x48 is the usual 8 with 0x40 added, and that extra bit is what asks for edges and
    // neighbours.
    const auto mesh = import(w.form(), 0x48);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getTriangleCount(), 2u);
    EXPECT_EQ(mesh->getTriangle(0).material->getName(), "Default");
    EXPECT_EQ(mesh->getTriangle(1).material->getName(), "imp.Named");
    // The shared side joins triangles 0 and 1, numbered as the triangles,
    // its sides in their turned order: (2 1 0) and (2 3 1) share 2-1.
    ASSERT_EQ(mesh->getNeighbours().size(), 2u);
    // Side k runs from v[k] to v[k + 1]. Triangle 0 is (2 1 0), so 2-1 is its side 0; triangle 1
    // is (2 3 1), so the same side closes it as side 2. A side with no other triangle holds -1.
    EXPECT_EQ(mesh->getNeighbours()[0].neighbour[0], 1);
    EXPECT_EQ(mesh->getNeighbours()[0].neighbour[1], -1);
    EXPECT_EQ(mesh->getNeighbours()[1].neighbour[2], 0);
}

// A face of two corners encloses nothing and a bone is no face, so of three polygons only the
// middle one gives a triangle.
TEST_F(LwoImport, BonesAndShortFacesMakeNoTriangle)
{
    LwoWriter w;
    w.tags({"imp.S"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.polygons("FACE", {{0, 1}, {0, 1, 2}});
    w.polygons("BONE", {{0, 2}});
    w.polygonTags("SURF", {{0, 0}, {1, 0}});
    w.surface({"imp.S", 0.0f, 0.0f, {}});
    const auto mesh = import(w.form());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getTriangleCount(), 1u);
}

// Corners of the cube [-1, 1]^3: bit 0 sets x, bit 1 y, bit 2 z.
LwoPoint cubePoint(std::uint32_t i)
{
    // For example, i = 5 is binary 101, which sets x and z and gives (1, -1, 1).
    return {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
}

// -X, +X, +Y, -Z, +Z, -Y, each clockwise seen from outside in LightWave's
// axes, as a modeller's file has them.
const std::vector<std::vector<std::uint32_t>> kCubeFaces = {{0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3},
                                                            {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}};

// Eight shared points; with seams, every corner of every face has a
// discontinuous entry of its own, (face / 8, corner / 8).
std::string cube(bool seams, const LwoImageBlock& projected = {})
{
    // Without seams the projected block goes into the surface as given and the file holds no UV
    // map. With seams the block reads the map UV instead.
    LwoWriter w;
    w.tags({"imp.Tex"}).layer();
    std::vector<LwoPoint> points;
    for (std::uint32_t i = 0; i < 8; ++i)
        points.push_back(cubePoint(i));
    w.points(points);
    LwoImageBlock block = projected;
    if (seams) {
        // Each point first gets the value (0, 0) in the map. A corner that missed its own entry
        // would fall back to one of these eight points, which the seams test would notice.
        std::vector<LwoMapEntry> continuous;
        for (std::uint32_t i = 0; i < 8; ++i)
            continuous.push_back({i, 0, {0.0f, 0.0f}});
        w.vertexMap("TXUV", 2, "UV", continuous);
    }
    w.polygons("FACE", kCubeFaces);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> tags;
    for (std::uint32_t i = 0; i < 6; ++i)
        tags.emplace_back(i, 0);
    w.polygonTags("SURF", tags);
    if (seams) {
        std::vector<LwoMapEntry> entries;
        // Every pair of face and corner gives a value found nowhere else, so no two entries can
        // merge. Corner 3 of face 2 is point 3 and gets (2/8, 3/8). Eighths are exact in a float.
        for (std::uint32_t f = 0; f < 6; ++f)
            for (std::uint32_t k = 0; k < 4; ++k)
                entries.push_back({kCubeFaces[f][k], f, {float(f) / 8, float(k) / 8}});
        // The same type and name as the map over points ties these entries to it, as its values
        // for single corners.
        w.polygonMap("TXUV", 2, "UV", entries);
        block.vertexMap = "UV";
    }
    w.surface({"imp.Tex", 0.0f, 0.0f, {block}});
    return w.form();
}

// A triangle that LightWave's viewer, at -z looking down +z, sees from the
// front (clockwise) faces the player's camera on +z: its normal is +z and it
// is counter-clockwise seen from there.
TEST_F(LwoImport, AFaceTowardsLightWavesViewerFacesThePlayersCamera)
{
    LwoWriter w;
    // The triangle lies at z = 3 rather than 0, so that a z left unnegated would show.
    w.tags({"imp.S"}).layer().points({{0, 0, 3}, {0, 1, 3}, {1, 0, 3}});
    w.polygons("FACE", {{0, 1, 2}}).polygonTags("SURF", {{0, 0}});
    w.surface({"imp.S", 0.0f, 0.0f, {}});
    const auto mesh = import(w.form());
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getTriangleCount(), 1u);
    EXPECT_EQ(mesh->getVertex(1).position, Math::Vector3(0, 1, -3));
    EXPECT_EQ(mesh->getVertex(1).normal, Math::Vector3(0, 0, 1));
    const SG::Triangle& t = mesh->getTriangle(0);
    // With z negated the turned corners are (1, 0, -3), (0, 1, -3) and (0, 0, -3). The sides from
    // the first are (-1, 1, 0) and (-1, 0, 0), whose cross product points to +z, as the normal
    // must.
    EXPECT_EQ(t.v, (std::array<std::uint32_t, 3>{2, 1, 0}));
    EXPECT_EQ(t.plane.normal(), Math::Vector3(0, 0, 1));
    // A plane holds the points where normal . p + d = 0; here -3 + d = 0, so d is 3.
    EXPECT_EQ(t.plane.d, 3.0f);
}

// Off the origin, so that a z left as it stands shows: every point mirrored
// in z with its normal, every triangle the reader's turned round, so that
// each winds counter-clockwise seen from outside along its plane's normal.
TEST_F(LwoImport, TurnsLightWavesAxesIntoThePlayers)
{
    const Math::Vector3 centre(0.5f, 2.0f, 3.0f);
    LwoWriter w;
    w.tags({"imp.Tex"}).layer();
    std::vector<LwoPoint> points;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const LwoPoint p = cubePoint(i);
        points.push_back({p.x + centre.x, p.y + centre.y, p.z + centre.z});
    }
    w.points(points).polygons("FACE", kCubeFaces);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> tags;
    for (std::uint32_t i = 0; i < 6; ++i)
        tags.emplace_back(i, 0);
    w.polygonTags("SURF", tags).surface({"imp.Tex", 0.0f, 0.0f, {}});
    const std::string bytes = w.form();
    const auto mesh = import(bytes, 0x48);
    ASSERT_TRUE(mesh);
    // Reads the same bytes without the import. The layer keeps the file's axes and corner order
    // and has already cut the quads into triangles, so it can be compared with the mesh one to
    // one.
    const auto layer = SG::LwoReader::readMemory("obj", bytes.data(), bytes.size());
    ASSERT_TRUE(layer);

    ASSERT_EQ(mesh->getVertexCount(), 8u);
    for (std::uint32_t i = 0; i < 8; ++i) {
        const Math::Vector3& p = layer->points.positions[i];
        const Math::Vector3& n = layer->points.normals[i];
        // Changing a sign loses nothing in a float, so these can be compared exactly.
        EXPECT_EQ(mesh->getVertex(i).position, Math::Vector3(p.x, p.y, -p.z)) << "point " << i;
        EXPECT_EQ(mesh->getVertex(i).normal, Math::Vector3(n.x, n.y, -n.z)) << "point " << i;
    }
    const Math::Vector3 mirroredCentre(centre.x, centre.y, -centre.z);
    ASSERT_EQ(mesh->getTriangleCount(), 12u);
    for (std::size_t t = 0; t < 12; ++t) {
        SCOPED_TRACE("triangle " + std::to_string(t));
        const SG::Triangle& triangle = mesh->getTriangle(t);
        const SG::LwoPolygon& polygon = layer->polygons[t];
        // Corners 2, 1, 0 of the reader's triangle. Mirroring one axis reverses how a triangle
        // winds, and turning its corners round puts that right. There is one opaque surface, so no
        // triangle moves and index t means the same in both.
        EXPECT_EQ(triangle.v, (std::array<std::uint32_t, 3>{layer->corner(polygon, 2).point,
                                                            layer->corner(polygon, 1).point,
                                                            layer->corner(polygon, 0).point}));
        const Math::Vector3& p0 = mesh->getVertex(triangle.v[0]).position;
        const Math::Vector3& p1 = mesh->getVertex(triangle.v[1]).position;
        const Math::Vector3& p2 = mesh->getVertex(triangle.v[2]).position;
        Math::Vector3 winding = (p1 - p0).cross(p2 - p0);
        winding.normalize();
        // From the cube's centre to the middle of the triangle. The cube is convex, so this points
        // outwards on every face, and its dot product with the unit winding is positive only if
        // the triangle faces out.
        const Math::Vector3 outwards = (p0 + p1 + p2) * (1.0f / 3.0f) - mirroredCentre;
        EXPECT_GT(winding.dot(outwards), 0.0f) << "counter-clockwise seen from outside";
        EXPECT_NEAR(winding.dot(triangle.plane.normal()), 1.0f, 1e-6f);
        for (const Math::Vector3* p : {&p0, &p1, &p2})
            EXPECT_NEAR(triangle.plane.normal().dot(*p) + triangle.plane.d, 0.0f, 1e-5f);
    }
    // The adjacency follows the triangles' turned sides: side k of t runs
    // from v[k] to v[k + 1], and the edge it names joins those points.
    ASSERT_EQ(mesh->getNeighbours().size(), 12u);
    for (std::size_t t = 0; t < 12; ++t)
        for (std::size_t k = 0; k < 3; ++k) {
            // edge[k] is an index into the edge list. The cast turns -1 into a huge number, so
            // at() throws for a side without an edge instead of reading outside the list.
            const SG::Edge& edge = mesh->getEdges().items().at(std::size_t(mesh->getNeighbours()[t].edge[k]));
            // As sets, because an edge may name its two points in either order.
            const std::set<std::int32_t> ends{edge.first, edge.second};
            const std::array<std::uint32_t, 3>& v = mesh->getTriangle(t).v;
            EXPECT_EQ(ends, (std::set<std::int32_t>{std::int32_t(v[k]), std::int32_t(v[(k + 1) % 3])}));
        }
}

TEST_F(LwoImport, SeamsSplitVerticesButNotEdges)
{
    const auto mesh = import(cube(true), 0x48);
    // The tests below index vertices and triangles directly, so the counts are asserted first.
    ASSERT_TRUE(mesh);
    // One extra vertex per distinct discontinuous entry.
    ASSERT_EQ(mesh->getVertexCount(), 8u + 24u);
    ASSERT_EQ(mesh->getTriangleCount(), 12u);
    for (std::uint32_t i = 8; i < 32; ++i) {
        // Extra vertices copy the point's position and normal.
        const SG::Vertex& v = mesh->getVertex(i);
        EXPECT_NEAR(std::abs(v.position.x), 1.0f, 0.0f);
        EXPECT_NEAR(v.normal.length(), 1.0f, 1e-6f);
        // A corner's normal must run along its position: (1, 1, 1) / sqrt(3) . (1, 1, 1) =
        // sqrt(3), the largest value a unit normal can reach there. A flat face normal would give
        // only 1.
        EXPECT_NEAR(v.normal.dot(v.position), std::sqrt(3.0f), 1e-5f);
    }
    // Both halves of a face share its corner vertices; each carries its entry.
    for (std::uint32_t f = 0; f < 6; ++f) {
        std::set<std::uint32_t> used;
        // Each quad is cut into two triangles in a row, so face f owns triangles 2f and 2f + 1.
        for (std::uint32_t t = 2 * f; t < 2 * f + 2; ++t)
            for (const std::uint32_t v : mesh->getTriangle(t).v) {
                used.insert(v);
                EXPECT_GE(v, 8u);
                EXPECT_FLOAT_EQ(mesh->getVertex(v).texCoord.x, float(f) / 8);
            }
        // The two halves name six corners between them, and the two on the diagonal must be the
        // same vertices in both.
        EXPECT_EQ(used.size(), 4u);
    }
    const SG::Triangle& t0 = mesh->getTriangle(0);
    // Turning a triangle round leaves its middle corner in place, so v[1] is corner 1 of face 0
    // with the value 1/8, flipped to 7/8.
    EXPECT_FLOAT_EQ(mesh->getVertex(t0.v[1]).texCoord.y, 1.0f - 1.0f / 8);
    // Adjacency joins points: 18 edges, every one between two triangles.
    ASSERT_EQ(mesh->getEdges().size(), 18u);
    for (const SG::Edge& edge : mesh->getEdges()) {
        EXPECT_LT(edge.first, 8);
        EXPECT_LT(edge.second, 8);
        // The cube is closed, so no edge may be left with one triangle; -1 would mark such an open
        // side.
        EXPECT_NE(edge.secondTriangle, -1);
    }
}

// The same cube as in the seams test without the 0x40 bit, so the flag is the only difference.
TEST_F(LwoImport, AdjacencyOnlyWhenAsked)
{
    const auto mesh = import(cube(true), 8);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->getEdges().empty());
    EXPECT_TRUE(mesh->getNeighbours().empty());
    EXPECT_FALSE(mesh->hasFlags(SG::MESH_ADJACENCY));
}

struct ProjectionCase {
    std::string name;
    std::uint16_t projection;
    std::uint16_t axis;
};

// Googletest finds this by the argument's type, so it has to stay in the namespace of
// ProjectionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ProjectionCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "projection", c.projection, "axis", c.axis);
}

// Takes the clearing of the libraries from LwoImport and adds GetParam() through the interface,
// which is why LwoImport need not be parameterized itself.
class LwoImportProjection : public LwoImport, public testing::WithParamInterface<ProjectionCase> {};

TEST_P(LwoImportProjection, TexCoordsAreTheReadersValuesFlipped)
{
    LwoImageBlock block;
    block.projection = GetParam().projection;
    block.axis = GetParam().axis;
    // As wide as the cube, which runs from -1 to 1 on each axis.
    block.size = {2, 2, 2};
    const std::string bytes = cube(false, block);
    const auto mesh = import(bytes);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_TEXCOORDS));
    const auto layer = SG::LwoReader::readMemory("obj", bytes.data(), bytes.size());
    ASSERT_TRUE(layer);
    // The file has no UV map, so the first map in the layer is the one the reader made from the
    // projection. at() throws if it made none.
    const SG::LwoVertexMap& map = layer->vertexMaps.at(0);
    ASSERT_EQ(mesh->getVertexCount(), 8u);
    for (std::size_t e = 0; e < map.count(); ++e) {
        // An entry names its point, and as nothing is split here that is also the vertex index.
        const SG::Vertex& v = mesh->getVertex(map.points[e]);
        EXPECT_FLOAT_EQ(v.texCoord.x, map.entry(e)[0]) << "point " << map.points[e];
        EXPECT_FLOAT_EQ(v.texCoord.y, 1.0f - map.entry(e)[1]) << "point " << map.points[e];
    }
}

INSTANTIATE_TEST_SUITE_P(Cube, LwoImportProjection,
                         testing::Values(ProjectionCase{"Planar", Projection::kPlanar, Axis::kZ},
                                         ProjectionCase{"Cubic", Projection::kCubic, Axis::kX},
                                         ProjectionCase{"Cylindrical", Projection::kCylindrical, Axis::kY},
                                         ProjectionCase{"Spherical", Projection::kSpherical, Axis::kY}),
                         TestSupport::CaseName());

// The winding of a triangle's texture coordinates in the order of its
// corners, which wind counter-clockwise seen from the front: +1 or -1, 0
// when they lie on a line.
int texCoordWinding(const SG::Mesh& mesh, const SG::Triangle& t)
{
    const Math::Vector2& a = mesh.getVertices()[t.v[0]].texCoord;
    const Math::Vector2& b = mesh.getVertices()[t.v[1]].texCoord;
    const Math::Vector2& c = mesh.getVertices()[t.v[2]].texCoord;
    // Twice the signed area of the triangle in texture space. (0, 0), (1, 0), (0, 1) gives 1, and
    // swapping two corners gives -1. Values within 1e-9 of zero count as a line, so rounding does
    // not decide the sign.
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    return area > 1e-9f ? 1 : area < -1e-9f ? -1 : 0;
}

// A triangle whose u spans more than half the picture wraps round a map's
// seam: it shows the whole picture backwards whatever the formulas.
bool acrossSeam(const SG::Mesh& mesh, const SG::Triangle& t)
{
    const float u0 = mesh.getVertices()[t.v[0]].texCoord.x;
    const float u1 = mesh.getVertices()[t.v[1]].texCoord.x;
    const float u2 = mesh.getVertices()[t.v[2]].texCoord.x;
    // With u at 0.9, 0.95 and 0.05 the spread is 0.9, although the triangle covers only a small
    // strip on both sides of the seam. Its winding would come out reversed and say nothing about
    // the projection.
    return std::max({u0, u1, u2}) - std::min({u0, u1, u2}) > 0.5f;
}

// A projection of the globe and where it is seen from, in the player's
// axes: a planar or cubic map from the side of its axis where it reads the
// right way round (+x, +y, and LightWave's front, -z in the file), the
// angular maps from across their axis.
struct WindingCase {
    std::string name;
    std::uint16_t projection;
    std::uint16_t axis;
    Math::Vector3 view;
};

void PrintTo(const WindingCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "projection", c.projection, "axis", c.axis, "view",
                          std::vector<float>{c.view.x, c.view.y, c.view.z});
}

// Each view is a unit vector, so its dot product with a triangle's normal is the cosine of the
// angle between them.
const WindingCase kWindingCases[] = {
    {"PlanarX", Projection::kPlanar, Axis::kX, {1, 0, 0}},
    {"PlanarY", Projection::kPlanar, Axis::kY, {0, 1, 0}},
    {"PlanarZ", Projection::kPlanar, Axis::kZ, {0, 0, 1}},
    // Cubic takes each face's own axis, whatever the file's.
    {"CubicX", Projection::kCubic, Axis::kX, {1, 0, 0}},
    {"CubicY", Projection::kCubic, Axis::kY, {0, 1, 0}},
    {"CubicZ", Projection::kCubic, Axis::kZ, {0, 0, 1}},
    {"CylindricalX", Projection::kCylindrical, Axis::kX, {0, 0, 1}},
    {"CylindricalY", Projection::kCylindrical, Axis::kY, {0, 0, 1}},
    {"CylindricalZ", Projection::kCylindrical, Axis::kZ, {0, 1, 0}},
    {"SphericalX", Projection::kSpherical, Axis::kX, {0, 0, 1}},
    {"SphericalY", Projection::kSpherical, Axis::kY, {0, 0, 1}},
    {"SphericalZ", Projection::kSpherical, Axis::kZ, {0, 1, 0}},
};

class LwoImportWinding : public LwoImport, public testing::WithParamInterface<WindingCase> {};

// Every face of a modeller's UV-mapped box reads the right way round from
// outside; so must a generated map on the faces of a globe that face the
// view (within 25 degrees: cubic's faces there share their points only with
// faces of the same axis), as LightWave shows them.
TEST_P(LwoImportWinding, FrontFacesWindAsAUvMappedBox)
{
    const auto box = import(LwoObjects::boxObject("imp.Box"), 8, "box.lwo");
    ASSERT_TRUE(box);
    ASSERT_EQ(box->getTriangleCount(), 12u);
    // The sign on the first triangle of the box becomes the reference. The checks after it make
    // sure that it is not 0 and that the whole box agrees, since otherwise there would be nothing
    // to compare the globe with.
    const int boxWinding = texCoordWinding(*box, box->getTriangle(0));
    ASSERT_NE(boxWinding, 0);
    for (std::size_t t = 1; t < box->getTriangleCount(); ++t)
        ASSERT_EQ(texCoordWinding(*box, box->getTriangle(t)), boxWinding) << "box triangle " << t;

    const WindingCase& c = GetParam();
    LwoImageBlock block;
    block.projection = c.projection;
    block.axis = c.axis;
    block.size = {2, 2, 2};
    const auto globe = import(LwoObjects::globe("imp.Globe", block), 8, "globe.lwo");
    ASSERT_TRUE(globe);
    ASSERT_TRUE(globe->hasFlags(SG::MESH_TEXCOORDS));
    std::size_t agreeing = 0;
    std::vector<std::size_t> mirrored;
    for (std::size_t t = 0; t < globe->getTriangleCount(); ++t) {
        const SG::Triangle& triangle = globe->getTriangle(t);
        // 0.9 is the cosine of about 25.8 degrees. Triangles turned further away are left out, as
        // are those over the seam, whose winding is reversed in any case.
        if (triangle.plane.normal().dot(c.view) < 0.9f || acrossSeam(*globe, triangle))
            continue;
        const int winding = texCoordWinding(*globe, triangle);
        // A winding of 0 differs from the box's as well, so a triangle whose coordinates collapse
        // to a line is counted as mirrored.
        if (winding == boxWinding)
            ++agreeing;
        else
            mirrored.push_back(t);
    }
    // Guards against a pass with nothing tested: if the filter dropped every triangle, mirrored
    // would be empty too.
    EXPECT_GT(agreeing, 8u) << "front faces seen";
    // front() needs an element. Googletest evaluates the streamed message only when the
    // expectation fails, and then mirrored holds at least one.
    EXPECT_TRUE(mirrored.empty()) << mirrored.size() << " front faces wind the other way, triangle "
                                  << mirrored.front() << " first";
}

INSTANTIATE_TEST_SUITE_P(Globe, LwoImportWinding, testing::ValuesIn(kWindingCases), TestSupport::CaseName());

// Tries every length from 0 to one byte short of the whole file. The cube with seams is used
// because it has both kinds of map, so that cuts fall in those chunks too.
TEST_F(LwoImport, EveryCutGivesNoMesh)
{
    const std::string bytes = cube(true);
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(import(bytes.substr(0, size), 0x1dc)) << "cut at " << size;
    // A failed import must not leave a partly built mesh behind in the library either.
    EXPECT_TRUE(SG::MeshLibrary::instance().getMeshes().empty());
    // The whole file with the same flags must work, which shows that the failures above come from
    // the cuts.
    EXPECT_TRUE(import(bytes, 0x1dc));
}

TEST_F(LwoImport, APolygonOfAMissingPointGivesNoMesh)
{
    LwoWriter w;
    w.tags({"imp.S"}).layer().points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The points are 0 to 2, so index 3 is the first one past the end.
    w.polygons("FACE", {{0, 1, 3}}).polygonTags("SURF", {{0, 0}});
    w.surface({"imp.S", 0.0f, 0.0f, {}});
    EXPECT_FALSE(import(w.form()));
}

// For tests that go through a resource's own reading and need what RegistryFixture sets up. The
// base is set up first and torn down last, so the mesh library is cleared while the fixture's
// state is still there.
class LwoImportResource : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        MeshTest::clearMeshLibrary();
    }
    void TearDown() override
    {
        MeshTest::clearMeshLibrary();
        RegistryFixture::TearDown();
    }
};

TEST_F(LwoImportResource, ReadingTheResourceAddsTheAskedFlags)
{
    std::stringstream stream;
    // The qualified name calls the base class's write directly, even if MeshResource overrides it.
    resource("cube.lwo", cube(true), 0x1d4)->Core::Resource::write(stream);
    Core::Ref<SG::MeshResource> r(new SG::MeshResource);
    // Reading the resource is what imports the mesh. The test never calls importLWO and finds the
    // result by the resource's name.
    r->read(stream);
    const auto mesh = SG::MeshLibrary::instance().find("cube.lwo");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getFlags(), 0x1d4 | SG::MESH_NORMALS | SG::MESH_TEXCOORDS);
    EXPECT_EQ(mesh->getEdges().size(), 18u);
    // One tangent per vertex, 8 points and 24 split corners, while the edge planes below are
    // counted per triangle.
    EXPECT_EQ(mesh->getTangents().size(), 32u);
    EXPECT_EQ(mesh->getEdgePlanes().size(), 12u);
}

}
