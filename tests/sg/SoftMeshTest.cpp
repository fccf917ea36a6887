/*
 * Steps a soft mesh built on a six-sided fan and checks its points, its constraints and the
 * vertices it writes back. setMesh derives points and constraints from the mesh, and postUpdate
 * then takes the node's stored position and rotation as input and resets them. No renderer exists,
 * so the frame time is 0 and the expected positions follow from the pinned vertex alone.
 */
#include "NodeKindsTestSupport.h"
#include "rend/Renderer.h"
#include "sg/nodes/SoftMesh.h"

#include <gtest/gtest.h>

namespace {

class SoftMeshStep : public NodeKinds::Fixture {
protected:
    void SetUp() override
    {
        NodeKinds::Fixture::SetUp();
        ASSERT_EQ(Rend::Renderer::instance, nullptr) << "frame time 0";
        mesh = NodeKinds::fan(6);
        // Copied before any step, so later writes to the mesh do not change it.
        rest = positions();
        soft.setMesh(mesh);
    }

    std::vector<Math::Vector3> positions() const
    {
        std::vector<Math::Vector3> all;
        for (const SG::Vertex& v : mesh->getVertices())
            all.push_back(v.position);
        return all;
    }

    Core::Ref<SG::Mesh> mesh;
    std::vector<Math::Vector3> rest;
    SG::SoftMesh soft;
};

TEST_F(SoftMeshStep, OnePointPerVertexAndAConstraintPerEdge)
{
    EXPECT_EQ(soft.getPoints().size(), 7u);
    // Six triangles have 18 sides, and each of the 6 spokes is shared by two of them: 18 - 6 = 12.
    ASSERT_EQ(soft.getConstraints().size(), 12u) << "6 border edges and 6 spokes";
    EXPECT_FLOAT_EQ(soft.getConstraints()[0].restLengthSquared,
                    (rest[soft.getConstraints()[0].second] - rest[soft.getConstraints()[0].first]).lengthSquared());
}

TEST_F(SoftMeshStep, AStoredPositionMovesThePinnedVertexThereAndBack)
{
    const Math::Vector3 p(0.5f, -1.0f, 2.0f);
    soft.setPosition(p);
    soft.postUpdate(0.0f);
    EXPECT_EQ(mesh->getVertices()[0].position, rest[0] + p);
    EXPECT_EQ(soft.getPosition(), Math::Vector3(0, 0, 0));
    // The position was reset to 0, so this step puts the pinned vertex back at its rest place:
    // offsets count from rest and do not add up.
    soft.postUpdate(0.0f);
    EXPECT_EQ(mesh->getVertices()[0].position, rest[0]);
}

TEST_F(SoftMeshStep, WithFrameTimeZeroARotationMovesNothing)
{
    soft.setRotation({1.0f, 0.5f, 0.25f});
    soft.postUpdate(0.0f);
    soft.postUpdate(0.0f);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        EXPECT_NEAR((mesh->getVertices()[i].position - rest[i]).length(), 0.0f, 1e-6f) << i;
    }
    EXPECT_EQ(soft.getRotation(), Math::Vector3(0, 0, 0));
}

TEST_F(SoftMeshStep, CoincidentEndsWithoutRestLengthAndAShrunkMeshAreSafe)
{
    // Every vertex at one place: every constraint of rest length 0 meets 0 / 0.
    for (SG::Vertex& v : mesh->getVertices())
        v.position.set(1, 1, 1);
    // Set again so that the constraints take their rest lengths from the collapsed positions.
    soft.setMesh(mesh);
    soft.postUpdate(0.0f);
    for (const SG::Vertex& v : mesh->getVertices())
        EXPECT_EQ(v.position, Math::Vector3(1, 1, 1));
    // The soft mesh still holds seven points and their constraints while the mesh now has two
    // vertices.
    mesh->getVertices().resize(2);
    soft.setPosition({1, 0, 0});
    soft.postUpdate(0.0f);
    EXPECT_EQ(mesh->getVertices()[0].position, Math::Vector3(2, 1, 1));
}

TEST(SoftMesh, WithoutEdgesOrMeshNoPointsAndNoStep)
{
    auto flat = MeshTest::makeMesh({MeshTest::vertex(0, 0, 0), MeshTest::vertex(1, 0, 0), MeshTest::vertex(0, 1, 0)},
                                   {MeshTest::triangle(0, 1, 2)});
    SG::SoftMesh soft;
    soft.setMesh(flat);
    EXPECT_TRUE(soft.getPoints().empty());
    // Without points postUpdate does not consume this position, so it stays (1, 2, 3) instead of
    // going back to 0.
    soft.setPosition({1, 2, 3});
    soft.postUpdate(0.0f);
    EXPECT_EQ(flat->getVertices()[0].position, Math::Vector3(0, 0, 0));
    EXPECT_EQ(soft.getPosition(), Math::Vector3(1, 2, 3)) << "no step";
    soft.setMesh(Core::Ref<SG::Mesh>());
    EXPECT_EQ(soft.getLocalBounds().radius(), 1.0f);
    soft.postUpdate(0.0f);
}

}
