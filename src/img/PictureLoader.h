#pragma once

#include "core/MemoryTotal.h"
#include "img/ImageLoader.h"

#include <cstdint>
#include <string>

namespace Img {

// The base of the compressed-picture loaders (PNG, JPEG): a picture decodes
// into a 2-D image, or its first row into a 1-D one, of the wanted format;
// never into a volume. A wanted format outside 0 to 10, bad data and failed
// allocations all give an empty handle; a picture whose pixels and decoding
// buffers, as its header sizes them, would pass the package's memory total
// throws std::runtime_error naming its resource, before either is allocated.
class PictureLoader : public ImageLoader {
public:
    using ImageLoader::ImageLoader;

    // Why the last decode made no picture, in the decoding library's words
    // ("Not a PNG file"); empty after one that did. The libraries print
    // nothing of their own.
    const std::string& getLastError() const { return m_lastError; }
    // What the last decode held of the total besides its picture while it
    // ran (whole-picture and row buffers its header sizes), given back when
    // it ended.
    std::uint64_t getLastScratchBytes() const { return m_lastScratchBytes; }

    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>& resource, std::int32_t format) final;
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>& resource, std::int32_t format) final;
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>&, std::int32_t) final { return {}; }

protected:
    // Empty on failure. May throw std::bad_alloc.
    virtual Core::Ref<PixelImage> decode(const Core::Resource& resource, PixelFormat format,
                                         bool firstRowOnly) = 0;

    std::string m_lastError;
    std::uint64_t m_lastScratchBytes = 0;

private:
    Core::Ref<Image> load(const Core::Ref<Core::Resource>& resource, std::int32_t format, bool firstRowOnly);
};

// An allocated Image1D of the width (firstRowOnly) or Image2D of the picture,
// or empty when the sizes are refused or the pixels cannot be allocated. The
// pixels and `scratchBytes` for the decode's own buffers are charged under
// `what` as one, before anything is allocated; `scratch` holds the buffers'
// share until the decode clears it (or goes).
Core::Ref<PixelImage> makePicture(std::int64_t width, std::int64_t height, PixelFormat format, bool firstRowOnly,
                                  const std::string& what, std::uint64_t scratchBytes, Core::MemoryCharge& scratch);

}
