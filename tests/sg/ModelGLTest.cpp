/*
 * Draws models and mesh arrays into a real GL window and checks the outcome by reading single
 * pixels back and by the renderer's node, mesh and triangle counters. The shared render helper
 * updates a node, pushes its world matrix, draws it and pops the matrix. With no camera, world
 * units are window units, so the pixel to read follows from a node's position. Tables drive the
 * draw paths, scales and grid layouts; single tests cover lighting and nodes without a mesh. The
 * counters add up over the draws of a test, so expected values depend on how often it has drawn.
 */
#include "GLTestEnv.h"
#include "MeshGLSupport.h"
#include "MeshTestSupport.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "rend/Renderer.h"
#include "sg/SceneDrawing.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Model.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;
using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel kClear{0, 0, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};

// Pixel column of x in [-1, 1] and row of y, in the 256-pixel window.
int column(float x) { return static_cast<int>((x + 1.0f) * 128.0f); }

// The window is the unit square [-1, 1]^2 (no camera); nodes draw in red
// through their world matrix, as the scene draws them.
class NodeDrawTest : public MeshTest::GLFixture {
protected:
    void TearDown() override
    {
        GLFixture::TearDown();
        expectNothingBound();
    }

    // A square of half size `half` about the origin, two triangles in one
    // material group.
    static Core::Ref<SG::Mesh> square(float half, std::uint16_t flags)
    {
        auto mesh = MeshTest::makeMesh(
            {vertex(-half, -half, 0), vertex(half, -half, 0), vertex(half, half, 0), vertex(-half, half, 0)},
            {triangle(0, 1, 2, material), triangle(0, 2, 3, material)});
        // The flags have to be in place before a model takes the mesh, because setMesh derives
        // transparency and rest positions from them.
        mesh->setFlags(flags);
        mesh->buildGroups();
        mesh->computeBounds();
        return mesh;
    }

    // Update comes before the push because it brings the world matrix up to date; a position just
    // set would not show otherwise. The pop leaves the renderer's transform stack level for the
    // next draw.
    void render(SG::Node& node)
    {
        node.update(0.0f);
        renderer.pushTransform(node.getWorldMatrix());
        node.render(renderer);
        renderer.popTransform();
    }

    // Shared by the squares, so both triangles of a square carry the same material and count as
    // one mesh draw per render.
    inline static const Core::Ref<Rend::Shader> material{new Rend::Shader("model.material")};
};

// With buffers false the test acts as if the driver lacked vertex buffer objects; the picture and
// the counts must not change.
struct ModelPathCase {
    std::string name;
    std::uint16_t flags;
    bool buffers;
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it has to stay in
// the namespace of the case type.
void PrintTo(const ModelPathCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "flags", c.flags, "buffers", c.buffers);
}

class ModelDrawPath : public NodeDrawTest, public testing::WithParamInterface<ModelPathCase> {};

// The square covers x from 0.25 to 0.75 and y from -0.25 to 0.25, which is columns 160 to 224 and
// rows 96 to 160. The red probes, such as column 166 in row 100, lie just inside those edges, and
// the clear ones at column 140 and row 200 lie outside.
TEST_P(ModelDrawPath, DrawsTheMeshWhereTheModelStands)
{
    auto mesh = square(0.25f, GetParam().flags);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(mesh);
    model->setPosition({0.5f, 0, 0});
    // GLEW's flag is cleared before the first draw, so no buffer has been made for the mesh by
    // then.
    if (!GetParam().buffers)
        __GLEW_ARB_vertex_buffer_object = GL_FALSE;
    // A second frame draws the mesh again after any buffer set up by the first. It also doubles
    // the counters: two nodes, two meshes, and two triangles twice.
    for (int frame = 0; frame < 2; ++frame)
        render(*model);
    EXPECT_EQ(GLTest::readPixel(column(0.5f), 128), kRed);
    EXPECT_EQ(GLTest::readPixel(column(0.3f), 100), kRed);
    EXPECT_EQ(GLTest::readPixel(column(0.1f), 128), kClear);
    EXPECT_EQ(GLTest::readPixel(column(-0.5f), 128), kClear);
    EXPECT_EQ(GLTest::readPixel(column(0.5f), 200), kClear);
    EXPECT_EQ(renderer.getNodeCount(), 2u);
    EXPECT_EQ(renderer.getMeshCount(), 2u);
    EXPECT_EQ(renderer.getTriangleCount(), 4u);
    // A buffer name other than 0 is expected just for a static mesh with the extension present;
    // the dynamic mesh has none even where buffers are available.
    EXPECT_EQ(mesh->getVertexBufferName() != 0, GetParam().buffers && mesh->hasFlags(SG::MESH_STATIC));
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelDrawPath,
                         testing::Values(ModelPathCase{"Static", SG::MESH_NORMALS | SG::MESH_STATIC, true},
                                         ModelPathCase{"Dynamic", SG::MESH_NORMALS | SG::MESH_DYNAMIC, true},
                                         ModelPathCase{"ClientWithoutTheBufferExtension",
                                                       SG::MESH_NORMALS | SG::MESH_STATIC, false}),
                         TestSupport::CaseName());

struct ScaleCase {
    std::string name;
    Math::Vector3 scale;
    bool drawn;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class ModelScale : public NodeDrawTest, public testing::WithParamInterface<ScaleCase> {};

// Calls the model's render directly, without update or pushTransform, so the decision to draw is
// seen in the node itself. A node count of 0 shows that a rejected scale returns before the node
// is counted.
TEST_P(ModelScale, IsDrawnOnlyWithEveryComponentAboveZero)
{
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(square(0.5f, SG::MESH_NORMALS | SG::MESH_STATIC));
    model->setScale(GetParam().scale);
    // The window's centre is inside the square under every scale drawn.
    model->render(renderer);
    EXPECT_EQ(GLTest::readPixel(128, 128), GetParam().drawn ? kRed : kClear);
    EXPECT_EQ(renderer.getNodeCount(), GetParam().drawn ? 1u : 0u);
}

// A single component at or below zero is enough to reject the model, while 0.01 still passes, so
// the limit is zero itself and not some small tolerance.
INSTANTIATE_TEST_SUITE_P(Table, ModelScale,
                         testing::Values(ScaleCase{"One", {1, 1, 1}, true}, ScaleCase{"Small", {0.01f, 2, 3}, true},
                                         ScaleCase{"ZeroY", {1, 0, 1}, false},
                                         ScaleCase{"ZeroZ", {1, 1, 0}, false},
                                         ScaleCase{"NegativeX", {-1, 1, 1}, false}),
                         TestSupport::CaseName());

TEST_F(NodeDrawTest, AnUnlitModelIsDrawnWithoutLightingWhileALightIsBound)
{
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(square(0.5f, SG::MESH_NORMALS | SG::MESH_STATIC));
    // The renderer is handed a plain pointer, and this reference keeps the light alive through
    // both draws. The light belongs to no scene here, so its transform is updated by hand.
    Core::Ref<SG::DirectionalLight> sun(new SG::DirectionalLight);
    sun->setDiffuse({0.2f, 0.2f, 0.2f, 1});
    sun->updateTransform();
    renderer.addLight(sun.get());
    // If lighting were off, the first draw would already show the plain colour and the comparison
    // below would mean nothing.
    ASSERT_TRUE(glIsEnabled(GL_LIGHTING));
    // Half red is 127.5 of 255, which may round either way, hence the tolerance of 1 in the unlit
    // check.
    glColor4f(0.5f, 0, 0, 1);
    render(*model);
    EXPECT_LT(GLTest::readPixel(128, 128)[0], 100) << "lit by the dim light";
    model->setLit(false);
    render(*model);
    EXPECT_NEAR(GLTest::readPixel(128, 128)[0], 128, 1) << "the plain colour";
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "lighting back on after the draw";
}

TEST_F(NodeDrawTest, AModelWithoutMeshDrawsNothing)
{
    SG::Model model;
    render(model);
    EXPECT_EQ(GLTest::readPixel(128, 128), kClear);
    EXPECT_EQ(renderer.getNodeCount(), 0u);
    // Calling the routine directly skips the check in the model's own render, which is why the
    // node is counted here and not above.
    SG::drawModel(renderer, model);
    EXPECT_EQ(renderer.getNodeCount(), 1u) << "the routine counts the node, then finds nothing to draw";
    EXPECT_EQ(renderer.getMeshCount(), 0u);
}

struct ArrayCase {
    std::string name;
    std::array<std::int32_t, 3> counts;
    Math::Vector3 spacing;
    // Copy centres expected, and places that stay clear.
    std::vector<std::array<float, 2>> drawn;
    std::vector<std::array<float, 2>> clear;
};

void PrintTo(const ArrayCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "counts", c.counts); }

class ArrayCopies : public NodeDrawTest, public testing::WithParamInterface<ArrayCase> {};

// The counts go in through a stream instead of the setters, so that zero and negative values reach
// the node as a file would deliver them.
TEST_P(ArrayCopies, DrawsOneCopyPerGridPlace)
{
    const ArrayCase& c = GetParam();
    auto mesh = square(0.1f, SG::MESH_NORMALS | SG::MESH_STATIC);
    // The stream holds the mesh by name, so the mesh needs a name and a place in the library
    // before the read.
    mesh->setName("array.msh");
    SG::MeshLibrary::instance().add(mesh);
    SG::Array source;
    source.setMesh(mesh);
    source.setSpacing(c.spacing);
    // Counts as a stream may hold them, below 1 too.
    std::ostringstream out;
    source.write(out);
    std::string bytes = out.str();
    // The record ends with the three counts as 32-bit integers in x, y, z order. Their 12 bytes
    // are cut off and replaced; a count of -2 is appended as its unsigned bit pattern. A field
    // written after the counts would break this.
    bytes.resize(bytes.size() - 12);
    for (const std::int32_t n : c.counts)
        TestSupport::appendU32(bytes, static_cast<std::uint32_t>(n));
    std::istringstream in(bytes);
    Core::Ref<SG::Array> read(new SG::Array);
    read->read(in);
    // Emptied before the assertion, which returns from the test on failure and would leave the
    // mesh in the shared library.
    MeshTest::clearMeshLibrary();
    ASSERT_EQ(read->getMesh(), mesh) << "found by name while read";

    render(*read);
    for (const auto& at : c.drawn)
        EXPECT_EQ(GLTest::readPixel(column(at[0]), column(at[1])), kRed) << at[0] << ", " << at[1];
    for (const auto& at : c.clear)
        EXPECT_EQ(GLTest::readPixel(column(at[0]), column(at[1])), kClear) << at[0] << ", " << at[1];
    // Each copy adds the square's two triangles, so a grid with a count below 1 must add none.
    EXPECT_EQ(renderer.getTriangleCount(), 2 * c.drawn.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArrayCopies,
    testing::Values(ArrayCase{"ThreeAlongX", {3, 1, 1}, {0.5f, 1, 1}, {{-0.5f, 0}, {0, 0}, {0.5f, 0}}, {{-0.25f, 0}, {0.25f, 0}}},
                    ArrayCase{"TwoAlongXSitAtMinusOneAndZero", {2, 1, 1}, {0.5f, 1, 1}, {{-0.5f, 0}, {0, 0}}, {{0.5f, 0}}},
                    ArrayCase{"AGridInXAndY", {2, 3, 1}, {0.5f, 0.5f, 1}, {{-0.5f, -0.5f}, {0, -0.5f}, {-0.5f, 0}, {0, 0}, {-0.5f, 0.5f}, {0, 0.5f}}, {{0.5f, 0}}},
                    ArrayCase{"AZeroCountDrawsNoCopy", {3, 0, 1}, {0.5f, 1, 1}, {}, {{-0.5f, 0}, {0, 0}, {0.5f, 0}}},
                    ArrayCase{"ANegativeCountDrawsNoCopy", {3, 1, -2}, {0.5f, 1, 1}, {}, {{0, 0}}}),
    TestSupport::CaseName());

TEST_F(NodeDrawTest, AnArrayWithoutMeshDrawsNothing)
{
    SG::Array array;
    // More than one copy is asked for along x, so a count of zero there cannot be the reason that
    // nothing is drawn.
    array.setCountX(3);
    render(array);
    EXPECT_EQ(GLTest::readPixel(128, 128), kClear);
    EXPECT_EQ(renderer.getTriangleCount(), 0u);
}

}
