/*
 * Builds small scenes in memory and returns the bytes a scene resource writes for them. Each
 * builder hangs its nodes under a root, then passes the scene through the process-wide scene
 * library, because the resource takes its scenes from there and not from an argument. The library
 * has to be empty before a call, or its other scenes would be written too.
 */
#include "SceneFiles.h"

#include "core/MemoryTotal.h"
#include "img/Image.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Terrain.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <sstream>
#include <stdexcept>

namespace SceneFiles {

namespace {

// The library's one scene as a scene resource holds it; the library is
// left empty.
std::string contentsOf(const Core::Ref<SG::Scene>& scene)
{
    SG::SceneLibrary::instance().add(scene);
    std::ostringstream contents;
    SG::SceneResource().writeContents(contents);
    // Clearing after the write keeps this scene out of the next call's contents.
    SG::SceneLibrary::instance().clear();
    return contents.str();
}

}

std::string terrains(int count, const std::string& heightName, int side)
{
    Core::Ref<Img::Image2D> height(new Img::Image2D);
    // A refused allocation stops here, before a terrain is built over an image without pixels.
    if (!height->allocate(side, side, Img::PixelFormat::Luminance))
        throw std::runtime_error("no height image of that side");
    height->setName(heightName);
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("hills");
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    for (int k = 0; k < count; ++k) {
        // Only the terrain's name and image are written: its grid need not
        // fit the total beside the others'.
        Core::MemoryTotal::reset();
        Core::Ref<SG::Terrain> terrain(new SG::Terrain);
        terrain->setName("hill " + std::to_string(k));
        terrain->build(height);
        root->addChild(terrain);
    }
    scene->setRoot(root);
    const std::string contents = contentsOf(scene);
    // The loop resets before each terrain, so the last one's charge is still held at this point.
    Core::MemoryTotal::reset();
    return contents;
}

std::string bone(const std::string& boneName, int weights)
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("arm");
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    Core::Ref<SG::Bone> bone(new SG::Bone);
    bone->setName(boneName);
    // The count must not be negative, as the cast would turn -1 into a huge size.
    bone->resizeInfluences(static_cast<std::size_t>(weights));
    root->addChild(bone);
    scene->setRoot(root);
    return contentsOf(scene);
}

}
