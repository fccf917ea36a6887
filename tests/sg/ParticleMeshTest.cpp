/*
 * Checks, without a window, how the sprite node copies a mesh's vertices and how particle records
 * are ordered by depth. Setting a mesh sizes the node's positions, depths and sprite order to its
 * vertex count. Rendering then refreshes the positions only while the mesh is flagged dynamic. A
 * particle node is transparent until it gets a mesh, and again once the mesh is taken away.
 */
#include "NodeKindsTestSupport.h"
#include "sg/nodes/ParticleMesh.h"
#include "sg/particles/Particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

class SGParticleMesh : public NodeKinds::Fixture {};

TEST_F(SGParticleMesh, OneSpritePerVertexOfTheMeshSet)
{
    SG::ParticleMesh node;
    const auto mesh = NodeKinds::fan(6);
    node.setMesh(mesh);
    // The fan of 6 has 7 vertices, and the sprite order starts as the vertex order, so the last
    // entry is 6.
    ASSERT_EQ(node.getPositions().size(), 7u);
    EXPECT_EQ(node.getDepths().size(), 7u);
    EXPECT_EQ(node.getSprites()[6], 6u);
    EXPECT_EQ(node.getLocalBounds().radius(), mesh->getBounds().radius());
    node.setMesh({});
    EXPECT_TRUE(node.getPositions().empty());
    EXPECT_EQ(node.getLocalBounds().radius(), mesh->getBounds().radius()) << "kept without a mesh";

    // A name no mesh has leaves the constructed bounds.
    std::string body = NodeKinds::nodeRecord("p");
    TestSupport::appendF32(body, 1.0f);
    TestSupport::appendString(body, "none");
    TestSupport::appendString(body, "");
    SG::ParticleMesh read;
    std::istringstream in(body);
    read.read(in);
    EXPECT_TRUE(read.getPositions().empty());
    EXPECT_EQ(read.getLocalBounds().radius(), 1.0f);
}

TEST_F(SGParticleMesh, ADynamicMeshRefreshesOnlyTheVerticesItStillHas)
{
    SG::ParticleMesh node;
    const auto mesh = NodeKinds::fan(6);
    mesh->setFlags(SG::MESH_DYNAMIC);
    node.setMesh(mesh);
    // The mesh shrinks from 7 vertices to 3 after the node has copied it. The refresh may only
    // read the 3 that are left; the node keeps all 7 entries, and the last 4 hold their old
    // positions.
    mesh->getVertices().resize(3);
    mesh->getVertices()[1].position.set(9, 9, 9);
    SceneTest::NullRenderer renderer;
    node.render(renderer);
    EXPECT_EQ(node.getPositions()[1], Math::Vector3(9, 9, 9));
    EXPECT_EQ(node.getPositions().size(), 7u);

    // A static mesh keeps the positions copied when it was set.
    mesh->setFlags(SG::MESH_STATIC);
    mesh->getVertices()[1].position.set(1, 1, 1);
    node.render(renderer);
    EXPECT_EQ(node.getPositions()[1], Math::Vector3(9, 9, 9));
}

TEST_F(SGParticleMesh, ABlendedMaterialMakesItTransparent)
{
    SG::ParticleMesh node;
    node.setMaterial(MeshTest::blendShader("b"));
    EXPECT_TRUE(node.isTransparent());
    node.setMaterial({});
    EXPECT_FALSE(node.isTransparent());
}

// The comparison has to be a strict order for std::sort: never true both ways round, and false for
// a record against an equal one. That is why NaN against NaN is checked as well as NaN against a
// number.
TEST(SGParticles, FarFirstWithNaNNearest)
{
    SG::Particle a, b, n;
    a.viewDepth = 5;
    b.viewDepth = 1;
    n.viewDepth = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SG::Particles::fartherFirst(a, b));
    EXPECT_FALSE(SG::Particles::fartherFirst(b, a));
    EXPECT_TRUE(SG::Particles::fartherFirst(b, n));
    EXPECT_FALSE(SG::Particles::fartherFirst(n, b));
    EXPECT_FALSE(SG::Particles::fartherFirst(n, n));

    SG::Particles particles;
    EXPECT_TRUE(particles.isDrawable());
    EXPECT_TRUE(particles.isTransparent());
    EXPECT_EQ(particles.getDrawFlags(), SG::PARTICLES_QUADS);
    EXPECT_EQ(particles.getParticles().capacity(), 0u) << "records are reserved when linked, as charged";
    particles.setMesh(NodeKinds::fan(3));
    EXPECT_FALSE(particles.isTransparent());
    particles.setMesh({});
    EXPECT_TRUE(particles.isTransparent());
    const SG::Particle fresh;
    EXPECT_EQ(fresh.colour.x, 255.0f);
    EXPECT_EQ(fresh.timeLeft, 0.0f);
}

}
