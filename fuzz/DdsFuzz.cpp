/*
 * Loads the input as a 2-D DDS image and reads back each pixel of the result. A runtime_error is
 * an accepted answer to malformed input; other exceptions escape and end the run.
 */
#include "img/ImageLoaderDDS.h"

#include "ImageFixtures.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Core::Ref<Core::Resource> resource =
        ImageFixtures::makeResource("fuzz.dds", std::string(reinterpret_cast<const char*>(data), size));
    Img::ImageLoaderDDS loader;
    try {
        // A null image fails the cast and is skipped.
        const Core::Ref<Img::Image> image = loader.load2D(resource, 7);
        // Reading every pixel proves the array holds the layout it claims.
        if (auto* picture = dynamic_cast<Img::Image2D*>(image.get()))
            for (std::int32_t y = 0; y < picture->getHeight(); ++y)
                for (std::int32_t x = 0; x < picture->getWidth(); ++x)
                    picture->getPixel(x, y);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
