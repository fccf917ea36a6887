/*
 * Returns an empty handle from its 1D, 2D and 3D loads alike, without touching the resource or the
 * format it is given.
 */
#pragma once

#include "img/ImageLoader.h"

namespace Img {

// Claims the TIFF extensions but makes no images.
class ImageLoaderTIFF : public ImageLoader {
public:
    ImageLoaderTIFF() : ImageLoader("tiff:TIFF") {}

    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
};

}
