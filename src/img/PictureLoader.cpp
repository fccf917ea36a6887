/*
 * Runs a decoder behind the common load interface and prepares the image it decodes into. load()
 * resets the last results, turns away formats that isDecodedFormat rejects and calls decode; a
 * decoder that knows its picture's size calls makePicture, which settles the memory charge before
 * allocating the pixels.
 */
#include "img/PictureLoader.h"

#include "img/PixelConversion.h"

#include <new>

namespace Img {

Core::Ref<Image> PictureLoader::load(const Core::Ref<Core::Resource>& resource, std::int32_t format,
                                     bool firstRowOnly)
{
    // A load refused before decoding keeps nothing of an earlier decode's reason.
    m_lastError.clear();
    m_lastScratchBytes = 0;
    if (!resource || !isDecodedFormat(format))
        return {};
    // Only a failed allocation becomes an empty handle; other exceptions, such as that for a
    // picture past the memory total, reach the caller.
    try {
        return Core::Ref<Image>(decode(*resource, static_cast<PixelFormat>(format), firstRowOnly).get());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Core::Ref<Image> PictureLoader::load1D(const Core::Ref<Core::Resource>& resource, std::int32_t format)
{
    return load(resource, format, true);
}

Core::Ref<Image> PictureLoader::load2D(const Core::Ref<Core::Resource>& resource, std::int32_t format)
{
    return load(resource, format, false);
}

Core::Ref<PixelImage> makePicture(std::int64_t width, std::int64_t height, PixelFormat format, bool firstRowOnly,
                                  const std::string& what, std::uint64_t scratchBytes, Core::MemoryCharge& scratch)
{
    // The range is tested before the sides are narrowed to 32 bits; a side of zero passes.
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide)
        return {};
    const auto w = static_cast<std::int32_t>(width);
    const auto h = firstRowOnly ? 1 : static_cast<std::int32_t>(height);
    // Tested as one sum, then the pixels move to the image's own charge.
    scratch.set(PixelImage::layoutBytes(w, h, 1, format) + scratchBytes, what);
    // With 30000 bytes of pixels and 500 of scratch, the charge falls from 30500 to 500 here;
    // otherwise the pixels would count twice once allocate charges them.
    scratch.set(scratchBytes, what);
    if (firstRowOnly) {
        Core::Ref<Image1D> strip(new Image1D);
        return strip->allocate(w, format, what) ? Core::Ref<PixelImage>(strip.get()) : Core::Ref<PixelImage>();
    }
    Core::Ref<Image2D> picture(new Image2D);
    return picture->allocate(w, h, format, what) ? Core::Ref<PixelImage>(picture.get()) : Core::Ref<PixelImage>();
}

}
