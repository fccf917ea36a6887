#pragma once

#include "img/PictureLoader.h"

#include <string>

namespace Img {

// Decodes PNG data held in a resource through libpng, which prints nothing.
// Luminance and intensity take the blue byte.
class ImageLoaderPNG : public PictureLoader {
public:
    ImageLoaderPNG() : PictureLoader("png:PNG") {}

    // Why the last decode made no picture, in libpng's words ("Not a PNG
    // file"); empty after one that did.
    const std::string& getLastError() const { return m_lastError; }

protected:
    Core::Ref<PixelImage> decode(const Core::Resource& resource, PixelFormat format, bool firstRowOnly) override;

private:
    std::string m_lastError;
};

}
