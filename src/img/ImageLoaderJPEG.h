#pragma once

#include "img/PictureLoader.h"

namespace Img {

// Decodes JPEG data held in a resource through libjpeg, which prints
// nothing: its warnings are dropped (the picture decodes as far as it can).
// Data that ends early reads as if an end-of-image marker followed. Luminance and intensity are the weighted luminance.
class ImageLoaderJPEG : public PictureLoader {
public:
    ImageLoaderJPEG() : PictureLoader("jpg:JPG:jpeg:JPEG") {}

protected:
    Core::Ref<PixelImage> decode(const Core::Resource& resource, PixelFormat format, bool firstRowOnly) override;
};

}
