#include "NodeKindsGLSupport.h"
#include "PictureSupport.h"
#include "TestSupport.h"
#include "sg/nodes/CubeGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using NodeKinds::kClear;
using NodeKinds::kRed;

using SceneGLTest::savePicture;

class MetaballDraw : public NodeKinds::GLFixture {
protected:
    // A ball of strength 3 and radius 3 at the origin, in a fresh update.
    void update(SG::CubeGrid& grid)
    {
        grid.preUpdate(0);
        grid.addBall({0, 0, 0}, 3, 3);
    }
};

// 16 pixels a unit about pixel 128: the surface 1.5 * 3 (1 - d / 3)^2 = 1 lies
// at d = 3 - sqrt(2), 25.4 pixels; any mode but 1 draws it.
TEST_F(MetaballDraw, SurfaceModesDrawADiscOfTheIsoRadius)
{
    ASSERT_TRUE(GLEW_ARB_vertex_buffer_object);
    const float expected = 2.0f * 16.0f * (3.0f - std::sqrt(2.0f));
    for (std::int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        renderer.clearColorBuffer();
        renderer.resetCounters();
        SG::CubeGrid grid;
        grid.setMode(mode);
        grid.setResolution(32);
        grid.setSize(8);
        grid.setShader(NodeKinds::addShader("m"));
        update(grid);
        draw(grid);
        if (mode == 0)
            savePicture("surface");
        EXPECT_EQ(grid.getCapacity(), SG::CubeGrid::kSurfaceCapacity);
        EXPECT_NEAR(countInRow(128, kRed), expected, 2.0f);
        EXPECT_NEAR(countInColumn(128, kRed), expected, 2.0f);
        EXPECT_NEAR(countInRow(128 + 18, kRed), 2.0f * std::sqrt(expected * expected / 4.0f - 18.0f * 18.0f), 2.0f)
            << "round";
        EXPECT_EQ(renderer.getTriangleCount(), std::uint32_t(grid.getVertexCount() / 3));

        // Drawn again within the update: what was built, not the field now.
        for (std::int32_t i = 0; i < grid.getPointCount(); ++i)
            grid.setPoint(i, 0, {0, 0, 0});
        renderer.clearColorBuffer();
        draw(grid);
        EXPECT_NEAR(countInRow(128, kRed), expected, 2.0f);
        // The next update fades the field to nothing.
        grid.preUpdate(0);
        renderer.clearColorBuffer();
        draw(grid);
        EXPECT_EQ(countInRow(128, kRed), 0);
    }
}

// One cube per point of a lattice of cell size 1: along the middle row the
// full cubes of x = -1 ... 1 span 1.5 units each way, then a gap, then the
// cube at x = 2 (value 0.5, edge 0.75) reaching to 2.375 units, 38 pixels.
TEST_F(MetaballDraw, CubesModeDrawsCubesSizedByTheField)
{
    SG::CubeGrid grid;
    grid.setResolution(8);
    grid.setSize(8);
    grid.setShader(NodeKinds::addShader("m"));
    update(grid);
    draw(grid);
    savePicture("cubes");
    EXPECT_EQ(grid.getCapacity(), SG::CubeGrid::kCubeCapacity);
    for (int side : {1, -1}) {
        SCOPED_TRACE(side);
        const auto at = [side](int offset) { return GLTest::readPixel(side > 0 ? 128 + offset : 127 - offset, 128); };
        EXPECT_EQ(at(0), kRed);
        EXPECT_EQ(at(23), kRed);
        EXPECT_EQ(at(24), kClear);
        EXPECT_EQ(at(25), kClear);
        EXPECT_EQ(at(26), kRed);
        EXPECT_EQ(at(37), kRed);
        EXPECT_EQ(at(38), kClear);
    }
    EXPECT_EQ(countInRow(128, kRed), 72);
    EXPECT_EQ(countInColumn(128, kRed), 72);
    EXPECT_EQ(renderer.getTriangleCount(), std::uint32_t(grid.getVertexCount() / 4)) << "one count a quad";
}

TEST_F(MetaballDraw, NothingWithoutMaterialOrCells)
{
    SG::CubeGrid grid;
    grid.setResolution(8);
    grid.setSize(8);
    update(grid);
    draw(grid);
    EXPECT_FALSE(grid.getBuffer()) << "no material: no buffer";
    SG::CubeGrid empty;
    empty.setShader(NodeKinds::addShader("m"));
    empty.preUpdate(0);
    draw(empty);
    EXPECT_EQ(empty.getVertexCount(), 0);
    EXPECT_EQ(countInRow(128, kRed), 0);
    EXPECT_EQ(renderer.getTriangleCount(), 0u);
}

}
