/*
 * Fills the process-wide image, texture, shader and mesh libraries and puts them in order again at
 * destruction. The constructor decodes images and records charges and errors; addRenderSection
 * uses both to build the textures and then the materials that look them up; importMesh compares a
 * mesh's surfaces with the material names that step left behind. The calls therefore belong in
 * that order. Since the libraries are singletons, two of these objects alive at once would disturb
 * each other.
 */
#include "writer/PlayerLibraries.h"

#include "core/MemoryTotal.h"
#include "img/ImageManager.h"
#include "img/ImageResource.h"
#include "rend/DepthTexture.h"
#include "rend/FontRaster.h"
#include "rend/FontResource.h"
#include "rend/Framebuffer.h"
#include "rend/GLSLProgram.h"
#include "rend/GLSLResource.h"
#include "rend/ShaderLibrary.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"
#include "sg/mesh/MeshLibrary.h"
#include "writer/MaterialConfig.h"
#include "writer/Nearest.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <sstream>
#include <stdexcept>

namespace Writer {

namespace {

// A target's depth texture has no line of its own in the section, so its name is derived from the
// target's and compared.
bool isTargetDepth(const RenderConfig& config, const std::string& name)
{
    for (const RenderTexture& texture : config.textures)
        if (texture.kind == RenderTexture::Kind::Target && Rend::Framebuffer::depthTextureName(texture.name) == name)
            return true;
    return false;
}

}

// The shader library's content is copied first, so the destructor can put it back when no render
// section replaces it.
PlayerLibraries::PlayerLibraries(const std::vector<Core::Ref<Core::Resource>>& resources)
    : m_materials(Rend::ShaderLibrary::instance()->getShaders())
{
    Img::ImageManager& manager = Img::ImageManager::instance();
    // Images from this index on count as this object's own, which relies on the manager appending.
    // With 3 images before and 5 after, those at index 3 and 4 are kept for removal.
    const std::size_t before = manager.getImages().size();
    for (const Core::Ref<Core::Resource>& resource : resources) {
        if (dynamic_cast<const Rend::FontResource*>(resource.get()))
            chargeFont(*resource);
        if (!dynamic_cast<const Img::ImageResource*>(resource.get()))
            continue;
        // Through the stored form, as the player gets it; a cube map finds
        // faces decoded before it.
        std::stringstream bytes;
        resource->write(bytes);
        const Core::Ref<Img::ImageResource> copy(new Img::ImageResource);
        // Shows afterwards whether the read added an image. A read can return without throwing and
        // still add none; the manager's last error, if there is one, is then recorded as the
        // reason.
        const std::size_t held = manager.getImages().size();
        // Counts from zero, so one resource's charges do not carry over into the next one's.
        Core::MemoryTotal::reset();
        try {
            copy->read(bytes);
        } catch (const std::runtime_error& error) {
            // The loop goes on after a failed read, so the remaining images are still decoded. The
            // copy is dropped and no charge is entered.
            m_errors[resource->getName()] = error.what();
            continue;
        }
        // Its images stay in the manager while it lasts.
        m_read.push_back(copy);
        // The figures come from the copy, but the key is the address of the original: chargeOf
        // answers for the very objects passed to the constructor, not for equal ones. The line
        // stays 0 for the caller to fill in.
        if (copy->getImage())
            m_charges[resource.get()] = Charge{0, Core::MemoryTotal::nameOf(*resource, resource->getName()),
                                               copy->chargedBytes(), false, manager.getLastScratchBytes()};
        // The decoding libraries print nothing; their reason is kept.
        if (manager.getImages().size() == held && !manager.getLastError().empty())
            m_errors[resource->getName()] = manager.getLastError();
    }
    Core::MemoryTotal::reset();
    const std::vector<Core::Ref<Img::Image>>& all = manager.getImages();
    if (all.size() > before)
        m_images.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

// The constructor calls this after its dynamic_cast has matched, which is what makes the
// static_cast below valid.
void PlayerLibraries::chargeFont(const Core::Resource& resource)
{
    const auto& font = static_cast<const Rend::FontResource&>(resource);
    const std::string what = Core::MemoryTotal::nameOf(resource, resource.getName());
    Core::MemoryTotal::reset();
    // The font's own reading reports a font that makes none; it charges
    // nothing then.
    try {
        // Counts the glyph bitmaps while they are rasterised. Its bytes go into the same field
        // that holds the decoder's scratch bytes for an image, apart from the texture's own size.
        Core::MemoryCharge bitmaps;
        const std::vector<Rend::FontGlyph> glyphs =
            Rend::rasteriseFontData(resource.getData(), resource.getSize(), font.getFontSize(), bitmaps, what);
        m_charges[&resource] = Charge{0, what, Rend::fontTextureBytes(glyphs), false, bitmaps.getBytes()};
    } catch (const std::runtime_error&) {
    }
    Core::MemoryTotal::reset();
}

// The pointer stays good as long as this object: the map is filled in the constructor alone, and
// std::map does not move its entries.
const Charge* PlayerLibraries::chargeOf(const Core::Resource& resource) const
{
    const auto found = m_charges.find(&resource);
    return found != m_charges.end() ? &found->second : nullptr;
}

PlayerLibraries::~PlayerLibraries()
{
    for (const Core::Ref<Img::Image>& image : m_images)
        Img::ImageManager::instance().remove(image);
    m_read.clear();
    for (const Core::Ref<SG::Mesh>& mesh : m_meshes)
        SG::MeshLibrary::instance().remove(mesh);
    // Rebuilding from m_materials drops the shaders that mesh import added without needing a list
    // of them. The vector holds either the constructor's copy or the render section's materials.
    Rend::ShaderLibrary::destroy();
    for (const Core::Ref<Rend::Shader>& material : m_materials)
        Rend::ShaderLibrary::instance()->add(material);
}

void PlayerLibraries::addRenderSection(const RenderConfig& config,
                                       const std::vector<Core::Ref<Core::Resource>>& resources,
                                       const std::function<std::string(const std::string&)>& kindOf,
                                       Diagnostics& diagnostics)
{
    // Reading "renderer.rend" replaces what the libraries held.
    Rend::TextureLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    // From here on the destructor restores this section's materials instead of the earlier
    // content.
    m_materials.clear();
    // Fetched after destroy(), since a reference taken before it would be left dangling.
    Rend::TextureLibrary& textures = *Rend::TextureLibrary::instance();
    const auto findImage = [](const std::string& name) { return Img::ImageManager::instance().find(name); };
    m_textureCharges.clear();
    for (const RenderTexture& texture : config.textures) {
        if (texture.kind == RenderTexture::Kind::Image && !findImage(texture.name)) {
            // Errors are keyed by resource name, but a texture line may give the alias, so the
            // alias is first turned into the resource's name. An image already in m_errors adds no
            // second message here, and either way no texture is made.
            const Core::Resource* resource = findImageResource(resources, texture.name);
            const std::string name = resource ? resource->getName() : texture.name;
            if (!m_errors.count(name))
                diagnostics.add(texture.line, "image resource " + quoted(name) + " makes no image");
            continue;
        }
        // Each charges in a total of its own: the writer adds the charges
        // up at their lines.
        Core::MemoryTotal::reset();
        // For an image texture the test above has shown that findImage succeeds, so the
        // dereference in the charge below is valid.
        const Core::Ref<Rend::Texture> made = makeTexture(texture, findImage);
        if (texture.kind == RenderTexture::Kind::Image)
            m_textureCharges.push_back(Charge{
                texture.line, Core::MemoryTotal::nameOf(*made, made->getName()),
                Rend::TextureImage::storageBytes(*findImage(texture.name), made->getFilter())});
        textures.add(made);
    }
    Core::MemoryTotal::reset();

    MaterialNames names;
    names.kindOf = kindOf;
    // The lookups capture config and resources by reference and so must not outlive this call. A
    // texture in the library wins, then an image that failed to decode, then the depth texture of
    // a target.
    names.texture = [this, &config, &resources](const std::string& name) {
        Core::Ref<Rend::Texture> found = Rend::TextureLibrary::instance()->find(name);
        const Core::Resource* image = found ? nullptr : findImageResource(resources, name);
        if (image && m_errors.count(image->getName()))
            // Reported at the image resource; nothing is written.
            return Core::Ref<Rend::Texture>(new Rend::TextureImage);
        if (!found && isTargetDepth(config, name)) {
            // Stands for the target's own, which the player has by then;
            // a texture state stores the name alone.
            Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
            depth->setName(name);
            found = depth;
        }
        return found;
    };
    names.program = [&resources](const std::string& name) {
        for (const Core::Ref<Core::Resource>& resource : resources)
            if (dynamic_cast<const Rend::GLSLResource*>(resource.get()) && resource->getName() == name) {
                // Stands for the one the player builds of the resource; a
                // program state stores the name alone.
                Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
                program->setName(name);
                return Core::Ref<Rend::Program>(program);
            }
        // An empty reference tells the caller that no GLSL resource has the name.
        return Core::Ref<Rend::Program>();
    };
    m_materialNames.clear();
    for (const Material& material : config.materials) {
        // Recorded even when makeShader returns nothing, so importMesh does not also warn that no
        // material names the surface.
        m_materialNames.push_back(material.name);
        const Core::Ref<Rend::Shader> shader = makeShader(material, names, diagnostics);
        if (!shader)
            continue;
        Rend::ShaderLibrary::instance()->add(shader);
        m_materials.push_back(shader);
    }
}

void PlayerLibraries::importMesh(const SG::MeshResource& resource, int line, Diagnostics& diagnostics)
{
    // Holds the reason on both ways of failing: build fills it in when it returns no mesh, the
    // handler when it throws.
    std::string problem;
    Core::Ref<SG::Mesh> mesh;
    try {
        mesh = resource.build(&problem);
    } catch (const std::runtime_error& error) {
        problem = error.what();
    }
    if (!mesh) {
        diagnostics.add(line, "mesh resource " + quoted(resource.getName()) + " makes no mesh: " + problem);
        return;
    }
    m_meshes.push_back(mesh);
    // A set gives one warning per surface name, in sorted order, however many triangles share the
    // surface.
    std::set<std::string> surfaces;
    for (const SG::Triangle& triangle : mesh->getTriangles())
        if (triangle.material)
            surfaces.insert(triangle.material->getName());
    for (const std::string& surface : surfaces) {
        if (std::find(m_materialNames.begin(), m_materialNames.end(), surface) != m_materialNames.end())
            continue;
        std::string warning = "mesh " + quoted(resource.getName()) + ": no material names the surface " +
                              quoted(surface) + ", which draws with the player's default states";
        // front() needs a non-empty list, so a suggestion is made only when there are material
        // names to rank.
        if (!m_materialNames.empty())
            warning += "; is " + quoted(nearestFirst(surface, m_materialNames).front()) + " meant?";
        // A warning, not an error: the mesh is already kept and stays usable.
        diagnostics.warn(line, warning);
    }
}

}
