/*
 * Gives TARGA and TIFF names a loader that answers each load with an empty handle, reading neither
 * the resource nor the format. The two subclasses differ only in the extension list they pass up,
 * so ImageManager::load stops at them and returns empty with no error text.
 */
#pragma once

#include "img/ImageLoader.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Img {

// Claims its extensions but makes no images, so that no later loader takes
// those files.
class ImageLoaderStub : public ImageLoader {
public:
    explicit ImageLoaderStub(std::string extensions) : ImageLoader(std::move(extensions)) {}

    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>&, std::int32_t) override { return {}; }
};

class ImageLoaderTARGA : public ImageLoaderStub {
public:
    ImageLoaderTARGA() : ImageLoaderStub("tga:TGA") {}
};

class ImageLoaderTIFF : public ImageLoaderStub {
public:
    ImageLoaderTIFF() : ImageLoaderStub("tiff:TIFF") {}
};

}
