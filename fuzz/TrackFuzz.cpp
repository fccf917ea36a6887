// Reads the input as a track resource body and as a resource package, with
// every class registered so far. A track that loads is initialised a second
// time and updated at a few times, as the player does (no GL), and must write
// back the same bytes after a second read. The texture library holds a
// texture "t" and a 4 x 4 picture texture "p", so the effects that stop
// without a texture (or, the bitmap explosion, without a picture) build their
// geometry from the input's sizes too; nothing draws, so it needs no GL.
#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "efx/Classes.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "img/Image.h"
#include "img/ImageManager.h"
#include "math/Classes.h"
#include "rend/Texture.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"
#include "sg/Classes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Found by name only: init keeps a handle, no one binds it.
class NamedTexture : public Rend::Texture {
public:
    bool matchesName(const std::string& name) const override { return name == "t"; }
    void bind() override {}
    void unbind() override {}
    void create() override {}
    void destroy() override {}
    std::string getName() const override { return "t"; }
};

// Never bound: the picture is only read for its pixels.
Core::Ref<Rend::Texture> pictureTexture()
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->allocate(4, 4, Img::PixelFormat::RGB);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            image->setPixel(x, y, static_cast<std::uint32_t>(0x102030 * (y * 4 + x)));
    image->setName("p");
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(image);
    return texture;
}

void registerClasses()
{
    static const bool registered = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        // Registers the image resource.
        Img::ImageManager::instance();
        Rend::TextureLibrary::instance()->add(Core::Ref<Rend::Texture>(new NamedTexture));
        Rend::TextureLibrary::instance()->add(pictureTexture());
        return true;
    }();
    (void)registered;
}

void play(EFX::Track& track)
{
    track.initTree();
    const EFX::TimeRange range = track.getTimeRange();
    const float middle = 0.5f * (range.getStart() + range.getEnd());
    for (float t : {0.0f, range.getStart(), range.getEnd(), middle, -1.0f, 1e30f,
                    std::numeric_limits<float>::quiet_NaN()})
        track.update(t);
}

template <class T>
std::string written(const T& object)
{
    std::ostringstream out;
    object.write(out);
    return out.str();
}

void checkResource(const std::string& input)
{
    Core::Ref<EFX::TrackResource> resource(new EFX::TrackResource);
    std::istringstream in(input);
    try {
        resource->read(in);
    } catch (const std::runtime_error&) {
        return;
    }
    play(*resource->getTrack());
    const std::string first = written(*resource);
    // Gone before the bytes are read again, as a package goes before the
    // next: what it holds is charged to the memory total.
    resource.reset();
    Core::Ref<EFX::TrackResource> again(new EFX::TrackResource);
    std::istringstream reread(first);
    again->read(reread);
    if (written(*again) != first)
        std::abort();
}

void checkPackage(const std::string& input)
{
    Core::Ref<Core::QBCFormat> package(new Core::QBCFormat);
    std::istringstream in(input);
    try {
        package->read(in);
    } catch (const std::runtime_error&) {
        return;
    }
    if (auto* resource = dynamic_cast<EFX::TrackResource*>(package->find("track.efx").get()))
        play(*resource->getTrack());
    // What was read can always be written: an exception here is a fault.
    const std::string first = written(*package);
    Core::Ref<Core::QBCFormat> again(new Core::QBCFormat);
    std::istringstream reread(first);
    again->read(reread);
    if (written(*again) != first)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    registerClasses();
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkResource(input);
    checkPackage(input);
    return 0;
}
