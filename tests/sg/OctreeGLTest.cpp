/*
 * Draws an octree of a flat grid through an orthographic camera and checks the culling by triangle
 * counts and by pixels read back. The fixture sets up window, camera, mesh and tree, and drawAt()
 * moves the octree, draws it once and returns the count. A red pixel is grid and a blue one is
 * background. The parameterized cases then check the order in which a node's children go onto the
 * traversal stack.
 */
#include "GLTestEnv.h"
#include "MeshGLSupport.h"
#include "MeshTestSupport.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Octree.h"

#include <gtest/gtest.h>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;
using Pixel = std::array<std::uint8_t, 4>;

// A grid of 32 by 32 cells over x, y in [-8, 8] at z = 0: 2,048 triangles.
Core::Ref<SG::Mesh> grid()
{
    constexpr int kCells = 32;
    std::vector<SG::Vertex> vertices;
    for (int y = 0; y <= kCells; ++y)
        for (int x = 0; x <= kCells; ++x)
            vertices.push_back(vertex(-8 + 0.5f * float(x), -8 + 0.5f * float(y), 0));
    std::vector<SG::Triangle> triangles;
    // Row by row index, 33 vertices to a row: at(2, 1) is 35.
    const auto at = [&](int x, int y) { return std::uint32_t(y * (kCells + 1) + x); };
    for (int y = 0; y < kCells; ++y)
        for (int x = 0; x < kCells; ++x) {
            triangles.push_back(triangle(at(x, y), at(x + 1, y), at(x + 1, y + 1)));
            triangles.push_back(triangle(at(x, y), at(x + 1, y + 1), at(x, y + 1)));
        }
    auto mesh = MeshTest::makeMesh(vertices, triangles);
    mesh->computeBounds();
    mesh->buildGroups();
    return mesh;
}

class OctreeDraw : public testing::Test {
protected:
    void SetUp() override
    {
        MeshTest::prepareWindow(renderer);
        // Sees world x in [0.5, 16.5], y in [-8, 8].
        camera->setWidth(16);
        camera->setHeight(16);
        camera->setFar(100);
        camera->setPosition({8.5f, 0, 10});
        camera->updateTransform();
        renderer.setCamera(camera.get());
        mesh = grid();
        // At most 16 triangles a leaf, box size 1, depth 4.
        octree->build(mesh, 16, 1, 4);
        // Drops an error left pending by the setup, so that the check in TearDown() doesn't blame
        // the test for it.
        glGetError();
    }
    void TearDown() override
    {
        // The renderer was handed a raw pointer, and being declared before the camera it is
        // destroyed after it.
        renderer.setCamera(nullptr);
        renderer.resetStates();
        glDisable(GL_SCISSOR_TEST);
        glColor4f(1, 1, 1, 1);
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    // Triangles of all leaves: straddling ones count once per leaf.
    std::uint32_t leafTriangles() const
    {
        std::uint32_t count = 0;
        for (const auto& leaf : octree->getLeaves())
            for (const auto& group : leaf->getGroups())
                count += group.getCount() / 3;
        return count;
    }

    // The transform must be updated before the world matrix is pushed, and the counters reset
    // before the render, so that the result covers this one draw.
    std::uint32_t drawAt(const Math::Vector3& position)
    {
        octree->setPosition(position);
        octree->updateTransform();
        renderer.resetCounters();
        renderer.clearColorBuffer();
        renderer.pushTransform(octree->getWorldMatrix());
        octree->render(renderer);
        renderer.popTransform();
        return renderer.getTriangleCount();
    }

    GLTest::TestRenderer renderer;
    Core::Ref<SG::OrthographicCamera> camera{new SG::OrthographicCamera};
    Core::Ref<SG::Octree> octree{new SG::Octree};
    Core::Ref<SG::Mesh> mesh;
};

TEST_F(OctreeDraw, ACameraSeeingHalfTheBoxesDrawsAboutHalfTheTriangles)
{
    // The tree's cube reaches about 11.3 from the origin and first splits at x = 0, so the boxes
    // left of it miss a view that starts at 0.5. The count is held against leafTriangles() because
    // a triangle shared by several drawn leaves is drawn with each.
    const std::uint32_t drawn = drawAt({0, 0, 0});
    EXPECT_GT(drawn, leafTriangles() * 4 / 10);
    EXPECT_LT(drawn, leafTriangles() * 6 / 10);
    // The visible half shows, over the left edge of the view.
    EXPECT_EQ(GLTest::readPixel(4, 128), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(GLTest::readPixel(52, 128), (Pixel{255, 0, 0, 255}));
    // At 16 pixels a unit this is about x = 13, past the grid's edge at 8.
    EXPECT_EQ(GLTest::readPixel(200, 128), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(GLTest::getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), 0);
}

TEST_F(OctreeDraw, AMovedOctreeCullsInItsOwnSpace)
{
    // Over the whole view; culled against the renderer's frustum unmoved,
    // its boxes would lose their left half.
    EXPECT_EQ(drawAt({8.5f, 0, 0}), leafTriangles());
    EXPECT_EQ(GLTest::readPixel(250, 128), (Pixel{255, 0, 0, 255}));
    // The boxes now start near 30 - 11.3 = 18.7, right of the view's edge at 16.5.
    EXPECT_EQ(drawAt({30, 0, 0}), 0u);
}

TEST_F(OctreeDraw, LeavesOverAStaticMeshDrawWithoutTheElementBuffer)
{
    mesh->setFlags(SG::MESH_NORMALS | SG::MESH_STATIC);
    drawAt({8.5f, 0, 0});
    // Shows that the mesh did get an index buffer. The leaves have index lists of their own, and
    // with an element buffer bound GL would take a client pointer to them for an offset into that
    // buffer.
    ASSERT_NE(mesh->getIndexBufferName(), 0u);
    EXPECT_EQ(GLTest::readPixel(128, 128), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(GLTest::readPixel(250, 250), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(GLTest::getInteger(GL_ARRAY_BUFFER_BINDING_ARB), 0);
    EXPECT_EQ(GLTest::getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), 0);
}

TEST_F(OctreeDraw, WithoutMeshOrTreeNothingIsDrawn)
{
    octree->setMesh({});
    EXPECT_EQ(drawAt({8.5f, 0, 0}), 0u);
    // With the mesh back, the second draw lacks just the root.
    octree->setMesh(mesh);
    octree->setRoot({});
    EXPECT_EQ(drawAt({8.5f, 0, 0}), 0u);
    EXPECT_EQ(GLTest::readPixel(128, 128), (Pixel{0, 0, 255, 255}));
}

struct OrderCase {
    std::string name;
    int octant;
};

void PrintTo(const OrderCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "octant", c.octant); }

class OctreeChildOrder : public OctreeDraw, public testing::WithParamInterface<OrderCase> {};

TEST_P(OctreeChildOrder, PushesTheRowOfTheViewersOctantReversed)
{
    // A modelview whose third row, the eye's z axis, lies in the octant.
    const int o = GetParam().octant;
    // Bits 0, 1 and 2 of the octant choose the signs of x, y and z: octant 5 gives (0.5, -0.5,
    // 0.7). No component is zero, so the cross product with the y axis below can't vanish.
    const float z[3] = {o & 1 ? 0.5f : -0.5f, o & 2 ? 0.5f : -0.5f, o & 4 ? 0.7f : -0.7f};
    Math::Vector3 axis(z[0], z[1], z[2]);
    axis.normalize();
    Math::Vector3 x = Math::Vector3(0, 1, 0).cross(axis);
    x.normalize();
    const Math::Vector3 y = axis.cross(x);
    // GL reads matrices by columns, so x, y and axis become the rows of the rotation.
    const GLfloat m[16] = {x.x, y.x, axis.x, 0, x.y, y.y, axis.y, 0, x.z, y.z, axis.z, 0, 0, 0, -20, 1};
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    octree->updateTransform();
    octree->render(renderer);
    const auto& order = octree->getChildOrder();
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(order[i], SG::Octree::kChildOrder[static_cast<std::size_t>(o)][7 - i]) << "slot " << i;
    // Spelled out, so that one case doesn't rest on the table it tests. Child 0, opposite the
    // viewer, is popped first and child 7 last.
    if (o == 7) {
        // The stack pops them as the row reads: 0, 1, 2, 4, 3, 5, 6, 7.
        const std::array<std::int32_t, 8> pushed = {7, 6, 5, 3, 4, 2, 1, 0};
        EXPECT_EQ(order, pushed);
    }
}

INSTANTIATE_TEST_SUITE_P(Octants, OctreeChildOrder,
                         testing::Values(OrderCase{"O0", 0}, OrderCase{"O1", 1}, OrderCase{"O2", 2},
                                         OrderCase{"O3", 3}, OrderCase{"O4", 4}, OrderCase{"O5", 5},
                                         OrderCase{"O6", 6}, OrderCase{"O7", 7}),
                         TestSupport::CaseName());

}
