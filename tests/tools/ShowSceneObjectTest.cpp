// The sample show's LightWave object as the player imports it, against a
// cube of edge 2 about the origin worked out by hand in the player's axes.
// The show sees its front and top all through the turn and each side in
// turn at one end of it; whoever opens the object sees every face.
#include "TestSupport.h"
#include "rend/ShaderLibrary.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"
#include "showscene/CubeObject.h"
#include "showscene/CubeScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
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

class ShowSceneObject : public testing::Test {
protected:
    void TearDown() override
    {
        if (m_mesh)
            SG::MeshLibrary::instance().remove(m_mesh);
        Rend::ShaderLibrary::destroy();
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
TEST_F(ShowSceneObject, IsACubeWhoseSidesShowThePictureTheRightWayUp)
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

}
