#pragma once

// The render configuration "renderer.rend" as a description gives it:
//
//     render
//         texture "quadrants.png"       an image texture, by image name or alias
//         internal "copy" 512 512       an internal texture, by name and size
//         target "offscreen" 512 512    a render-target texture, by name and size
//         material "Box"                a material and its states (MaterialConfig.h)
//             texture "quadrants"

#include "core/Ref.h"
#include "core/Resource.h"
#include "img/Image.h"
#include "rend/Texture.h"
#include "writer/Description.h"
#include "writer/MaterialConfig.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Writer {

struct RenderTexture {
    enum class Kind { Image, Internal, Target };

    Kind kind = Kind::Image;
    // The image's name or alias, the internal texture's or the target's name.
    std::string name;
    // Internal textures and targets only.
    std::int32_t width = 0;
    std::int32_t height = 0;
    int line = 0;
};

struct RenderConfig {
    int line = 0;
    std::vector<RenderTexture> textures;
    std::vector<Material> materials;
};

// Largest side of an internal texture or a render target.
constexpr std::int32_t kMaxTextureSide = 16384;
// The filter an internal texture is written with, and whether a render
// target is made with mipmaps: what the player's charges for them hang on.
constexpr std::int32_t kInternalTextureFilter = 1;
constexpr bool kTargetMipmaps = false;

// The lines under "render". A texture or a material named twice is
// reported; a line with a problem is reported and left out.
RenderConfig readRenderConfig(const Line& section, Diagnostics& diagnostics);

// The texture of a line. An image texture takes the decoded image that
// image finds (empty when none); a render-target texture carries its
// target's name and size without a GL context.
Core::Ref<Rend::Texture> makeTexture(const RenderTexture& texture,
                                     const std::function<Core::Ref<Img::Image>(const std::string&)>& image);

// The first image resource of the name or alias among the resources: the
// one whose image an image texture of that name takes; null when none.
const Core::Resource* findImageResource(const std::vector<Core::Ref<Core::Resource>>& resources,
                                        const std::string& name);
// An image resource's "Alias", empty when it has none.
std::string aliasOf(const Core::Resource& resource);

}
