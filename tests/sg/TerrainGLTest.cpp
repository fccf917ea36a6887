#include "NodeKindsGLSupport.h"
#include "img/Image.h"
#include "math/Scalar.h"
#include "sg/nodes/Terrain.h"

#include <gtest/gtest.h>

namespace {

using NodeKinds::kClear;
using NodeKinds::kRed;

// A flat 17 x 17 terrain of half-unit spacing, turned to face the camera:
// 8 by 8 units about the origin.
class TerrainDraw : public NodeKinds::GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        ASSERT_TRUE(image->allocate(17, 17, Img::PixelFormat::Luminance));
        terrain.setScale({0.5f, 0.0f, 0.5f});
        terrain.setRotation({0.0f, 1.5707964f, 0.0f});
        terrain.setShader(NodeKinds::addShader("m"));
        terrain.setLit(false);
        terrain.build(image);
    }

    bool normalsZero() const
    {
        for (const SG::Vertex& v : terrain.getVertices())
            if (!(v.normal == Math::Vector3(0, 0, 0)))
                return false;
        return true;
    }

    SG::Terrain terrain;
};

TEST_F(TerrainDraw, TheFirstRenderBuildsAndDrawsTheGrid)
{
    draw(terrain);
    // Levels from the distances in the terrain's own coordinates, where the
    // camera stands 10 along z: the two patches centred at z = 1.75 are
    // nearer than 9 (level 0), the two at z = -2.25 farther (level 1).
    EXPECT_EQ(terrain.getIndices().size(), (2u * 64 + 2u * 16) * 6);
    EXPECT_EQ(countInRow(128, kRed), 128) << "8 units wide";
    EXPECT_EQ(countInColumn(128, kRed), 128);
    EXPECT_EQ(GLTest::readPixel(128 + 70, 128), kClear);
    EXPECT_EQ(renderer.getNodeCount(), 1u);
    EXPECT_EQ(renderer.getTriangleCount(), (2u * 64 + 2u * 16) * 2);
    EXPECT_TRUE(normalsZero()) << "unlit: no normals";
}

TEST_F(TerrainDraw, NothingWithoutMaterialNorUpdate)
{
    terrain.setShader(Core::Ref<Rend::Shader>());
    draw(terrain);
    EXPECT_TRUE(terrain.getIndices().empty());
    EXPECT_EQ(countInRow(128, kRed), 0);
}

TEST_F(TerrainDraw, WithoutACameraTheStoredTrianglesAreDrawn)
{
    renderer.setCamera(nullptr);
    draw(terrain);
    EXPECT_TRUE(terrain.getIndices().empty());
    lookFrom({0, 0, 10}, {0, 0, 0});
    draw(terrain);
    const std::size_t built = terrain.getIndices().size();
    renderer.clearColorBuffer();
    renderer.setCamera(nullptr);
    draw(terrain);
    EXPECT_EQ(terrain.getIndices().size(), built);
    EXPECT_GT(countInRow(128, kRed), 0);
}

// Only heading turns beyond the delta, or moves beyond it, update; a lit
// terrain's normals show when.
TEST_F(TerrainDraw, UpdatesOnlyBeyondTheDeltas)
{
    draw(terrain);
    terrain.setLit(true);
    const float delta = Math::degToRad(5.0f);
    lookFrom({0, 0, 10}, {delta, 1.0f, -1.0f});
    draw(terrain);
    EXPECT_TRUE(normalsZero()) << "heading exactly the delta, pitch and bank: no update";
    lookFrom({5, -5, 15}, {delta, 0, 0});
    draw(terrain);
    EXPECT_TRUE(normalsZero()) << "moves of exactly the delta: no update";
    lookFrom({0, 0, 10}, {delta * 1.01f, 0, 0});
    draw(terrain);
    EXPECT_FALSE(normalsZero());
    EXPECT_EQ(terrain.getVertices()[100].normal.length(), 1.0f);
}

TEST_F(TerrainDraw, ARebuildUpdatesAtTheNextRender)
{
    terrain.setLit(true);
    draw(terrain);
    ASSERT_FALSE(normalsZero());
    Core::Ref<Img::Image2D> smaller(new Img::Image2D);
    ASSERT_TRUE(smaller->allocate(9, 9, Img::PixelFormat::Luminance));
    terrain.build(smaller);
    draw(terrain);
    EXPECT_EQ(terrain.getIndices().size(), 16u * 6);
    EXPECT_FALSE(normalsZero()) << "a lit terrain must not draw black after a rebuild";
}

}
