/*
 * Draws shows in a real GL context and checks what the nodes recorded while they were drawn. Each
 * test puts a scene in the scene library, then loadShow writes it with a track into a package,
 * empties the library and reads the track back, so the effect under test draws a scene that has
 * been through the file. QuadNode leaves a sight for each drawing, with the matrices, states and
 * framebuffer it met, and the tests read these through sights(). The scene must be built before
 * loadShow, because the package takes the scenes the library holds at that moment. The shadow
 * tests also read back the depth map and the window's pixels.
 */
#include "NodeKindsTestSupport.h"
#include "ScenePackageTestSupport.h"
#include "SceneTestSupport.h"
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "core/Package.h"
#include "params/Variable.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "rend/DepthTexture.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"
#include "sg/controllers/TransformController.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneEffect.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SceneTest::makeNode;
using SceneTest::Matrix;
using SceneTest::QuadNode;
using SceneTest::sights;

// Moves its node along x by one unit a second from the origin.
Core::Ref<SG::TransformController> movingAlongX()
{
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Core::Ref<Core::Vector3Variable> position(new Core::Vector3Variable);
    // The x curve runs from 0 at time 0 to 100 at time 100, so x equals the scene time in that
    // span; y and z stay at 0. At time 5 the node is at (5, 0, 0).
    position->setEnvelope(Core::Ref<Math::Vector3Envelope>(new Math::Vector3Envelope(
        NodeKinds::line(0, 0, 100, 100), NodeKinds::line(0, 0, 100, 0), NodeKinds::line(0, 0, 100, 0))));
    controller->add("Position", position, "position");
    return controller;
}

// Loads a show through its package, as the player reads it: the scene
// resource stores the library's scenes, the track resource the track.
class SceneEffectGL : public SceneTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // Takes an error flag still pending from earlier GL calls, which would otherwise be
        // reported by this test's check in TearDown.
        glGetError();
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.resetViewport();
        renderer.resetStates();
    }
    void TearDown() override
    {
        renderer.setCamera(nullptr);
        renderer.resetStates();
        // Checked after the resets, so their GL calls are covered too. EXPECT_NO_THROW turns a
        // thrown GL error into a test failure and still lets the base class tear down.
        EXPECT_NO_THROW(GLTest::checkError("test end"));
        Fixture::TearDown();
    }

    // "box": cameras "near" at z = 10 from time 0 and "far" at z = 20 from
    // time 5, and a quad moving along x.
    static void buildBox()
    {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("box");
        const auto root = makeNode<SG::Group>("root");
        const auto nearCamera = makeNode<SG::PerspectiveCamera>("near", {0, 0, 10});
        const auto farCamera = makeNode<SG::PerspectiveCamera>("far", {0, 0, 20});
        nearCamera->setFieldOfView(90);
        farCamera->setFieldOfView(90);
        const auto quad = makeNode<QuadNode>("quad");
        quad->addController(movingAlongX());
        root->addChild(nearCamera);
        root->addChild(farCamera);
        root->addChild(quad);
        scene->setRoot(root);
        scene->addCamera(0, nearCamera);
        // The test that uses this scene draws it at time 5 exactly, so it also pins that a camera
        // takes over at its own time and not just after it.
        scene->addCamera(5, farCamera);
        SG::SceneLibrary::instance().add(scene);
    }

    // The track as the player reads it back from the package of the
    // library's scenes and the track; the library is left empty before the
    // read.
    Core::Ref<EFX::Track> loadShow(const Core::Ref<EFX::Track>& track)
    {
        const std::string package = ScenePackageTest::packageBytes(
            {Core::Ref<Core::Resource>(new SG::SceneResource), Core::Ref<Core::Resource>(new EFX::TrackResource(track))});
        // The bytes are already made, so the library can go. A scene the effect finds later can
        // then only have come from the package, which is why tests look nodes up through the
        // effect's scene and not through the objects they built.
        SG::SceneLibrary::instance().clear();
        TestSupport::writeFile(m_folder.file("demo.qbc"), package);

        Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
        Core::Ref<Core::ResourceReaderQBC> reader(new Core::ResourceReaderQBC(format));
        reader->open(m_folder.file("demo.qbc").string());
        const auto* resource = dynamic_cast<EFX::TrackResource*>(reader->get("track.efx").get());
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and this
        // method returns one. On failure the caller gets an empty reference, which its own
        // ASSERT_TRUE stops at.
        EXPECT_NE(resource, nullptr);
        return resource ? resource->getTrack() : Core::Ref<EFX::Track>();
    }

    // The effect is the track's first child. A track without children throws from at(), and a
    // child of another type throws std::bad_cast, so a bad load fails the test instead of being
    // read as an effect.
    EFX::SceneEffect& effectOf(EFX::Track& track)
    {
        return dynamic_cast<EFX::SceneEffect&>(*track.getChildren().at(0));
    }

    // Matrices of the caller's own, which the effect must leave as they were
    // (expectCallerMatrices).
    void loadCallerMatrices()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Unequal bounds here and unequal offsets below give matrices unlike the identity, so an
        // effect that left identity matrices behind would be noticed.
        glOrtho(-1, 2, -3, 4, -5, 6);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(7, 8, 9);
        // Read back from GL and not computed here, so that expectCallerMatrices can compare for
        // equality without a tolerance for GL's rounding.
        m_callerProjection = SceneTest::glMatrix(GL_PROJECTION_MATRIX);
        m_callerModelview = SceneTest::glMatrix(GL_MODELVIEW_MATRIX);
    }

    void expectCallerMatrices() const
    {
        EXPECT_EQ(SceneTest::glMatrix(GL_PROJECTION_MATRIX), m_callerProjection);
        EXPECT_EQ(SceneTest::glMatrix(GL_MODELVIEW_MATRIX), m_callerModelview);
    }

    GLTest::TestRenderer renderer;
    TestSupport::TempDir m_folder;
    // Both are zero until loadCallerMatrices fills them, so expectCallerMatrices means something
    // only after that call.
    Matrix m_callerProjection{};
    Matrix m_callerModelview{};
};

TEST_F(SceneEffectGL, ShowsItsSceneAtTrackTimePlusTheOffset)
{
    buildBox();
    const auto track = loadShow(ScenePackageTest::sceneEffectTrack("box", 2.0f));
    ASSERT_TRUE(track);
    EFX::SceneEffect& effect = effectOf(*track);
    ASSERT_TRUE(effect.getScene()) << "bound by the track resource's initialisation";

    loadCallerMatrices();

    // Track time 3 plus the offset 2 is scene time 5: the quad has moved to x = 5 and the far
    // camera has taken over.
    track->render(renderer, 3.0f);
    const SG::Node& quad = dynamic_cast<const SG::Node&>(*effect.getScene()->getRoot()->find("quad"));
    EXPECT_FLOAT_EQ(quad.getPosition().x, 5.0f);
    EXPECT_EQ(effect.getScene()->getActiveCamera()->getName(), "far");
    ASSERT_EQ(sights().size(), 1u);
    // Entries 12 to 14 of a column-major matrix are its translation. The quad at (5, 0, 0) seen
    // from z = 20 gives x = 5 and z = -20; the near camera would have given -10.
    EXPECT_FLOAT_EQ(sights()[0].modelview[12], 5.0f);
    EXPECT_FLOAT_EQ(sights()[0].modelview[14], -20.0f) << "seen through the camera picked at 5";
    expectCallerMatrices();
    EXPECT_EQ(renderer.getCamera(), nullptr);
    glMatrixMode(GL_TEXTURE);
    // The normal pass puts world matrices on the texture stack, as the shadow tests below check,
    // so one left behind would show here as something other than the identity.
    EXPECT_EQ(SceneTest::glMatrix(GL_TEXTURE_MATRIX), (Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(SceneEffectGL, ANameThatFindsNoSceneDrawsNothingAndIsWrittenEmpty)
{
    // The package does hold a scene, so the test is about a name that matches nothing, not about a
    // package without scenes.
    buildBox();
    // A package's effect names a scene of the package; the name is set once
    // the track is read, which initialises the effect again.
    const auto track = loadShow(ScenePackageTest::sceneEffectTrack(""));
    ASSERT_TRUE(track);
    dynamic_cast<Core::StringVariable&>(*effectOf(*track).find("Scene")).setValue("nothing by this name");
    track->render(renderer, 3.0f);
    EXPECT_TRUE(sights().empty());
    std::ostringstream out;
    // Writing and reading the track again shows what is saved: the unmatched name is dropped and
    // the variable comes back empty.
    Core::writeObject(out, Core::Ref<EFX::Track>(track));
    std::istringstream in(out.str());
    const auto again = Core::readObject<EFX::Track>(in);
    const auto* scene = dynamic_cast<const Core::StringVariable*>(effectOf(*again).find("Scene").get());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->value(), "");
}

struct ScaleCase {
    const char* name;
    float scale;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ScaleCase;
// without it a failure would print the parameter's raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* out)
{
    *out << c.name;
}

// GL takes normals through the inverse of the scale, so without normalising, half scale doubles
// their length and the light (0.25 to 0.5, about 128 of 255), and scale three cuts it to a third
// (about 21). With unit normals every case gives 0.25 * 255, about 64.
const ScaleCase kScaleCases[] = {{"Unscaled", 1.0f}, {"Half", 0.5f}, {"Three", 3.0f}};

// WithParamInterface adds only the parameter; the fixture already derives from gtest's Test, which
// TestWithParam would bring in a second time.
class SceneEffectScaledGL : public SceneEffectGL, public ::testing::WithParamInterface<ScaleCase> {};

// "sunlit": the camera "view" at z = 10 looking down -z, a white quad of
// half-size 4 scaled by the case, facing "sun", a directional light of
// diffuse 0.25 shining down -z. A node's scale enters its normals through
// the modelview; the effect's lighting must not brighten or darken with it.
TEST_P(SceneEffectScaledGL, AScaledNodeIsLitAsAtScaleOne)
{
    const float scale = GetParam().scale;
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("sunlit");
    const auto root = makeNode<SG::Group>("root");
    const auto view = makeNode<SG::PerspectiveCamera>("view", {0, 0, 10});
    view->setFieldOfView(90);
    const auto sun = makeNode<SG::DirectionalLight>("sun");
    sun->setDiffuse({0.25f, 0.25f, 0.25f, 1});
    // Specular is zero here and the global ambient is zeroed below, so that neither adds to the
    // diffuse term the pixel is checked for.
    sun->setSpecular({0, 0, 0, 1});
    const auto quad = makeNode<QuadNode>("quad");
    // Large enough to cover the middle pixel at each scale: at half scale the quad still reaches 2
    // units to every side of the view axis.
    quad->half = 4.0f;
    quad->setScale({scale, scale, scale});
    root->addChild(view);
    root->addChild(sun);
    root->addChild(quad);
    scene->setRoot(root);
    scene->addCamera(0, view);
    SG::SceneLibrary::instance().add(scene);
    const auto track = loadShow(ScenePackageTest::sceneEffectTrack("sunlit"));
    ASSERT_TRUE(track);

    const float none[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    // Off, as a fresh context has them: the effect's own pass must ask.
    glDisable(GL_NORMALIZE);
    glDisable(GL_RESCALE_NORMAL);
    // Blue makes a missing quad fail: (0, 0, 255) is far from 64 in all three channels.
    renderer.setClearColor(0, 0, 1, 1);
    renderer.clear(3);
    track->render(renderer, 1.0f);

    ASSERT_EQ(sights().size(), 1u);
    EXPECT_TRUE(sights()[0].lighting);
    // The view only translates, so the diagonal holds the scale itself. This rules out passing the
    // pixel check by dropping the scale from the drawing.
    EXPECT_NEAR(sights()[0].modelview[0], scale, 1e-5f) << "the scale is in the modelview";
    EXPECT_NEAR(sights()[0].modelview[10], scale, 1e-5f);
    // Full incidence of the diffuse 0.25: 64 of 255 in each channel.
    const auto lit = GLTest::readPixel(GLTest::kWidth / 2, GLTest::kHeight / 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(lit[static_cast<std::size_t>(k)], 64, 2) << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Scales, SceneEffectScaledGL, ::testing::ValuesIn(kScaleCases), TestSupport::CaseName());

// Column-major products, as GL keeps its matrices.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    // Starts at zero because the loop adds into it. The entry of a row and column lies at column *
    // 4 + row, and the product a * b applies b to a point first, then a.
    Matrix m{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                m[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return m;
}

std::array<float, 4> transformPoint(const Matrix& m, float x, float y, float z)
{
    // The point enters with w = 1 and the result is not divided by its w; a caller using a
    // perspective matrix must divide by p[3].
    std::array<float, 4> p{};
    for (int row = 0; row < 4; ++row)
        p[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    return p;
}

Matrix translation(float x, float y, float z)
{
    // Written column by column, so the offsets are in the last four entries and not at the ends of
    // the rows.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

void expectNear(const Matrix& actual, const Matrix& expected, const std::string& what)
{
    // The tolerance is absolute for entries up to 1 in size and relative above: an expected 0
    // allows 0.0001, an expected -20 allows 0.002.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i]))) << what << " [" << i << "]";
}

// Takes clip coordinates from -1..1 to the 0..1 of texture coordinates and depth, by x' = 0.5x +
// 0.5w. After the division by w, -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
constexpr Matrix kBias = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
constexpr int kShadowSide = 64;

// "lit": the camera "view" at z = 10 looking down -z, "ShadowCamera" at
// z = -8 turned to look along +z (so the quads show it their back faces,
// which the depth pass draws), the shadow caster "caster" at x = -2 and
// "bystander", which casts none, at (2, 0, 1).
class SceneEffectShadowGL : public SceneEffectGL {
protected:
    void TearDown() override
    {
        // The window is the target again before the base class resets and checks GL. The
        // renderer's resources are released only afterwards, since the base TearDown still uses
        // the renderer.
        renderer.setRenderTarget("screen");
        renderer.unbindAllTextures();
        SceneEffectGL::TearDown();
        renderer.releaseResources();
        // The library is shared by the whole process. Emptied here, it cannot hand a shadow map of
        // this test to the next one.
        Rend::TextureLibrary::destroy();
        glClearColor(0, 0, 0, 0);
        EXPECT_EQ(GLTest::getInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
    }

    static void buildLit()
    {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("lit");
        const auto root = makeNode<SG::Group>("root");
        const auto view = makeNode<SG::PerspectiveCamera>("view", {0, 0, 10});
        view->setFieldOfView(90);
        const auto shadowCamera = makeNode<SG::PerspectiveCamera>("ShadowCamera", {0, 0, -8});
        shadowCamera->setFieldOfView(90);
        // Half a turn about x, in radians: the view direction goes from -z to +z while the x axis
        // stays as it was. The caster is then 8 units ahead of this camera and the bystander 9.
        shadowCamera->setRotation({3.14159265f, 0, 0});
        const auto caster = makeNode<QuadNode>("caster", {-2, 0, 0});
        caster->setShadowCaster(true);
        const auto bystander = makeNode<QuadNode>("bystander", {2, 0, 1});
        root->addChild(view);
        root->addChild(shadowCamera);
        root->addChild(caster);
        root->addChild(bystander);
        scene->setRoot(root);
        scene->addCamera(0, view);
        SG::SceneLibrary::instance().add(scene);
    }

    Core::Ref<EFX::Track> loadLit(const std::string& shadows)
    {
        buildLit();
        return loadShow(ScenePackageTest::sceneEffectTrack("lit", 0.0f, shadows));
    }

    // The sights of one pass: those seen with or without a framebuffer bound.
    static std::vector<SceneTest::Sight> sightsOf(bool inTarget)
    {
        // Tells the passes apart only when a "ShadowMap" target exists. Without one the depth pass
        // draws on the window too, and its sights have framebuffer 0 like those of the normal
        // pass.
        std::vector<SceneTest::Sight> found;
        for (const auto& sight : sights())
            if ((sight.framebuffer != 0) == inTarget)
                found.push_back(sight);
        return found;
    }

    static Matrix unitZeroTextureMatrix()
    {
        // Each texture unit has its own matrix and GL returns that of the active unit, so unit 0
        // is made active for the read and the former unit is put back.
        const GLint unit = GLTest::getInteger(GL_ACTIVE_TEXTURE);
        glActiveTexture(GL_TEXTURE0);
        const Matrix m = SceneTest::glMatrix(GL_TEXTURE_MATRIX);
        glActiveTexture(static_cast<GLenum>(unit));
        return m;
    }

    static std::vector<float> depthOf(const Rend::DepthTexture& texture)
    {
        // One float for each texel, in rows from the bottom up, so texel (x, y) is at y * width +
        // x.
        std::vector<float> depth(static_cast<std::size_t>(texture.getWidth() * texture.getHeight()));
        glBindTexture(GL_TEXTURE_2D, texture.getGLName());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return depth;
    }
};

TEST_F(SceneEffectShadowGL, DisabledNeverBindsTheShadowMap)
{
    // The target exists here, so only the effect's "disabled" setting can keep the depth pass from
    // running.
    renderer.createRenderTarget("ShadowMap", kShadowSide, kShadowSide, false);
    const auto track = loadLit("disabled");
    ASSERT_TRUE(track);
    track->render(renderer, 1.0f);
    ASSERT_EQ(sights().size(), 2u) << "the normal pass alone";
    for (const auto& sight : sights()) {
        EXPECT_EQ(sight.framebuffer, 0) << sight.name;
        expectNear(sight.texture, translation(sight.name == "caster" ? -2.0f : 2.0f, 0, sight.name == "caster" ? 0.0f : 1.0f),
                   sight.name + ": unit 0 holds the world matrix alone");
    }
}

TEST_F(SceneEffectShadowGL, EnabledDrawsTheCastersDepthAndHandsItsMatrixToTheNormalPass)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("ShadowMap", kShadowSide, kShadowSide, false);
    const auto track = loadLit("enabled");
    ASSERT_TRUE(track);
    loadCallerMatrices();
    const GLint drawBuffer = GLTest::getInteger(GL_DRAW_BUFFER);
    // Taken before the drawing, to compare with afterwards: the normal pass needs the shadow
    // matrix on this unit, but the caller must get its own back.
    const Matrix textureBefore = unitZeroTextureMatrix();

    track->render(renderer, 1.0f);

    const auto shadow = sightsOf(true);
    const auto normal = sightsOf(false);
    ASSERT_EQ(shadow.size(), 1u) << "casters only";
    EXPECT_EQ(shadow[0].name, "caster");
    EXPECT_FALSE(shadow[0].colourWrites);
    EXPECT_FALSE(shadow[0].lighting);
    ASSERT_EQ(normal.size(), 2u);
    // P and MV of the shadow camera; the caster saw MV times its world matrix.
    const Matrix bpmvCaster = multiply(kBias, multiply(shadow[0].projection, shadow[0].modelview));
    // The caster's matrix already contains its move to (-2, 0, 0). A further (4, 0, 1) leads to
    // the bystander at (2, 0, 1), so no separate shadow view matrix is needed.
    const Matrix bpmvBystander = multiply(bpmvCaster, translation(4, 0, 1));
    for (const auto& sight : normal) {
        EXPECT_TRUE(sight.colourWrites) << sight.name;
        expectNear(sight.texture, sight.name == "caster" ? bpmvCaster : bpmvBystander, sight.name);
    }
    expectCallerMatrices();
    EXPECT_EQ(unitZeroTextureMatrix(), textureBefore) << "the shadow camera's matrix stays in the scene";
    EXPECT_EQ(GLTest::getInteger(GL_DRAW_BUFFER), drawBuffer);
    EXPECT_EQ(renderer.getRenderTargetName(), "");

    const Core::Ref<Rend::Texture> found = Rend::TextureLibrary::instance()->find("ShadowMapDepth");
    const auto* depthTexture = dynamic_cast<const Rend::DepthTexture*>(found.get());
    ASSERT_NE(depthTexture, nullptr);
    const std::vector<float> depth = depthOf(*depthTexture);
    // Each quad's centre in the map: the caster's depth there, the cleared
    // depth where only the bystander lies.
    const auto at = [&](const Matrix& bpmv, float& expected) {
        // The origin is the quad's own centre. After the division by w, x and y run from 0 to 1
        // across the map, so 0.25 falls on texel 16 of 64, and z is the depth to expect there.
        const auto p = transformPoint(bpmv, 0, 0, 0);
        expected = p[2] / p[3];
        const int x = static_cast<int>(p[0] / p[3] * kShadowSide);
        const int y = static_cast<int>(p[1] / p[3] * kShadowSide);
        EXPECT_TRUE(x >= 0 && x < kShadowSide && y >= 0 && y < kShadowSide) << x << ", " << y;
        // A failed EXPECT does not stop the test, so the clamps keep the index inside the map even
        // when the centre falls outside it.
        return depth.at(static_cast<std::size_t>(std::clamp(y, 0, kShadowSide - 1) * kShadowSide +
                                                 std::clamp(x, 0, kShadowSide - 1)));
    };
    float casterDepth = 0;
    float bystanderDepth = 0;
    const float casterSample = at(bpmvCaster, casterDepth);
    EXPECT_NEAR(casterSample, casterDepth, 1e-3f);
    // Guards the comparison above: were the caster's expected depth close to the cleared 1.0, an
    // empty map would pass it as well.
    EXPECT_LT(casterDepth, 0.99f);
    EXPECT_EQ(at(bpmvBystander, bystanderDepth), 1.0f) << "the bystander casts no shadow";
    EXPECT_LT(bystanderDepth, 0.99f) << "though it lies in the shadow camera's view";
}

TEST_F(SceneEffectShadowGL, WithoutTheShadowMapTheWindowStillDraws)
{
    const auto track = loadLit("enabled");
    ASSERT_TRUE(track);
    // The depth pass writes no colour. A draw or read buffer left switched off after it would keep
    // the normal pass from the window, or the pixel reads below from seeing it.
    const GLint drawBuffer = GLTest::getInteger(GL_DRAW_BUFFER);
    const GLint readBuffer = GLTest::getInteger(GL_READ_BUFFER);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    track->render(renderer, 1.0f);

    // One sight of the caster from the depth pass, then the caster and the bystander from the
    // normal pass.
    EXPECT_EQ(sights().size(), 3u) << "the depth pass ran, on the window";
    EXPECT_EQ(GLTest::getInteger(GL_DRAW_BUFFER), drawBuffer);
    EXPECT_EQ(GLTest::getInteger(GL_READ_BUFFER), readBuffer);
    // The caster's centre in the view camera (z = 10, 90 degrees): x = -2
    // lands at a tenth of the width left of the middle.
    std::array<std::uint8_t, 4> inside{};
    std::array<std::uint8_t, 4> corner{};
    // At distance 10 the 90-degree view reaches 10 to each side, so x = -2 is -0.2 in clip
    // coordinates, and (1 - 0.2) / 2 = 2/5 of the width.
    glReadPixels(GLTest::kWidth * 2 / 5, GLTest::kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside.data());
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner.data());
    // Lies outside both quads, so it must still have the clear colour: neither pass may wipe the
    // caller's background.
    EXPECT_EQ(corner, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_NE(inside, corner) << "the normal pass drew the caster on the window";
}

}
