/*
 * Builds small LWO2 objects in memory with LwoWriter, has SG::LwoReader parse them, and checks the
 * chain of LwoLayer that comes back. The read() helpers take raw bytes or a writer's form, and a
 * null result means the object was refused, so tests assert the pointer before they look inside.
 * The checks then follow indices: from a polygon to its corners, from a corner to a point or a map
 * entry, and from a polygon to a surface held by the first layer. Parameterised suites cover
 * generated projections, the wrapping of v and malformed input; the last tests turn to files, long
 * layer lists and error texts.
 */
#include "sg/mesh/LwoReader.h"

#include "lwo/LwoWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using SG::kLwoNone;
using SG::LwoLayer;
using SG::LwoPolygon;
using SG::lwoId;
using Lwo::LwoImageBlock;
using Lwo::LwoMapEntry;
using Lwo::LwoPoint;
using Lwo::LwoSurfaceDesc;
using Lwo::LwoWriter;
namespace Axis = Lwo::Axis;
namespace Projection = Lwo::Projection;

namespace {

std::unique_ptr<LwoLayer> read(const std::string& bytes, const std::string& name = "obj")
{
    // The length is passed explicitly because the bytes contain zeros; nothing here may treat them
    // as a C string.
    return SG::LwoReader::readMemory(name, bytes.data(), bytes.size());
}

// Finishes the writer's chunks into one form first. The writer is taken by const reference, so a
// test can add chunks afterwards and read again.
std::unique_ptr<LwoLayer> read(const LwoWriter& writer) { return read(writer.form()); }

// Lists the point indices of a polygon in corner order. Comparing the whole list checks the
// winding and the starting corner, not just which points are used.
std::vector<std::uint32_t> cornerPoints(const LwoLayer& layer, const LwoPolygon& polygon)
{
    std::vector<std::uint32_t> points;
    for (std::size_t k = 0; k < polygon.count; ++k)
        points.push_back(layer.corner(polygon, k).point);
    return points;
}

// Expects the first layer even when the polygon belongs to a later one, because surfaces are
// stored on the first layer alone. The at() throws if the polygon has no surface, as with a bone
// that still holds kLwoNone.
const std::string& surfaceName(const LwoLayer& first, const LwoPolygon& polygon)
{
    return first.surfaces.at(polygon.surface).name;
}

struct Uv {
    float u;
    float v;
};

// The texture coordinate a corner links to.
Uv cornerUv(const LwoLayer& layer, const LwoPolygon& polygon, std::size_t k)
{
    // A polygon without a texture map holds kLwoNone, which at() turns into an exception instead
    // of a stray read.
    const SG::LwoVertexMap& map = layer.vertexMaps.at(polygon.textureMap);
    const std::uint32_t entry = layer.corner(polygon, k).mapEntry;
    // A corner without an entry holds kLwoNone and fails here, so calling this function also
    // checks that the corner is linked.
    EXPECT_LT(entry, map.count());
    return {map.entry(entry)[0], map.entry(entry)[1]};
}

// Compares within 1e-6 per component, since normals come out of a division by a length and are
// rarely exact.
void expectVector(const Math::Vector3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-6f);
    EXPECT_NEAR(actual.y, y, 1e-6f);
    EXPECT_NEAR(actual.z, z, 1e-6f);
}

// A quad and a triangle on the plane z = 0, both of surface "Red", with a
// UV map over every point.
LwoWriter quadAndTriangle()
{
    LwoWriter w;
    w.tags({"Red"}).layer();
    w.points({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {3, 1, 0}});
    // Each entry is a point index, a polygon index and the values. The polygon index matters for
    // polygonMap() only, so it is 0 here.
    w.vertexMap("TXUV", 2, "UV",
                {{0, 0, {0.0f, 0.0f}}, {1, 0, {1.0f, 0.0f}}, {2, 0, {1.0f, 1.0f}},
                 {3, 0, {0.0f, 1.0f}}, {4, 0, {0.5f, 0.5f}}});
    w.polygons("FACE", {{0, 1, 2, 3}, {1, 4, 2}});
    // Pairs of polygon index and tag index: both polygons take tag 0, "Red". The surface is then
    // found by the name of that tag.
    w.polygonTags("SURF", {{0, 0}, {1, 0}});
    LwoImageBlock block;
    // The block names its map by string. This is what ties the surface's polygons to the UV map
    // written above.
    block.vertexMap = "UV";
    w.surface({"Red", 0.0f, 0.0f, {block}});
    return w;
}

}

TEST(LwoReader, QuadBecomesTwoTrianglesThatKeepItsMapAndNormal)
{
    const auto layer = read(quadAndTriangle());
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->polygons.size(), 3u);
    // The quad is cut as a fan from its first corner: (0 1 2 3) gives (0 1 2) and (0 2 3). The
    // triangle that followed it moves from index 1 to index 2.
    EXPECT_EQ(cornerPoints(*layer, layer->polygons[0]), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(cornerPoints(*layer, layer->polygons[1]), (std::vector<std::uint32_t>{0, 2, 3}));
    EXPECT_EQ(cornerPoints(*layer, layer->polygons[2]), (std::vector<std::uint32_t>{1, 4, 2}));
    for (const LwoPolygon& polygon : layer->polygons) {
        EXPECT_EQ(polygon.type, lwoId("FACE"));
        expectVector(polygon.normal, 0, 0, 1);
        // The plane z = 0 passes through the origin, so its distance term is exactly zero and
        // needs no tolerance.
        EXPECT_EQ(polygon.d, 0.0f);
        EXPECT_EQ(polygon.textureMap, 0u);
        EXPECT_EQ(surfaceName(*layer, polygon), "Red");
    }
    // Each half has an area of 2, yet both carry 4, which is the area of the whole 2 by 2 quad and
    // also twice their own.
    EXPECT_EQ(layer->polygons[0].weight, 4.0f);
    EXPECT_EQ(layer->polygons[1].weight, 4.0f);
    // Corner 2 of the second triangle (0 2 3) is point 3, whose entry is (0, 1). A link made by
    // corner position instead of by point would give point 2's (1, 1).
    const Uv uv = cornerUv(*layer, layer->polygons[1], 2);
    EXPECT_EQ(uv.u, 0.0f);
    EXPECT_EQ(uv.v, 1.0f);
    EXPECT_EQ(layer->points.maps[3], 0u) << "the TXUV slot holds the UV map";
    // The layer name is the object name, a colon and the layer number.
    EXPECT_EQ(layer->name, "obj:0");
    expectVector(layer->boundsMin, 0, 0, 0);
    expectVector(layer->boundsMax, 3, 2, 0);
    for (const Math::Vector3& normal : layer->points.normals)
        expectVector(normal, 0, 0, 1);
}

TEST(LwoReader, PolygonPlaneHoldsItsPoints)
{
    LwoWriter w;
    w.tags({"S"}).layer();
    // All three points satisfy x + y + z = 6, so the unit normal is (s, s, s) with s = 1/sqrt(3),
    // and d must be -6s, about -3.464. The offset from the origin makes the sign of d matter,
    // which a plane through zero would not show.
    w.points({{1, 0, 5}, {0, 1, 5}, {0, 0, 6}});
    w.polygons("FACE", {{0, 1, 2}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    const LwoPolygon& polygon = layer->polygons.at(0);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(polygon.normal.dot(layer->points.positions[layer->corner(polygon, k).point]) + polygon.d,
                    0.0f, 1e-5f);
    const float s = 1.0f / std::sqrt(3.0f);
    expectVector(polygon.normal, s, s, s);
}

TEST(LwoReader, FormsOtherThanLwo2GiveNone)
{
    LwoWriter w;
    // Points without polygons or surfaces are enough for a valid object; the refusals below are
    // therefore due to what each line changes.
    w.tags({"S"}).layer().points({{0, 0, 0}});
    EXPECT_TRUE(read(w.form("LWO2")));
    EXPECT_FALSE(read(w.form("LWOB")));
    std::string riff = w.form();
    // Replaces only the outer four-byte id and leaves the size and the form type intact, so the
    // container id alone causes the refusal.
    riff.replace(0, 4, "RIFF");
    EXPECT_FALSE(read(riff));
    EXPECT_FALSE(read(std::string()));
    EXPECT_FALSE(read(LwoWriter().form())) << "an object without a layer";
    // A null pointer is refused even with a non-zero size, before a byte is read.
    EXPECT_FALSE(SG::LwoReader::readMemory("obj", nullptr, 12));
}

TEST(LwoReader, OtherPolygonTypesAreSkipped)
{
    LwoWriter w;
    w.tags({"S"}).layer().points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    // The patch comes first, so the face is kept at index 0 only if skipped polygons take no place
    // in the list.
    w.polygons("PTCH", {{0, 1, 3, 2}});
    w.polygons("FACE", {{0, 1, 2}});
    w.polygons("BONE", {{0, 3}});
    w.polygonTags("SURF", {{0, 0}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->polygons.size(), 2u);
    EXPECT_EQ(layer->polygons[0].type, lwoId("FACE"));
    EXPECT_EQ(cornerPoints(*layer, layer->polygons[0]), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(layer->polygons[1].type, lwoId("BONE"));
    // A face in this state would be given the default surface; a bone keeps kLwoNone, so code that
    // looks up surfaces has to check the type or the index first.
    EXPECT_EQ(layer->polygons[1].surface, kLwoNone) << "only faces need a surface";
}

TEST(LwoReader, VertexCountTakesTheLowTenBits)
{
    LwoWriter w;
    w.tags({"S"}).layer().points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // 0x8403 has flag bits set above the count: 0x8403 & 0x3FF = 3. Taken whole, the value would
    // ask for 33795 corners and run past the chunk.
    w.chunk("POLS").id("FACE").u2(0x8403).vx(0).vx(1).vx(2).end();
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->polygons.size(), 1u);
    EXPECT_EQ(layer->polygons[0].count, 3u);
}

TEST(LwoReader, IndicesReadInBothForms)
{
    LwoWriter w;
    w.tags({"S"}).layer();
    // 0x1235 points make 0x1234 the last valid index, so an index that decodes one too high is
    // refused as well.
    w.points(std::vector<LwoPoint>(0x1235, LwoPoint{}));
    w.chunk("POLS").id("FACE");
    // The long form is four bytes: a leading 0xFF marks it and the other three hold the index,
    // here 0x001234. It is written raw so that a value which also fits the short form is tested in
    // the long one.
    w.u2(3).raw(TestSupport::bytes({0xFF, 0x00, 0x12, 0x34})).vx(0).vx(1);
    // The short form is two bytes, high byte first. The second polygon also shows that the reader
    // consumed exactly four bytes for the long index before it.
    w.u2(3).raw(TestSupport::bytes({0x12, 0x34})).vx(0).vx(1);
    w.end();
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->polygons.size(), 2u);
    EXPECT_EQ(layer->corner(layer->polygons[0], 0).point, 0x1234u);
    EXPECT_EQ(layer->corner(layer->polygons[1], 0).point, 0x1234u);
}

TEST(LwoReader, TransparentSurfacesComeLastInFileOrder)
{
    LwoWriter w;
    w.tags({"Opaque", "Glass", "Glow"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}});
    w.polygons("FACE", {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {0, 1, 3}, {0, 3, 4}});
    // By face, the surfaces are Glass, Opaque, Glow, Opaque, Glass, so opaque and transparent
    // faces alternate and must be moved apart.
    w.polygonTags("SURF", {{0, 1}, {1, 0}, {2, 2}, {3, 0}, {4, 1}});
    w.surface({"Opaque", 0.0f, 0.0f, {}});
    w.surface({"Glass", 0.5f, 0.0f, {}});
    // Glow has no transparency, only a third value of 1. It is still sorted with the transparent
    // surfaces.
    w.surface({"Glow", 0.0f, 1.0f, {}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->polygons.size(), 5u);
    // Faces 1 and 3 come first, then 0, 2 and 4. File order holds inside both groups, and Glass
    // and Glow stay interleaved: transparent faces are not grouped by surface.
    const std::vector<std::vector<std::uint32_t>> expected = {
        {1, 3, 2}, {0, 1, 3}, {0, 1, 2}, {2, 3, 4}, {0, 3, 4}};
    const char* surfaces[] = {"Opaque", "Opaque", "Glass", "Glow", "Glass"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cornerPoints(*layer, layer->polygons[i]), expected[i]) << i;
        EXPECT_EQ(surfaceName(*layer, layer->polygons[i]), surfaces[i]) << i;
    }
}

TEST(LwoReader, FacesWithoutSurfaceTakeDefault)
{
    LwoWriter w;
    w.tags({"Red", "Missing"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.polygons("FACE", {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}});
    // Face 0 names an existing surface, face 1 a tag for which no surface record exists, and face
    // 2 has no tag at all. The last two must end up at the same default.
    w.polygonTags("SURF", {{0, 0}, {1, 1}});
    w.surface({"Red", 0.0f, 0.0f, {}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->surfaces.size(), 2u);
    // The default is appended after the surfaces of the file, so indices that were already
    // assigned remain valid.
    EXPECT_EQ(layer->surfaces[1].name, "Default");
    EXPECT_EQ(surfaceName(*layer, layer->polygons[0]), "Red");
    EXPECT_EQ(layer->polygons[1].surface, 1u) << "a tag naming no surface";
    EXPECT_EQ(layer->polygons[2].surface, 1u) << "no tag";

    // A surface of that name is used, not doubled, and sorts like any other.
    w.surface({"Default", 0.5f, 0.0f, {}});
    // The same writer, now with one more surface, is read a second time.
    const auto withDefault = read(w);
    ASSERT_TRUE(withDefault);
    ASSERT_EQ(withDefault->surfaces.size(), 2u);
    EXPECT_EQ(surfaceName(*withDefault, withDefault->polygons[0]), "Red");
    EXPECT_EQ(surfaceName(*withDefault, withDefault->polygons[2]), "Default");
    // The default is now transparent and sorts last. Face order is unchanged, because the two
    // faces that use it already followed the red one.
    EXPECT_EQ(cornerPoints(*withDefault, withDefault->polygons[2]), (std::vector<std::uint32_t>{1, 2, 0}));
}

TEST(LwoReader, PolygonTagsSetSurfacePartAndSmoothingGroup)
{
    LwoWriter w;
    w.tags({"Red", "Arm", "Group"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.polygons("FACE", {{0, 1, 2}, {0, 2, 1}});
    // Entries naming a missing polygon or tag are ignored.
    w.polygonTags("SURF", {{1, 0}, {2, 0}, {0, 7}});
    // A part is stored as the tag index itself, 1 for "Arm", and not resolved to a name.
    w.polygonTags("PART", {{1, 1}});
    // Polygon 5 does not exist, so its entry is dropped and must not disturb polygon 1.
    w.polygonTags("SMGP", {{1, 2}, {5, 1}});
    w.surface({"Red", 0.0f, 0.0f, {}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    // Polygon 0 has one entry, for tag 7 of a list of three. Ignoring it leaves the polygon
    // untagged, hence the default surface.
    EXPECT_EQ(surfaceName(*layer, layer->polygons[0]), "Default");
    EXPECT_EQ(surfaceName(*layer, layer->polygons[1]), "Red");
    EXPECT_EQ(layer->polygons[1].part, 1u);
    EXPECT_EQ(layer->polygons[1].smoothingGroup, 2u);
    EXPECT_EQ(layer->polygonTags.size(), 3u);
}

TEST(LwoReader, TextureMapLinks)
{
    LwoWriter w;
    w.tags({"Red"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    // Point 1 twice: the first entry counts. Point 3 is missing; point 9 does not exist.
    w.vertexMap("TXUV", 2, "UV",
                {{1, 0, {0.25f, 0.25f}}, {0, 0, {0.5f, 0.5f}}, {1, 0, {0.75f, 0.75f}}, {9, 0, {1, 1}},
                 {2, 0, {0.125f, 0.5f}}});
    w.polygons("FACE", {{0, 1, 2}, {1, 3, 2}});
    w.polygonTags("SURF", {{0, 0}, {1, 0}});
    // The first block names a map that the layer lacks. The search must go on to the next block
    // instead of leaving the polygon without a map.
    LwoImageBlock missing;
    missing.vertexMap = "Nothing";
    LwoImageBlock uv;
    uv.vertexMap = "UV";
    w.surface({"Red", 0.0f, 0.0f, {missing, uv}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    const SG::LwoVertexMap& map = layer->vertexMaps.at(0);
    // Five entries are written and four kept: only the one for point 9 goes. The duplicate for
    // point 1 stays in the map, although no corner links to it.
    EXPECT_EQ(map.count(), 4u) << "the entry of the missing point is dropped";
    const LwoPolygon& second = layer->polygons.at(1);
    // The map is set for the whole polygon even though one of its corners has no entry. Users must
    // test mapEntry per corner.
    EXPECT_EQ(second.textureMap, 0u);
    // Corner 0 is point 1, which has entries with u = 0.25 and u = 0.75. The earlier one wins.
    EXPECT_EQ(cornerUv(*layer, second, 0).u, 0.25f);
    EXPECT_EQ(layer->corner(second, 1).mapEntry, kLwoNone) << "keeps its coordinate";
    EXPECT_EQ(cornerUv(*layer, second, 2).u, 0.125f);
}

TEST(LwoReader, MapsBelowTwoValuesAreNotLinked)
{
    LwoWriter w;
    w.tags({"Red"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // A weight map has one value per point, so it cannot supply both u and v. The block below
    // names it all the same.
    w.vertexMap("WGHT", 1, "W", {{0, 0, {0.5f}}, {1, 0, {0.5f}}, {2, 0, {0.5f}}});
    w.polygons("FACE", {{0, 1, 2}});
    // The same name and a texture type do not help either: the limit of two values applies to
    // discontinuous maps too.
    w.polygonMap("TXUV", 1, "W", {{0, 0, {0.5f}}});
    w.polygonTags("SURF", {{0, 0}});
    LwoImageBlock block;
    block.vertexMap = "W";
    w.surface({"Red", 0.0f, 0.0f, {block}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    const LwoPolygon& polygon = layer->polygons.at(0);
    EXPECT_EQ(polygon.textureMap, kLwoNone);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(layer->corner(polygon, k).mapEntry, kLwoNone);
        EXPECT_EQ(layer->corner(polygon, k).polygonMap, kLwoNone);
    }
    EXPECT_EQ(layer->points.maps[1], 0u) << "the weight map still fills its slot";
}

TEST(LwoReader, DiscontinuousEntriesFollowTheirPolygonThroughTriangulation)
{
    LwoWriter w;
    w.tags({"Red"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}});
    w.vertexMap("TXUV", 2, "UV", {{0, 0, {0, 0}}, {1, 0, {1, 0}}, {2, 0, {1, 1}}, {3, 0, {0, 1}}});
    w.polygons("FACE", {{0, 1, 2, 3}, {1, 4, 5, 2}});
    // Six values: four are kept, and the next entry is still read in step.
    w.polygonMap("TXUV", 6, "UV",
                 {{0, 0, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}},
                  {1, 1, {0.7f, 0.8f, 0, 0, 0, 0}},
                  {2, 0, {0.9f, 1.0f, 0, 0, 0, 0}},
                  {1, 7, {0, 0, 0, 0, 0, 0}}});
    w.polygonTags("SURF", {{0, 0}, {1, 0}});
    LwoImageBlock block;
    block.vertexMap = "UV";
    w.surface({"Red", 0.0f, 0.0f, {block}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->polygonMaps.size(), 1u);
    const SG::LwoPolygonMap& map = layer->polygonMaps[0];
    ASSERT_EQ(map.entries.size(), 3u) << "the entry of a missing polygon is dropped";
    // Values past the fourth are read and discarded, as an entry has room for four.
    EXPECT_EQ(map.entries[0].values, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(map.entries[1].values[0], 0.7f);

    ASSERT_EQ(layer->polygons.size(), 4u);
    // polygonMapEntry means something only while polygonMap is set, so the helper reports kLwoNone
    // for an unlinked corner whatever its entry field holds.
    const auto entryOf = [&](std::size_t polygon, std::size_t k) {
        const SG::LwoCorner& corner = layer->corner(layer->polygons[polygon], k);
        return corner.polygonMap == kLwoNone ? kLwoNone : corner.polygonMapEntry;
    };
    // Triangles (0 1 2), (0 2 3) of the first quad, (1 4 5), (1 5 2) of the second.
    EXPECT_EQ(entryOf(0, 0), 0u);
    EXPECT_EQ(entryOf(0, 1), kLwoNone) << "point 1's entry belongs to the other quad";
    // Corner 2 of (0 1 2) is point 2, whose entry for polygon 0 is the third in the map. Triangle
    // (0 2 3) shares it at its corner 1.
    EXPECT_EQ(entryOf(0, 2), 2u);
    EXPECT_EQ(entryOf(1, 0), 0u);
    EXPECT_EQ(entryOf(1, 1), 2u);
    EXPECT_EQ(entryOf(2, 0), 1u);
    EXPECT_EQ(entryOf(3, 0), 1u);
    // Corner 2 of (1 5 2) is point 2 as well, but its entry was written for polygon 0, so the
    // second quad gets none.
    EXPECT_EQ(entryOf(3, 2), kLwoNone);
    // Each entry names the last triangle that uses it.
    EXPECT_EQ(map.entries[0].polygon, 1u);
    // The file's polygon 1 has become triangles 2 and 3, so the stored number is no longer the one
    // in the file. Triangle (1 5 2) is the last to use point 1's entry.
    EXPECT_EQ(map.entries[1].polygon, 3u);
    EXPECT_EQ(map.entries[2].polygon, 1u);
}

TEST(LwoReader, PolygonMapsAreNewestFirst)
{
    LwoWriter w;
    w.tags({"Red"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.polygons("FACE", {{0, 1, 2}});
    // Both maps share type, name, point and polygon and differ only in value, so the value read
    // back tells which one the corner reached.
    w.polygonMap("TXUV", 2, "UV", {{0, 0, {0.25f, 0}}});
    w.polygonMap("TXUV", 2, "UV", {{0, 0, {0.75f, 0}}});
    w.polygonTags("SURF", {{0, 0}});
    LwoImageBlock block;
    block.vertexMap = "UV";
    w.surface({"Red", 0.0f, 0.0f, {block}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->polygonMaps.size(), 2u);
    const SG::LwoCorner& corner = layer->corner(layer->polygons.at(0), 0);
    // The map written second sits at index 0 and is found first, so a later record overrides an
    // earlier one of the same name.
    ASSERT_EQ(corner.polygonMap, 0u);
    EXPECT_EQ(layer->polygonMaps[0].entries[corner.polygonMapEntry].values[0], 0.75f);
}

TEST(LwoReader, PlanarProjectionOfAPoint)
{
    LwoWriter w;
    w.tags({"Tex"}).layer();
    w.points({{1, -1, 5}, {0, 0, 0}, {0, 1, 0}});
    w.polygons("FACE", {{0, 1, 2}});
    w.polygonTags("SURF", {{0, 0}});
    LwoImageBlock block;
    block.projection = Projection::kPlanar;
    block.axis = Axis::kZ;
    // On axis Z, u = x / 2 + 0.5 and v = y / 2 + 0.5. The point (1, -1, 5) gives u = 1 and v = 0,
    // and its z of 5 has no influence.
    block.size = {2, 2, 2};
    w.surface({"Tex", 0.0f, 0.0f, {block}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->vertexMaps.size(), 1u);
    // The number in the name is the count of maps in the layer once this one is added, here 1.
    EXPECT_EQ(layer->vertexMaps[0].name, "planar_uv_1");
    // The generated name is written back to the block, so a later lookup by name works as it does
    // for a map from the file.
    EXPECT_EQ(layer->surfaces[0].blocks[0].imageMap.vertexMap, "planar_uv_1");
    const Uv uv = cornerUv(*layer, layer->polygons.at(0), 0);
    EXPECT_EQ(uv.u, 1.0f);
    EXPECT_EQ(uv.v, 0.0f);
}

namespace {

// Corners of the cube [-1, 1]^3: bit 0 sets x, bit 1 y, bit 2 z.
LwoPoint cubePoint(std::uint32_t i)
{
    // For example, i = 5 has bits 0 and 2 set and gives (1, -1, 1).
    return {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f};
}

// -X, +X, +Y, -Z, +Z, -Y, wound outwards; -Y last, so that a point of it
// ends with its value.
const std::vector<std::vector<std::uint32_t>> kCubeFaces = {{0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3},
                                                            {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}};

// The cube with one image block; split gives every face points of its own.
LwoWriter cube(const LwoImageBlock& block, bool split)
{
    LwoWriter w;
    w.tags({"Tex"}).layer();
    std::vector<LwoPoint> points;
    std::vector<std::vector<std::uint32_t>> faces = kCubeFaces;
    // Unsplit, a point serves three faces and holds a single coordinate pair, so cubic projection
    // can keep the value of one face only. Splitting gives 24 points and lets each face be checked
    // by itself.
    if (split) {
        for (std::vector<std::uint32_t>& face : faces)
            for (std::uint32_t& index : face) {
                points.push_back(cubePoint(index));
                // The face's index is redirected to the copy just added, so face f ends up with
                // points 4f to 4f + 3.
                index = static_cast<std::uint32_t>(points.size() - 1);
            }
    } else {
        // Points go in by cube index, which lets a test address point i as cubePoint(i).
        for (std::uint32_t i = 0; i < 8; ++i)
            points.push_back(cubePoint(i));
    }
    w.points(points);
    w.polygons("FACE", faces);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> tags;
    for (std::uint32_t i = 0; i < faces.size(); ++i)
        tags.emplace_back(i, 0);
    w.polygonTags("SURF", tags);
    w.surface({"Tex", 0.0f, 0.0f, {block}});
    return w;
}

// The block's codes are the file's, as LightWave publishes them; u and v
// are the formulas' values at the corner.
struct ProjectionCase {
    const char* name;
    std::uint16_t projection;
    std::uint16_t axis;
    // Whether the faces have points of their own; needed to see a face's own cubic value.
    bool split;
    // Index into kCubeFaces, not the index of a triangle.
    std::size_t face;
    // Cube corner as a cubePoint() index. The face must contain it, otherwise the test finds
    // nothing to compare and fails.
    std::uint32_t cubeCorner;
    // For PlanarX at corner 5, (1, -1, 1), u = z / 2 + 0.5 = 1 and v = y / 2 + 0.5 = 0. The shared
    // cubic case takes the same corner from the last face, -Y, with u from x and v from z, hence
    // (1, 1). An unknown planar axis gives (0, 0).
    float u;
    // For spherical cases v = 0.5 + asin(h) / pi, where h is the height along the axis after
    // scaling to unit length. With h = 1/sqrt(3) that is 0.5 + 0.6155 / 3.1416 = 0.6959.
    float v;
    const char* map;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const ProjectionCase& c, std::ostream* out) { *out << c.name; }

using namespace Projection;
using namespace Axis;

// Cubic projection takes its axis from each face, whatever the file's.
const ProjectionCase kProjectionCases[] = {
    {"PlanarX", kPlanar, kX, false, 1, 5, 1.0f, 0.0f, "planar_uv_1"},
    {"PlanarY", kPlanar, kY, false, 1, 1, 1.0f, 0.0f, "planar_uv_1"},
    {"PlanarZ", kPlanar, kZ, false, 0, 6, 0.0f, 1.0f, "planar_uv_1"},
    {"PlanarUnknownAxis", kPlanar, 3, false, 0, 6, 0.0f, 0.0f, "planar_uv_1"},
    {"CubicPlusXOnAxisZ", kCubic, kZ, true, 1, 3, 0.0f, 1.0f, "cubic_uv_1"},
    {"CubicPlusYOnAxisX", kCubic, kX, true, 2, 3, 1.0f, 0.0f, "cubic_uv_1"},
    {"CubicPlusZOnAxisY", kCubic, kY, true, 4, 6, 0.0f, 1.0f, "cubic_uv_1"},
    {"CubicSharedPointTakesLastFace", kCubic, kX, false, 1, 5, 1.0f, 1.0f, "cubic_uv_1"},
    {"CylindricalX", kCylindrical, kX, false, 1, 3, 0.625f, 1.0f, "cylinder_uv_1"},
    {"CylindricalY", kCylindrical, kY, false, 1, 7, 0.875f, 1.0f, "cylinder_uv_1"},
    {"CylindricalYBehind", kCylindrical, kY, false, 0, 6, 0.125f, 1.0f, "cylinder_uv_1"},
    {"CylindricalYThirdQuadrant", kCylindrical, kY, false, 1, 1, 0.625f, 0.0f, "cylinder_uv_1"},
    {"CylindricalZ", kCylindrical, kZ, false, 1, 7, 0.625f, 1.0f, "cylinder_uv_1"},
    {"SphericalX", kSpherical, kX, false, 1, 5, 0.125f, 0.6959132f, "sphere_uv_1"},
    {"SphericalY", kSpherical, kY, false, 1, 7, 0.875f, 0.6959132f, "sphere_uv_1"},
    {"SphericalZ", kSpherical, kZ, false, 1, 7, 0.625f, 0.6959132f, "sphere_uv_1"},
};

class LwoProjection : public testing::TestWithParam<ProjectionCase> {};

}

TEST_P(LwoProjection, MapsTheCubeCorner)
{
    const ProjectionCase& c = GetParam();
    LwoImageBlock block;
    block.projection = c.projection;
    block.axis = c.axis;
    // The size equals the cube's edge, so planar coordinates of the corners fall exactly on 0 or
    // 1.
    block.size = {2, 2, 2};
    const auto layer = read(cube(block, c.split));
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->vertexMaps.size(), 1u);
    EXPECT_EQ(layer->vertexMaps[0].name, c.map);
    // Six quads give twelve triangles. The surface is opaque, so sorting leaves them in face
    // order, and the 2f rule below depends on that.
    ASSERT_EQ(layer->polygons.size(), 12u);
    const LwoPoint p = cubePoint(c.cubeCorner);
    const Math::Vector3 wanted(p.x, p.y, p.z);
    // Without this flag a case whose corner is never met would pass with no comparison made.
    bool found = false;
    // Each face became triangles 2f and 2f + 1.
    for (std::size_t t = 2 * c.face; t < 2 * c.face + 2; ++t)
        for (std::size_t k = 0; k < 3; ++k) {
            const LwoPolygon& polygon = layer->polygons[t];
            // Matches by position, because the split cube renumbers its points. Exact comparison
            // is fine as the coordinates are 1 and -1. A corner on the quad's diagonal occurs in
            // both triangles and is checked in each.
            if (layer->points.positions[layer->corner(polygon, k).point] != wanted)
                continue;
            const Uv uv = cornerUv(*layer, polygon, k);
            EXPECT_NEAR(uv.u, c.u, 1e-6f);
            EXPECT_NEAR(uv.v, c.v, 1e-6f);
            found = true;
        }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(Cube, LwoProjection, testing::ValuesIn(kProjectionCases), TestSupport::CaseName());

TEST(LwoReader, FrontProjectionUvAndUnknownCodesGenerateNoMap)
{
    // Covers two known codes that need no generated map and two codes outside the known range.
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"front projection", Projection::kFront}, {"UV", Projection::kUv}, {"6", 6}, {"65535", 0xFFFF}};
    for (const auto& [name, projection] : cases) {
        LwoImageBlock block;
        block.projection = projection;
        const auto layer = read(cube(block, false));
        ASSERT_TRUE(layer) << name;
        EXPECT_TRUE(layer->vertexMaps.empty()) << name;
        // These four codes are all stored as 0, so the original number cannot be recovered from
        // the layer.
        EXPECT_EQ(layer->surfaces.at(0).blocks.at(0).imageMap.projection, 0u) << name;
        EXPECT_EQ(layer->polygons.at(0).textureMap, kLwoNone) << name;
    }
}

TEST(LwoReader, CubeCornerNormalsPointOutwards)
{
    LwoImageBlock none;
    const auto layer = read(cube(none, false));
    ASSERT_TRUE(layer);
    const float s = 1.0f / std::sqrt(3.0f);
    // A quad must count once, however it is cut. Point 1 lies in two triangles of +X but in one
    // each of -Y and -Z; a plain sum of triangle normals would give (2, -1, -1), whereas the
    // expected direction is (1, -1, -1).
    for (std::uint32_t i = 0; i < 8; ++i) {
        const LwoPoint p = cubePoint(i);
        expectVector(layer->points.normals[i], p.x * s, p.y * s, p.z * s);
    }
}

TEST(LwoReader, AngularMapsGiveZeroToPointsOfNoPlanarFace)
{
    // Point 3 is used only by a two-point face: it has an entry, (0, 0).
    LwoWriter w;
    w.tags({"Tex"}).layer();
    w.points({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}});
    // Two points span no plane, so the second face has no normal to contribute, but it is kept as
    // a polygon with two corners.
    w.polygons("FACE", {{0, 1, 2}, {2, 3}});
    w.polygonTags("SURF", {{0, 0}, {1, 0}});
    LwoImageBlock block;
    block.projection = Projection::kSpherical;
    block.axis = Axis::kY;
    w.surface({"Tex", 0.0f, 0.0f, {block}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    const LwoPolygon& line = layer->polygons.at(1);
    ASSERT_EQ(line.count, 2u);
    // Corner 1 is point 3 at (5, 5, 5). Projected like the other points it would get a v well
    // above zero, so (0, 0) shows that it was left out.
    const Uv uv = cornerUv(*layer, line, 1);
    EXPECT_EQ(uv.u, 0.0f);
    EXPECT_EQ(uv.v, 0.0f);
}

namespace {

struct WrapCase {
    const char* name;
    // Divides the point's z. Very small and zero sizes push the quotient to huge values, infinity
    // or NaN.
    float sizeZ;
    float pointZ;
    // Expected value after v = z / sizeZ + 0.5 and the wrap.
    float v;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

// Negative: -2.25 + 0.5 = -1.75, raised by whole steps to 0.25. Positive: 0.75 + 0.5 = 1.25 stays
// above 1, as only negative values are raised. Huge is about -1e30, where adding 1 changes
// nothing, so stepping up could never end; it becomes 0, as do both infinities and 0 / 0.
const WrapCase kWrapCases[] = {
    {"Negative", 1.0f, -2.25f, 0.25f},
    {"Positive", 1.0f, 0.75f, 1.25f},
    {"Huge", 1e-30f, -1.0f, 0.0f},
    {"MinusInfinity", 0.0f, -1.0f, 0.0f},
    {"PlusInfinity", 0.0f, 1.0f, 0.0f},
    {"NotANumber", 0.0f, 0.0f, 0.0f},
};

class LwoCylinderWrap : public testing::TestWithParam<WrapCase> {};

}

TEST_P(LwoCylinderWrap, RaisesNegativeVIntoRange)
{
    const WrapCase& c = GetParam();
    LwoWriter w;
    w.tags({"Tex"}).layer();
    // The three points share one z and so one v; x and y differ only to give the face an area.
    w.points({{1, 0, c.pointZ}, {0, 1, c.pointZ}, {1, 1, c.pointZ}});
    w.polygons("FACE", {{0, 1, 2}});
    w.polygonTags("SURF", {{0, 0}});
    LwoImageBlock block;
    block.projection = Projection::kCylindrical;
    block.axis = Axis::kZ;
    block.size = {1, 1, c.sizeZ};
    w.surface({"Tex", 0.0f, 0.0f, {block}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    // Exact comparison works because the finite results are quarters, which a float holds without
    // rounding.
    EXPECT_EQ(cornerUv(*layer, layer->polygons.at(0), 0).v, c.v);
}

INSTANTIATE_TEST_SUITE_P(Values, LwoCylinderWrap, testing::ValuesIn(kWrapCases), TestSupport::CaseName());

TEST(LwoReader, GeneratedMapsAreNumberedAfterTheLayersMaps)
{
    LwoWriter w;
    w.tags({"A", "B", "Unused"}).layer();
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    w.vertexMap("TXUV", 2, "UV", {{0, 0, {0, 0}}});
    // A map without values still takes a place in the list, so the first generated map is number
    // 3, not 2.
    w.vertexMap("PICK", 0, "Selection", {{1, 0, {}}});
    w.polygons("FACE", {{0, 1, 2}, {0, 2, 1}});
    w.polygonTags("SURF", {{0, 0}, {1, 1}});
    LwoImageBlock planar;
    planar.projection = Projection::kPlanar;
    planar.axis = Axis::kZ;
    LwoImageBlock spherical;
    spherical.projection = Projection::kSpherical;
    // The first projected block of a surface counts.
    w.surface({"A", 0.0f, 0.0f, {planar, spherical}});
    w.surface({"B", 0.0f, 0.0f, {spherical}});
    // No polygon refers to this surface. Its block is projected like A's, so only the missing use
    // can explain why no map is made.
    w.surface({"Unused", 0.0f, 0.0f, {planar}});
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->vertexMaps.size(), 4u) << "no map for a surface no face uses";
    EXPECT_EQ(layer->vertexMaps[2].name, "planar_uv_3");
    EXPECT_EQ(layer->vertexMaps[3].name, "sphere_uv_4");
    // The second block is left without a name even though it could be projected, so it does not
    // appear to own a map.
    EXPECT_EQ(layer->surfaces[0].blocks[1].imageMap.vertexMap, "") << "only the first projected block";
    EXPECT_EQ(layer->surfaces[2].blocks[0].imageMap.vertexMap, "");
    EXPECT_EQ(layer->polygons[0].textureMap, 2u);
    EXPECT_EQ(layer->polygons[1].textureMap, 3u);
    // Generated maps compete for the slots like those of the file: texture slot 3 has moved from
    // the UV map, 0, to the sphere map, 3, while slot 0 keeps the selection map.
    EXPECT_EQ(layer->points.maps[0], 1u);
    EXPECT_EQ(layer->points.maps[3], 3u) << "the last TXUV map";
}

TEST(LwoReader, LayersKeepTheirOwnRecords)
{
    LwoWriter w;
    // TAGS makes the first layer, which the LAYR after it fills.
    w.tags({"Red", "Blue"}).layer(0, "front");
    w.points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The stored box is deliberately far larger than the points. The bounds checked at the end
    // come from the points, so the record has no effect on them.
    w.chunk("BBOX").vec(-9, -9, -9).vec(9, 9, 9).end();
    w.polygons("FACE", {{0, 1, 2}});
    w.polygonTags("SURF", {{0, 1}});
    // From here on points, polygons and polygon tags go to the second layer, and its indices start
    // again at 0.
    w.layer(1, "back");
    w.points({{0, 0, 4}, {1, 0, 4}, {1, 1, 4}, {0, 1, 4}});
    w.chunk("BBOX").vec(-9, -9, -9).vec(9, 9, 9).end();
    w.polygons("FACE", {{0, 1, 2, 3}});
    w.polygonTags("SURF", {{0, 0}});
    // Surfaces follow the second layer in the file but are still collected on the first, so code
    // that holds a later layer needs the head of the list to resolve them.
    w.surface({"Red", 0.0f, 0.0f, {}});
    w.surface({"Blue", 0.0f, 0.0f, {}});
    const auto first = read(w.form(), "scene.lwo");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->next);
    const LwoLayer& second = *first->next;
    EXPECT_FALSE(second.next);
    EXPECT_EQ(first->name, "scene.lwo:0");
    EXPECT_EQ(second.name, "scene.lwo:1");
    EXPECT_EQ(first->number, 0u);
    EXPECT_EQ(second.number, 1u);
    EXPECT_EQ(first->points.count(), 3u);
    EXPECT_EQ(second.points.count(), 4u);
    EXPECT_EQ(first->tags.size(), 2u);
    EXPECT_EQ(first->surfaces.size(), 2u);
    EXPECT_TRUE(second.tags.empty());
    EXPECT_TRUE(second.surfaces.empty());
    EXPECT_EQ(surfaceName(*first, first->polygons.at(0)), "Blue");
    ASSERT_EQ(second.polygons.size(), 2u);
    // The polygon comes from the second layer and the surface table from the first.
    EXPECT_EQ(surfaceName(*first, second.polygons[1]), "Red");
    expectVector(first->boundsMax, 1, 1, 0);
    expectVector(second.boundsMin, 0, 0, 4);
}

TEST(LwoReader, EveryChunkEndsAtItsSizeAndPad)
{
    LwoWriter w;
    w.tags({"S"});
    // A layer with bytes beyond its fields, an odd unknown chunk and an odd bounding box.
    w.chunk("LAYR").u2(3).u2(0).vec(0, 0, 0).s0("").u2(0).raw("extra").end();
    // Three bytes need one pad byte that the size does not count. A reader that forgot it would
    // take the next chunk id one byte early and lose its place for the rest of the object.
    w.chunk("ZZZZ").raw("abc").end();
    // Two vectors take 24 bytes; the extra one makes the size odd, so both the unread byte and the
    // pad have to be skipped.
    w.chunk("BBOX").vec(0, 0, 0).vec(1, 1, 1).u1(7).end();
    w.points({{1, 2, 3}, {4, 5, 6}});
    // An odd unknown sub-chunk before the transparency.
    w.chunk("SURF").s0("S").s0("").sub("XXXX").raw("q").end().sub("TRAN").f4(0.5f).vx(0).end().end();
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->number, 3u);
    ASSERT_EQ(layer->points.count(), 2u);
    // These values can be right only if the reader was back in step after each of the three chunks
    // before the points.
    expectVector(layer->points.positions[1], 4, 5, 6);
    ASSERT_EQ(layer->surfaces.size(), 1u);
    EXPECT_EQ(layer->surfaces[0].transparency.value, 0.5f);
}

TEST(LwoReader, SurfaceRecord)
{
    LwoWriter w;
    w.tags({"S"}).layer();
    w.chunk("SURF").s0("Metal").s0("Base");
    // A value that can be animated is followed by the index of its envelope. Most indices here are
    // 0, and the non-zero ones show that the index is kept.
    w.sub("COLR").vec(0.1f, 0.2f, 0.3f).vx(4).end();
    w.sub("DIFF").f4(0.75f).vx(0).end();
    w.sub("SIDE").u2(3).end();
    // The angle stands alone, without an envelope index.
    w.sub("SMAN").f4(1.5f).end();
    // One record fills two fields: intensity 0.5 with envelope 2, then size 8 with envelope 3.
    w.sub("GLOW").u2(1).f4(0.5f).vx(2).f4(8.0f).vx(3).end();
    w.sub("VCOL").f4(1.0f).vx(0).id("RGB ").s0("Paint").end();
    // A block opens with a header sub-chunk whose id gives the kind, and whose string is the
    // ordinal. Channel and opacity are nested inside that header, the other settings beside it.
    w.sub("BLOK");
    w.sub("IMAP").s0("\x80").sub("CHAN").id("DIFF").end().sub("OPAC").u2(1).f4(0.25f).vx(0).end().end();
    w.sub("TMAP").sub("CNTR").vec(1, 2, 3).vx(0).end().sub("OREF").s0("Null").end().end();
    w.sub("PROJ").u2(3).end().sub("AXIS").u2(2).end().sub("IMAG").vx(5).end();
    w.sub("WRAP").u2(1).u2(2).end().sub("VMAP").s0("Wood").end().sub("TAMP").f4(0.5f).vx(0).end();
    w.end();
    w.sub("BLOK");
    w.sub("PROC").s0("\x81").end();
    // Two values are given for three places; the third must stay 0.
    w.sub("VALU").f4(1).f4(2).end();
    // The bytes after the function's name have no length of their own: they run to the end of the
    // sub-chunk.
    w.sub("FUNC").s0("Turb").raw("xyz").end();
    w.end();
    w.sub("BLOK");
    w.sub("GRAD").s0("\x82").end();
    w.sub("FNAM").s0("Slope").end().sub("GRST").f4(-1).end().sub("GREN").f4(2).end();
    // A key is five floats, a position and four outputs, and the number of keys follows from the
    // size. Ten floats give two: position 0 with (1, 2, 3, 4) and position 1 with (5, 6, 7, 8).
    w.sub("FKEY").f4(0).f4(1).f4(2).f4(3).f4(4).f4(1).f4(5).f4(6).f4(7).f4(8).end();
    w.sub("IKEY").u2(1).u2(0).end();
    w.end();
    w.end();
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->surfaces.size(), 1u);
    const SG::LwoSurface& s = layer->surfaces[0];
    EXPECT_EQ(s.name, "Metal");
    EXPECT_EQ(s.source, "Base");
    expectVector(s.colour.value, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(s.colour.envelope, 4u);
    EXPECT_EQ(s.diffuse.value, 0.75f);
    EXPECT_EQ(s.sidedness, 3u);
    EXPECT_EQ(s.smoothingAngle, 1.5f);
    EXPECT_EQ(s.glowIntensity.envelope, 2u);
    EXPECT_EQ(s.glowSize.value, 8.0f);
    EXPECT_EQ(s.vertexColourKind, lwoId("RGB "));
    EXPECT_EQ(s.vertexColourMap, "Paint");
    ASSERT_EQ(s.blocks.size(), 3u);
    const SG::LwoTextureBlock& image = s.blocks[0];
    EXPECT_EQ(image.kind, lwoId("IMAP"));
    // The ordinal is kept as the raw byte and not converted to a number.
    EXPECT_EQ(image.ordinal, "\x80");
    EXPECT_EQ(image.channel, lwoId("DIFF"));
    EXPECT_EQ(image.opacity.value, 0.25f);
    expectVector(image.mapping.centre.value, 1, 2, 3);
    EXPECT_EQ(image.mapping.referenceObject, "Null");
    EXPECT_EQ(image.imageMap.projection, 2u) << "the file's cubic, 3, in the generator's code";
    EXPECT_EQ(image.imageMap.axis, 3u) << "the file's Z, 2, in the generator's code";
    EXPECT_EQ(image.imageMap.image, 5u);
    EXPECT_EQ(image.imageMap.heightWrap, 2u);
    EXPECT_EQ(image.imageMap.vertexMap, "Wood");
    EXPECT_EQ(image.imageMap.amplitude.value, 0.5f);
    const SG::LwoProcedural& procedural = s.blocks[1].procedural;
    EXPECT_EQ(procedural.values, (std::array<float, 3>{1, 2, 0}));
    EXPECT_EQ(procedural.function, "Turb");
    EXPECT_EQ(procedural.data, (std::vector<std::uint8_t>{'x', 'y', 'z'}));
    const SG::LwoGradient& gradient = s.blocks[2].gradient;
    EXPECT_EQ(gradient.parameter, "Slope");
    EXPECT_EQ(gradient.start, -1.0f);
    EXPECT_EQ(gradient.end, 2.0f);
    ASSERT_EQ(gradient.keys.size(), 2u);
    EXPECT_EQ(gradient.keys[1].output[3], 8.0f);
    EXPECT_EQ(gradient.interpolations, (std::vector<std::uint16_t>{1, 0}));
}

TEST(LwoReader, ClipsAndEnvelopes)
{
    LwoWriter w;
    w.tags({"S"}).layer();
    // The directory part is cut from the stored name, so "images/wood/oak.png" becomes "oak.png".
    w.chunk("CLIP").u4(1).sub("STIL").s0("images/wood/oak.png").end().end();
    // This clip has a number but no still image. Once it is dropped, clip 3 sits at position 1, so
    // clips must be looked up by their index field, not by position.
    w.chunk("CLIP").u4(2).sub("ISEQ").u1(0).u1(0).end().end();
    w.chunk("CLIP").u4(3).sub("STIL").s0("plain.png").end().end();
    w.chunk("ENVL").vx(1);
    w.sub("TYPE").u1(2).u1(3).end();
    w.sub("PRE ").u2(1).end();
    // A span before any key describes nothing.
    w.sub("SPAN").id("TCB ").f4(9).f4(9).f4(9).end();
    w.sub("KEY ").f4(0).f4(1).end();
    // A span describes the key before it. This kind has three parameters, so the fourth stays 0.
    w.sub("SPAN").id("TCB ").f4(0.1f).f4(0.2f).f4(0.3f).end();
    w.sub("KEY ").f4(1).f4(2).end();
    w.sub("SPAN").id("BEZ2").f4(1).f4(2).f4(3).f4(4).end();
    w.end();
    const auto layer = read(w);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->clips.size(), 2u) << "a clip without a still image is dropped";
    EXPECT_EQ(layer->clips[0].index, 1u);
    EXPECT_EQ(layer->clips[0].image, "oak.png");
    EXPECT_EQ(layer->clips[1].image, "plain.png");
    ASSERT_EQ(layer->envelopes.size(), 1u);
    const SG::LwoEnvelope& envelope = layer->envelopes[0];
    EXPECT_EQ(envelope.index, 1u);
    EXPECT_EQ(envelope.type[1], 3u);
    EXPECT_EQ(envelope.pre, 1u);
    // The early span must not create a key of its own.
    ASSERT_EQ(envelope.keys.size(), 2u);
    EXPECT_EQ(envelope.keys[0].span, lwoId("TCB "));
    EXPECT_EQ(envelope.keys[0].parameters, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0}));
    EXPECT_EQ(envelope.keys[1].parameters[3], 4.0f);
}

namespace {

struct BadCase {
    const char* name;
    // A std::string, since the objects hold zero bytes.
    std::string bytes;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

// A small object that the cases below extend, so that the refusal is due to what each of them
// adds.
LwoWriter layerWithPoints()
{
    LwoWriter w;
    w.tags({"S"}).layer().points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    return w;
}

std::vector<BadCase> badCases()
{
    std::vector<BadCase> cases;
    // Three points allow indices 0 to 2, so 3 is the first one out of range.
    cases.push_back({"PolygonPastThePoints", layerWithPoints().polygons("FACE", {{0, 1, 3}}).form()});
    // The tags come after the points, too late to provide a layer for them.
    cases.push_back({"PointsBeforeAnyLayer", LwoWriter().points({{0, 0, 0}}).tags({"S"}).form()});
    cases.push_back({"ClipBeforeAnyLayer", LwoWriter().chunk("CLIP").u4(1).end().tags({"S"}).form()});
    {
        // The form size counts the chunk header, but the chunk claims more.
        LwoWriter w = layerWithPoints();
        // The header is written by hand, as chunk() would fill in the true size. It claims almost
        // 4 GB where 12 bytes follow.
        w.id("PNTS").u4(0xFFFFFFF0u).vec(0, 0, 0);
        cases.push_back({"ChunkPastTheForm", w.form()});
    }
    {
        std::string bytes = layerWithPoints().form();
        // Bytes 4 to 7 are the form's size. Set to the maximum, it no longer bounds the chunks, so
        // the end of the data has to stop the last one.
        bytes[4] = bytes[5] = bytes[6] = bytes[7] = '\xFF';
        bytes += TestSupport::bytes({'P', 'N', 'T', 'S', 0x7F, 0, 0, 0});
        cases.push_back({"ChunkPastTheData", bytes});
    }
    {
        LwoWriter w = layerWithPoints();
        // The sub-chunk claims 200 bytes and has 4. It must be measured against its own chunk, not
        // against the whole object.
        w.chunk("SURF").s0("S").s0("").id("TRAN").u2(200).f4(0.5f).end();
        cases.push_back({"SubChunkPastItsChunk", w.form()});
    }
    {
        LwoWriter w = layerWithPoints();
        // The same one level deeper: the claimed 40 bytes must fit in the enclosing BLOK, which
        // holds 2 beyond the header.
        w.chunk("SURF").s0("S").s0("").sub("BLOK").id("IMAP").u2(40).s0("\x80").end().end();
        cases.push_back({"SubChunkPastItsSubChunk", w.form()});
    }
    {
        LwoWriter w = layerWithPoints();
        // A bounding box needs two vectors. Reading on for the second would leave the chunk.
        w.chunk("BBOX").vec(0, 0, 0).end();
        cases.push_back({"FieldsPastTheChunk", w.form()});
    }
    {
        LwoWriter w = layerWithPoints();
        // The envelope index after the value is missing.
        w.chunk("SURF").s0("S").s0("").sub("TRAN").f4(0.5f).end().end();
        cases.push_back({"FieldsPastTheSubChunk", w.form()});
    }
    {
        LwoWriter w;
        // The first string ends properly; the second reaches the end of the chunk without its zero
        // byte.
        w.chunk("TAGS").s0("ok").raw("open").end();
        cases.push_back({"UnterminatedString", w.form()});
    }
    {
        LwoWriter w = layerWithPoints();
        // An entry must hold 65535 floats, and one is present. The unused dimensions have to be
        // measured even though only the first few would be stored.
        w.chunk("VMAP").id("TXUV").u2(0xFFFF).s0("UV").vx(0).f4(1).end();
        cases.push_back({"MapEntryPastTheChunk", w.form()});
    }
    {
        LwoWriter w = layerWithPoints();
        // Three corners are announced and two given, so the third index would come from beyond the
        // chunk.
        w.chunk("POLS").id("FACE").u2(3).vx(0).vx(1).end();
        cases.push_back({"PolygonPastTheChunk", w.form()});
    }
    {
        LwoWriter w = layerWithPoints();
        // An unknown sub-chunk can be skipped by its size, but an unknown kind of span makes the
        // whole object fail.
        w.chunk("ENVL").vx(1).sub("KEY ").f4(0).f4(1).end().sub("SPAN").id("CURV").end().end();
        cases.push_back({"UnknownSpanKind", w.form()});
    }
    {
        // The form ends inside its last chunk.
        std::string bytes = layerWithPoints().form();
        // Byte 7 is the low byte of the big-endian form size. The data is complete, but the form
        // now ends two bytes before its last chunk does.
        bytes[7] = static_cast<char>(bytes[7] - 2);
        cases.push_back({"FormEndsInsideAChunk", bytes});
    }
    return cases;
}

class LwoBadInput : public testing::TestWithParam<BadCase> {};

}

TEST_P(LwoBadInput, GivesNone)
{
    EXPECT_FALSE(read(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Objects, LwoBadInput, testing::ValuesIn(badCases()), TestSupport::CaseName());

namespace {

// Every kind of chunk and sub-chunk the reader knows.
std::string richObject()
{
    LwoWriter w;
    w.tags({"Wood", "Arm"}).layer(0, "main");
    w.points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}});
    w.chunk("BBOX").vec(0, 0, 0).vec(1, 1, 1).end();
    w.vertexMap("TXUV", 2, "UV", {{0, 0, {0, 0}}, {1, 0, {1, 0}}, {2, 0, {1, 1}}, {3, 0, {0, 1}}});
    w.polygons("FACE", {{0, 1, 2, 3}, {0, 1, 4}});
    w.polygons("BONE", {{0, 4}});
    w.polygonTags("SURF", {{0, 0}, {1, 0}});
    w.polygonTags("PART", {{0, 1}});
    w.polygonMap("TXUV", 2, "UV", {{0, 1, {0.5f, 0.5f}}});
    w.chunk("CLIP").u4(1).sub("STIL").s0("images/wood.png").end().end();
    // The chunk stays open here, so that the span on the next line joins its key; the last end()
    // there closes it.
    w.chunk("ENVL").vx(1).sub("TYPE").u1(0).u1(1).end().sub("KEY ").f4(0).f4(1).end();
    w.sub("SPAN").id("TCB ").f4(0).f4(0).f4(0).end().end();
    LwoImageBlock uv;
    uv.vertexMap = "UV";
    LwoImageBlock cylinder;
    cylinder.projection = Projection::kCylindrical;
    cylinder.axis = Axis::kY;
    w.surface({"Wood", 0.5f, 0.0f, {uv, cylinder}});
    w.chunk("SURF").s0("Arm").s0("").sub("BLOK").sub("PROC").s0("\x80").end();
    w.sub("VALU").f4(1).end().sub("FUNC").s0("Turb").end().end();
    w.sub("BLOK").sub("GRAD").s0("\x81").end().sub("FKEY").f4(0).f4(1).f4(1).f4(1).f4(1).end().end();
    w.end();
    return w.form();
}

}

TEST(LwoReader, EveryCutGivesNone)
{
    const std::string bytes = richObject();
    // The uncut object has to be accepted, or the loop below would pass for the wrong reason.
    ASSERT_TRUE(read(bytes));
    // Tries all lengths from 0 to one byte short. The form size still states the full length, so
    // even a cut that falls between two chunks is refused.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(SG::LwoReader::readMemory("obj", bytes.data(), size)) << size;
}

TEST(LwoReader, HugeCountsInSmallObjects)
{
    // Sizes and dimensions of the largest kind stop at the data, quickly.
    LwoWriter w = layerWithPoints();
    w.chunk("VMAP").id("TXUV").u2(0xFFFF).s0("UV").end();
    // The largest count that ten bits hold is 1023, with no index behind it.
    w.chunk("POLS").id("FACE").u2(0x3FF).end();
    EXPECT_FALSE(read(w));
    LwoWriter points;
    // The claimed size amounts to 357913940 points of 12 bytes. Memory must not be set aside on
    // the strength of that number before it is checked against the data.
    points.tags({"S"}).layer().id("PNTS").u4(0xFFFFFFF0u);
    EXPECT_FALSE(read(points));
}

TEST(LwoReader, ReadsFromAFile)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("object.lwo").string();
    TestSupport::writeFile(path, richObject());
    const auto fromFile = SG::LwoReader::readFile(path);
    ASSERT_TRUE(fromFile);
    // The name is the path as passed, not shortened to the file name.
    EXPECT_EQ(fromFile->name, path + ":0");
    const std::string bytes = richObject();
    const auto fromMemory = read(bytes);
    ASSERT_TRUE(fromMemory);
    // Both ways in must lead to the same result; comparing the counts is enough to show that the
    // file's bytes arrived whole.
    EXPECT_EQ(fromFile->polygons.size(), fromMemory->polygons.size());
    EXPECT_EQ(fromFile->corners.size(), fromMemory->corners.size());
    EXPECT_EQ(fromFile->vertexMaps.size(), fromMemory->vertexMaps.size());
    EXPECT_EQ(fromFile->surfaces.size(), fromMemory->surfaces.size());
    ASSERT_EQ(fromFile->clips.size(), 1u);
    EXPECT_EQ(fromFile->clips[0].image, "wood.png");

    // The file is overwritten with a copy that lacks its last three bytes, so a short file is
    // refused in the same way as short memory.
    TestSupport::writeFile(path, bytes.substr(0, bytes.size() - 3));
    EXPECT_FALSE(SG::LwoReader::readFile(path));
    EXPECT_FALSE(SG::LwoReader::readFile(dir.file("missing.lwo").string()));
}

TEST(LwoReader, LongLayerListsFreeWithoutRecursion)
{
    LwoWriter w;
    w.tags({"S"});
    for (int i = 0; i < 200000; ++i)
        w.layer(static_cast<std::uint16_t>(i));
    auto first = read(w);
    ASSERT_TRUE(first);
    // Takes over the head and releases the list. If each layer destroyed its successor from its
    // own destructor, 200000 nested calls could exhaust the stack.
    SG::LwoReader::free(std::move(first));
}

TEST(LwoReader, PrintErrorMessages)
{
    // Code 1 prints nothing. Both -5 and 2 fall outside the named codes, one on each side, and
    // share the last message.
    const std::pair<int, const char*> cases[] = {
        {1, ""},
        {0, "ERROR: GENERIC FAILURE\n"},
        {-1, "ERROR: WRONG LWO CHUNK\n"},
        {-2, "ERROR: MEMORY ALLOCATION ERROR\n"},
        {-3, "ERROR: END OF FILE\n"},
        {-4, "ERROR: FILE ERROR\n"},
        {-5, "ERROR: UNKNOWN ERROR CONDITION\n"},
        {2, "ERROR: UNKNOWN ERROR CONDITION\n"},
    };
    for (const auto& [code, message] : cases) {
        testing::internal::CaptureStdout();
        SG::LwoReader::printError(code);
        // Output may still be in the stdio buffer; flushing puts it into the capture before it is
        // read.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message) << code;
    }
}
