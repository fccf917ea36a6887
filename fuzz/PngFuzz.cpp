#include "img/ImageLoaderPNG.h"

#include "ImageFixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Core::Ref<Core::Resource> resource =
        ImageFixtures::makeResource("fuzz.png", std::string(reinterpret_cast<const char*>(data), size));
    Img::ImageLoaderPNG loader;
    // The size picks a wanted format, invalid ones included, so mutations
    // reach every conversion.
    const std::int32_t format = static_cast<std::int32_t>(size % 16) - 1;
    loader.load2D(resource, format);
    loader.load1D(resource, static_cast<std::int32_t>(Img::PixelFormat::RGBA));
    return 0;
}
