/*
 * Hands the input to the image manager as a cube map resource and traps if the cube that comes
 * back is not complete. The manager is a singleton that outlives a run, so the pictures are
 * registered once, on the first call, and a loaded cube is taken out again. A null result and a
 * runtime_error both count as ordinary outcomes.
 */
#include "img/ImageManager.h"

#include "ImageFixtures.h"

#include <stdexcept>

namespace {

template <class T>
void addImage(Img::ImageManager& manager, const std::string& name, Core::Ref<T> image)
{
    // The name has to be in place before the manager receives the image.
    image->setName(name);
    manager.add(Core::Ref<Img::Image>(image.get()));
}

Core::Ref<Img::Image2D> picture(std::int32_t width, std::int32_t height, Img::PixelFormat format)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->allocate(width, height, format);
    return image;
}

// Faces f0 to f5 of 4 x 4 RGB, a 2 x 2 picture s, an RGBA picture a and a 1-D strip l.
void addFaces(Img::ImageManager& manager)
{
    for (int i = 0; i < 6; ++i)
        addImage(manager, "f" + std::to_string(i), picture(4, 4, Img::PixelFormat::RGB));
    addImage(manager, "s", picture(2, 2, Img::PixelFormat::RGB));
    addImage(manager, "a", picture(4, 4, Img::PixelFormat::RGBA));
    Core::Ref<Img::Image1D> strip(new Img::Image1D);
    strip->allocate(4, Img::PixelFormat::RGB);
    addImage(manager, "l", strip);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Img::ImageManager& manager = Img::ImageManager::instance();
    // The comma expression runs addFaces for its effect; the static makes that happen on the first
    // input only.
    static const bool added = (addFaces(manager), true);
    (void)added;
    const Core::Ref<Core::Resource> resource =
        ImageFixtures::makeResource("fuzz.cube", std::string(reinterpret_cast<const char*>(data), size));
    try {
        const Core::Ref<Img::Image> cube = manager.loadCubeMap(resource, 7);
        if (cube) {
            if (!static_cast<Img::ImageCubeMap*>(cube.get())->isComplete())
                __builtin_trap();
            manager.remove(cube);
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
