/*
 * Decodes an image as part of reading a resource. The constructor adds the properties with their
 * defaults; read() runs the base class's read first, then looks them up and picks the manager's
 * load by "Type". The image then stays in the manager's list until the resource is released, and
 * chargedBytes reports its pixels.
 */
#include "img/ImageResource.h"

#include "core/Property.h"
#include "img/ImageManager.h"

namespace Img {

namespace {

const char* const kDefaultType = "2D";
constexpr std::int32_t kDefaultFormat = static_cast<std::int32_t>(PixelFormat::RGB);
const char* const kDefaultAlias = "alias-name";

// A property of another kind counts as missing.
std::string stringValue(const Core::PropertyList& list, const char* name, const char* fallback)
{
    const Core::Ref<Core::Property> property = list.find(name);
    // Casting a null pointer gives null, so an absent property and one of another kind both end in
    // the fallback.
    const auto* text = dynamic_cast<const Core::StringProperty*>(property.get());
    return text ? text->getValue() : fallback;
}

std::int32_t integerValue(const Core::PropertyList& list, const char* name, std::int32_t fallback)
{
    const Core::Ref<Core::Property> property = list.find(name);
    const auto* number = dynamic_cast<const Core::IntegerProperty*>(property.get());
    return number ? number->getValue() : fallback;
}

}

ImageResource::ImageResource()
{
    setLoadOrder(0);
    add(Core::Ref<Core::Property>(new Core::StringProperty("Type", kDefaultType)));
    add(Core::Ref<Core::Property>(new Core::IntegerProperty("Format", kDefaultFormat)));
    add(Core::Ref<Core::Property>(new Core::StringProperty("Alias", kDefaultAlias)));
}

void ImageResource::read(std::istream& in)
{
    Core::Resource::read(in);
    const std::string type = stringValue(*this, "Type", kDefaultType);
    const std::int32_t format = integerValue(*this, "Format", kDefaultFormat);
    const std::string alias = stringValue(*this, "Alias", kDefaultAlias);

    ImageManager& manager = ImageManager::instance();
    const Core::Ref<Core::Resource> self(this);
    Core::Ref<Image> image;
    if (type == "1D")
        image = manager.load1D(self, format);
    else if (type == "2D")
        image = manager.load2D(self, format);
    else if (type == "3D")
        image = manager.load3D(self, format);
    else if (type == "CubeMap")
        image = manager.loadCubeMap(self, format);
    // Stored even when empty, as after an unknown "Type", so a failed read does not leave an
    // earlier read's image behind.
    m_image = image;
    if (!image)
        return;
    image->setAlias(alias);
    // The callback holds its own handle, so the image is still alive when it is removed. It asks
    // for the existing manager because instance() would create a new one after destroy().
    whenReleased([image] {
        if (ImageManager* held = ImageManager::existingInstance())
            held->remove(image);
    });
}

std::uint64_t ImageResource::chargedBytes() const
{
    if (const auto* pixels = dynamic_cast<const PixelImage*>(m_image.get()))
        return pixels->chargedBytes();
    const auto* cube = dynamic_cast<const ImageCubeMap*>(m_image.get());
    // Faces named by a text belong to resources that charge for them already; adding them here
    // would count them twice. With no image at all the cast gives null, and the answer is 0 as
    // well.
    if (!cube || stringValue(*this, "Type", kDefaultType) == "CubeMap")
        return 0;
    std::uint64_t bytes = 0;
    for (std::int32_t face = 0; face < ImageCubeMap::kFaceCount; ++face)
        if (const Core::Ref<Image2D> image = cube->getFace(face))
            bytes += image->chargedBytes();
    return bytes;
}

}
