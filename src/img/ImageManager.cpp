/*
 * Turns resources into images by handing each to the first loader that accepts its name, and keeps
 * the results in one list that find searches. Loads through a reader fetch the resource first and
 * then follow the same path as loads of a resource, which begin in startLoad. Cube maps bypass the
 * loaders: their text refers to images already in the list, so the faces must be loaded before the
 * cube.
 */
#include "img/ImageManager.h"

#include "core/CreatorRegistry.h"
#include "img/ImageLoaderDDS.h"
#include "img/ImageLoaderJPEG.h"
#include "img/ImageLoaderPNG.h"
#include "img/ImageLoaderStub.h"
#include "img/PictureLoader.h"
#include "img/ImageResource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Img {

namespace {

ImageManager* s_instance = nullptr;

// A token's position is the face index handed to setFace, so "negy" means face 3; reordering the
// table would move images to other faces.
const char* const kFaceTokens[] = {"posx", "negx", "posy", "negy", "posz", "negz"};
// faceIndex walks kFaceCount entries, so a shorter table would be read past its end.
static_assert(sizeof(kFaceTokens) / sizeof(kFaceTokens[0]) == ImageCubeMap::kFaceCount);

// The match is exact and case-sensitive. -1 marks an unknown token, which loadCubeMap turns into
// an exception.
std::int32_t faceIndex(const std::string& token)
{
    for (std::int32_t i = 0; i < ImageCubeMap::kFaceCount; ++i)
        if (token == kFaceTokens[i])
            return i;
    return -1;
}

// Compares against the six blanks of the C locale directly, so bytes above 127 need no cast to
// unsigned char as they would for std::isspace.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}

ImageManager& ImageManager::instance()
{
    if (!s_instance)
        s_instance = new ImageManager;
    return *s_instance;
}

ImageManager* ImageManager::existingInstance()
{
    return s_instance;
}

void ImageManager::destroy()
{
    delete s_instance;
    // The pointer must be null again, or instance() would hand out the deleted object;
    // ImageResource's release callback also relies on existingInstance() giving null here.
    s_instance = nullptr;
}

ImageManager::ImageManager()
{
    Core::CreatorRegistry::instance().registerClass<ImageResource>("ImageResource");
    // load stops at the first loader that accepts a name, so the order of these lines decides who
    // gets an extension that two loaders share.
    m_loaders.push_back(std::make_unique<ImageLoaderJPEG>());
    m_loaders.push_back(std::make_unique<ImageLoaderPNG>());
    m_loaders.push_back(std::make_unique<ImageLoaderTARGA>());
    m_loaders.push_back(std::make_unique<ImageLoaderTIFF>());
    m_loaders.push_back(std::make_unique<ImageLoaderDDS>());
}

ImageManager::~ImageManager()
{
    // Destroys the loaders last to first, an order clear() does not promise, and before the images
    // are let go.
    while (!m_loaders.empty())
        m_loaders.pop_back();
    m_images.clear();
}

bool ImageManager::startLoad(const Core::Ref<Core::Resource>& resource)
{
    m_lastScratchBytes = 0;
    // Without its bytes a decoder would only call the input empty.
    m_lastError = resource ? resource->releasedDataRefusal("load") : std::string();
    // A null resource fails with an empty error text; only a refusal leaves words for
    // getLastError.
    return resource && m_lastError.empty();
}

Core::Ref<Image> ImageManager::load(const Core::Ref<Core::Resource>& resource, std::int32_t format,
                                    LoadOperation operation)
{
    if (!startLoad(resource))
        return {};
    const std::string& name = resource->getName();
    const auto loader = std::find_if(m_loaders.begin(), m_loaders.end(),
                                     [&](const std::unique_ptr<ImageLoader>& l) { return l->accepts(name); });
    if (loader == m_loaders.end())
        return {};
    Core::Ref<Image> image = ((**loader).*operation)(resource, format);
    // Only a PictureLoader keeps an error text and a scratch figure. For other loaders the cast
    // gives null, and both stay as startLoad reset them.
    const auto* picture = dynamic_cast<const PictureLoader*>(loader->get());
    if (!image) {
        if (picture)
            m_lastError = picture->getLastError();
        return {};
    }
    if (picture)
        m_lastScratchBytes = picture->getLastScratchBytes();
    // There is no check for an earlier image of this name: loading it twice lists two images, and
    // find returns the earlier one while it stays listed.
    m_images.push_back(image);
    image->setName(name);
    return image;
}

Core::Ref<Image> ImageManager::load1D(const Core::Ref<Core::Resource>& resource, std::int32_t format)
{
    return load(resource, format, &ImageLoader::load1D);
}

Core::Ref<Image> ImageManager::load2D(const Core::Ref<Core::Resource>& resource, std::int32_t format)
{
    return load(resource, format, &ImageLoader::load2D);
}

Core::Ref<Image> ImageManager::load3D(const Core::Ref<Core::Resource>& resource, std::int32_t format)
{
    return load(resource, format, &ImageLoader::load3D);
}

Core::Ref<Image> ImageManager::loadCubeMap(const Core::Ref<Core::Resource>& resource, std::int32_t)
{
    if (!startLoad(resource) || !resource->getData())
        return {};
    const char* bytes = reinterpret_cast<const char*>(resource->getData());
    // The text ends at the first zero byte or at the resource's size, whichever comes first, so
    // the bytes need no terminator.
    const std::string text(bytes, strnlen(bytes, resource->getSize()));

    Core::Ref<ImageCubeMap> cube(new ImageCubeMap);
    std::int32_t count = 0;
    std::size_t start = 0;
    std::size_t close = text.find(')', start);
    while (close != std::string::npos) {
        // An entry runs through its closing parenthesis. In posx ("a") the quotes stand at 6 and
        // 8, so the token is the first 4 characters and the name is the 1 character from position
        // 7. An image name cannot contain a closing parenthesis, since that would end the entry
        // early.
        const std::string entry = text.substr(start, close - start + 1);
        const std::size_t firstQuote = entry.find('"');
        const std::size_t lastQuote = entry.rfind('"');
        // The token ends two characters (separator and '(') before the first quote.
        if (firstQuote == std::string::npos || firstQuote < 2 || lastQuote == firstQuote)
            break;
        const std::string token = entry.substr(0, firstQuote - 2);
        const Core::Ref<Image> image = find(entry.substr(firstQuote + 1, lastQuote - firstQuote - 1));
        if (!image)
            break;
        // The image is looked up before the token is checked, so an entry with both unknown gives
        // an empty result, not an exception.
        const std::int32_t index = faceIndex(token);
        if (index < 0)
            throw std::runtime_error("Unknown CubeMap token: " + token);
        cube->setFace(index, image);
        // Counts entries, not distinct faces, and ignores whatever follows the sixth.
        if (++count == ImageCubeMap::kFaceCount)
            break;
        start = close + 1;
        // Blanks left in front would become part of the next token and make it unknown. The first
        // entry gets no such skipping, so the text must begin with its token.
        while (start < text.size() && isSpace(text[start]))
            ++start;
        close = text.find(')', start);
    }
    // Six entries may name one face twice; a cube with a face missing is no cube.
    if (count != ImageCubeMap::kFaceCount || !cube->isComplete())
        return {};
    cube->setName(resource->getName());
    // The resource's name serves as alias too, until ImageResource::read puts its own alias in
    // place.
    cube->setAlias(resource->getName());
    Core::Ref<Image> image(cube.get());
    m_images.push_back(image);
    return image;
}

Core::Ref<Image> ImageManager::find(const std::string& name) const
{
    if (name.empty())
        return {};
    for (const Core::Ref<Image>& image : m_images)
        if (image->getName() == name || image->getAlias() == name)
            return image;
    return {};
}

void ImageManager::add(const Core::Ref<Image>& image)
{
    if (image)
        m_images.push_back(image);
}

// Takes out one entry at most: an image added twice stays listed once, and one that is not listed
// changes nothing.
void ImageManager::remove(const Core::Ref<Image>& image)
{
    const auto it = std::find(m_images.begin(), m_images.end(), image);
    if (it != m_images.end())
        m_images.erase(it);
}

bool ImageManager::contains(const Core::Ref<Image>& image) const
{
    return std::find(m_images.begin(), m_images.end(), image) != m_images.end();
}

Core::Ref<Image> ImageManager::load1D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                      std::int32_t format)
{
    // The type ResourceOperation picks the overload that takes a resource, so this does not lead
    // back to itself.
    return loadFrom(reader, name, format, &ImageManager::load1D);
}

Core::Ref<Image> ImageManager::load2D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                      std::int32_t format)
{
    return loadFrom(reader, name, format, &ImageManager::load2D);
}

Core::Ref<Image> ImageManager::load3D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                      std::int32_t format)
{
    return loadFrom(reader, name, format, &ImageManager::load3D);
}

Core::Ref<Image> ImageManager::loadCubeMap(const Core::Ref<Core::ResourceReader>& reader,
                                           const std::string& name, std::int32_t format)
{
    return loadFrom(reader, name, format, &ImageManager::loadCubeMap);
}

Core::Ref<Image> ImageManager::loadFrom(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                        std::int32_t format, ResourceOperation operation)
{
    if (!reader)
        return {};
    const Core::Ref<Core::Resource> resource = reader->get(name);
    return resource ? (this->*operation)(resource, format) : Core::Ref<Image>();
}

}
