#pragma once

#include "core/CreatorRegistry.h"
#include "core/Resource.h"

namespace Img {

// A resource whose bytes are an image file, or a cube-map description text;
// reading it decodes it through the image manager, which keeps the image.
// Properties: "Type" ("1D", "2D", "3D" or "CubeMap"), "Format" (the wanted
// Img::PixelFormat) and "Alias" (the image's second name).
class ImageResource : public Core::Resource {
public:
    ImageResource();

    // Must be called on an object held by a Core::Ref (the registry does so):
    // the loaders take a handle to it.
    void read(std::istream& in) override;
};

using ImageResourceCreator = Core::TypedCreator<ImageResource>;

}
