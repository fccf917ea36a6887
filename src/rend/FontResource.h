#pragma once

#include "core/CreatorRegistry.h"
#include "core/Resource.h"

namespace Rend {

// A resource whose bytes are a font file; reading it builds a font named
// after the resource and adds it to the font library. Property: "Height",
// the integer size, 12 when the stored list has none, kept within 1 to 256.
// Its body is the resource part only.
class FontResource : public Core::Resource {
public:
    FontResource();

    // Needs the renderer and its GL context, and an object held by a
    // Core::Ref (the registry does so): the font takes a handle to it while
    // it loads.
    void read(std::istream& in) override;
};

using FontResourceCreator = Core::TypedCreator<FontResource>;

}
