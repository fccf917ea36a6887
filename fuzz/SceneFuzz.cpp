// Reads the input as a scene resource body with every class registered so
// far, no GL context, a fresh dynamic mesh "wobble" in the mesh library for
// the deformers, skins, morphs, bevels and extrusions to move and a
// reflection mesh to bounce particles off, and a height image "hills" for
// the terrains. The scenes that load (linked as they are read, so chains,
// goals, bones, faces, emitters and operators find their nodes and meshes)
// are updated at a few times, as the scene effect does (no renderer:
// particles step by a frame time of 0, so only stored spawns emit), then the
// resource is written, read back and written again: the same bytes.
#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "img/Image.h"
#include "img/ImageManager.h"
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
        // 17 x 17 rising along x; the terrains only read it.
        Core::Ref<Img::Image2D> hills(new Img::Image2D);
        hills->allocate(17, 17, Img::PixelFormat::Luminance);
        for (std::int32_t y = 0; y < 17; ++y)
            for (std::int32_t x = 0; x < 17; ++x)
                hills->setPixel(x, y, static_cast<std::uint32_t>(15 * x));
        hills->setName("hills");
        Img::ImageManager::instance().add(hills);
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
    {
        // Held here: a scene's update must not depend on the library's list.
        const std::vector<Core::Ref<SG::Scene>> scenes = library.getScenes();
        for (const Core::Ref<SG::Scene>& scene : scenes)
            for (float t : {0.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
                scene->update(t);
                scene->pickCamera(t);
            }
    }

    // What was read can always be written and read back: an exception here
    // is a fault.
    const std::string first = written(*resource);
    // Gone before the bytes are read again, as a package goes before the
    // next: what it holds is charged to the memory total.
    resource.reset();
    library.clear();
    Core::Ref<SG::SceneResource> again(new SG::SceneResource);
    std::istringstream reread(first);
    again->read(reread);
    if (written(*again) != first)
        std::abort();
    library.clear();
    meshes.remove(mesh);
    return 0;
}
