/*
 * Reads the lines of a render section into a RenderConfig and builds texture objects from its
 * entries. readRenderConfig hands material lines to readMaterial and the others to readTexture,
 * whose problem text becomes a diagnostic and drops the line. makeTexture does no checking of its
 * own and relies on the names and sizes having been checked during reading. findImageResource and
 * aliasOf lead from a name in a line back to the resource behind it.
 */
#include "writer/RenderConfig.h"

#include "core/Property.h"
#include "img/ImageResource.h"
#include "rend/InternalTexture.h"
#include "rend/PBuffer.h"
#include "rend/PBufferTexture.h"
#include "rend/TextureImage.h"

#include <cstddef>
#include <map>

namespace Writer {

namespace {

// One row per texture keyword. The sized flag decides how many tokens the line must have, which
// usage text is shown and whether a width and height are read.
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

// Accepts 1 and 16384, refuses 0 and 16385. A refused number may already be stored in side, so the
// caller has to discard the texture on false.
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
        return "expected texture, internal, target or material, found " + tokens[0].shown();
    // The keyword counts too: internal "copy" 512 512 has four tokens, texture "quadrants.png"
    // two.
    const std::size_t count = form->sized ? 4 : 2;
    const std::string usage = form->sized ? std::string(form->keyword) + " <name> <width> <height>"
                                          : std::string(form->keyword) + " <image name>";
    // The count is tested first, so tokens[1] is not read on a line that holds the keyword alone.
    if (tokens.size() != count || !tokens[1].isName())
        return "expected " + usage;
    if (tokens[1].text.empty())
        return "a texture needs a name";
    // Filled in before the size is checked, so a texture returned with a problem may be half set.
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

// Reads tokens[0] of each child line unchecked, so a line must hold at least one token.
RenderConfig readRenderConfig(const Line& section, Diagnostics& diagnostics)
{
    RenderConfig config;
    config.line = section.number;
    // Textures and materials are found by name, the first match winning: a
    // second one of a name would never be found.
    std::map<std::string, int> textures;
    std::map<std::string, int> materials;
    for (const Line& line : section.children) {
        if (line.tokens[0].isWord("material")) {
            if (line.tokens.size() != 2 || !line.tokens[1].isName() || line.tokens[1].text.empty()) {
                diagnostics.add(line.number, "expected material <name>");
                continue;
            }
            // emplace leaves an existing entry alone, so first->second is the line of the earlier
            // material. The name is taken before readMaterial looks at the states, so a second
            // material of the name is refused even if the first has faulty states.
            const auto [first, added] = materials.emplace(line.tokens[1].text, line.number);
            if (!added) {
                diagnostics.add(line.number, "material " + quoted(line.tokens[1].text) +
                                                 " named twice (first at line " + std::to_string(first->second) + ")");
                continue;
            }
            config.materials.push_back(readMaterial(line, diagnostics));
            continue;
        }
        RenderTexture texture;
        const std::string problem = readTexture(line, texture);
        if (!problem.empty()) {
            diagnostics.add(line.number, problem);
            continue;
        }
        // Image, internal and target textures share one map, so internal "copy" and target "copy"
        // clash. A line with a problem has not got this far and leaves its name free for a later
        // one.
        const auto [first, added] = textures.emplace(texture.name, line.number);
        if (!added) {
            diagnostics.add(line.number, "texture " + quoted(texture.name) + " named twice (first at line " +
                                             std::to_string(first->second) + ")");
            continue;
        }
        config.textures.push_back(std::move(texture));
    }
    return config;
}

Core::Ref<Rend::Texture> makeTexture(const RenderTexture& texture,
                                     const std::function<Core::Ref<Img::Image>(const std::string&)>& image)
{
    switch (texture.kind) {
    case RenderTexture::Kind::Image: {
        Core::Ref<Rend::TextureImage> made(new Rend::TextureImage);
        made->setImage(image(texture.name));
        return made;
    }
    case RenderTexture::Kind::Internal: {
        Core::Ref<Rend::InternalTexture> internal(new Rend::InternalTexture);
        internal->setName(texture.name);
        internal->setFilter(kInternalTextureFilter);
        // Passes the texture's own format back in, so that just the size changes.
        internal->setSize(texture.width, texture.height, internal->getFormat());
        return internal;
    }
    case RenderTexture::Kind::Target: {
        // A plain target carries the name and size without a context.
        Core::Ref<Rend::PBuffer> target(new Rend::PBuffer);
        target->setName(texture.name);
        target->create(texture.width, texture.height, kTargetMipmaps);
        Core::Ref<Rend::PBufferTexture> targetTexture(new Rend::PBufferTexture);
        targetTexture->setRenderTarget(target);
        return targetTexture;
    }
    }
    // Reached only by a kind outside the enumeration; the result is then an empty reference.
    return {};
}

const Core::Resource* findImageResource(const std::vector<Core::Ref<Core::Resource>>& resources,
                                        const std::string& name)
{
    // Name and alias count alike and list order decides: a resource with the alias "a" wins over a
    // later one named "a".
    for (const Core::Ref<Core::Resource>& resource : resources)
        if (dynamic_cast<const Img::ImageResource*>(resource.get()) &&
            (resource->getName() == name || aliasOf(*resource) == name))
            return resource.get();
    return nullptr;
}

std::string aliasOf(const Core::Resource& resource)
{
    // A missing property and one that is not a string both end as a null pointer here, and so as
    // an empty alias.
    const auto* alias = dynamic_cast<const Core::StringProperty*>(resource.find("Alias").get());
    return alias ? alias->getValue() : std::string();
}

}
