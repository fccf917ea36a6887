#pragma once

#include "core/Ref.h"
#include "core/Resource.h"
#include "img/Image.h"

#include <cstdint>
#include <string>

namespace Img {

// A decoder for the file names whose extension is one of its ':'-separated
// list. Each load returns an empty handle when it cannot make the image;
// format is the wanted Img::PixelFormat as stored.
class ImageLoader {
public:
    explicit ImageLoader(std::string extensions) : m_extensions(std::move(extensions)) {}
    virtual ~ImageLoader() = default;
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    virtual Core::Ref<Image> load1D(const Core::Ref<Core::Resource>& resource, std::int32_t format) = 0;
    virtual Core::Ref<Image> load2D(const Core::Ref<Core::Resource>& resource, std::int32_t format) = 0;
    virtual Core::Ref<Image> load3D(const Core::Ref<Core::Resource>& resource, std::int32_t format) = 0;

    // Whether the text after the name's last '.' is exactly one of the
    // extensions (case-sensitive); a name without '.' is never accepted.
    bool accepts(const std::string& fileName) const;
    const std::string& getExtensions() const { return m_extensions; }

private:
    std::string m_extensions;
};

}
