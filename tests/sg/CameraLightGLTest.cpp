#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "rend/Renderer.h"
#include "rend/State.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Light.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Pixel = std::array<std::uint8_t, 4>;
using Matrix = std::array<float, 16>;

constexpr float kPi = 3.14159265f;

Matrix matrix(GLenum name)
{
    Matrix m{};
    glGetFloatv(name, m.data());
    return m;
}

void expectMatrix(const Matrix& actual, const Matrix& expected)
{
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
}

class CameraTest : public testing::Test {
protected:
    void SetUp() override { glGetError(); }
    void TearDown() override
    {
        renderer.setCamera(nullptr);
        renderer.resetStates();
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    template <class T>
    Core::Ref<T> node(const Math::Vector3& position, const Math::Vector3& rotation)
    {
        Core::Ref<T> n(new T);
        n->setPosition(position);
        n->setRotation(rotation);
        n->updateTransform();
        return n;
    }

    GLTest::TestRenderer renderer;
};

constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(CameraTest, NoCameraLoadsIdentities)
{
    glMatrixMode(GL_PROJECTION);
    glTranslatef(1, 2, 3);
    renderer.setCamera(nullptr);
    expectMatrix(matrix(GL_PROJECTION_MATRIX), kIdentity);
    expectMatrix(matrix(GL_MODELVIEW_MATRIX), kIdentity);
    EXPECT_EQ(GLTest::getInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(renderer.getCameraAxis(0), Math::Vector3(1, 0, 0));
    EXPECT_EQ(renderer.getCameraAxis(1), Math::Vector3(0, 1, 0));
    EXPECT_EQ(renderer.getCameraAxis(2), Math::Vector3(0, 0, 1));
    // The unit cube: left plane x = -1 with its normal inward.
    EXPECT_NEAR(renderer.getFrustum().plane(Vis::Frustum::kLeft).a, 1.0f, 1e-6f);
    EXPECT_NEAR(renderer.getFrustum().plane(Vis::Frustum::kLeft).d, 1.0f, 1e-6f);
    EXPECT_NEAR(renderer.getFrustum().plane(Vis::Frustum::kNear).c, 1.0f, 1e-6f);
}

TEST_F(CameraTest, PerspectiveAspectFollowsTheViewportAndIsOneWithoutOne)
{
    auto camera = node<SG::PerspectiveCamera>({0, 0, 0}, {0, 0, 0});
    camera->setFieldOfView(90);
    renderer.setCamera(camera.get());
    Matrix p = matrix(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(p[0], 1.0f, 1e-5f) << "aspect 1 before any viewport";
    EXPECT_NEAR(p[5], 1.0f, 1e-5f);
    renderer.setViewport(0, 0, 800, 600);
    p = matrix(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(p[5] / p[0], 1.3333333f, 1e-5f);
    EXPECT_NEAR(p[10], -(256.0f + 1.0f) / (256.0f - 1.0f), 1e-5f);
    EXPECT_NEAR(p[14], -2.0f * 256.0f / 255.0f, 1e-5f);
    EXPECT_EQ(p[11], -1.0f);
    renderer.setViewport(0, 0, 400, 400);
    p = matrix(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(p[0], p[5], 1e-6f);
    // The infinite projection is kept, not loaded.
    EXPECT_NEAR(renderer.getInfiniteProjection().data()[10], -1.0f, 1e-6f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(renderer.getProjection().data()[i], p[static_cast<std::size_t>(i)]);
}

TEST_F(CameraTest, OrthographicProjection)
{
    auto camera = node<SG::OrthographicCamera>({0, 0, 0}, {0, 0, 0});
    camera->setWidth(256);
    camera->setHeight(128);
    camera->setFar(512);
    renderer.setCamera(camera.get());
    expectMatrix(matrix(GL_PROJECTION_MATRIX),
                 {2.0f / 256, 0, 0, 0, 0, 2.0f / 128, 0, 0, 0, 0, -2.0f / 512, 0, 0, 0, -1, 1});
}

// A camera turned a quarter heading and moved to (1, 2, 3): R turns by
// -pi/2 about Y; the perspective view is R T, the orthographic one T R.
TEST_F(CameraTest, ViewOrdersOfTheTwoKinds)
{
    const Math::Vector3 position(1, 2, 3), rotation(kPi / 2, 0, 0);
    // R rows (0, 0, 1), (0, 1, 0), (-1, 0, 0), in GL's column order.
    const Matrix rt = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, -3, -2, 1, 1};
    const Matrix tr = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, -1, -2, -3, 1};
    auto perspective = node<SG::PerspectiveCamera>(position, rotation);
    renderer.setCamera(perspective.get());
    expectMatrix(matrix(GL_MODELVIEW_MATRIX), rt);
    auto ortho = node<SG::OrthographicCamera>(position, rotation);
    renderer.setCamera(ortho.get());
    expectMatrix(matrix(GL_MODELVIEW_MATRIX), tr);
    EXPECT_EQ(renderer.getCamera(), ortho.get());
    // Axes are the rows of the loaded view.
    EXPECT_NEAR(renderer.getCameraAxis(0).z, 1.0f, 1e-6f);
    EXPECT_NEAR(renderer.getCameraAxis(2).x, -1.0f, 1e-6f);
}

TEST_F(CameraTest, ComputeFrustumAgreesWithExtractFrustumForATurnedCamera)
{
    auto camera = node<SG::PerspectiveCamera>({1, 2, 3}, {0.7f, 0.3f, 0.2f});
    camera->setNearFar(0.5f, 40);
    camera->setFieldOfView(60);
    renderer.setViewport(0, 0, 320, 200);
    renderer.setCamera(camera.get());
    Vis::Frustum computed, extracted;
    renderer.computeFrustum(computed);
    renderer.extractFrustum(extracted);
    for (int i = 0; i < Vis::Frustum::kPlaneCount; ++i) {
        const Math::Plane& a = computed.plane(i);
        const Math::Plane& b = extracted.plane(i);
        EXPECT_NEAR(a.a, b.a, 1e-3f) << "plane " << i;
        EXPECT_NEAR(a.b, b.b, 1e-3f) << "plane " << i;
        EXPECT_NEAR(a.c, b.c, 1e-3f) << "plane " << i;
        EXPECT_NEAR(a.d, b.d, 2e-3f) << "plane " << i;
    }
    // Without a perspective camera it is the extracted frustum.
    renderer.setCamera(nullptr);
    renderer.computeFrustum(computed);
    EXPECT_NEAR(computed.plane(Vis::Frustum::kLeft).a, 1.0f, 1e-6f);
}

void drawQuad(float half, const Math::Vector3& colour)
{
    glColor3f(colour.x, colour.y, colour.z);
    glBegin(GL_QUADS);
    glVertex3f(-half, -half, 0);
    glVertex3f(half, -half, 0);
    glVertex3f(half, half, 0);
    glVertex3f(-half, half, 0);
    glEnd();
}

TEST_F(CameraTest, AQuadSeenThroughEachCamera)
{
    renderer.setSize(GLTest::kWidth, GLTest::kHeight);
    renderer.resetViewport();
    renderer.resetStates();
    renderer.setClearColor(0, 0, 0, 1);
    // 90 degrees from 5 units away: the view is 10 units high, the quad 2.
    auto perspective = node<SG::PerspectiveCamera>({0, 0, 5}, {0, 0, 0});
    perspective->setFieldOfView(90);
    renderer.setCamera(perspective.get());
    renderer.clear(3);
    drawQuad(1, {1, 0, 0});
    EXPECT_EQ(GLTest::readPixel(128, 128), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(GLTest::readPixel(128 + 22, 128)[0], 255);
    EXPECT_EQ(GLTest::readPixel(128 + 30, 128)[0], 0);

    // 256 units across 256 pixels: a quad of half size 64 covers 64 to 192.
    auto ortho = node<SG::OrthographicCamera>({0, 0, 5}, {0, 0, 0});
    renderer.setCamera(ortho.get());
    renderer.clear(3);
    drawQuad(64, {0, 1, 0});
    EXPECT_EQ(GLTest::readPixel(70, 128)[1], 255);
    EXPECT_EQ(GLTest::readPixel(60, 128)[1], 0);

    // Turned half round about Y, from behind: the quad's left is on the right.
    Rend::CullState noCull;
    noCull.setEnabled(false);
    renderer.applyCullState(&noCull);
    auto turned = node<SG::PerspectiveCamera>({0, 0, -5}, {kPi, 0, 0});
    turned->setFieldOfView(90);
    renderer.setCamera(turned.get());
    renderer.clear(3);
    glBegin(GL_QUADS);
    glColor3f(1, 0, 0);
    glVertex3f(-1, -1, 0);
    glVertex3f(0, -1, 0);
    glVertex3f(0, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    EXPECT_EQ(GLTest::readPixel(128 + 12, 128)[0], 255);
    EXPECT_EQ(GLTest::readPixel(128 - 12, 128)[0], 0);
}

class LightTest : public CameraTest {};

std::array<float, 4> light(GLenum l, GLenum parameter)
{
    std::array<float, 4> v{};
    glGetLightfv(l, parameter, v.data());
    return v;
}

TEST_F(LightTest, EachKindSetsItsParameters)
{
    renderer.setCamera(nullptr);
    auto directional = node<SG::DirectionalLight>({5, 6, 7}, {0, 0, 0});
    directional->setDiffuse({0.5f, 0.25f, 0, 1});
    auto spot = node<SG::SpotLight>({1, 2, 3}, {0, 0, 0});
    spot->setCutoff(30);
    spot->setExponent(4);
    spot->setAttenuation(2, 0.5f, 0.125f);
    auto point = node<SG::PointLight>({-1, -2, -3}, {0, 0, 0});
    point->setAttenuation(3, 0, 1);
    point->setSpecular({0, 1, 0, 1});
    renderer.addLight(directional.get());
    renderer.addLight(spot.get());
    renderer.addLight(point.get());
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    for (GLenum l : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2})
        EXPECT_TRUE(glIsEnabled(l));
    EXPECT_EQ(light(GL_LIGHT0, GL_POSITION), (std::array<float, 4>{0, 0, 1, 0}));
    EXPECT_EQ(light(GL_LIGHT0, GL_DIFFUSE), (std::array<float, 4>{0.5f, 0.25f, 0, 1}));
    EXPECT_EQ(light(GL_LIGHT1, GL_POSITION), (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_DIRECTION)[2], 1.0f);
    EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_CUTOFF)[0], 30.0f);
    EXPECT_EQ(light(GL_LIGHT1, GL_SPOT_EXPONENT)[0], 4.0f);
    EXPECT_EQ(light(GL_LIGHT1, GL_CONSTANT_ATTENUATION)[0], 2.0f);
    EXPECT_EQ(light(GL_LIGHT1, GL_LINEAR_ATTENUATION)[0], 0.5f);
    EXPECT_EQ(light(GL_LIGHT1, GL_QUADRATIC_ATTENUATION)[0], 0.125f);
    EXPECT_EQ(light(GL_LIGHT2, GL_POSITION), (std::array<float, 4>{-1, -2, -3, 1}));
    EXPECT_EQ(light(GL_LIGHT2, GL_CONSTANT_ATTENUATION)[0], 3.0f);
    EXPECT_EQ(light(GL_LIGHT2, GL_SPECULAR), (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_EQ(renderer.getUsedLightMask(), 7u);
    renderer.removeLight(spot.get());
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    renderer.removeAllLights();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(LightTest, TheLightBeyondTheSlotsIsNotBound)
{
    ASSERT_EQ(GLTest::getInteger(GL_MAX_LIGHTS), 8);
    std::vector<Core::Ref<SG::PointLight>> lights;
    for (int i = 0; i < 9; ++i) {
        lights.push_back(node<SG::PointLight>({0, 0, 0}, {0, 0, 0}));
        renderer.addLight(lights.back().get());
    }
    EXPECT_EQ(renderer.getLightSlotCount(), 8);
    EXPECT_EQ(renderer.getUsedLightMask(), 0xFFu);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(renderer.getLight(i), lights[static_cast<std::size_t>(i)].get());
    EXPECT_EQ(renderer.getLight(8), nullptr);
    renderer.removeLight(lights[8].get());
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    for (auto& l : lights)
        renderer.removeLight(l.get());
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // Removing a light that is not bound still switches lighting off.
    glEnable(GL_LIGHTING);
    renderer.removeLight(lights[0].get());
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(LightTest, AnUnknownKindStaysOff)
{
    Core::Ref<SG::Light> plain(new SG::Light);
    renderer.addLight(plain.get());
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(renderer.getUsedLightMask(), 1u);
    renderer.removeAllLights();
}

// The camera's own planes are the renderer's: same slots, inward, within
// 1e-4, for cameras turned about every axis, moved by a parent and scaled.
TEST_F(CameraTest, PerspectivePlanesMatchTheRenderersFrustum)
{
    struct Case {
        Math::Vector3 position, rotation, parentRotation, scale;
        int width, height;
    };
    const Case cases[] = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 256, 256},
                          {{1, 2, 3}, {0.7f, 0.3f, 0.2f}, {0, 0, 0}, {1, 1, 1}, 320, 200},
                          {{-2, 0, 1}, {0.1f, -0.4f, 0}, {0.5f, 0, 0.25f}, {2, 3, 0.5f}, 200, 320},
                          {{0, 0, 0}, {3.0f, 0, 0}, {0, 0, 0}, {1, 1, 1}, 0, 0}};
    for (const Case& c : cases) {
        Core::Ref<SG::Node> parent(new SG::Node);
        parent->setRotation(c.parentRotation);
        auto camera = node<SG::PerspectiveCamera>(c.position, c.rotation);
        parent->addChild(Core::Ref<Core::Node>(camera.get()));
        camera->setScale(c.scale);
        camera->setNearFar(0.5f, 40);
        camera->setFieldOfView(60);
        parent->updateTransform();
        camera->updateTransform();
        if (c.width)
            renderer.setViewport(0, 0, c.width, c.height);
        renderer.setCamera(camera.get());
        Vis::Frustum own;
        camera->computeFrustumPlanes(own);
        for (int i = 0; i < Vis::Frustum::kPlaneCount; ++i) {
            const Math::Plane& a = own.plane(i);
            const Math::Plane& b = renderer.getFrustum().plane(i);
            EXPECT_NEAR(a.a, b.a, 1e-4f) << "plane " << i << " of " << c.width;
            EXPECT_NEAR(a.b, b.b, 1e-4f) << "plane " << i << " of " << c.width;
            EXPECT_NEAR(a.c, b.c, 1e-4f) << "plane " << i << " of " << c.width;
            EXPECT_NEAR(a.d, b.d, 1e-4f) << "plane " << i << " of " << c.width;
        }
        // The middle of the view lies inside every plane.
        const Math::Vector3 ahead = camera->getWorldPosition() - renderer.getCameraAxis(2).normalized() * 20.0f;
        for (int i = 0; i < Vis::Frustum::kPlaneCount; ++i)
            EXPECT_GT(own.plane(i).distance(ahead), 0.1f) << "plane " << i;
        // The renderer holds the camera by plain pointer; this one goes now.
        renderer.setCamera(nullptr);
    }
}


// A camera takes its summed heading first and then pitches and banks about
// the world's X and Z axes: its view is HPB(-h, -p, -b), not the inverse of
// its node's rotation. Axes worked by hand (s = sqrt(3) / 2), right, up and
// back, the rows of the view; the camera looks along -back:
//   heading 90, pitch -30: (0, -1/2, s), (0, s, 1/2), (-1, 0, 0): level along
//     +x and rolled, where the node's inverse looks 30 degrees up.
//   heading 90, bank 30: (0, 0, 1), (1/2, s, 0), (-s, 1/2, 0): 30 degrees
//     below +x and unrolled, where the inverse looks along +x, rolled.
// A parent's angles add to the child's before the view is built, whichever
// of the two holds the heading. At (1, 2, 3), a field of 90 degrees over a
// viewport twice as wide as high: corner i is the eye + forward d + up d s1
// + right 2d s2 (d 1 near or 10 far, s1 +1 up, s2 -1 left), and the side
// planes through the eye have the inward normals (2 forward +- right) /
// sqrt(5) and (forward +- up) / sqrt(2).
TEST_F(CameraTest, ACameraOfTwoAnglesPitchesAndBanksAboutTheWorldAxes)
{
    const float s = std::sqrt(3.0f) / 2.0f;
    const float quarter = kPi / 2.0f, twelfth = kPi / 6.0f;
    const struct {
        const char* name;
        Math::Vector3 parentRotation, rotation;
        Math::Vector3 axes[3];
    } cases[] = {
        {"heading 90, pitch -30", {0, 0, 0}, {quarter, -twelfth, 0}, {{0, -0.5f, s}, {0, s, 0.5f}, {-1, 0, 0}}},
        {"heading 90, bank 30", {0, 0, 0}, {quarter, 0, twelfth}, {{0, 0, 1}, {0.5f, s, 0}, {-s, 0.5f, 0}}},
        {"parent heading 90, own pitch -30", {quarter, 0, 0}, {0, -twelfth, 0},
         {{0, -0.5f, s}, {0, s, 0.5f}, {-1, 0, 0}}},
        {"parent bank 30, own heading 90", {0, 0, twelfth}, {quarter, 0, 0}, {{0, 0, 1}, {0.5f, s, 0}, {-s, 0.5f, 0}}},
    };
    const Math::Vector3 eye(1, 2, 3);
    renderer.setViewport(0, 0, 200, 100);
    for (const auto& c : cases) {
        auto parent = node<SG::Node>(eye, c.parentRotation);
        auto camera = node<SG::PerspectiveCamera>({0, 0, 0}, c.rotation);
        parent->addChild(Core::Ref<Core::Node>(camera.get()));
        camera->updateTransform();
        camera->setNearFar(1, 10);
        camera->setFieldOfView(90);
        const Math::Vector3 right = c.axes[0], up = c.axes[1], forward = c.axes[2].negated();

        renderer.setCamera(camera.get());
        Matrix view{};
        for (std::size_t row = 0; row < 3; ++row) {
            view[row] = c.axes[row].x;
            view[4 + row] = c.axes[row].y;
            view[8 + row] = c.axes[row].z;
            view[12 + row] = -c.axes[row].dot(eye);
        }
        view[15] = 1;
        {
            SCOPED_TRACE(c.name);
            expectMatrix(matrix(GL_MODELVIEW_MATRIX), view);
        }
        renderer.setCamera(nullptr);

        Math::Vector3 corners[8];
        camera->computeCorners(corners);
        for (int i = 0; i < 8; ++i) {
            const float d = (i & 4) ? 10.0f : 1.0f;
            const float up1 = (i & 2) ? d : -d, right2 = (i & 1) ? -2 * d : 2 * d;
            const Math::Vector3 expected = eye + forward * d + up * up1 + right * right2;
            EXPECT_NEAR(corners[i].x, expected.x, 1e-5f) << c.name << ", corner " << i;
            EXPECT_NEAR(corners[i].y, expected.y, 1e-5f) << c.name << ", corner " << i;
            EXPECT_NEAR(corners[i].z, expected.z, 1e-5f) << c.name << ", corner " << i;
        }

        const float r2 = std::sqrt(0.5f), r5 = 1.0f / std::sqrt(5.0f);
        const struct {
            Math::Vector3 normal;
            float ahead;
        } planes[6] = {
            {(forward * 2.0f + right) * r5, 0}, // left
            {(forward * 2.0f - right) * r5, 0}, // right
            {(forward - up) * r2, 0},           // top
            {(forward + up) * r2, 0},           // bottom
            {forward, -1},                      // near
            {forward.negated(), 10},            // far
        };
        Vis::Frustum own;
        camera->computeFrustumPlanes(own);
        for (int i = 0; i < Vis::Frustum::kPlaneCount; ++i) {
            const Math::Plane& p = own.plane(i);
            const Math::Vector3& n = planes[i].normal;
            EXPECT_NEAR(p.a, n.x, 1e-5f) << c.name << ", plane " << i;
            EXPECT_NEAR(p.b, n.y, 1e-5f) << c.name << ", plane " << i;
            EXPECT_NEAR(p.c, n.z, 1e-5f) << c.name << ", plane " << i;
            EXPECT_NEAR(p.d, planes[i].ahead - n.dot(eye), 1e-4f) << c.name << ", plane " << i;
        }
    }
}

}
