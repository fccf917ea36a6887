#pragma once

#include "core/CreatorRegistry.h"
#include "core/Resource.h"
#include "core/Ref.h"
#include "img/Image.h"

#include <cstdint>

namespace Img {

// A resource whose bytes are an image file, or a cube-map description text;
// reading it decodes it through the image manager, which keeps the image
// while the resource lasts. Properties: "Type" ("1D", "2D", "3D" or
// "CubeMap"), "Format" (the wanted Img::PixelFormat) and "Alias" (the
// image's second name).
class ImageResource : public Core::Resource {
public:
    ImageResource();

    // Must be called on an object held by a Core::Ref (the registry does so):
    // the loaders take a handle to it.
    void read(std::istream& in) override;
    // The pixels of the image its read decoded (a DDS cube map's six faces);
    // 0 for a cube map described by text, whose faces are other resources'.
    std::uint64_t chargedBytes() const override;

    const Core::Ref<Image>& getImage() const { return m_image; }

private:
    Core::Ref<Image> m_image;
};

using ImageResourceCreator = Core::TypedCreator<ImageResource>;

}
