#pragma once

#include "img/ImageLoader.h"

namespace Img {

// Decodes JPEG data held in a resource through libjpeg into the wanted pixel
// format. Bad pictures give an empty handle (libjpeg prints why), never an
// exception; data that ends early reads as if an end-of-image marker followed.
class ImageLoaderJPEG : public ImageLoader {
public:
    ImageLoaderJPEG() : ImageLoader("jpg:JPG:jpeg:JPEG") {}

    // The picture's first row.
    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>& resource, std::int32_t format) override;
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>& resource, std::int32_t format) override;
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
};

}
