#include "NodeKindsGLSupport.h"
#include "sg/NodeDrawing.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Pipe.h"
#include "sg/nodes/PositionPath.h"
#include "sg/nodes/Ribbon.h"
#include "sg/scene/Collector.h"
#include "sg/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using NodeKinds::kClear;
using NodeKinds::kRed;

class RibbonDraw : public NodeKinds::GLFixture {};

TEST_F(RibbonDraw, TheDefaultRibbonIsOneQuadFacingTheCamera)
{
    SG::Ribbon ribbon;
    ribbon.setMaterial(NodeKinds::addShader("m"));
    // Moving along x by 4 units a second: a trail from x = -4 to 0.
    NodeKinds::addLinearPath(ribbon, {-400, 0, 0}, {400, 0, 0});
    draw(ribbon);
    EXPECT_EQ(ribbon.getEyePosition(), Math::Vector3(0, 0, 10));
    ribbon.postUpdate(0.0f);
    draw(ribbon);
    EXPECT_EQ(countInRow(128, kRed), 64) << "4 units long";
    EXPECT_EQ(countInColumn(128 - 32, kRed), 32) << "2 units wide, facing the camera";
    EXPECT_EQ(GLTest::readPixel(128 + 8, 128), kClear);
    EXPECT_EQ(renderer.getNodeCount(), 1u);
    EXPECT_EQ(renderer.getTriangleCount(), 2u);
}

// A ribbon seen from either side, lit by a directional light shining from
// behind the camera: the side it shows faces the light.
TEST_F(RibbonDraw, IsLitOnTheSideItShows)
{
    struct Side {
        const char* name;
        Math::Vector3 eye;
        // Heading of both the camera and the light.
        float heading;
        // The window column of x = -2, the middle of the trail, seen from
        // 10 units through 90 degrees: 128 -+ 2 / 10 * 128.
        int column;
    };
    const Side sides[] = {{"from the front", {0, 0, 10}, 0.0f, 102}, {"from behind", {0, 0, -10}, 3.14159265f, 153}};
    for (const Side& c : sides) {
        SCOPED_TRACE(c.name);
        renderer.clearColorBuffer();
        SG::Ribbon ribbon;
        ribbon.setMaterial(NodeKinds::addShader("m"));
        NodeKinds::addLinearPath(ribbon, {-400, 0, 0}, {400, 0, 0});
        auto eye = SceneTest::makeNode<SG::PerspectiveCamera>("eye", c.eye);
        eye->setFieldOfView(90);
        eye->setRotation({c.heading, 0, 0});
        eye->updateTransform();
        renderer.setCamera(eye.get());
        draw(ribbon);
        ribbon.postUpdate(0.0f);
        auto sun = SceneTest::makeNode<SG::DirectionalLight>("sun");
        sun->setRotation({c.heading, 0, 0});
        sun->updateTransform();
        ASSERT_NEAR((sun->getDirection() - c.eye * 0.1f).length(), 0.0f, 1e-6f) << "shining from the camera's side";
        renderer.addLight(sun.get());
        ASSERT_TRUE(glIsEnabled(GL_LIGHTING));
        glColor4f(1, 0, 0, 1);
        draw(ribbon);
        renderer.removeAllLights();
        renderer.setCamera(nullptr);
        for (const Math::Vector3& n : ribbon.getNormals())
            EXPECT_NEAR((n - c.eye * 0.1f).length(), 0.0f, 1e-6f) << "the normal faces the eye";
        // The scene's ambient 0.2 and the light's diffuse 0.8 at full
        // incidence make the whole red; facing away, the ambient alone gives 51.
        const auto lit = GLTest::readPixel(c.column, 128);
        EXPECT_GE(lit[0], 254) << "lit, not the ambient 51 of the side turned away";
        EXPECT_EQ(lit[1], 0);
        EXPECT_EQ(lit[2], 0);
    }
}

TEST_F(RibbonDraw, NothingWithoutMaterialOrGeometry)
{
    SG::Ribbon ribbon;
    NodeKinds::addLinearPath(ribbon, {-400, 0, 0}, {400, 0, 0});
    ribbon.postUpdate(0.0f);
    draw(ribbon);
    EXPECT_EQ(countInRow(128, kRed), 0);
    ribbon.setMaterial(NodeKinds::addShader("m"));
    ribbon.setLength(0.5f);
    ribbon.postUpdate(0.0f);
    draw(ribbon);
    EXPECT_EQ(countInRow(128, kRed), 0);
    EXPECT_EQ(renderer.getNodeCount(), 0u);
}

// A trail far from the origin, x = 16 to 20 in the z = -5 plane, in a
// scene: the scene's culling takes it where the camera sees it and drops it
// where it does not, however far the origin lies from either.
TEST_F(RibbonDraw, TheScenesCullingFollowsATrailAwayFromTheOrigin)
{
    struct View {
        const char* name;
        float cameraX;
        bool seen;
    };
    const View views[] = {{"looking at the trail, not the origin", 20.0f, true},
                          {"looking at the origin, not the trail", 0.0f, false}};
    for (const View& c : views) {
        SCOPED_TRACE(c.name);
        renderer.clearColorBuffer();
        const auto root = SceneTest::makeNode<SG::Group>("root");
        const auto ribbon = SceneTest::makeNode<SG::Ribbon>("trail");
        ribbon->setMaterial(NodeKinds::addShader("m"));
        NodeKinds::addLinearPath(*ribbon, {-380, 0, -5}, {420, 0, -5});
        root->addChild(ribbon);
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setRoot(root);
        lookFrom({c.cameraX, 0, 10}, {0, 0, 0});
        scene->update(0.0f);

        SG::CameraCollector collector(camera->getWorldPosition());
        collector.setRoot(root);
        std::vector<Core::Ref<SG::Node>> taken;
        collector.collect(taken);
        EXPECT_EQ(taken.size(), c.seen ? 1u : 0u);

        scene->render(collector, renderer, true, false);
        // The window spans x = 12 to 28 from the trail's camera, 16 pixels a
        // unit: the trail fills columns 64 to 128.
        EXPECT_EQ(countInRow(128, kRed), c.seen ? 64 : 0);
    }
}

class PipeBuild : public NodeKinds::GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        ASSERT_TRUE(GLEW_ARB_vertex_buffer_object);
        pipe.setTimes(0, 2);
        pipe.setMaterial(NodeKinds::addShader("m"));
        // Position(t) = (t, 1, 0).
        NodeKinds::addLinearPath(pipe, {-100, 1, 0}, {100, 1, 0});
    }

    std::vector<float> vertices() const
    {
        std::vector<float> data(static_cast<std::size_t>(pipe.getVertexCount()) * 6);
        pipe.getVertexBuffer()->bind();
        pipe.getVertexBuffer()->getSubData(0, data.size() * sizeof(float), data.data());
        pipe.getVertexBuffer()->unbind();
        return data;
    }

    SG::Pipe pipe;
};

TEST_F(PipeBuild, GrowsOneRingEveryQuarterSecond)
{
    pipe.postUpdate(-0.5f);
    EXPECT_EQ(pipe.getVertexCount(), 0);
    pipe.postUpdate(0.25f);
    EXPECT_EQ(pipe.getRingCount(), 0) << "one ring is not enough";
    EXPECT_FALSE(pipe.getVertexBuffer());

    pipe.postUpdate(1.1f);
    ASSERT_EQ(pipe.getRingCount(), 5);
    EXPECT_EQ(pipe.getVertexCount(), 5 * 8);
    EXPECT_EQ(pipe.getIndexCount(), 4 * 8 * 6);
    EXPECT_EQ(pipe.getVertexCapacity(), 8 * (8 + 2)) << "sized for the whole tube";
    EXPECT_EQ(pipe.getIndexCapacity(), 6 * 8 * 8 + 3 * 8);
    const std::vector<float> v = vertices();
    SG::PositionPath path(pipe);
    const Math::Vector3 last = path.at(1.1f + 0.25f);
    for (int j = 0; j < 8; ++j)
        EXPECT_FLOAT_EQ(v[static_cast<std::size_t>((32 + j) * 6)], last.x) << "the last ring at Position(1.35)";
    // Profile point 0 lies 1 from the ring's centre.
    const Math::Vector3 first(v[32 * 6], v[32 * 6 + 1], v[32 * 6 + 2]);
    EXPECT_FLOAT_EQ((first - last).length(), 1.0f);
    EXPECT_EQ(pipe.getPosition(), Math::Vector3(0, 0, 0));
}

TEST_F(PipeBuild, AFrameThatJumpsPastTheEndCompletesTheTubeAtTheEnd)
{
    pipe.postUpdate(0.6f);
    ASSERT_EQ(pipe.getRingCount(), 3);
    pipe.postUpdate(10.0f);
    EXPECT_EQ(pipe.getRingCount(), 8) << "ceil(4 x 2)";
    const std::vector<float> v = vertices();
    SG::PositionPath path(pipe);
    EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(7 * 8 * 6)], path.at(2.0f + 0.25f).x) << "built at the end, not at t";

    // Finished: later frames leave it as it is.
    pipe.setPosition({5, 5, 5});
    pipe.postUpdate(11.0f);
    EXPECT_EQ(pipe.getRingCount(), 8);
    EXPECT_EQ(pipe.getPosition(), Math::Vector3(0, 0, 0));
    EXPECT_EQ(vertices(), v);

    pipe.postUpdate(-1.0f);
    EXPECT_EQ(pipe.getVertexCount(), 0) << "seeking before the start empties it";
}

TEST_F(PipeBuild, UndrawablePipesKeepWhatTheyHave)
{
    pipe.postUpdate(1.0f);
    const int rings = pipe.getRingCount();
    pipe.setDrawable(false);
    pipe.postUpdate(1.5f);
    EXPECT_EQ(pipe.getRingCount(), rings);
}

// 32 segments over 70 s at 60 rings a second: every ring, the last at the
// end of the path.
TEST_F(PipeBuild, ALongPipeOfARealShowIsBuiltInFull)
{
    pipe.setTimes(0, 70);
    pipe.setRate(60);
    pipe.setSegments(32);
    pipe.postUpdate(80.0f);
    ASSERT_EQ(pipe.getRingCount(), 4200);
    EXPECT_EQ(pipe.getVertexCount(), 4200 * 32);
    EXPECT_EQ(pipe.getIndexCount(), 4199 * 32 * 6);
    const std::vector<float> v = vertices();
    SG::PositionPath path(pipe);
    EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(4199 * 32 * 6)], path.at(70.0f + 1.0f / 60.0f).x);
    std::vector<std::string> lowered;
    pipe.describeLowered(lowered);
    EXPECT_TRUE(lowered.empty());
}

struct LongPipe {
    const char* name;
    float end;
    std::int32_t rate;
    std::int32_t segments;
};

void PrintTo(const LongPipe& c, std::ostream* out)
{
    *out << c.name;
}

class PipePastTheBudget : public PipeBuild, public ::testing::WithParamInterface<LongPipe> {};

// Fewer rings, still from the start to the end of the path, and a
// cross-section of fewer points of the same curve.
TEST_P(PipePastTheBudget, KeepsItsWholeLength)
{
    const LongPipe& c = GetParam();
    pipe.setTimes(0, c.end);
    pipe.setRate(c.rate);
    pipe.setSegments(c.segments);
    pipe.postUpdate(c.end + 1.0f);
    const std::int64_t segments = std::min(c.segments, SG::Pipe::kMaxSegments);
    ASSERT_GE(pipe.getRingCount(), 2);
    EXPECT_LE(pipe.getVertexCount(), SG::Pipe::kMaxVertices);
    EXPECT_EQ(pipe.getVertexCount(), pipe.getRingCount() * segments);
    const std::vector<float> v = vertices();
    SG::PositionPath path(pipe);
    // Ring centres: the first a step past the start, the last a step past the end.
    const auto centre = [&](std::int64_t ring) {
        float x = 0.0f;
        for (std::int64_t j = 0; j < segments; ++j)
            x += v[static_cast<std::size_t>((ring * segments + j) * 6)];
        return x / static_cast<float>(segments);
    };
    const float step = c.end / static_cast<float>(pipe.getRingCount());
    EXPECT_NEAR(centre(0), path.at(step).x, step);
    EXPECT_NEAR(centre(pipe.getRingCount() - 1), path.at(c.end).x, 2 * step);
    // The cross-section keeps radius 1 of the default curve.
    const Math::Vector3 first(v[0], v[1], v[2]);
    EXPECT_NEAR(first.distance(path.at(step)), 1.0f, 0.1f);
    std::vector<std::string> lowered;
    pipe.describeLowered(lowered);
    EXPECT_FALSE(lowered.empty());
}

const LongPipe kLongPipes[] = {
    {"ManyRings", 100.0f, 10000, 32},
    {"HugeSpan", 1e6f, 100, 8},
    {"ManySegments", 2.0f, 4, 1 << 20},
};

INSTANTIATE_TEST_SUITE_P(Pipes, PipePastTheBudget, ::testing::ValuesIn(kLongPipes), TestSupport::CaseName());

TEST_F(PipeBuild, DrawsTheTubeAfterGrowing)
{
    // A tube along x through the middle of the view.
    SG::Pipe tube;
    tube.setTimes(-4, 4);
    tube.setRate(1);
    tube.setMaterial(NodeKinds::addShader("m"));
    NodeKinds::addLinearPath(tube, {-100, 0, 0}, {100, 0.001f, 0});
    tube.postUpdate(4.0f);
    ASSERT_GT(tube.getIndexCount(), 0);
    draw(tube);
    EXPECT_EQ(GLTest::readPixel(128, 128), kRed);
    EXPECT_EQ(GLTest::readPixel(128, 128 + 32), kClear) << "radius about 1";
    EXPECT_GT(renderer.getTriangleCount(), 0u);
    EXPECT_EQ(GLTest::getInteger(GL_ARRAY_BUFFER_BINDING_ARB), 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
}

}
