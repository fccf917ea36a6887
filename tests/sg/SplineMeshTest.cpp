/*
 * Lays copies of a mesh along a path with a spline mesh node and checks the frame that each copy
 * gets. Range, distance and offset decide at which path times the copies sit: the tests set them,
 * add a linear path, run postUpdate() and read back frames and bounds. The paths run along x so
 * that the expected x equals the sampled time.
 */
#include "NodeKindsTestSupport.h"
#include "sg/nodes/SplineMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

class SGSplineMesh : public NodeKinds::Fixture {
protected:
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        node.setMesh(NodeKinds::fan(4));
    }
    SG::SplineMesh node;
};

TEST_F(SGSplineMesh, DefaultsCollapseEveryCopy)
{
    NodeKinds::addLinearPath(node, {-100, 0, 0}, {100, 0, 0});
    node.postUpdate(0.0f);
    ASSERT_EQ(node.getFrames().size(), 4u);
    for (const SG::SplineMesh::Frame& frame : node.getFrames()) {
        EXPECT_NEAR(frame.position.x, 0.033333335f, 1e-6f) << "every sample wraps to 1/30";
        // An upper bound only: a zero tangent passes as well, one longer than unit length does
        // not.
        EXPECT_LT(frame.tangent.length(), 1e-6f + 1.0f);
    }
    EXPECT_EQ(node.getFrames()[1].normal, Math::Vector3(0, 0, 0));
    EXPECT_EQ(node.getFrames()[1].binormal, Math::Vector3(0, 0, 0));
}

TEST_F(SGSplineMesh, CopiesFollowThePathAtDistanceApart)
{
    NodeKinds::addLinearPath(node, {-100, 1, 0}, {100, 1, 0});
    node.setRange(0, 10);
    node.setDistance(2.0f);
    // 5 mod 2 is 1, so copy i samples 1 + 2i; copy 3 lands at 7, still inside the window of 10.
    node.setOffset(5.0f);
    node.postUpdate(0.0f);
    ASSERT_EQ(node.getFrames().size(), 4u);
    // Offset acts modulo Distance: copies at 1, 3, 5, 7.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(node.getFrames()[i].position.x, 1.0f + 2.0f * static_cast<float>(i), 1e-4f) << i;
        EXPECT_NEAR(node.getFrames()[i].tangent.x, 1.0f, 1e-6f);
    }
    EXPECT_EQ(node.getPosition(), Math::Vector3(0, 0, 0));
    // Centre 5 and radius 4 span x from 1 to 9, one distance past the last copy at 7.
    EXPECT_NEAR(node.getLocalBounds().center().x, 5.0f, 1e-4f);
    EXPECT_NEAR(node.getLocalBounds().radius(), 4.0f, 1e-4f);
}

TEST_F(SGSplineMesh, AnEmptyWindowOrZeroDistanceGivesNoNaN)
{
    node.setRange(2, 2);
    EXPECT_EQ(node.wrapTime(7.5f), 2.0f);
    node.setRange(0, 1);
    EXPECT_FLOAT_EQ(node.wrapTime(-0.25f), -0.25f) << "the sign of x - start";
    NodeKinds::addLinearPath(node, {-100, 1, 0}, {100, 1, 0});
    // A floating-point remainder by zero is NaN, so reducing the offset by a zero distance needs
    // its own handling.
    node.setDistance(0.0f);
    node.postUpdate(0.0f);
    for (const SG::SplineMesh::Frame& frame : node.getFrames())
        EXPECT_FALSE(std::isnan(frame.position.x));
    node.setRange(3, 3);
    node.postUpdate(0.0f);
    for (const SG::SplineMesh::Frame& frame : node.getFrames())
        EXPECT_FLOAT_EQ(frame.position.x, 3.0f);
}

// The fields go out in the order read() consumes them; a change to the stream layout has to be
// mirrored here.
std::string body(std::int32_t count)
{
    std::string b = NodeKinds::nodeRecord("s");
    TestSupport::appendString(b, "");
    NodeKinds::appendI32(b, count);
    for (float v : {1.0f, 0.5f, 0.0f, 1.0f})
        TestSupport::appendF32(b, v);
    return b;
}

TEST_F(SGSplineMesh, CountsOutsideTheLimitsMakeNoFrames)
{
    // Taken as an unsigned size, -1 would be enormous. Each count gets its own node, so frames
    // left by one cannot pass for another's.
    for (const std::int32_t count : {-1, 65537, 2147483647}) {
        SG::SplineMesh read;
        std::istringstream in(body(count));
        read.read(in);
        EXPECT_TRUE(read.getFrames().empty()) << count;
        EXPECT_EQ(read.getCount(), count) << "stored as read";
    }
    SG::SplineMesh read;
    std::istringstream in(body(3));
    read.read(in);
    EXPECT_EQ(read.getFrames().size(), 3u) << "frames at the origin until built";
    // Without a path the frames stay; count 0 leaves the bounds.
    node.setCount(0);
    NodeKinds::addLinearPath(node, {-100, 1, 0}, {100, 1, 0});
    node.postUpdate(0.0f);
    EXPECT_TRUE(node.getFrames().empty());
    EXPECT_EQ(node.getLocalBounds().radius(), 1.0f);
}

}
