#include "writer/RenderConfig.h"

#include <map>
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

// To complete once Rend::RendResource, Rend::TextureImage, Rend::InternalTexture
// and Rend::PBufferTexture exist: a new Rend::RendResource writes the process's
// texture and shader libraries, so fill the texture library with one texture per
// entry in order (image textures over images decoded from the image resources
// without GL, targets over render targets that only carry their name and size)
// and return the resource; its constructor gives the name "renderer.rend" and
// the load order 100, after the images, fonts and programs.
Core::Ref<Core::Resource> makeRenderResource(const RenderConfig& config,
                                             const std::vector<Core::Ref<Core::Resource>>& resources)
{
    (void)config;
    (void)resources;
    throw std::runtime_error("the render configuration cannot be written yet: Rend::RendResource is not built");
}

}
