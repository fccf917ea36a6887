#include "writer/RenderConfig.h"

#include "core/Property.h"
#include "img/ImageManager.h"
#include "img/ImageResource.h"
#include "rend/InternalTexture.h"
#include "rend/PBuffer.h"
#include "rend/PBufferTexture.h"
#include "rend/RendResource.h"
#include "rend/ShaderLibrary.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <cstddef>
#include <map>
#include <sstream>
#include <stdexcept>

namespace Writer {

namespace {

struct TextureForm {
    const char* keyword;
    RenderTexture::Kind kind;
    bool sized;
};

constexpr TextureForm kForms[] = {
    {"texture", RenderTexture::Kind::Image, false},
    {"internal", RenderTexture::Kind::Internal, true},
    {"target", RenderTexture::Kind::Target, true},
};

const TextureForm* findForm(const Token& token)
{
    for (const TextureForm& form : kForms)
        if (token.isWord(form.keyword))
            return &form;
    return nullptr;
}

bool readSide(const Token& token, std::int32_t& side)
{
    return toInteger(token, side) && side >= 1 && side <= kMaxTextureSide;
}

// Empty when the line is a texture, else the problem.
std::string readTexture(const Line& line, RenderTexture& texture)
{
    const std::vector<Token>& tokens = line.tokens;
    const TextureForm* form = findForm(tokens[0]);
    if (!form)
        return "expected texture, internal or target, found " + tokens[0].shown();
    const std::size_t count = form->sized ? 4 : 2;
    const std::string usage = form->sized ? std::string(form->keyword) + " <name> <width> <height>"
                                          : std::string(form->keyword) + " <image name>";
    if (tokens.size() != count || !tokens[1].isName())
        return "expected " + usage;
    if (tokens[1].text.empty())
        return "a texture needs a name";
    texture.kind = form->kind;
    texture.name = tokens[1].text;
    texture.line = line.number;
    if (form->sized && (!readSide(tokens[2], texture.width) || !readSide(tokens[3], texture.height)))
        return "width and height are integers from 1 to " + std::to_string(kMaxTextureSide);
    if (!line.children.empty())
        return "a texture holds no indented lines";
    return {};
}

}

RenderConfig readRenderConfig(const Line& section, Diagnostics& diagnostics)
{
    RenderConfig config;
    config.line = section.number;
    // Textures are found by name, the first match winning: a second one of a
    // name would never be found.
    std::map<std::string, int> named;
    for (const Line& line : section.children) {
        RenderTexture texture;
        const std::string problem = readTexture(line, texture);
        if (!problem.empty()) {
            diagnostics.add(line.number, problem);
            continue;
        }
        const auto [first, added] = named.emplace(texture.name, line.number);
        if (!added) {
            diagnostics.add(line.number, "texture " + quoted(texture.name) + " named twice (first at line " +
                                             std::to_string(first->second) + ")");
            continue;
        }
        config.textures.push_back(std::move(texture));
    }
    return config;
}

namespace {

std::string aliasOf(const Core::Resource& resource)
{
    const auto* alias = dynamic_cast<const Core::StringProperty*>(resource.find("Alias").get());
    return alias ? alias->getValue() : std::string();
}

// The images of the description's image resources, decoded in order as the
// player reads them (a cube map names faces decoded before it), and what
// went wrong with those that threw, by resource name. The image manager is
// left as it was.
struct DecodedImages {
    std::vector<Core::Ref<Img::Image>> images;
    std::map<std::string, std::string> errors;

    Core::Ref<Img::Image> find(const std::string& name) const
    {
        for (const Core::Ref<Img::Image>& image : images)
            if (image->getName() == name || image->getAlias() == name)
                return image;
        return {};
    }
};

DecodedImages decodeImages(const std::vector<Core::Ref<Core::Resource>>& resources)
{
    Img::ImageManager& manager = Img::ImageManager::instance();
    const std::size_t before = manager.getImages().size();
    DecodedImages decoded;
    for (const Core::Ref<Core::Resource>& resource : resources) {
        if (!dynamic_cast<const Img::ImageResource*>(resource.get()))
            continue;
        // Through the stored form, as the player gets it.
        std::stringstream bytes;
        resource->write(bytes);
        const Core::Ref<Img::ImageResource> copy(new Img::ImageResource);
        try {
            copy->read(bytes);
        } catch (const std::runtime_error& error) {
            decoded.errors[resource->getName()] = error.what();
        }
    }
    const std::vector<Core::Ref<Img::Image>>& all = manager.getImages();
    if (all.size() > before)
        decoded.images.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    for (const Core::Ref<Img::Image>& image : decoded.images)
        manager.remove(image);
    return decoded;
}

// The first image resource of the name or alias, as the description check found it.
const Core::Resource* imageResource(const std::vector<Core::Ref<Core::Resource>>& resources,
                                    const std::string& name)
{
    for (const Core::Ref<Core::Resource>& resource : resources)
        if (dynamic_cast<const Img::ImageResource*>(resource.get()) &&
            (resource->getName() == name || aliasOf(*resource) == name))
            return resource.get();
    return nullptr;
}

Core::Ref<Rend::Texture> makeTexture(const RenderTexture& texture, const DecodedImages& decoded)
{
    switch (texture.kind) {
    case RenderTexture::Kind::Image: {
        Core::Ref<Rend::TextureImage> image(new Rend::TextureImage);
        image->setImage(decoded.find(texture.name));
        return image;
    }
    case RenderTexture::Kind::Internal: {
        Core::Ref<Rend::InternalTexture> internal(new Rend::InternalTexture);
        internal->setName(texture.name);
        internal->setSize(texture.width, texture.height, internal->getFormat());
        return internal;
    }
    case RenderTexture::Kind::Target: {
        // A plain target carries the name and size without a context.
        Core::Ref<Rend::PBuffer> target(new Rend::PBuffer);
        target->setName(texture.name);
        target->create(texture.width, texture.height, false);
        Core::Ref<Rend::PBufferTexture> targetTexture(new Rend::PBufferTexture);
        targetTexture->setRenderTarget(target);
        return targetTexture;
    }
    }
    return {};
}

}

Core::Ref<Core::Resource> makeRenderResource(const RenderConfig& config,
                                             const std::vector<Core::Ref<Core::Resource>>& resources,
                                             Diagnostics& diagnostics)
{
    const DecodedImages decoded = decodeImages(resources);
    Rend::TextureLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    Rend::TextureLibrary& library = *Rend::TextureLibrary::instance();
    bool reported = false;
    for (const RenderTexture& texture : config.textures) {
        if (texture.kind == RenderTexture::Kind::Image && !decoded.find(texture.name)) {
            const Core::Resource* resource = imageResource(resources, texture.name);
            const std::string name = resource ? resource->getName() : texture.name;
            const auto error = decoded.errors.find(name);
            diagnostics.add(texture.line, "image resource " + quoted(name) + " makes no image" +
                                              (error != decoded.errors.end() ? ": " + error->second : ""));
            reported = true;
            continue;
        }
        library.add(makeTexture(texture, decoded));
    }
    if (reported)
        return {};
    return Core::Ref<Core::Resource>(new Rend::RendResource);
}

}
