#pragma once

// Packages made with the scene graph's and the effects' own classes: the
// shows that the scene effect and extrude GL tests load as the player does,
// and what the writer's tests compare the writer's packages with.

#include "MeshTestSupport.h"
#include "NodeKindsTestSupport.h"
#include "SceneTestSupport.h"
#include "core/Package.h"
#include "core/Property.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "efx/TimeRange.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "math/Vector3.h"
#include "params/Variable.h"
#include "rend/Shader.h"
#include "sg/controllers/BevelExtrudeControllers.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Model.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneEffect.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ScenePackageTest {

// The package file of the resources, in the order their load orders give;
// a scene resource stores the scene library as it is now.
inline std::string packageBytes(const std::vector<Core::Ref<Core::Resource>>& resources)
{
    Core::QBCFormat format;
    for (const auto& resource : resources)
        format.add(resource);
    std::ostringstream out;
    format.write(out);
    return out.str();
}

// The track "0 10" of one scene effect "show" over the same range, its
// variables set without the init a change of "Scene" asks for: a package
// holds the name as given, and the player's read binds it.
inline Core::Ref<EFX::Track> sceneEffectTrack(const std::string& scene, float offset = 0.0f,
                                              const std::string& shadows = "disabled")
{
    Core::Ref<EFX::Track> track(new EFX::Track);
    track->setTimeRange(EFX::TimeRange(0, 10));
    Core::Ref<EFX::SceneEffect> effect(new EFX::SceneEffect);
    effect->setName("show");
    effect->setTimeRange(EFX::TimeRange(0, 10));
    auto& name = dynamic_cast<Core::StringVariable&>(*effect->find("Scene"));
    {
        Core::QuietChange quiet(name);
        name.setValue(scene);
    }
    dynamic_cast<Core::FloatVariable&>(*effect->find("Time Offset")).setValue(offset);
    auto& items = dynamic_cast<Core::EnumVariable&>(*effect->find("Shadows"));
    items.selectByName(shadows);
    EXPECT_EQ(items.currentItem()->name, shadows);
    track->addChild(effect);
    return track;
}

// The plane of the extrude tests: the 4 x 4 square of the y = 0 plane about
// the origin, 3 x 3 vertices, two triangles per cell, one material, named
// "plane.msh".
inline Core::Ref<SG::Mesh> plane(std::uint16_t flags)
{
    std::vector<SG::Vertex> vertices;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            vertices.push_back(MeshTest::vertex(-2.0f + 2.0f * static_cast<float>(i), 0,
                                                -2.0f + 2.0f * static_cast<float>(k)));
    const Core::Ref<Rend::Shader> material(new Rend::Shader("plane.material"));
    std::vector<SG::Triangle> triangles;
    const auto v = [](int i, int k) { return static_cast<std::uint32_t>(3 * i + k); };
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 2; ++k) {
            triangles.push_back(MeshTest::triangle(v(i, k), v(i + 1, k), v(i + 1, k + 1), material));
            triangles.push_back(MeshTest::triangle(v(i, k), v(i + 1, k + 1), v(i, k + 1), material));
        }
    auto mesh = MeshTest::makeMesh(vertices, triangles);
    mesh->setName("plane.msh");
    mesh->setFlags(flags);
    mesh->buildGroups();
    mesh->computeBounds();
    return mesh;
}

// The back-right triangle (0, 0, -2), (2, 0, -2), (2, 0, 0).
constexpr std::uint32_t kExtrudedFace = 4;

// A scene "plane" of one model "plane" of the mesh, its face pushed 2 up.
inline Core::Ref<SG::Scene> planeScene(const Core::Ref<SG::Mesh>& mesh)
{
    auto root = SceneTest::makeNode<SG::Group>("root");
    auto model = SceneTest::makeNode<SG::Model>("plane");
    model->setMesh(mesh);
    Core::Ref<SG::ExtrudeController> extrude(new SG::ExtrudeController);
    model->addController(extrude);
    EXPECT_EQ(extrude->addFace(kExtrudedFace, NodeKinds::constant(2.0f), Math::Vector3(0, 1, 0)), 0);
    root->addChild(model);
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("plane");
    scene->setRoot(root);
    return scene;
}

// The "Flags" the plane's mesh resource asks for: dynamic.
constexpr std::int32_t kPlaneResourceFlags = SG::MESH_DYNAMIC;

// The mesh file of a fresh plane, with its normals, stored static.
inline std::string planeMeshFile()
{
    std::ostringstream out;
    SG::MeshLibrary::writeMSH(*plane(SG::MESH_NORMALS | SG::MESH_STATIC), out);
    return out.str();
}

// The mesh resource "plane.msh" of that file, asking for kPlaneResourceFlags.
inline Core::Ref<Core::Resource> planeMeshResource()
{
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName("plane.msh");
    const std::string file = planeMeshFile();
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[file.size()]);
    std::memcpy(data.get(), file.data(), file.size());
    resource->setData(std::move(data), static_cast<std::uint32_t>(file.size()));
    dynamic_cast<Core::IntegerProperty&>(*resource->find("Flags")).setValue(kPlaneResourceFlags);
    return resource;
}

// The package of the plane's mesh resource and of the scene "plane" over a
// dynamic plane of the same name; the scene library is left empty. Nothing
// of that name may be in the mesh library, whose flags the resource would
// store.
inline std::string planePackage()
{
    SG::SceneLibrary::instance().clear();
    SG::SceneLibrary::instance().add(planeScene(plane(SG::MESH_DYNAMIC)));
    const std::string bytes =
        packageBytes({planeMeshResource(), Core::Ref<Core::Resource>(new SG::SceneResource)});
    SG::SceneLibrary::instance().clear();
    return bytes;
}

}
