/*
 * Checks the geometry of spline outlines and light shafts without drawing. Edges are selected from
 * a mesh when it is set or the angle changes, and preUpdate() then turns them into line or quad
 * vertices according to Origin and the morph factor, so the tests call it after each change they
 * want to see. Records built by hand show which values are checked on reading and which only when
 * used.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "sg/nodes/SplineOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using NodeKinds::fan;

// Two triangles hinged at 90 degrees along the y axis: four border edges
// and one feature edge.
Core::Ref<SG::Mesh> hinge()
{
    using MeshTest::vertex;
    auto mesh = MeshTest::makeMesh({vertex(0, 0, 0), vertex(0, 1, 0), vertex(1, 0, 0), vertex(0, 0, 1)},
                                   {MeshTest::triangle(0, 2, 1), MeshTest::triangle(0, 1, 3)});
    // Edge selection works on the mesh's edge list, which this call fills; without it no edge is
    // found.
    mesh->buildAdjacency();
    return mesh;
}

void expectNear(const Math::Vector3& a, const Math::Vector3& b, const std::string& what)
{
    EXPECT_LT((a - b).length(), 1e-5f) << what;
}

std::size_t edgeCount(float degrees, const SG::Mesh& mesh)
{
    return SG::selectEdges(mesh, degrees).size();
}

TEST(EdgeSelection, TakesBordersAndEdgesSharperThanTheAngle)
{
    EXPECT_EQ(edgeCount(60, *fan(10)), 10u) << "the spokes are flat";
    // The comparison is strict: the flat spokes at 0 degrees don't pass a limit of 0, just as the
    // hinge at 90 doesn't pass 90 below.
    EXPECT_EQ(edgeCount(0, *fan(10)), 10u) << "flat never exceeds 0";
    EXPECT_EQ(edgeCount(60, *hinge()), 5u);
    EXPECT_EQ(edgeCount(90, *hinge()), 4u) << "only borders";
    auto noEdges = MeshTest::makeMesh({MeshTest::vertex(0, 0, 0), MeshTest::vertex(1, 0, 0), MeshTest::vertex(0, 1, 0)},
                                      {MeshTest::triangle(0, 1, 2)});
    EXPECT_EQ(edgeCount(60, *noEdges), 0u) << "without adjacency";
    // Edges that name what the mesh lacks are passed over.
    auto broken = hinge();
    // The mesh has 4 vertices and 2 triangles, so vertex 99 and triangle 7 don't exist. Using them
    // unchecked would read beyond the arrays.
    broken->getEdges()[0].first = 99;
    broken->getEdges()[1].secondTriangle = 7;
    EXPECT_LT(edgeCount(60, *broken), 5u);
}

class SGOutline : public NodeKinds::Fixture {
protected:
    SG::SplineOutline outline;
};

// A factor and the number of fan edges, out of ten, that it should draw.
struct MorphCase {
    std::string name;
    float factor;
    std::uint32_t lines;
};

void PrintTo(const MorphCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "factor", c.factor); }

class OutlineMorph : public NodeKinds::Fixture, public testing::WithParamInterface<MorphCase> {};

TEST_P(OutlineMorph, DrawsTheShareOfEdgesTheFactorGives)
{
    SG::SplineOutline outline;
    outline.setMesh(fan(10));
    outline.setOrigin({0, 0, 5});
    outline.setMorphFactor(GetParam().factor);
    outline.preUpdate(0.0f);
    EXPECT_EQ(outline.getLineVertexCount(), 2 * GetParam().lines);
}

// The count is the factor times ten, rounded down and held at ten: 0.35 gives 3, and 2 gives no
// more than 1 does.
INSTANTIATE_TEST_SUITE_P(Table, OutlineMorph,
                         testing::Values(MorphCase{"Zero", 0.0f, 0}, MorphCase{"ThirtyFive", 0.35f, 3},
                                         MorphCase{"One", 1.0f, 10}, MorphCase{"Two", 2.0f, 10},
                                         MorphCase{"OneTenth", 0.1f, 1}),
                         TestSupport::CaseName());

TEST_F(SGOutline, FactorOneSpreadsTheMorphFromInPlaceToCollapsed)
{
    const auto mesh = fan(10);
    outline.setMesh(mesh);
    outline.setOrigin({0, 0, 5});
    const std::vector<std::uint32_t>& edges = outline.getEdgeIndices();
    // Ten edges of two indices each, so edge i has its ends at 2i and 2i + 1.
    ASSERT_EQ(edges.size(), 20u);
    const auto at = [&](std::size_t k) { return mesh->getVertices()[edges[k]].position; };

    outline.setMorphFactor(1.0f);
    outline.preUpdate(0.0f);
    EXPECT_EQ(outline.getLineVertices()[0], at(0)) << "the first edge in place";
    EXPECT_EQ(outline.getLineVertices()[1], at(1));
    // Vertices 18 and 19 are the ends of the tenth edge.
    expectNear(outline.getLineVertices()[18], {0, 0, 5}, "the last collapsed into Origin");
    expectNear(outline.getLineVertices()[19], {0, 0, 5}, "the last collapsed into Origin");

    outline.setMorphFactor(2.0f);
    outline.preUpdate(0.0f);
    for (std::size_t k = 0; k < 20; ++k)
        expectNear(outline.getLineVertices()[k], at(k), "in place");

    // One drawn edge: x is the factor itself.
    outline.setMorphFactor(0.1f);
    outline.preUpdate(0.0f);
    ASSERT_EQ(outline.getLineVertexCount(), 2u);
    // One tenth of the way from Origin to the vertex: a vertex at z = 0 would be drawn at z = 4.5.
    const Math::Vector3 expected = Math::Vector3(0, 0, 5) + (at(0) - Math::Vector3(0, 0, 5)) * 0.1f;
    EXPECT_FLOAT_EQ(outline.getLineVertices()[0].x, expected.x);
    EXPECT_FLOAT_EQ(outline.getLineVertices()[0].z, expected.z);
}

// A stored outline: the node's own record, the mesh's name, an empty string, Origin at (0, 0, 5)
// and the factor. It has no edge angle.
std::string outlineBody(const std::string& mesh, float factor)
{
    std::string body = NodeKinds::nodeRecord("o");
    TestSupport::appendString(body, mesh);
    TestSupport::appendString(body, "");
    for (float v : {0.0f, 0.0f, 5.0f, factor})
        TestSupport::appendF32(body, v);
    return body;
}

TEST_F(SGOutline, StoredFactorsOutsideTheRangeAreClampedWhereUsed)
{
    SG::MeshLibrary::instance().add(fan(10));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN needs its own row because it compares false with both ends of a range, so a plain clamp
    // could let it through to the conversion into a count.
    const std::pair<float, std::uint32_t> cases[] = {{-1.0f, 0}, {nan, 0}, {-1e30f, 0}, {5.0f, 10}, {1e30f, 10}};
    for (const auto& [factor, lines] : cases) {
        SG::SplineOutline read;
        std::istringstream in(outlineBody("fan", factor));
        read.read(in);
        read.preUpdate(0.0f);
        EXPECT_EQ(read.getLineVertexCount(), 2 * lines) << factor;
        // The read keeps the value unchanged, so clamping has to happen in preUpdate(). NaN never
        // equals itself, hence the second condition.
        EXPECT_TRUE(read.getMorphFactor() == factor || std::isnan(factor)) << "stored as read " << factor;
    }
    MeshTest::clearMeshLibrary();
}

TEST_F(SGOutline, EdgeAngleChangesOfADegreeOrLessAreIgnored)
{
    outline.setMesh(hinge());
    ASSERT_EQ(outline.getEdgeIndices().size(), 10u);
    // Half a degree from 60 is ignored and the old angle stays. The next call is 1.5 away from
    // that 60, so it is taken.
    outline.setEdgeAngle(60.5f);
    EXPECT_EQ(outline.getEdgeAngle(), 60.0f);
    outline.setEdgeAngle(61.5f);
    EXPECT_EQ(outline.getEdgeAngle(), 61.5f);
    outline.setEdgeAngle(120.0f);
    // 120 is held at 90, where the hinge's right angle no longer counts as sharper. That leaves
    // four borders, or 8 indices.
    EXPECT_EQ(outline.getEdgeAngle(), 90.0f);
    EXPECT_EQ(outline.getEdgeIndices().size(), 8u) << "rebuilt with borders only";

    // Read back, a node starts at 60 whatever it was.
    SG::MeshLibrary::instance().add(hinge());
    // The record finds its mesh by name, and the one just added is the last in the list.
    SG::MeshLibrary::instance().getMeshes().back()->setName("hinge");
    std::istringstream in(outlineBody("hinge", 1.0f));
    outline.read(in);
    EXPECT_EQ(outline.getEdgeAngle(), 60.0f);
    EXPECT_EQ(outline.getEdgeIndices().size(), 10u);
    MeshTest::clearMeshLibrary();
}

TEST_F(SGOutline, SetMeshEmptiesTheSelectionFirst)
{
    outline.setMesh(fan(10));
    // This mesh has no adjacency, so it selects no edges, and anything left in the lists would
    // come from the fan.
    auto flat = MeshTest::makeMesh({MeshTest::vertex(0, 0, 0), MeshTest::vertex(1, 0, 0), MeshTest::vertex(0, 1, 0)},
                                   {MeshTest::triangle(0, 1, 2)});
    outline.setMesh(flat);
    EXPECT_TRUE(outline.getEdgeIndices().empty());
    EXPECT_TRUE(outline.getLineVertices().empty());
    outline.setMorphFactor(1.0f);
    outline.preUpdate(0.0f);
    EXPECT_EQ(outline.getLineVertexCount(), 0u);
    outline.setMesh({});
    // Without a mesh the bounds fall back to a radius of 1.
    EXPECT_EQ(outline.getLocalBounds().radius(), 1.0f);
}

TEST_F(SGOutline, ABlendedMaterialMakesItTransparent)
{
    outline.setMaterial(MeshTest::blendShader("b"));
    EXPECT_TRUE(outline.isTransparent());
    // An opaque material must undo the flag the blended one set.
    outline.setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("o")));
    EXPECT_FALSE(outline.isTransparent());
}

class SGLightShaft : public NodeKinds::Fixture {};

TEST_F(SGLightShaft, ExtrudesEachEdgeAwayFromOrigin)
{
    SG::LightShaft shaft;
    const auto mesh = fan(10);
    shaft.setMesh(mesh);
    EXPECT_EQ(shaft.getLocalBounds().radius(), mesh->getBounds().radius());
    // Four vertices for each of ten edges: 0 and 1 are the edge itself, 2 lies outward from 1 and
    // 3 outward from 0.
    ASSERT_EQ(shaft.getQuadVertices().size(), 40u);
    ASSERT_EQ(shaft.getTexCoords().size(), 40u);
    shaft.setMorphFactor(0.0f);
    shaft.preUpdate(0.0f);
    EXPECT_EQ(shaft.getQuadVertices()[2], shaft.getQuadVertices()[1]) << "zero height";

    shaft.setOrigin({0, 0, 0});
    shaft.setMorphFactor(3.0f);
    shaft.preUpdate(0.0f);
    const auto& q = shaft.getQuadVertices();
    // With Origin at zero a vertex's position is also its direction, and the factor is a length
    // here, not a share: a rim vertex at distance 2 goes out to 5.
    const Math::Vector3 expected = q[1] + q[1].normalized() * 3.0f;
    EXPECT_FLOAT_EQ(q[2].x, expected.x);
    EXPECT_FLOAT_EQ(q[2].y, expected.y);
    EXPECT_FLOAT_EQ((q[3] - q[0]).length(), 3.0f);
    shaft.setMorphFactor(-1.0f);
    // Unlike a stored outline factor, a negative one is already raised to 0 by the setter.
    EXPECT_EQ(shaft.getMorphFactor(), 0.0f);
}

}
