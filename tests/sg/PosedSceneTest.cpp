/*
 * Builds a scene with an inverse-kinematics arm, a skinned model and a morphed model, stores it,
 * reads it back and updates the reread scene at three times. The arm and its goal hang below a
 * mirrored rig, while both models deform one dynamic mesh that also stands in the mesh library.
 * The checks look at the reread hand and at that shared mesh.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "sg/controllers/IKChain.h"
#include "sg/controllers/MorphController.h"
#include "sg/controllers/SkinController.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Model.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

using SceneTest::makeNode;

// The scene fuzz target's dynamic square "wobble".
Core::Ref<SG::Mesh> square(const std::string& name, float z, std::uint16_t flags)
{
    std::vector<SG::Vertex> vertices;
    // The first corner names its type and so fixes the element type for the bare braces after it.
    // The corners run round the square, so triangles 0-1-2 and 0-2-3 meet along its diagonal.
    for (const auto& c : {std::array<float, 2>{0, 0}, {1, 0}, {1, 1}, {0, 1}})
        vertices.push_back(MeshTest::vertex(c[0], c[1], z));
    auto mesh = MeshTest::makeMesh(vertices, {MeshTest::triangle(0, 1, 2), MeshTest::triangle(0, 2, 3)});
    mesh->setName(name);
    mesh->setFlags(flags);
    return mesh;
}

// The position is relative to the parent: the elbow at (1, 0.25, 0) and the hand at (1, 0, 0)
// below it put the hand at (2, 0.25, 0) from the shoulder.
template <class T>
Core::Ref<T> under(const Core::Ref<SG::Node>& parent, const std::string& name,
                   const Math::Vector3& position = Math::Vector3(0, 0, 0))
{
    auto node = makeNode<T>(name, position);
    parent->addChild(node);
    return node;
}

class PosedScene : public NodeKinds::Fixture {};

// As the scene fuzz target does: a scene with an inverse-kinematics arm, a
// skinned model and a morphed model reads, updates without a renderer and
// writes back the same bytes.
TEST_F(PosedScene, ChainSkinAndMorphReadUpdateAndWriteBack)
{
    // A failed ASSERT returns before the clearing at the end, so the library is cleared here too.
    MeshTest::clearMeshLibrary();
    auto mesh = square("wobble", 0.5f, SG::MESH_DYNAMIC);
    SG::MeshLibrary::instance().add(mesh);

    auto root = makeNode<SG::Group>("root");
    auto solver = under<SG::IKController>(root, "solver");
    auto rig = under<SG::Group>(root, "rig");
    // The arm and the goal lie at z = 0, which the mirroring leaves in place, so (1, 1, 0) in the
    // rig is also (1, 1, 0) in the world.
    rig->setScale(Math::Vector3(1, 1, -1));
    auto shoulder = under<SG::Group>(rig, "shoulder");
    // Bent: a straight arm visited from the shoulder first would point at
    // the goal and then see it straight ahead at every joint.
    auto elbow = under<SG::Group>(shoulder, "elbow", Math::Vector3(1, 0.25f, 0));
    auto hand = under<SG::Group>(elbow, "hand", Math::Vector3(1, 0, 0));
    for (const Core::Ref<SG::Group>& parent : {shoulder, elbow}) {
        auto joint = under<SG::IKJoint>(parent, parent->getName() + " joint");
        joint->setRotate(2, true);
        joint->setRotateLow(Math::Vector3(-3, -3, -3));
        joint->setRotateHigh(Math::Vector3(3, 3, 3));
        joint->setRotateDamping(Math::Vector3(1, 1, 1));
        solver->addJoint(joint);
    }
    auto slide = under<SG::IKJoint>(hand, "hand joint");
    slide->setTranslate(1, true);
    slide->setTranslateLow(Math::Vector3(-0.5f, -0.5f, -0.5f));
    slide->setTranslateHigh(Math::Vector3(0.5f, 0.5f, 0.5f));
    slide->setTranslateDamping(Math::Vector3(0.5f, 0.5f, 0.5f));
    solver->addJoint(slide);
    auto goal = under<SG::IKGoal>(rig, "goal", Math::Vector3(1, 1, 0));
    // The hand is expected at the goal's own position at the end, not at the shoulder named here.
    goal->setTarget(shoulder);
    goal->setEffector(hand);
    goal->setWeight(1.0f);
    solver->addGoal(goal);

    auto b1 = under<SG::Bone>(root, "b1", Math::Vector3(0, 0, 0));
    auto b2 = under<SG::Bone>(root, "b2", Math::Vector3(0, 0, 1));
    // One radius is negative, so binding, storing and updating all meet that case.
    b1->setRadius(-1.0f);
    b2->setRadius(2.0f);
    auto skinned = under<SG::Model>(root, "skinned");
    skinned->setMesh(mesh);
    Core::Ref<SG::SkinController> skin(new SG::SkinController);
    skinned->addController(skin);
    skin->addBone(b1);
    skin->addBone(b2);

    auto morphed = under<SG::Model>(root, "morphed");
    // This is the skinned model's mesh too, so the last check reads what the later controller left
    // in it.
    morphed->setMesh(mesh);
    Core::Ref<SG::MorphController> morph(new SG::MorphController);
    morphed->addController(morph);
    // The target at z = 0 adds nothing to the height checked at the end: 0.5625 comes from z = 1
    // and -0.25 from z = 2, a weight of -0.125, which makes 0.3125.
    for (float z : {0.0f, 1.0f, 2.0f})
        morph->addTarget(square("target " + std::to_string(static_cast<int>(z)), z, SG::MESH_STATIC));
    dynamic_cast<Core::FloatVariable&>(*morph->find("Amount")).setValue(0.5f);
    // The bones' world positions come with the first update.
    root->update(0.0f);
    skin->bind();

    const auto reread = SceneTest::reloadScene(SceneTest::storeScene(root, "posed"));
    ASSERT_TRUE(reread);
    for (float t : {0.0f, 1.5f, 3.0f})
        reread->update(t);
    const auto* movedHand = dynamic_cast<SG::Node*>(reread->getRoot()->find("hand").get());
    ASSERT_TRUE(movedHand);
    EXPECT_LT((movedHand->getWorldPosition() - Math::Vector3(1, 1, 0)).length(), 1e-3f);
    for (const SG::Vertex& v : mesh->getVertices())
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    // The morph runs last: half between the first two targets, the third
    // pulling back.
    EXPECT_FLOAT_EQ(mesh->getVertex(2).position.z, 0.5625f - 0.25f);

    SceneTest::expectScenesRewriteUnchanged();
    MeshTest::clearMeshLibrary();
}

}
