/*
 * Draws a spline outline and a light shaft over the same ten-sided fan and reads pixels on, inside
 * and beyond its rim. Each node needs its mesh, material and morph factor, then preUpdate() to
 * compute the vertices, before it is drawn.
 */
#include "NodeKindsGLSupport.h"
#include "sg/nodes/SplineOutline.h"

#include <gtest/gtest.h>

namespace {

using NodeKinds::kClear;
using NodeKinds::kRed;

class OutlineDraw : public NodeKinds::GLFixture {};

TEST_F(OutlineDraw, DrawsTheMorphedShareOfTheEdgesAsSmoothLines)
{
    SG::SplineOutline outline;
    outline.setMesh(NodeKinds::fan(10));
    outline.setMaterial(NodeKinds::addShader("m"));
    // A share of 0.35 of ten edges is 3.5, cut down to 3 lines.
    outline.setMorphFactor(0.35f);
    outline.preUpdate(0.0f);
    draw(outline);
    EXPECT_EQ(renderer.getNodeCount(), 1u);
    EXPECT_EQ(renderer.getTriangleCount(), 6u) << "3 lines of 2 vertices";
    // The draw must leave line width and smoothing as they were for later nodes.
    EXPECT_EQ(GLTest::getInteger(GL_LINE_WIDTH), 1);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));

    // In place, the decagon of radius 2 passes through (2, 0).
    renderer.clearColorBuffer();
    outline.setMorphFactor(2.0f);
    outline.preUpdate(0.0f);
    draw(outline);
    // Not compared with red, since a smoothed line may cover the pixel only in part.
    EXPECT_NE(GLTest::readPixel(128 + 31, 128), kClear);
    EXPECT_EQ(GLTest::readPixel(128 + 16, 128), kClear) << "nothing inside";

    // Without material nothing.
    renderer.clearColorBuffer();
    outline.setMaterial({});
    draw(outline);
    EXPECT_EQ(GLTest::readPixel(128 + 31, 128), kClear);
}

TEST_F(OutlineDraw, LightShaftsRunOutwardFromTheEdges)
{
    SG::LightShaft shaft;
    shaft.setMesh(NodeKinds::fan(10));
    shaft.setMaterial(NodeKinds::addShader("m"));
    shaft.setMorphFactor(2.0f);
    shaft.preUpdate(0.0f);
    draw(shaft);
    // From radius 2 out to about 4, between the first two rim vertices.
    EXPECT_EQ(GLTest::readPixel(128 + 46, 128 + 15), kRed);
    EXPECT_EQ(GLTest::readPixel(128 + 16, 128 + 5), kClear) << "inside the rim";
    EXPECT_EQ(GLTest::readPixel(128 + 72, 128), kClear) << "beyond the shafts";
    // Ten rim edges, each a quad of two triangles.
    EXPECT_EQ(renderer.getTriangleCount(), 20u);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

}
