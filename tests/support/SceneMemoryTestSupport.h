#pragma once

// What the scene memory tests share with the writer's, which check its
// count against the same reads: a fixture over a package's memory total
// that starts and ends empty, the nodes they store, and the scenes whose
// last charge is made when they are linked.

#include "MeshTestSupport.h"
#include "NodeKindsTestSupport.h"
#include "SceneTestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/controllers/LaggingControllers.h"
#include "sg/controllers/SkinController.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Model.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace SceneMemoryTest {

class Fixture : public NodeKinds::MemoryFixture {
protected:
    void TearDown() override
    {
        SG::SceneLibrary::instance().clear();
        MeshTest::clearMeshLibrary();
        NodeKinds::MemoryFixture::TearDown();
    }

    // Takes all the room there is.
    void fillTheTotal() { m_rest.set(Core::MemoryTotal::getRoom(), "the rest"); }
};

// A model "arm" over a dynamic mesh of 8 triangles, in the library.
inline Core::Ref<SG::Model> arm()
{
    if (!SG::MeshLibrary::instance().find("fan")) {
        Core::Ref<SG::Mesh> mesh = NodeKinds::fan(8);
        mesh->setFlags(SG::MESH_NORMALS | SG::MESH_DYNAMIC);
        SG::MeshLibrary::instance().add(mesh);
    }
    auto model = SceneTest::makeNode<SG::Model>("arm");
    model->setMesh(SG::MeshLibrary::instance().find("fan"));
    return model;
}

// What a read of the stored scene into `resource` is refused with; what
// the read left stays with the resource.
inline std::string readRefusal(SG::SceneResource& resource, const std::string& stored)
{
    std::istringstream in(stored);
    try {
        resource.read(in);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "read past the total";
    return {};
}

// What a read of the stored scene is refused with.
inline std::string readRefusal(const std::string& stored)
{
    SG::SceneResource resource;
    return readRefusal(resource, stored);
}

// A bone of one weight a vertex, added to the root.
inline Core::Ref<SG::Bone> addWeightedBone(SG::Node& root, const char* name)
{
    auto bone = SceneTest::makeNode<SG::Bone>(name);
    bone->resizeInfluences(1);
    root.addChild(bone);
    return bone;
}

// The model "arm" skinned to the bone, added to the root after it.
inline void addArmSkinnedTo(SG::Node& root, const Core::Ref<SG::Bone>& bone, bool bind)
{
    auto model = arm();
    Core::Ref<SG::SkinController> skin(new SG::SkinController);
    model->addController(skin);
    skin->addBone(bone);
    if (bind)
        skin->bind();
    root.addChild(model);
}

// A charge made when the scene is linked comes after every charge of its
// read, whatever node holds it: a scene whose last charge is a link's, and
// what that charge is named.
struct LastChargeCase {
    const char* name;
    void (*build)(SG::Node& root);
    const char* last;
};

inline void PrintTo(const LastChargeCase& c, std::ostream* out)
{
    *out << c.name;
}

// The model "arm" under a controller of the kind, then a bone "wrist".
template <class Kind>
void controllerBeforeABone(SG::Node& root)
{
    auto model = arm();
    model->addController(Core::Ref<SG::Controller>(new Kind));
    root.addChild(model);
    addWeightedBone(root, "wrist");
}

// The bone after the model is read before the skin is linked.
inline void skinBeforeABone(SG::Node& root)
{
    addArmSkinnedTo(root, addWeightedBone(root, "elbow"), true);
    addWeightedBone(root, "wrist");
}

inline const LastChargeCase kLastCharges[] = {
    {"ASkinBeforeABone", skinBeforeABone, "skin controller \"arm\""},
    {"AVectorSlimeBeforeABone", controllerBeforeABone<SG::VectorSlimeController>,
     "vector slime controller \"arm\""},
    {"LazyPointsBeforeABone", controllerBeforeABone<SG::LazyPointsController>, "lazy points controller \"arm\""},
};

}
