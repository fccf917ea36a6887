// The sample show's object and scene as tools/showscene makes them and the
// player reads them, against what was worked out by hand: the object a cube
// of edge 2 about the origin in the player's axes (the show sees its front
// and top all through the turn and each side at one end of it; whoever
// opens the object sees every face), the scene's sparks a ball about their
// centre.
#include "TestRenderer.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "math/Random.h"
#include "rend/ShaderLibrary.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"
#include "showscene/CubeObject.h"
#include "showscene/CubeScene.h"
#include "writer/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

using ShowSceneAxes = std::array<double, 3>;

double showSceneDot(const ShowSceneAxes& a, const ShowSceneAxes& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

ShowSceneAxes showSceneCross(const ShowSceneAxes& a, const ShowSceneAxes& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

ShowSceneAxes showSceneAxes(const Math::Vector3& v)
{
    return {v.x, v.y, v.z};
}

// A face by its outward normal and, seen from outside, its up; right is up
// x normal. The sides are the textured ones; up is y on them.
struct ShowSceneFace {
    const char* name;
    ShowSceneAxes normal;
    ShowSceneAxes up;
    const char* surface;
};

constexpr ShowSceneFace kShowSceneFaces[] = {
    {"front", {0, 0, 1}, {0, 1, 0}, ShowScene::kSidesSurface},
    {"back", {0, 0, -1}, {0, 1, 0}, ShowScene::kSidesSurface},
    {"right", {1, 0, 0}, {0, 1, 0}, ShowScene::kSidesSurface},
    {"left", {-1, 0, 0}, {0, 1, 0}, ShowScene::kSidesSurface},
    {"top", {0, 1, 0}, {0, 0, -1}, ShowScene::kCapsSurface},
    {"bottom", {0, -1, 0}, {0, 0, 1}, ShowScene::kCapsSurface},
};

constexpr double kShowSceneTolerance = 1e-5;

class ShowSceneOutput : public testing::Test {
protected:
    void TearDown() override
    {
        SG::SceneLibrary::instance().clear();
        if (m_mesh)
            SG::MeshLibrary::instance().remove(m_mesh);
        Rend::ShaderLibrary::destroy();
        Core::CreatorRegistry::destroyInstance();
    }

    // As the player's read of the show's mesh resource builds it.
    Core::Ref<SG::Mesh> imported()
    {
        const std::string object = ShowScene::cubeObject();
        SG::MeshResource resource;
        resource.setName(ShowScene::kMeshName);
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[object.size()]);
        std::memcpy(bytes.get(), object.data(), object.size());
        resource.setData(std::move(bytes), static_cast<std::uint32_t>(object.size()));
        std::string problem;
        m_mesh = resource.build(&problem);
        EXPECT_TRUE(m_mesh) << problem;
        return m_mesh;
    }

    Core::Ref<SG::Mesh> m_mesh;
};

// Each face two triangles over its four corners, wound counter-clockwise
// and lit flat from outside, under its surface; each side holds the whole
// picture the right way up seen from outside (the first row at the top).
TEST_F(ShowSceneOutput, IsACubeWhoseSidesShowThePictureTheRightWayUp)
{
    const Core::Ref<SG::Mesh> made = imported();
    ASSERT_TRUE(made);
    const SG::Mesh& mesh = *made;
    ASSERT_EQ(mesh.getTriangleCount(), 12u);
    for (const ShowSceneFace& face : kShowSceneFaces) {
        SCOPED_TRACE(face.name);
        const ShowSceneAxes right = showSceneCross(face.up, face.normal);
        const bool side = std::strcmp(face.surface, ShowScene::kSidesSurface) == 0;
        int triangles = 0;
        std::set<std::pair<int, int>> corners;
        for (const SG::Triangle& triangle : mesh.getTriangles()) {
            std::array<ShowSceneAxes, 3> p;
            for (std::size_t i = 0; i < 3; ++i)
                p[i] = showSceneAxes(mesh.getVertices()[triangle.v[i]].position);
            const ShowSceneAxes winding =
                showSceneCross({p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]},
                               {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]});
            // Counter-clockwise seen from outside: its winding along the normal.
            if (showSceneDot(winding, face.normal) < 0.9 * std::sqrt(showSceneDot(winding, winding)))
                continue;
            ++triangles;
            EXPECT_EQ(triangle.material ? triangle.material->getName() : "", face.surface);
            for (std::size_t i = 0; i < 3; ++i) {
                const SG::Vertex& vertex = mesh.getVertices()[triangle.v[i]];
                const double along = showSceneDot(p[i], face.normal);
                const double across = showSceneDot(p[i], right);
                const double height = showSceneDot(p[i], face.up);
                EXPECT_NEAR(along, 1.0, kShowSceneTolerance);
                EXPECT_NEAR(std::fabs(across), 1.0, kShowSceneTolerance);
                EXPECT_NEAR(std::fabs(height), 1.0, kShowSceneTolerance);
                corners.insert({across > 0 ? 1 : -1, height > 0 ? 1 : -1});
                const ShowSceneAxes normal = showSceneAxes(vertex.normal);
                for (std::size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(normal[k], face.normal[k], kShowSceneTolerance) << "lit flat";
                if (side) {
                    EXPECT_NEAR(vertex.texCoord.x, (across + 1.0) / 2.0, kShowSceneTolerance);
                    EXPECT_NEAR(vertex.texCoord.y, (1.0 - height) / 2.0, kShowSceneTolerance);
                }
            }
        }
        EXPECT_EQ(triangles, 2);
        EXPECT_EQ(corners.size(), 4u);
    }
}

// A renderer without a window whose frames come a sixtieth of a second
// apart: the time the sparks step by.
class ShowSceneClock : public GLTest::NullRenderer {
public:
    double getFrameTime() override { return 1.0 / 60.0; }
};

// The show's sparks over their first second and a half at 60 frames a
// second: thrown out of a ball of 0.06 at 0.725 to 0.975 a second for 0.8 to
// 1 s, the first of them are past 0.8 from the centre before they die, new
// ones keep the ball full once they have, and no spark strays past 1.1,
// which the camera keeps in view. The scene file holds the one scene, made
// as often as it is asked for, and making it leaves the scene and mesh
// libraries as it found them.
TEST_F(ShowSceneOutput, SparksFillABallOfRadiusAboutOneAroundTheirCentre)
{
    Writer::registerClasses();
    Math::setRandomSeed(1);
    // The scene's model names the object's mesh, read first as the player
    // reads the show's mesh resource.
    ASSERT_TRUE(imported());
    const std::string object = ShowScene::cubeObject();
    const std::string contents = ShowScene::cubeScenes(object);
    EXPECT_TRUE(ShowScene::cubeScenes(object) == contents) << "made again, it holds more or other scenes";
    EXPECT_TRUE(SG::SceneLibrary::instance().getScenes().empty());
    EXPECT_EQ(SG::MeshLibrary::instance().getMeshes().size(), 1u) << "it left a mesh of its own";
    std::istringstream in(contents);
    // Its scenes leave the library with it.
    SG::SceneResource resource;
    resource.readContents(in);
    ASSERT_EQ(SG::SceneLibrary::instance().getScenes().size(), 1u);
    const Core::Ref<SG::Scene> scene = SG::SceneLibrary::instance().find(ShowScene::kSceneName);
    ASSERT_TRUE(scene);
    auto* sparks = dynamic_cast<SG::Particles*>(scene->getRoot()->find("sparks").get());
    ASSERT_TRUE(sparks);

    // 2.7 above the cube's middle.
    const ShowSceneAxes centre{0.0, 2.7, 0.0};
    ShowSceneClock clock;
    double farthest = 0.0;
    for (int frame = 1; frame <= 90; ++frame) {
        scene->update(ShowScene::kTurnStart + static_cast<float>(frame) / 60.0f);
        int alive = 0;
        for (const SG::Particle& spark : sparks->getParticles()) {
            if (spark.timeLeft <= 0.0f)
                continue;
            ++alive;
            // They fade by 0.9 of their energy a second of their age.
            ASSERT_NEAR(spark.energy, 1.0f - 0.9f * (spark.lifetime - spark.timeLeft), 1e-4f) << "frame " << frame;
            const ShowSceneAxes p = showSceneAxes(spark.position);
            const ShowSceneAxes d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
            farthest = std::max(farthest, std::sqrt(showSceneDot(d, d)));
        }
        ASSERT_LE(farthest, 1.1) << "frame " << frame;
        // Once the first sparks have died (none lives a second), new ones
        // keep the ball full: 150 a second living 0.9 s on average, some 135.
        if (frame > 60) {
            EXPECT_GE(alive, 120) << "frame " << frame;
            EXPECT_LE(alive, 150) << "frame " << frame;
        }
    }
    EXPECT_GT(farthest, 0.8);
}

}
