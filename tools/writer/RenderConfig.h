#pragma once

// The render configuration "renderer.rend" as a description gives it:
//
//     render
//         texture "quadrants.png"       an image texture, by image name or alias
//         internal "copy" 512 512       an internal texture, by name and size
//         target "offscreen" 512 512    a render-target texture, by name and size

#include "core/Ref.h"
#include "core/Resource.h"
#include "writer/Description.h"

#include <cstdint>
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
};

// Largest side of an internal texture or a render target.
constexpr std::int32_t kMaxTextureSide = 16384;

// The lines under "render". A texture named twice is reported; a line with a
// problem is reported and left out.
RenderConfig readRenderConfig(const Line& section, Diagnostics& diagnostics);

// The resource "renderer.rend" for the configuration. A Rend::RendResource
// writes the process's texture and shader libraries, so this fills the
// texture library anew, one texture a line in order (and empties the shader
// library); it stays filled until the package is written. Image textures take
// their images decoded from the description's image resources, which are
// passed here (every name of an image texture names one of them); a texture
// whose image does not decode is reported at its line, and the handle is
// then empty.
Core::Ref<Core::Resource> makeRenderResource(const RenderConfig& config,
                                             const std::vector<Core::Ref<Core::Resource>>& resources,
                                             Diagnostics& diagnostics);

}
