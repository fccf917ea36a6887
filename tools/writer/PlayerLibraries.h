#pragma once

// What the player holds by the time it reads the package's scenes, made
// from the description without a display: the images of the image
// resources decoded into the image manager, the render section's textures
// and materials in the texture and shader libraries, and the mesh
// resources imported into the mesh library. Scenes read meanwhile find
// their names as the player's do.

#include "core/Ref.h"
#include "core/Resource.h"
#include "img/Image.h"
#include "rend/Shader.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshResource.h"
#include "writer/Description.h"
#include "writer/MemoryCount.h"
#include "writer/RenderConfig.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Writer {

class PlayerLibraries {
public:
    // Decodes the image resources among the resources, in order, through
    // their stored form as the player reads them, and rasterises the fonts'
    // glyphs, each in a memory total of its own: the writer adds up their
    // charges (chargeOf) with the rest, at their lines.
    explicit PlayerLibraries(const std::vector<Core::Ref<Core::Resource>>& resources);
    // What the player charges for an image or font resource of the list as
    // it reads it, without a line; null for the others and for a resource
    // that makes nothing.
    const Charge* chargeOf(const Core::Resource& resource) const;
    // What the player charges for each image texture of the render section,
    // at the texture's line, in the lines' order.
    const std::vector<Charge>& imageTextureCharges() const { return m_textureCharges; }
    // Why an image resource made no image, by resource name: what its read
    // threw or the decoding library's reason.
    const std::map<std::string, std::string>& imageErrors() const { return m_errors; }
    // The images and meshes leave their libraries; the shader library keeps
    // what it held before, or the render section's materials alone
    // (importing adds one for every surface that has none), and the texture
    // library its textures, as "renderer.rend" is to write them.
    ~PlayerLibraries();
    PlayerLibraries(const PlayerLibraries&) = delete;
    PlayerLibraries& operator=(const PlayerLibraries&) = delete;

    // The texture and shader libraries anew, as the player reads
    // "renderer.rend": the configuration's textures, then its materials, in
    // the lines' order. An image that did not decode is reported at its
    // resource's line (imageErrors), not at its texture's: the texture stays,
    // so the materials find it. A name of a material that finds nothing is
    // reported at its line, with what the name is when it is a name of
    // another kind (kindOf: "a plain resource", empty for none).
    void addRenderSection(const RenderConfig& config, const std::vector<Core::Ref<Core::Resource>>& resources,
                          const std::function<std::string(const std::string&)>& kindOf, Diagnostics& diagnostics);
    // The mesh of the resource into the mesh library; a resource that makes
    // none is reported at the line with the importer's reason. A surface
    // that no material of the render section names draws with the player's
    // default states: warned at the line, with the nearest material's name.
    void importMesh(const SG::MeshResource& resource, int line, Diagnostics& diagnostics);

private:
    void chargeFont(const Core::Resource& resource);

    std::vector<Core::Ref<Img::Image>> m_images;
    // The resources read, which hold their images in the manager.
    std::vector<Core::Ref<Core::Resource>> m_read;
    std::map<const Core::Resource*, Charge> m_charges;
    std::vector<Charge> m_textureCharges;
    // What went wrong with the images that threw or made none, by resource
    // name.
    std::map<std::string, std::string> m_errors;
    std::vector<Core::Ref<SG::Mesh>> m_meshes;
    // What the shader library is to hold afterwards.
    std::vector<Core::Ref<Rend::Shader>> m_materials;
    // The render section's material names.
    std::vector<std::string> m_materialNames;
};

}
