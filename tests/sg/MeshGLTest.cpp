/*
 * Draws small meshes and point light glows into a GL window and checks the pixels, the buffer
 * names and the renderer's counters. Most meshes come from leftHalf, whose flags decide whether a
 * draw uploads vertex and index buffers or reads client memory. The path also depends on GLEW's
 * vertex buffer flag and on the static upload error hook; both outlive a test, so the fixtures put
 * them back. The glow tests widen the projection to ±4, so that the edges of a glow fall inside
 * the window.
 */
#include "GLTestEnv.h"
#include "MeshGLSupport.h"
#include "MeshTestSupport.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "rend/Renderer.h"
#include "sg/SceneDrawing.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Light.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;
using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel kClear{0, 0, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};

class MeshDrawTest : public MeshTest::GLFixture {
protected:
    void TearDown() override
    {
        // The hook is static: left set, it would make the uploads of later tests fail.
        SG::Mesh::setUploadErrorHook(nullptr);
        // glClear honours the scissor box, so a test left on would clip the next case's clearing.
        glDisable(GL_SCISSOR_TEST);
        GLFixture::TearDown();
    }

    // Hides the base version and adds the texture coordinate arrays. That state is kept per client
    // texture unit, so each unit is selected before the query, and unit 0 is selected again at the
    // end.
    static void expectNothingBound()
    {
        GLFixture::expectNothingBound();
        for (const GLenum unit : {GL_TEXTURE0_ARB, GL_TEXTURE1_ARB}) {
            glClientActiveTextureARB(unit);
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << "unit " << unit - GL_TEXTURE0_ARB;
        }
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }

    // The left half of the window in two groups: one triangle each.
    static Core::Ref<SG::Mesh> leftHalf(std::uint16_t flags)
    {
        // Only the first triangle has a shader, and that difference is what splits the mesh into
        // two groups.
        auto mesh = MeshTest::makeMesh({vertex(-1, -1, 0, 0, 0), vertex(0, -1, 0, 1, 0), vertex(0, 1, 0, 1, 1),
                                        vertex(-1, 1, 0, 0, 1)},
                                       {triangle(0, 1, 2, Core::Ref<Rend::Shader>(new Rend::Shader("a"))),
                                        triangle(0, 2, 3)});
        mesh->setFlags(flags);
        mesh->buildGroups();
        if (flags & SG::MESH_TANGENTS)
            mesh->buildTangents();
        return mesh;
    }

    // The shared edge runs from (-1, -1) to (0, 1), and the first two pixels lie on opposite sides
    // of it, so a group that is not drawn shows up. The third pixel is at x = 200 / 128 - 1 =
    // 0.56, right of the mesh, and must keep the clear colour.
    void expectLeftHalfDrawn()
    {
        EXPECT_EQ(GLTest::readPixel(40, 200), kRed);
        EXPECT_EQ(GLTest::readPixel(90, 40), kRed);
        EXPECT_EQ(GLTest::readPixel(200, 128), kClear);
    }

};

struct LayoutCase {
    std::string name;
    std::uint16_t flags;
    std::int32_t stride;
    // Byte offsets of the attributes that are present, closed up: without normals the texture
    // coordinates take entry 1, not entry 2. Unused entries are 0.
    std::array<std::int32_t, 4> offsets;
};

// GoogleTest finds PrintTo by the type of its argument and uses it to show the parameter when a
// case fails.
void PrintTo(const LayoutCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "flags", c.flags); }

class MeshLayout : public MeshDrawTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(MeshLayout, PacksThePresentAttributes)
{
    auto mesh = leftHalf(GetParam().flags);
    mesh->createVertexBuffer();
    EXPECT_NE(mesh->getVertexBufferName(), 0u);
    EXPECT_EQ(mesh->getStride(), GetParam().stride);
    EXPECT_EQ(mesh->getOffsets(), GetParam().offsets);
    EXPECT_EQ(GLTest::getInteger(GL_ARRAY_BUFFER_BINDING_ARB), 0);
    // The buffer holds the records as laid out.
    std::vector<float> record(static_cast<std::size_t>(GetParam().stride) / 4);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh->getVertexBufferName());
    // Starts one stride in, so this is the second vertex, (0, -1, 0) with u = 1. Its values differ
    // from those of the first vertex, so a wrong stride is noticed.
    glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, GetParam().stride, GetParam().stride, record.data());
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(record[0], 0.0f);
    EXPECT_EQ(record[1], -1.0f);
    if (GetParam().flags & SG::MESH_TEXCOORDS) {
        // The entry for texture coordinates moves with the normals bit: 0x3 reads offsets[2] = 24,
        // which is float 6, and 0x2 reads offsets[1] = 12, which is float 3.
        const std::int32_t at = GetParam().offsets[GetParam().flags & 1 ? 2 : 1];
        EXPECT_EQ(record[static_cast<std::size_t>(at) / 4], 1.0f);
    }
}

// Position and normal take 12 bytes each, texture coordinates 8 and the tangent 16, so 0x7 gives
// 12 + 12 + 8 + 16 = 48.
INSTANTIATE_TEST_SUITE_P(
    Table, MeshLayout,
    testing::Values(LayoutCase{"PositionOnly", 0, 12, {0, 0, 0, 0}},
                    LayoutCase{"NormalsAndTexCoords", 0x3, 32, {0, 12, 24, 0}},
                    LayoutCase{"TexCoordsOnly", 0x2, 20, {0, 12, 0, 0}},
                    LayoutCase{"Everything", 0x7, 48, {0, 12, 24, 32}}),
    TestSupport::CaseName());

TEST_F(MeshDrawTest, IndexBufferHoldsTheGroupsBackToBack)
{
    SG::Mesh mesh;
    for (int i = 0; i < 4; ++i)
        mesh.addVertex(vertex(0, 0, 0));
    // Unequal counts make each group's offset depend on the sizes of those before it.
    for (const std::uint32_t count : {6u, 3u, 9u}) {
        mesh.getGroups().emplace_back();
        for (std::uint32_t i = 0; i < count; ++i)
            mesh.getGroups().back().addIndex(i % 4);
    }
    mesh.createIndexBuffer();
    EXPECT_NE(mesh.getIndexBufferName(), 0u);
    EXPECT_EQ(GLTest::getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), 0);
    // In bytes, with 4 bytes an index: 6 * 4 = 24, then 24 + 3 * 4 = 36.
    const std::uint32_t offsets[] = {0, 24, 36};
    for (std::size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(mesh.getGroups()[g].getBufferOffset(), offsets[g]);
        EXPECT_EQ(mesh.getGroups()[g].getFlags(), Rend::PrimitiveGroup::kFromElementBuffer);
    }
    std::uint32_t stored[18] = {};
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh.getIndexBufferName());
    glGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0, sizeof stored, stored);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    // The second group starts at index 6 with 0; one run of indices over all groups would have 6 %
    // 4 = 2 there. The third starts at 9, so entry 10 is its second index, 1.
    EXPECT_EQ(stored[6], 0u);
    EXPECT_EQ(stored[10], 1u);

    // Once the buffer is gone the groups must lose their flag too, or their offsets would still be
    // taken as places in an element buffer.
    mesh.deleteBuffers();
    EXPECT_EQ(mesh.getIndexBufferName(), 0u);
    EXPECT_EQ(mesh.getFlags(), SG::MESH_NORMALS | SG::MESH_DYNAMIC);
    for (const Rend::PrimitiveGroup& group : mesh.getGroups())
        EXPECT_EQ(group.getFlags(), 0);
}

TEST_F(MeshDrawTest, CreateBuffersMakesADynamicMeshStatic)
{
    // Both kinds are set at once: the dynamic bit makes createBuffers act, and it alone is
    // cleared.
    auto mesh = leftHalf(SG::MESH_STATIC | SG::MESH_DYNAMIC | SG::MESH_TEXCOORDS);
    mesh->createBuffers();
    EXPECT_EQ(mesh->getFlags(), SG::MESH_STATIC | SG::MESH_TEXCOORDS);
    EXPECT_NE(mesh->getVertexBufferName(), 0u);
    EXPECT_NE(mesh->getIndexBufferName(), 0u);
    expectNothingBound();
    // Not dynamic: nothing happens.
    const std::uint32_t name = mesh->getVertexBufferName();
    mesh->createBuffers();
    EXPECT_EQ(mesh->getVertexBufferName(), name);
}

struct PathCase {
    std::string name;
    std::uint16_t flags;
    // Whether the buffer extension is reported as present while drawing.
    bool buffers;
    bool expectBuffers;
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "flags", c.flags, "buffers", c.buffers);
}

class MeshDrawPath : public MeshDrawTest, public testing::WithParamInterface<PathCase> {};

TEST_P(MeshDrawPath, DrawsTheMeshAndLeavesNothingBound)
{
    auto mesh = leftHalf(GetParam().flags);
    if (!GetParam().buffers)
        __GLEW_ARB_vertex_buffer_object = GL_FALSE;
    // No buffers are made beforehand, so the draw itself has to choose the path and do the upload.
    SG::drawMesh(renderer, *mesh);
    expectLeftHalfDrawn();
    EXPECT_EQ(mesh->getVertexBufferName() != 0, GetParam().expectBuffers);
    EXPECT_EQ(renderer.getMeshCount(), 1u);
    EXPECT_EQ(renderer.getTriangleCount(), 2u);
    __GLEW_ARB_vertex_buffer_object = m_buffers;
    expectNothingBound();
}

// Bit 0x8 is static, 0x10 dynamic and 0x4 tangents; 0x3 stands for normals and texture
// coordinates. Only static meshes get buffers from a draw, and only while the extension is there.
INSTANTIATE_TEST_SUITE_P(
    Paths, MeshDrawPath,
    testing::Values(PathCase{"StaticUploadsAtFirstDraw", 0xb, true, true},
                    PathCase{"StaticWithTangents", 0xf, true, true},
                    PathCase{"DynamicFromClientMemory", 0x13, true, false},
                    PathCase{"DynamicWithTangents", 0x17, true, false},
                    PathCase{"NeitherFromClientMemory", 0x3, true, false},
                    PathCase{"StaticWithoutTheBufferExtension", 0xf, false, false}),
    TestSupport::CaseName());

TEST_F(MeshDrawTest, ClientPathAfterBuffersDoesNotDrawFromOffsets)
{
    auto mesh = leftHalf(0xb);
    SG::drawMesh(renderer, *mesh);
    // Without an index buffer the groups would hold no offsets, and the rest would prove nothing.
    ASSERT_NE(mesh->getIndexBufferName(), 0u);
    renderer.clearColorBuffer();
    // The groups now carry buffer offsets. With no buffer bound, GL would take such an offset as a
    // client address, so the draw has to use the groups' own indices instead.
    __GLEW_ARB_vertex_buffer_object = GL_FALSE;
    SG::drawMesh(renderer, *mesh);
    expectLeftHalfDrawn();
    __GLEW_ARB_vertex_buffer_object = m_buffers;
    // Cleared again, so that red left by the previous draw cannot pass for this one.
    renderer.clearColorBuffer();
    SG::drawMesh(renderer, *mesh);
    expectLeftHalfDrawn();
    EXPECT_EQ(mesh->getGroups()[0].getFlags(), Rend::PrimitiveGroup::kFromElementBuffer);
    expectNothingBound();
}

TEST_F(MeshDrawTest, BuffersAreRemadeWhenTheirNamesStopNamingBuffers)
{
    auto mesh = leftHalf(0xb);
    // Binding is enough to make the buffers of a static mesh, without drawing.
    mesh->bindArrays();
    mesh->unbindArrays();
    const GLuint names[] = {mesh->getVertexBufferName(), mesh->getIndexBufferName()};
    // Deleted behind the mesh's back: it still holds both names, so a check for a nonzero name
    // would not notice.
    glDeleteBuffersARB(2, names);
    SG::drawMesh(renderer, *mesh);
    expectLeftHalfDrawn();
    // Tests for live buffers rather than new names, since GL may hand out the deleted names again.
    EXPECT_TRUE(glIsBufferARB(mesh->getVertexBufferName()));
    EXPECT_TRUE(glIsBufferARB(mesh->getIndexBufferName()));
}

unsigned outOfMemory() { return GL_OUT_OF_MEMORY; }

// The first upload succeeds, every later one runs out of memory.
int s_uploads = 0;
// The counter goes up on every call: the first sees 0 and succeeds, the second sees 1 and fails,
// as do those after it.
unsigned secondUploadFails() { return s_uploads++ == 0 ? GL_NO_ERROR : GL_OUT_OF_MEMORY; }

TEST_F(MeshDrawTest, OutOfMemoryFallsBackToClientMemory)
{
    auto mesh = leftHalf(0x13);
    SG::Mesh::setUploadErrorHook(outOfMemory);
    mesh->createBuffers();
    EXPECT_EQ(mesh->getVertexBufferName(), 0u);
    EXPECT_EQ(mesh->getIndexBufferName(), 0u);
    // Converted meshes stay static, to try once more at the next bind.
    EXPECT_TRUE(mesh->hasFlags(SG::MESH_STATIC));
    for (const Rend::PrimitiveGroup& group : mesh->getGroups())
        EXPECT_EQ(group.getFlags(), 0);
    // The hook is still set, so the retry fails as well. The mesh then loses its static flag, and
    // with neither kind set, later draws make no buffers.
    SG::drawMesh(renderer, *mesh);
    expectLeftHalfDrawn();
    EXPECT_FALSE(mesh->hasFlags(SG::MESH_STATIC));
    expectNothingBound();
}

TEST_F(MeshDrawTest, AVertexBufferFailureGivesUpTheIndexBufferToo)
{
    auto mesh = leftHalf(0x13);
    // The counter is a global, so it is reset here for the case to hold in any order and when
    // repeated.
    s_uploads = 0;
    SG::Mesh::setUploadErrorHook(secondUploadFails);
    // The index buffer uploads, the vertex buffer fails.
    mesh->createBuffers();
    // An index buffer without its vertex buffer is of no use here: both names go back to 0 and the
    // groups to client indices, although the first upload worked.
    EXPECT_EQ(mesh->getVertexBufferName(), 0u);
    EXPECT_EQ(mesh->getIndexBufferName(), 0u);
    for (const Rend::PrimitiveGroup& group : mesh->getGroups())
        EXPECT_EQ(group.getFlags(), 0);
    SG::drawMesh(renderer, *mesh);
    expectLeftHalfDrawn();
    expectNothingBound();
}

class PointLightGlow : public MeshDrawTest {
protected:
    void SetUp() override
    {
        MeshDrawTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 8 units across 256 pixels make 32 pixels a unit.
        glOrtho(-4, 4, -4, 4, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        light->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("glow")));
        light->setDiffuse({0, 1, 0, 1});
        light->updateTransform();
    }

    Core::Ref<SG::PointLight> light{new SG::PointLight};
};

TEST_F(PointLightGlow, HalfSizeIsOneOverTheLinearAttenuation)
{
    // 1 / 0.5 = 2, so the glow reaches from -2 to 2 on both axes.
    light->setAttenuation(1, 0.5f, 0);
    SG::drawPointLight(renderer, *light);
    // ±2 of ±4: pixels 64 to 192.
    EXPECT_EQ(GLTest::readPixel(66, 128), (Pixel{0, 255, 0, 255}));
    // Near the corner, which a round shape of radius 2 would not cover.
    EXPECT_EQ(GLTest::readPixel(189, 189), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(GLTest::readPixel(61, 128), kClear);
    EXPECT_EQ(GLTest::readPixel(128, 195), kClear);
    EXPECT_EQ(renderer.getGlowCount(), 1u);
    EXPECT_EQ(renderer.getTriangleCount(), 2u);
}

TEST_F(PointLightGlow, NoGlowWithoutMaterialOrPositiveLinearAttenuation)
{
    // Zero has no reciprocal and a negative value would give a negative size, so neither may draw.
    for (const float linear : {0.0f, -0.5f}) {
        light->setAttenuation(1, linear, 0);
        SG::drawPointLight(renderer, *light);
    }
    // A valid attenuation again, so that the empty material is the only reason left for not
    // drawing.
    light->setAttenuation(1, 0.5f, 0);
    light->setMaterial({});
    SG::drawPointLight(renderer, *light);
    EXPECT_EQ(GLTest::readPixel(128, 128), kClear);
    EXPECT_EQ(renderer.getGlowCount(), 0u);
    EXPECT_EQ(renderer.getTriangleCount(), 0u);
}

TEST_F(PointLightGlow, AnUnlitGlowIsDrawnWithoutLightingWhileALightIsBound)
{
    light->setAttenuation(1, 0.5f, 0);
    light->setDiffuse({0, 0.5f, 0, 1});
    Core::Ref<SG::DirectionalLight> sun(new SG::DirectionalLight);
    sun->setDiffuse({0.2f, 0.2f, 0.2f, 1});
    sun->updateTransform();
    renderer.addLight(sun.get());
    ASSERT_TRUE(glIsEnabled(GL_LIGHTING));
    SG::drawPointLight(renderer, *light);
    // A dim sun of 0.2 keeps the lit glow well below its own green of 0.5 * 255 = 127.5, so the
    // two ways of drawing can be told apart.
    EXPECT_LT(GLTest::readPixel(128, 128)[1], 100);
    light->setLit(false);
    SG::drawPointLight(renderer, *light);
    EXPECT_NEAR(GLTest::readPixel(128, 128)[1], 128, 1);
    // Lighting is off only for the glow itself; what is drawn next still finds it on.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
}

}
