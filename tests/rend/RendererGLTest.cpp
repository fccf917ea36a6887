#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "rend/BufferObject.h"
#include "rend/PrimitiveGroup.h"
#include "rend/Renderer.h"
#include "rend/SceneInterface.h"
#include "rend/Shader.h"
#include "rend/State.h"
#include "vis/Frustum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<std::uint8_t, 4>;

class RendererTest : public testing::Test {
protected:
    void SetUp() override
    {
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.resetViewport();
        renderer.setCamera(nullptr);
        renderer.resetStates();
        glGetError();
    }
    void TearDown() override
    {
        renderer.resetStates();
        glDisable(GL_SCISSOR_TEST);
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    GLTest::TestRenderer renderer;
};

TEST_F(RendererTest, ClearsTheBuffersOfItsMaskInOneCall)
{
    renderer.setClearColor(0, 1, 0, 1);
    renderer.setClearDepth(0.25f);
    renderer.setClearStencil(7);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(0, 1, 0, 1);
    renderer.clear(0);
    EXPECT_EQ(GLTest::readPixel(5, 5), (Pixel{255, 0, 0, 255}));
    renderer.clear(7);
    EXPECT_EQ(GLTest::readPixel(5, 5), (Pixel{0, 255, 0, 255}));
    float depth = 0;
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-4f);
    GLint stencil = 0;
    glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_EQ(stencil, 7);
    renderer.setClearAccum(0.5f, 0, 0, 1);
    EXPECT_EQ(renderer.getClearAccum().x, 0.5f);
    EXPECT_EQ(renderer.getClearColor().y, 1.0f);
    EXPECT_EQ(renderer.getClearStencil(), 7);
}

TEST_F(RendererTest, ViewportAndScissor)
{
    renderer.setViewport(10, 20, 30, 40);
    std::array<GLint, 4> viewport{}, scissor{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    glGetIntegerv(GL_SCISSOR_BOX, scissor.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{10, 20, 30, 40}));
    EXPECT_EQ(scissor, viewport);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    int x = 0, y = 0, w = 0, h = 0;
    renderer.getViewport(x, y, w, h);
    EXPECT_EQ(w, 30);
    renderer.resetViewport();
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, GLTest::kWidth, GLTest::kHeight}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    renderer.setMatrixMode(2);
    EXPECT_EQ(GLTest::getInteger(GL_MATRIX_MODE), GL_TEXTURE);
    renderer.setMatrixMode(5);
    EXPECT_EQ(GLTest::getInteger(GL_MATRIX_MODE), GL_TEXTURE);
    renderer.setMatrixMode(1);
}

TEST_F(RendererTest, PushTransformMultipliesModelviewAndTextureMatrix)
{
    Math::Matrix4 m;
    m.setTranslation(1, 2, 3);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    renderer.pushTransform(m);
    EXPECT_EQ(GLTest::getInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    std::array<float, 16> modelview{}, texture{};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    glGetFloatv(GL_TEXTURE_MATRIX, texture.data());
    EXPECT_EQ(modelview[12], 1.0f);
    EXPECT_EQ(modelview[14], 3.0f);
    EXPECT_EQ(texture[13], 2.0f);
    EXPECT_EQ(renderer.getModelMatrix().get(0, 3), 1.0f);
    renderer.popTransform();
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    glGetFloatv(GL_TEXTURE_MATRIX, texture.data());
    EXPECT_EQ(modelview[12], 0.0f);
    EXPECT_EQ(texture[13], 0.0f);
}

// Through the renderer's own states, so that its state records agree with GL.
void applyNoCullingNoDepth(Rend::Renderer& renderer)
{
    Rend::CullState noCull;
    noCull.setEnabled(false);
    renderer.applyCullState(&noCull);
    Rend::ZBufferState noDepth;
    noDepth.setEnabled(false);
    renderer.applyZBufferState(&noDepth);
}

// Writes count vertices in a triangle fan around the viewport centre.
void fillVertices(Rend::Renderer& renderer, std::size_t count)
{
    std::vector<float> data(count * 12, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        float* v = &data[i * 12];
        v[0] = (i % 2 == 0) ? -0.9f : 0.9f;
        v[1] = (i % 4 < 2) ? -0.9f : 0.9f;
        v[8] = v[9] = v[10] = v[11] = 1.0f;
    }
    Rend::BufferObject* buffer = renderer.getVertexBuffer();
    ASSERT_TRUE(buffer->bind());
    buffer->setSubData(0, data.size() * sizeof(float), data.data());
    buffer->unbind();
    renderer.setVertexCount(count);
}

struct CountCase {
    GLenum type;
    std::size_t vertices;
    std::uint32_t counted;
};

TEST_F(RendererTest, CountsWhatTheVertexBufferDraws)
{
    const CountCase cases[] = {
        {GL_POINTS, 5, 5},        {GL_LINES, 4, 4},         {GL_LINE_LOOP, 3, 3},     {GL_LINE_STRIP, 1, 1},
        {GL_TRIANGLES, 7, 2},     {GL_TRIANGLE_STRIP, 8, 6}, {GL_TRIANGLE_FAN, 1, 0}, {GL_POLYGON, 0, 0},
        {GL_TRIANGLE_STRIP, 1, 0}, {GL_QUADS, 8, 4},         {GL_QUAD_STRIP, 8, 2},   {GL_TRIANGLES, 0, 0},
    };
    ASSERT_TRUE(renderer.reserveVertexBuffer(16));
    for (const CountCase& c : cases) {
        fillVertices(renderer, c.vertices);
        renderer.resetCounters();
        renderer.drawVertexBuffer(c.type);
        EXPECT_EQ(renderer.getTriangleCount(), c.counted) << c.type << " " << c.vertices;
        EXPECT_NO_THROW(GLTest::checkError("draw"));
    }
}

TEST_F(RendererTest, TheVertexBufferOnlyGrowsAndRefusesHugeRequests)
{
    ASSERT_TRUE(renderer.reserveVertexBuffer(200));
    const std::uint32_t name = renderer.getVertexBuffer()->getGLName();
    renderer.setVertexCount(50);
    EXPECT_TRUE(renderer.reserveVertexBuffer(100));
    EXPECT_EQ(renderer.getVertexCapacity(), 200u);
    EXPECT_EQ(renderer.getVertexCount(), 0u);
    EXPECT_EQ(renderer.getVertexBuffer()->getGLName(), name);
    EXPECT_FALSE(renderer.reserveVertexBuffer(Rend::Renderer::kMaxVertices + 1));
    EXPECT_EQ(renderer.getVertexCapacity(), 200u);
    EXPECT_EQ(renderer.getVertexBuffer()->getGLName(), name);
    // A count past the capacity draws the capacity only.
    fillVertices(renderer, 200);
    renderer.setVertexCount(1000);
    renderer.resetCounters();
    renderer.drawVertexBuffer(GL_POINTS);
    EXPECT_EQ(renderer.getTriangleCount(), 200u);
}

TEST_F(RendererTest, DrawingTheVertexBufferShowsItsColour)
{
    ASSERT_TRUE(renderer.reserveVertexBuffer(4));
    fillVertices(renderer, 4);
    applyNoCullingNoDepth(renderer);
    renderer.setClearColor(0, 0, 0, 1);
    renderer.clearColorBuffer();
    renderer.drawVertexBuffer(GL_TRIANGLE_STRIP);
    EXPECT_EQ(GLTest::readPixel(128, 128), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(GLTest::readPixel(2, 2), (Pixel{0, 0, 0, 255}));
}

struct GuardCase {
    const char* name;
    std::function<bool(Rend::BufferObject&)> call;
    bool expected;
};

TEST_F(RendererTest, BufferObjectGuards)
{
    const auto created = [](Rend::BufferObject& b) { return b.create(1); };
    const GuardCase cases[] = {
        {"bind without buffer", [](Rend::BufferObject& b) { return b.bind(); }, false},
        {"destroy without buffer", [](Rend::BufferObject& b) { return b.destroy(); }, false},
        {"unbind without buffer", [](Rend::BufferObject& b) { return b.unbind(); }, false},
        {"create", created, true},
        {"create twice", [&](Rend::BufferObject& b) { return created(b) && b.create(1); }, false},
        {"unknown target", [](Rend::BufferObject& b) { return b.create(2); }, false},
        {"unbind unbound", [&](Rend::BufferObject& b) { return created(b) && b.unbind(); }, true},
        {"fill unbound", [&](Rend::BufferObject& b) { return created(b) && b.setData(4, nullptr, 3); }, false},
        {"map unbound", [&](Rend::BufferObject& b) { return created(b) && b.map(2) != nullptr; }, false},
        {"unmap unmapped", [&](Rend::BufferObject& b) { return created(b) && b.bind() && b.unmap(); }, false},
        {"bind twice", [&](Rend::BufferObject& b) { return created(b) && b.bind() && b.bind() && b.isBound(); }, true},
        {"map twice",
         [&](Rend::BufferObject& b) {
             return created(b) && b.bind() && b.setData(16, nullptr, 6) && b.map(1) && !b.map(1) && b.unmap()
                 && b.unbind();
         },
         true},
        {"unknown usage", [&](Rend::BufferObject& b) { return created(b) && b.bind() && b.setData(4, nullptr, 9); },
         false},
        {"destroy clears bound and mapped",
         [&](Rend::BufferObject& b) {
             return created(b) && b.bind() && b.setData(16, nullptr, 6) && b.map(1) && b.destroy() && !b.isBound()
                 && !b.getMapped() && !b.unbind();
         },
         true},
    };
    for (const GuardCase& c : cases) {
        Rend::BufferObject buffer;
        EXPECT_EQ(c.call(buffer), c.expected) << c.name;
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        EXPECT_NO_THROW(GLTest::checkError(c.name));
    }
    Rend::BufferObject buffer;
    ASSERT_TRUE(buffer.create(0));
    ASSERT_TRUE(buffer.destroy());
    EXPECT_EQ(buffer.getGLName(), 0u);
    ASSERT_TRUE(buffer.create(0));
    EXPECT_NE(buffer.getGLName(), 0u);
}

class PrimitiveGroupDraw : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // Two quads: left half red, right half green, as four triangles.
        const float positions[] = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0, 0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0};
        const float colors[] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1,
                                0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
        std::memcpy(m_positions, positions, sizeof positions);
        std::memcpy(m_colors, colors, sizeof colors);
        glVertexPointer(3, GL_FLOAT, 0, m_positions);
        glColorPointer(4, GL_FLOAT, 0, m_colors);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        applyNoCullingNoDepth(renderer);
        renderer.setClearColor(0, 0, 1, 1);
        renderer.clearColorBuffer();
    }
    void TearDown() override
    {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        RendererTest::TearDown();
    }

    float m_positions[24];
    float m_colors[32];
};

TEST_F(PrimitiveGroupDraw, DrawsItsIndicesFromTheArray)
{
    Rend::PrimitiveGroup group(6);
    for (std::uint32_t i : {4u, 5u, 6u, 4u, 6u, 7u})
        group.addIndex(i);
    group.draw(renderer);
    EXPECT_EQ(GLTest::readPixel(192, 128), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(GLTest::readPixel(64, 128), (Pixel{0, 0, 255, 255}));
}

TEST_F(PrimitiveGroupDraw, DrawsFromTheBoundElementBufferAtItsOffset)
{
    const std::uint32_t indices[] = {99, 99, 0, 1, 2, 0, 2, 3};
    Rend::BufferObject elements;
    ASSERT_TRUE(elements.create(1));
    ASSERT_TRUE(elements.bind());
    ASSERT_TRUE(elements.setData(sizeof indices, indices, 3));
    // The range comes from the group's own indices; the draw reads the
    // buffer past the two indices at its start that no vertex has.
    Rend::PrimitiveGroup group(6);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        group.addIndex(i);
    group.setFlags(Rend::PrimitiveGroup::kFromElementBuffer);
    group.setBufferOffset(8);
    group.draw(renderer);
    elements.unbind();
    EXPECT_EQ(GLTest::readPixel(64, 128), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(GLTest::readPixel(192, 128), (Pixel{0, 0, 255, 255}));
}

TEST_F(PrimitiveGroupDraw, ABlendMaterialBlendsOverTheClearColourAndIsRestored)
{
    glDisableClientState(GL_COLOR_ARRAY);
    Core::Ref<Rend::Shader> shader(new Rend::Shader("glass"));
    auto* blend = new Rend::BlendState;
    blend->setEnabled(true);
    blend->setSourceColor(4);
    blend->setDestinationColor(5);
    auto* material = new Rend::MaterialState;
    material->setEnabled(false);
    material->setDiffuse({1, 0, 0, 0.5f});
    shader->addState(Core::Ref<Rend::State>(blend));
    shader->addState(Core::Ref<Rend::State>(material));
    Rend::PrimitiveGroup group(6);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        group.addIndex(i);
    group.setShader(shader);
    group.draw(renderer);
    const Pixel pixel = GLTest::readPixel(64, 128);
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_NEAR(pixel[2], 127, 1);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// The units glActiveTexture takes: fewer than the largest of the three limits.
int selectableUnits()
{
    return std::max({GLTest::getInteger(GL_MAX_TEXTURE_UNITS), GLTest::getInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS),
                     GLTest::getInteger(GL_MAX_TEXTURE_COORDS)});
}

// GL refuses a unit past its limit and keeps its active unit; the renderer
// does not select it either and keeps its record of the unit GL has, which
// the premultiplying stage puts back. GL's last unit is selected.
TEST_F(RendererTest, AUnitPastGLsLimitIsNeitherSelectedNorRecorded)
{
    const int limit = selectableUnits();
    ASSERT_GT(limit, 2);
    ASSERT_GE(renderer.getPremultiplyingUnit(), 1);
    struct {
        const char* name;
        int unit;
        int active;
    } const cases[] = {
        {"GL's last unit", limit - 1, limit - 1},
        {"the first past GL's", limit, 2},
        {"far past GL's", 1 << 20, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GLint active = GL_TEXTURE0 + c.active;
        renderer.selectTextureUnit(2);
        renderer.selectTextureUnit(c.unit);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL was asked for it";
        EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), active);
        EXPECT_EQ(renderer.getActiveTextureUnit(), c.active);
        renderer.beginPremultiplying();
        ASSERT_TRUE(renderer.isPremultiplying());
        EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), active) << "after the stage's begin";
        renderer.endPremultiplying();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the stage asked GL for it";
        EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), active) << "after the stage's end";
        EXPECT_EQ(renderer.getActiveTextureUnit(), c.active);
    }
    renderer.selectTextureUnit(0);
}

// A renderer that has not run yet (a selection in the application's init)
// asks GL for the limit at its first selection, and keeps to it.
TEST_F(RendererTest, ASelectionBeforeRunSelectsTheUnitWithinGLsLimit)
{
    GLTest::NullRenderer early;
    early.selectTextureUnit(1);
    EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(early.getActiveTextureUnit(), 1);
    early.selectTextureUnit(selectableUnits());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL was asked for it";
    EXPECT_EQ(early.getActiveTextureUnit(), 1);
    early.selectTextureUnit(0);
    EXPECT_EQ(GLTest::getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
}

TEST_F(RendererTest, BeginAndEndFrame)
{
    renderer.disableAllStates();
    glEnable(GL_BLEND);
    renderer.beginFrame();
    EXPECT_EQ(renderer.getStateMask(), Rend::Renderer::kAllStates);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(renderer.getViewportWidth(), GLTest::kWidth);
    const int presents = renderer.getPresentCount();
    renderer.endFrame();
    EXPECT_EQ(renderer.getPresentCount(), presents + 1);
}

TEST_F(RendererTest, ReleaseResourcesDropsWhatTheRendererHolds)
{
    // The premultiplying stage's own texture is the renderer's to delete.
    renderer.beginPremultiplying();
    renderer.selectTextureUnit(renderer.getPremultiplyingUnit());
    const auto stageTexture = static_cast<GLuint>(GLTest::getInteger(GL_TEXTURE_BINDING_2D));
    renderer.selectTextureUnit(0);
    renderer.endPremultiplying();
    ASSERT_TRUE(glIsTexture(stageTexture));
    Core::Ref<Rend::Texture> texture(new GLTest::SolidTexture("t", {1, 1, 1, 1}));
    renderer.bindTexture(0, texture);
    renderer.reserveVertexBuffer(8);
    renderer.releaseResources();
    EXPECT_FALSE(renderer.getBoundTexture(0));
    EXPECT_FALSE(glIsTexture(stageTexture));
    EXPECT_EQ(renderer.getVertexBuffer(), nullptr);
    EXPECT_FALSE(renderer.reserveVertexBuffer(8));
    for (const auto& state : Rend::Renderer::defaultStates)
        EXPECT_FALSE(state);
    // Applying the missing defaults does nothing; the light slots come back.
    renderer.resetStates();
    renderer.addLight(nullptr);
    EXPECT_GT(renderer.getLightSlotCount(), 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

}

// A perspective camera of the renderer's own interface, turned and placed by
// hand as the scene graph would leave it.
class HandCamera : public Rend::ScenePerspectiveCamera {
public:
    HandCamera(const Math::Vector3& position, const Math::Vector3& rotation, float fieldOfView, float nearDistance,
               float farDistance)
        : m_position(position), m_rotation(rotation), m_fieldOfView(fieldOfView), m_near(nearDistance),
          m_far(farDistance)
    {
    }
    const Math::Vector3& getWorldPosition() const override { return m_position; }
    const Math::Vector3& getWorldRotation() const override { return m_rotation; }
    Math::Vector3 getWorldAxisY() const override { return {0, 1, 0}; }
    Math::Vector3 getWorldAxisZ() const override { return {-1, 0, 0}; }
    bool isLit() const override { return false; }
    bool castsShadows() const override { return false; }
    float getNear() const override { return m_near; }
    float getFar() const override { return m_far; }
    float getFieldOfView() const override { return m_fieldOfView; }

private:
    Math::Vector3 m_position, m_rotation;
    float m_fieldOfView, m_near, m_far;
};

void expectPlanes(const Vis::Frustum& frustum, const std::array<std::array<float, 4>, 6>& planes, const char* how)
{
    for (int i = 0; i < Vis::Frustum::kPlaneCount; ++i) {
        const Math::Plane& p = frustum.plane(i);
        const auto& e = planes[static_cast<std::size_t>(i)];
        EXPECT_NEAR(p.a, e[0], 1e-4f) << how << " plane " << i;
        EXPECT_NEAR(p.b, e[1], 1e-4f) << how << " plane " << i;
        EXPECT_NEAR(p.c, e[2], 1e-4f) << how << " plane " << i;
        EXPECT_NEAR(p.d, e[3], 1e-4f) << how << " plane " << i;
    }
}

// At (1, 2, 3) turned a quarter heading the camera looks along +x, right
// +z, up +y. A field of 90 degrees over a viewport twice as wide as high
// reaches 1 up and 2 across a unit ahead: the planes worked out by hand,
// inward, from the near one at x = 2 to the far one at x = 10.
TEST_F(RendererTest, ATurnedPerspectiveCameraGivesItsAxesAndFrustum)
{
    HandCamera camera({1, 2, 3}, {1.57079633f, 0, 0}, 90.0f, 1.0f, 9.0f);
    renderer.setViewport(0, 0, 256, 128);
    renderer.setCamera(&camera);
    const Math::Vector3 axes[3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(renderer.getCameraAxis(row).x, axes[row].x, 1e-6f) << "axis " << row;
        EXPECT_NEAR(renderer.getCameraAxis(row).y, axes[row].y, 1e-6f) << "axis " << row;
        EXPECT_NEAR(renderer.getCameraAxis(row).z, axes[row].z, 1e-6f) << "axis " << row;
    }
    const float r2 = std::sqrt(0.5f), r5 = 1.0f / std::sqrt(5.0f);
    const std::array<std::array<float, 4>, 6> planes = {{
        {2 * r5, 0, r5, -5 * r5},   // left: 2x + z = 5
        {2 * r5, 0, -r5, r5},       // right: 2x - z = -1
        {r2, -r2, 0, r2},           // top: x - y = -1
        {r2, r2, 0, -3 * r2},       // bottom: x + y = 3
        {1, 0, 0, -2},              // near
        {-1, 0, 0, 10},             // far
    }};
    expectPlanes(renderer.getFrustum(), planes, "extracted");
    Vis::Frustum computed;
    renderer.computeFrustum(computed);
    expectPlanes(computed, planes, "computed");
    renderer.setCamera(nullptr);
}

// A banked camera still looks along -z; its side and up axes turn in the xy
// plane. The view is HPB of the negated angles, Y(-h) X(-p) Z(-b), so with
// no heading or pitch it is Z(-b), whose rows (the axes read back) are
// (cos b, -sin b, 0), (sin b, cos b, 0) and (0, 0, 1): 30 degrees tips the
// side axis down and the up axis towards +x.
TEST_F(RendererTest, ABankedCameraTurnsItsSideAndUpAxesByTheBank)
{
    const float cosine = std::sqrt(3.0f) / 2.0f;
    const struct {
        float bank;
        Math::Vector3 side, up;
    } cases[] = {
        {0.52359878f, {cosine, -0.5f, 0}, {0.5f, cosine, 0}},
        {-0.52359878f, {cosine, 0.5f, 0}, {-0.5f, cosine, 0}},
    };
    for (const auto& c : cases) {
        HandCamera camera({0, 0, 0}, {0, 0, c.bank}, 90.0f, 1.0f, 9.0f);
        renderer.setCamera(&camera);
        const Math::Vector3 axes[3] = {c.side, c.up, {0, 0, 1}};
        for (int row = 0; row < 3; ++row) {
            const Math::Vector3 axis = renderer.getCameraAxis(row);
            EXPECT_NEAR(axis.x, axes[row].x, 1e-6f) << "bank " << c.bank << ", axis " << row;
            EXPECT_NEAR(axis.y, axes[row].y, 1e-6f) << "bank " << c.bank << ", axis " << row;
            EXPECT_NEAR(axis.z, axes[row].z, 1e-6f) << "bank " << c.bank << ", axis " << row;
        }
        renderer.setCamera(nullptr);
    }
}

// The view is the rotation HPB(-h, -p, -b) = Y(-h) X(-p) Z(-b): the camera
// takes its heading first and then pitches and banks about the world's X and
// Z axes, where a node of the same angles pitches and banks about its own
// turned axes. With two angles set the view is not that node's inverse,
// Z(-b) X(-p) Y(-h). Axes worked by hand (s = sqrt(3) / 2), the rows of the
// view: right, up, back; the camera looks along -back.
//   heading 90, pitch -30: right (0, -1/2, s), up (0, s, 1/2), back (-1, 0, 0):
//     level along +x, rolled; the node's inverse would look along
//     (s, 1/2, 0), 30 degrees up, unrolled.
//   heading 90, bank 30: right (0, 0, 1), up (1/2, s, 0), back (-s, 1/2, 0):
//     30 degrees below +x, unrolled; the inverse would look along +x, rolled.
//   pitch -30 alone: right (1, 0, 0), up (0, s, 1/2), back (0, -1/2, s):
//     30 degrees up, the same as the inverse.
// From (1, 2, 3) the modelview is R T: rows (axis, -axis . (1, 2, 3)).
// A field of 90 degrees over a viewport twice as wide as high reaches 1 up
// and 2 across a unit ahead, so the side planes through the eye have the
// inward normals (2 forward +- right) / sqrt(5) and (forward +- up) / sqrt(2);
// near at 1 and far at 9 ahead.
TEST_F(RendererTest, ACameraTurnsByItsHeadingFirstThenPitchesAndBanksAboutTheWorldAxes)
{
    const float s = std::sqrt(3.0f) / 2.0f;
    const float quarter = 1.57079633f, twelfth = 0.52359878f;
    const struct {
        const char* name;
        Math::Vector3 rotation;
        Math::Vector3 axes[3];
    } cases[] = {
        {"heading 90, pitch -30", {quarter, -twelfth, 0}, {{0, -0.5f, s}, {0, s, 0.5f}, {-1, 0, 0}}},
        {"heading 90, bank 30", {quarter, 0, twelfth}, {{0, 0, 1}, {0.5f, s, 0}, {-s, 0.5f, 0}}},
        {"pitch -30", {0, -twelfth, 0}, {{1, 0, 0}, {0, s, 0.5f}, {0, -0.5f, s}}},
    };
    const Math::Vector3 eye(1, 2, 3);
    renderer.setViewport(0, 0, 256, 128);
    for (const auto& c : cases) {
        HandCamera camera(eye, c.rotation, 90.0f, 1.0f, 9.0f);
        renderer.setCamera(&camera);
        std::array<float, 16> modelview{};
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
        for (int row = 0; row < 3; ++row) {
            const Math::Vector3& axis = c.axes[row];
            const Math::Vector3 reported = renderer.getCameraAxis(row);
            EXPECT_NEAR(reported.x, axis.x, 1e-6f) << c.name << ", axis " << row;
            EXPECT_NEAR(reported.y, axis.y, 1e-6f) << c.name << ", axis " << row;
            EXPECT_NEAR(reported.z, axis.z, 1e-6f) << c.name << ", axis " << row;
            const auto r = static_cast<std::size_t>(row);
            EXPECT_NEAR(modelview[r], axis.x, 1e-6f) << c.name << ", row " << row;
            EXPECT_NEAR(modelview[4 + r], axis.y, 1e-6f) << c.name << ", row " << row;
            EXPECT_NEAR(modelview[8 + r], axis.z, 1e-6f) << c.name << ", row " << row;
            EXPECT_NEAR(modelview[12 + r], -axis.dot(eye), 1e-5f) << c.name << ", row " << row;
            EXPECT_EQ(modelview[3 + 4 * r], 0.0f) << c.name << ", row 3";
        }
        EXPECT_EQ(modelview[15], 1.0f) << c.name;
        const Math::Vector3 right = c.axes[0], up = c.axes[1], forward = c.axes[2].negated();
        const float r2 = std::sqrt(0.5f), r5 = 1.0f / std::sqrt(5.0f);
        const auto through = [&eye](const Math::Vector3& n, float offset) {
            return std::array<float, 4>{n.x, n.y, n.z, offset - n.dot(eye)};
        };
        const std::array<std::array<float, 4>, 6> planes = {{
            through((forward * 2.0f + right) * r5, 0),   // left
            through((forward * 2.0f - right) * r5, 0),   // right
            through((forward - up) * r2, 0),             // top
            through((forward + up) * r2, 0),             // bottom
            through(forward, -1),                        // near
            through(forward.negated(), 9),               // far
        }};
        expectPlanes(renderer.getFrustum(), planes, c.name);
        Vis::Frustum computed;
        renderer.computeFrustum(computed);
        expectPlanes(computed, planes, c.name);
        renderer.setCamera(nullptr);
    }
}
