#pragma once

#include "img/PictureLoader.h"

namespace Img {

// Decodes PNG data held in a resource through libpng, which prints nothing.
// Luminance and intensity take the blue byte.
class ImageLoaderPNG : public PictureLoader {
public:
    ImageLoaderPNG() : PictureLoader("png:PNG") {}

protected:
    Core::Ref<PixelImage> decode(const Core::Resource& resource, PixelFormat format, bool firstRowOnly) override;
};

}
