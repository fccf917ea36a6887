#pragma once

#include "img/ImageLoader.h"

namespace Img {

// Decodes PNG data held in a resource through libpng into the wanted pixel
// format. Bad pictures give an empty handle (libpng prints why), never an
// exception.
class ImageLoaderPNG : public ImageLoader {
public:
    ImageLoaderPNG() : ImageLoader("png:PNG") {}

    // The picture's first row.
    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>& resource, std::int32_t format) override;
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>& resource, std::int32_t format) override;
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
};

}
