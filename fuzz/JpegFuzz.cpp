#include "img/ImageLoaderJPEG.h"

#include "ImageFixtures.h"

namespace {

// A short stream can claim a 16384 x 16384 picture, which decodes (as grey)
// correctly but too slowly for fuzzing; skip inputs in which anything that
// looks like a frame header claims more than this.
constexpr std::uint64_t kMaxFuzzPixels = 1 << 20;

bool claimsHugePicture(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i + 8 < size; ++i) {
        const std::uint8_t marker = data[i + 1];
        if (data[i] != 0xFF || (marker & 0xF0) != 0xC0 || marker == 0xC4 || marker == 0xC8 || marker == 0xCC)
            continue;
        const std::uint64_t height = std::uint64_t(data[i + 5]) << 8 | data[i + 6];
        const std::uint64_t width = std::uint64_t(data[i + 7]) << 8 | data[i + 8];
        if (width * height > kMaxFuzzPixels)
            return true;
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (claimsHugePicture(data, size))
        return 0;
    const Core::Ref<Core::Resource> resource =
        ImageFixtures::makeResource("fuzz.jpg", std::string(reinterpret_cast<const char*>(data), size));
    Img::ImageLoaderJPEG loader;
    const std::int32_t format = static_cast<std::int32_t>(size % 16) - 1;
    loader.load2D(resource, format);
    loader.load1D(resource, static_cast<std::int32_t>(Img::PixelFormat::RGB));
    return 0;
}
