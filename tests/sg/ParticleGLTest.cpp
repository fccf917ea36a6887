/*
 * Draws particle nodes through the renderer and checks what arrives: pixels read back from the
 * frame, the renderer's counters and the vertices left in its buffer. Each test builds a node or a
 * few records, calls draw and then reads. Pixel positions follow from a view centred on (128, 128)
 * with 16 pixels to a world unit at z = 0, so x = -4 lands on 128 - 64. The vertex batch limit is
 * shared by the whole program, so a test that lowers it relies on the fixture to put it back.
 */
#include "NodeKindsGLSupport.h"
#include "sg/NodeDrawing.h"
#include "sg/nodes/ParticleMesh.h"
#include "sg/particles/Particles.h"
#include "rend/BufferObject.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using NodeKinds::kClear;
using NodeKinds::kRed;

class ParticleDraw : public NodeKinds::GLFixture {
protected:
    void TearDown() override
    {
        // The limit outlives the test that set it. Without this reset the batches of 5 or 4
        // vertices chosen below would carry over into later tests.
        SG::setVertexBatchLimit(Rend::Renderer::kMaxVertices);
        NodeKinds::GLFixture::TearDown();
    }

    // Gives a red record that still has time left and stands still, since both positions are the
    // same. A test that needs a dead or moving record changes the copy afterwards.
    static SG::Particle live(const Math::Vector3& position, float size = 0.5f)
    {
        SG::Particle p;
        p.position = position;
        p.previousPosition = position;
        p.size = size;
        p.timeLeft = 1.0f;
        p.colour.set(1, 0, 0, 1);
        return p;
    }

};

TEST_F(ParticleDraw, TheNearSpriteCoversTheFarOneInAnyVertexOrder)
{
    // Near at (0, 0, 1), far at (0.5, 0, -1): the far one is drawn first
    // whatever order the mesh lists them in, so the near one ends on top.
    const std::vector<std::vector<SG::Vertex>> orders = {
        {MeshTest::vertex(0, 0, 1), MeshTest::vertex(0.5f, 0, -1)},
        {MeshTest::vertex(0.5f, 0, -1), MeshTest::vertex(0, 0, 1)}};
    // Clearing before each pass keeps the second order from passing on pixels the first one left
    // behind.
    for (const auto& vertices : orders) {
        renderer.clearColorBuffer();
        SG::ParticleMesh node;
        node.setMesh(MeshTest::makeMesh(vertices, {}));
        node.setSize(0.5f);
        node.setMaterial(MeshTest::blendShader("sprites"));
        ASSERT_TRUE(node.isTransparent());
        draw(node);
        // The quads as written to the renderer's buffer: 12 floats a vertex.
        std::vector<float> written(8 * 12);
        // Both sprites share one material, so a pixel cannot tell which was drawn last. The order
        // is read from the vertices the draw left at the start of the buffer instead.
        Rend::BufferObject* buffer = renderer.getVertexBuffer();
        ASSERT_TRUE(buffer->bind());
        ASSERT_TRUE(buffer->getSubData(0, written.size() * sizeof(float), written.data()));
        buffer->unbind();
        // A quad takes 4 * 12 = 48 floats, and 24 floats on is the corner two vertices later,
        // diagonally opposite. The mean of the two x values is the centre: quad 1 uses floats 48
        // and 72.
        const auto centreX = [&](int quad) {
            return (written[static_cast<std::size_t>(quad * 48)] + written[static_cast<std::size_t>(quad * 48 + 24)]) / 2;
        };
        EXPECT_FLOAT_EQ(centreX(0), 0.5f) << "far first";
        EXPECT_FLOAT_EQ(centreX(1), 0.0f) << "near last";
        EXPECT_EQ(written[11], 1.0f) << "white";
        EXPECT_NE(GLTest::readPixel(128 + 4, 128), kClear);
    }
    // The count runs on over both passes, one node each; clearing the colour buffer does not reset
    // it.
    EXPECT_EQ(renderer.getNodeCount(), 2u);
}

// NaN compares false with every number, so a plain depth comparison would give std::sort an
// inconsistent order. The node has to rank NaN itself, here as nearest, which puts vertex 1 at the
// end and vertex 2 at z = -1 in front.
TEST_F(ParticleDraw, ANaNDepthDrawsLastWithoutBreakingTheSort)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto mesh = MeshTest::makeMesh({MeshTest::vertex(0, 0, 1), MeshTest::vertex(nan, 0, 0),
                                    MeshTest::vertex(0, 0, -1), MeshTest::vertex(3, 0, 0)},
                                   {});
    SG::ParticleMesh node;
    node.setMesh(mesh);
    node.setMaterial(NodeKinds::addShader("m"));
    draw(node);
    const auto& order = node.getSprites();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], 2u) << "the farthest first";
    EXPECT_EQ(order[3], 1u) << "NaN as nearest";
}

// Each half breaks one condition and keeps the other valid: first a material with size 0, then
// size 1 without a material.
TEST_F(ParticleDraw, SizeZeroOrNoMaterialDrawsNothing)
{
    SG::ParticleMesh node;
    node.setMesh(NodeKinds::fan(4));
    node.setMaterial(NodeKinds::addShader("m"));
    node.setSize(0.0f);
    draw(node);
    node.setSize(1.0f);
    node.setMaterial({});
    draw(node);
    EXPECT_EQ(renderer.getNodeCount(), 0u);
    EXPECT_EQ(GLTest::readPixel(128, 128), kClear);
}

TEST_F(ParticleDraw, PointsAndQuadsDrawTheLiveRecordsOnceEach)
{
    SG::Particles particles;
    particles.setDrawFlags(SG::PARTICLES_POINTS | SG::PARTICLES_QUADS);
    particles.getParticles().adopt({live({-4, 0, 0}), live({4, 0, 0})});
    SG::Particle dead = live({0, 4, 0});
    // Exactly 0 already counts as dead for points and quads.
    dead.timeLeft = 0.0f;
    particles.getParticles().push_back(dead);
    draw(particles);
    EXPECT_EQ(renderer.getParticleCount(), 4u) << "two live records, two styles";
    EXPECT_EQ(GLTest::readPixel(128 - 64, 128), kRed);
    EXPECT_EQ(GLTest::readPixel(128 + 64, 128), kRed);
    EXPECT_EQ(GLTest::readPixel(128, 128 + 64), kClear) << "the dead record";
    // The draw must leave no vertex buffer bound, or later code that passes plain memory pointers
    // would have them taken as buffer offsets.
    EXPECT_EQ(GLTest::getInteger(GL_ARRAY_BUFFER_BINDING_ARB), 0);
    GLint colourMaterial = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &colourMaterial);
    EXPECT_EQ(colourMaterial, GL_AMBIENT_AND_DIFFUSE);
}

// With a mesh set, dead records are not skipped as they are for points and quads, so both records
// count. The square reaches 1 unit from its centre; size 0.5 makes that 8 pixels, so the pixel 12
// above the centre stays clear, though at full size (16 pixels) it would be covered.
TEST_F(ParticleDraw, WithAMeshEveryRecordDrawsIt)
{
    SG::Particles particles;
    auto square = MeshTest::makeMesh({MeshTest::vertex(-1, -1, 0), MeshTest::vertex(1, -1, 0),
                                      MeshTest::vertex(1, 1, 0), MeshTest::vertex(-1, 1, 0)},
                                     {MeshTest::triangle(0, 1, 2), MeshTest::triangle(0, 2, 3)});
    square->setFlags(SG::MESH_DYNAMIC);
    square->buildGroups();
    particles.setMesh(square);
    SG::Particle dead = live({0, 4, 0}, 0.5f);
    dead.timeLeft = -1.0f;
    particles.getParticles().adopt({live({-4, 0, 0}), dead});
    draw(particles);
    EXPECT_EQ(renderer.getMeshCount(), 2u);
    EXPECT_EQ(renderer.getParticleCount(), 2u);
    EXPECT_NE(GLTest::readPixel(128, 128 + 64), kClear) << "a dead record is drawn as a mesh";
    EXPECT_EQ(GLTest::readPixel(128, 128 + 64 + 12), kClear) << "scaled by its size";
}

TEST_F(ParticleDraw, StreaksRunFromThePositionTowardThePrevious)
{
    SG::Particles particles;
    particles.setDrawFlags(SG::PARTICLES_STREAKS);
    SG::Particle p = live({0, 0, 0}, 0.5f);
    p.previousPosition.set(-1, 0, 0);
    particles.getParticles().adopt({p});
    draw(particles);
    // Tail at 2 x 0.5 + 1 = 2 units back, half width 0.5.
    EXPECT_EQ(GLTest::readPixel(128 - 24, 128), kRed);
    // The streak ends at the position itself, so nothing lies ahead of it. The next check, 12
    // pixels or 0.75 units to the side, is beyond the half width of 0.5.
    EXPECT_EQ(GLTest::readPixel(128 + 4, 128), kClear);
    EXPECT_EQ(GLTest::readPixel(128 - 24, 128 + 12), kClear);
    EXPECT_EQ(renderer.getParticleCount(), 1u);
}

TEST_F(ParticleDraw, BatchesWithinTheLimitKeepStripsUnbroken)
{
    // Thirteen records need several batches of 5. A strip stays whole only if each batch starts
    // again from the point where the last one ended.
    SG::setVertexBatchLimit(5);
    SG::Particles particles;
    particles.setDrawFlags(SG::PARTICLES_STRIP);
    for (int i = -6; i <= 6; ++i)
        particles.getParticles().push_back(live({static_cast<float>(i), 0, 0}));
    draw(particles);
    // One line from x = -6 to 6: no gap where a batch ends.
    for (int x = 128 - 92; x <= 128 + 92; x += 4)
        EXPECT_NE(GLTest::readPixel(x, 128), kClear) << x;

    renderer.clearColorBuffer();
    // A limit of 5 has room for one whole quad of 4 vertices, so a batch must not be filled up
    // with part of the next quad.
    particles.setDrawFlags(SG::PARTICLES_QUADS);
    draw(particles);
    for (int i = -6; i <= 6; ++i)
        EXPECT_EQ(GLTest::readPixel(128 + 16 * i, 128), kRed) << i;
}

// Five corners do not fit a batch of 4, and closing each batch on itself would draw the wrong
// sides. The pixel at (-4, -2) is touched only by the side from the last corner (-4, 0) back to
// the first (-4, -4).
TEST_F(ParticleDraw, ALoopOverSeveralBatchesIsClosed)
{
    SG::setVertexBatchLimit(4);
    SG::Particles particles;
    particles.setDrawFlags(SG::PARTICLES_LOOP);
    for (const Math::Vector3& corner : {Math::Vector3(-4, -4, 0), Math::Vector3(4, -4, 0), Math::Vector3(4, 4, 0),
                                        Math::Vector3(-4, 4, 0), Math::Vector3(-4, 0, 0)})
        particles.getParticles().push_back(live(corner));
    draw(particles);
    EXPECT_NE(GLTest::readPixel(128 - 64, 128 - 32), kClear) << "the closing side from the last to the first";
    EXPECT_NE(GLTest::readPixel(128, 128 + 64), kClear);
}

}
