/*
 * Answers 1D, 2D and 3D loads of the names it accepts with an empty handle, looking at neither the
 * resource nor the wanted format.
 */
#pragma once

#include "img/ImageLoader.h"

namespace Img {

// Claims the TARGA extensions but makes no images.
class ImageLoaderTARGA : public ImageLoader {
public:
    ImageLoaderTARGA() : ImageLoader("tga:TGA") {}

    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
};

}
