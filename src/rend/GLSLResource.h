#pragma once

#include "core/CreatorRegistry.h"
#include "core/Resource.h"

namespace Rend {

// A resource whose bytes are a GLSL program's single-file text; reading it
// builds a GLSL program named after the resource and adds it to the
// renderer's programs, where effects and program states find it by that
// name while the resource lasts. Its body is the resource part only. It
// charges nothing: it holds copies of its own text, which the package's
// bytes bound.
class GLSLResource : public Core::Resource {
public:
    GLSLResource() { setLoadOrder(0); }

    // Needs the renderer and its GL context, and an object held by a
    // Core::Ref (the registry does so): the program takes a handle to it
    // while it loads. Errors of the program's text pass out.
    void read(std::istream& in) override;
};

using GLSLResourceCreator = Core::TypedCreator<GLSLResource>;

}
