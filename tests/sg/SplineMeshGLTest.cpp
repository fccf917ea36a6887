/*
 * Draws a square repeated along a straight path and reads pixels back to check where the copies
 * lie and which way they are turned.
 */
#include "NodeKindsGLSupport.h"
#include "sg/nodes/SplineMesh.h"

#include <gtest/gtest.h>

namespace {

using NodeKinds::kClear;
using NodeKinds::kRed;

class SplineMeshDraw : public NodeKinds::GLFixture {};

TEST_F(SplineMeshDraw, DrawsOneCopyPerFrameTurnedAlongThePath)
{
    using MeshTest::vertex;
    // A unit square in the mesh's x-z plane: across and along the path.
    auto square = MeshTest::makeMesh({vertex(-0.5f, 0, -0.5f), vertex(0.5f, 0, -0.5f), vertex(0.5f, 0, 0.5f),
                                      vertex(-0.5f, 0, 0.5f)},
                                     {MeshTest::triangle(0, 1, 2), MeshTest::triangle(0, 2, 3)});
    square->setFlags(SG::MESH_DYNAMIC);
    square->buildGroups();
    SG::SplineMesh node;
    node.setMesh(square);
    node.setRange(0, 10);
    node.setDistance(2.0f);
    node.setOffset(1.0f);
    NodeKinds::addLinearPath(node, {-100, 1, 0}, {100, 1, 0});
    node.postUpdate(0.0f);
    draw(node);
    // A unit is 16 pixels from the centre at 128. Each copy is one unit long, so the one at 1
    // covers 0.5 to 1.5 and x = 2 falls in a gap.
    for (int x : {1, 3, 5, 7})
        EXPECT_EQ(GLTest::readPixel(128 + 16 * x, 128 + 16), kRed) << x;
    EXPECT_EQ(GLTest::readPixel(128 + 32, 128 + 16), kClear) << "between copies";
    // 12 pixels are 0.75 of a unit, past the square's half width of 0.5.
    EXPECT_EQ(GLTest::readPixel(128 + 16, 128 + 16 + 12), kClear) << "half a unit across";
    EXPECT_EQ(renderer.getMeshCount(), 4u);
}

}
