#pragma once

// What the scene memory tests share with the writer's, which check its
// count against the same reads: a fixture over a package's memory total
// that starts and ends empty, and the nodes they store.

#include "MeshTestSupport.h"
#include "NodeKindsTestSupport.h"
#include "SceneTestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/controllers/SkinController.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Model.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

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

// What a read of the stored scene is refused with.
inline std::string readRefusal(const std::string& stored)
{
    SG::SceneResource resource;
    std::istringstream in(stored);
    try {
        resource.read(in);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "read past the total";
    return {};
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

}
