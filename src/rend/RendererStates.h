#pragma once

// The words of the render states' stored values, from the tables the
// renderer applies them by: a tool that writes states by name stores what
// the renderer reads.

#include <cstddef>
#include <cstdint>

namespace Rend {

// A stored value and its word: the GL name without "GL_", lower case, where
// there is one ("src_alpha", "lequal"); the renderer's own word otherwise
// ("both" for front and back, "edge" for clamp to edge).
struct StateName {
    const char* name;
    std::int32_t value;
};

struct StateNames {
    const StateName* first = nullptr;
    std::size_t count = 0;

    const StateName* begin() const { return first; }
    const StateName* end() const { return first + count; }
};

enum class StateField {
    AlphaCompare,
    // Also the stencil compare.
    DepthCompare,
    BlendSource,
    BlendDestination,
    // Without entry 0, which is no equation.
    BlendEquation,
    CullFace,
    FrontFace,
    // Material colours: the face they are set on, and what colour tracking
    // follows (0 "none": set directly).
    Face,
    ColorMaterial,
    TextureEnvironment,
    // The S and T bits of one wrap mode together.
    Wrap,
    TextureCoordinateGeneration,
};

StateNames stateNames(StateField field);

}
