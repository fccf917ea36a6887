#pragma once

#include "img/ImageLoader.h"

namespace Img {

// Decodes DirectDraw Surface data: uncompressed 8, 24 and 32 bits per pixel
// kept in their stored byte order, and DXT1, DXT3 and DXT5 blocks kept
// compressed. Every load returns the kind of image the file describes (1-D,
// 2-D, volume or cube map) with the file's format; the wanted format is not
// used. Malformed files throw std::runtime_error.
class ImageLoaderDDS : public ImageLoader {
public:
    ImageLoaderDDS() : ImageLoader("dds:DDS") {}

    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>& resource, std::int32_t format) override;
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>& resource, std::int32_t format) override;
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>& resource, std::int32_t format) override;
};

}
