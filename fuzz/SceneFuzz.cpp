// Reads the input as a scene resource body with every class registered so
// far, no GL context, and a fresh dynamic mesh "wobble" in the mesh library
// for the deformers, skins and morphs to move. The scenes that load (linked
// as they are read, so chains, goals and bones find their nodes) are updated
// at a few times, as the scene effect does, then the resource is written,
// read back and written again: the same bytes.
#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "math/Classes.h"
#include "sg/Classes.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void registerClasses()
{
    static const bool registered = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        return true;
    }();
    (void)registered;
}

// A square of two triangles.
Core::Ref<SG::Mesh> wobble()
{
    std::vector<SG::Vertex> vertices(4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        vertices[i].position.set(corners[i][0], corners[i][1], 0.5f);
        vertices[i].normal.set(0, 0, 1);
    }
    std::vector<SG::Triangle> triangles(2);
    triangles[0].v = {0, 1, 2};
    triangles[1].v = {0, 2, 3};
    Core::Ref<SG::Mesh> mesh(new SG::Mesh(vertices, triangles));
    mesh->setName("wobble");
    mesh->setFlags(SG::MESH_DYNAMIC);
    mesh->computeNormals();
    mesh->computeBounds();
    return mesh;
}

std::string written(const SG::SceneResource& resource)
{
    std::ostringstream out;
    resource.write(out);
    return out.str();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    registerClasses();
    SG::MeshLibrary& meshes = SG::MeshLibrary::instance();
    const Core::Ref<SG::Mesh> mesh = wobble();
    meshes.add(mesh);
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    Core::Ref<SG::SceneResource> resource(new SG::SceneResource);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        resource->read(in);
    } catch (const std::runtime_error&) {
        library.clear();
        meshes.remove(mesh);
        return 0;
    }
    // Held here: a scene's update must not depend on the library's list.
    const std::vector<Core::Ref<SG::Scene>> scenes = library.getScenes();
    for (const Core::Ref<SG::Scene>& scene : scenes)
        for (float t : {0.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
            scene->update(t);
            scene->pickCamera(t);
        }

    // What was read can always be written and read back: an exception here
    // is a fault.
    const std::string first = written(*resource);
    Core::Ref<SG::SceneResource> again(new SG::SceneResource);
    std::istringstream reread(first);
    again->read(reread);
    if (written(*again) != first)
        std::abort();
    library.clear();
    meshes.remove(mesh);
    return 0;
}
