#pragma once

#include "core/Ref.h"
#include "core/Package.h"
#include "core/Resource.h"
#include "img/Image.h"
#include "img/ImageLoader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Img {

// The process-wide list of decoded images and the loaders that make them,
// asked in the order JPEG, PNG, TARGA, TIFF, DDS by the resource name's
// extension. Creating it registers the image resource class. An image
// resource takes the images its read added out again when it goes.
class ImageManager {
public:
    static ImageManager& instance();
    // The manager when it exists, else null; never makes one.
    static ImageManager* existingInstance();
    // Deletes the instance; the next instance() makes a new one.
    static void destroy();
    void init() {}

    ~ImageManager();
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    // The first accepting loader's image, named after the resource and added
    // to the list; empty when no loader accepts the name or it makes nothing.
    // DDS errors pass out, and so does a picture past the memory total.
    // Every load, the cube map's too, makes nothing from a resource whose
    // bytes were let go (Core::Resource::releaseData), and getLastError
    // says so as a write of it would.
    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>& resource, std::int32_t format);
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>& resource, std::int32_t format);
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>& resource, std::int32_t format);
    // Assembles a cube map from the resource's description text, naming six
    // loaded images: posx ("name") negx ("name") ... Empty unless all six
    // faces are set; unknown tokens and unfit faces throw. format is unused.
    Core::Ref<Image> loadCubeMap(const Core::Ref<Core::Resource>& resource, std::int32_t format);

    // The same through the resource of that name in a package reader; empty
    // when it has none.
    Core::Ref<Image> load1D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                            std::int32_t format);
    Core::Ref<Image> load2D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                            std::int32_t format);
    Core::Ref<Image> load3D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                            std::int32_t format);
    Core::Ref<Image> loadCubeMap(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                 std::int32_t format);

    // The first image whose name or alias equals the name; an empty name
    // matches nothing.
    Core::Ref<Image> find(const std::string& name) const;
    // An empty handle is not added.
    void add(const Core::Ref<Image>& image);
    void remove(const Core::Ref<Image>& image);
    bool contains(const Core::Ref<Image>& image) const;
    const std::vector<Core::Ref<Image>>& getImages() const { return m_images; }
    // Why the last load made no image: a PNG or JPEG picture's failure in
    // the decoding library's words, or a resource's refusal for bytes let go
    // (Core::Resource::releasedDataRefusal); empty after any other load.
    const std::string& getLastError() const { return m_lastError; }
    // What the last load of a PNG or JPEG picture held of the memory total
    // besides its image while it decoded; 0 after any other load.
    std::uint64_t getLastScratchBytes() const { return m_lastScratchBytes; }

private:
    ImageManager();

    // Forgets what the last load said, then refuses a resource that is
    // missing or whose bytes were let go.
    bool startLoad(const Core::Ref<Core::Resource>& resource);

    using LoadOperation = Core::Ref<Image> (ImageLoader::*)(const Core::Ref<Core::Resource>&,
                                                            std::int32_t);
    Core::Ref<Image> load(const Core::Ref<Core::Resource>& resource, std::int32_t format,
                          LoadOperation operation);

    using ResourceOperation = Core::Ref<Image> (ImageManager::*)(const Core::Ref<Core::Resource>&,
                                                                std::int32_t);
    Core::Ref<Image> loadFrom(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                              std::int32_t format, ResourceOperation operation);

    std::vector<Core::Ref<Image>> m_images;
    std::vector<std::unique_ptr<ImageLoader>> m_loaders;
    std::string m_lastError;
    std::uint64_t m_lastScratchBytes = 0;
};

}
