#pragma once

#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "img/Image.h"
#include "rend/Texture.h"

#include <string>

namespace Rend {

// A texture uploaded at its first bind from a decoded image: 1-D, 2-D (DXT
// compressed too), 3-D or cube map by the image's class. A filter above 1
// builds mipmaps with GLU, except for compressed, 3-D and the images whose
// only level is uploaded. An image that does not fit (a side of 0 or above the
// context's limit, fewer bytes than its size needs, compressed 1-D and 3-D,
// an incomplete or not square cube map) makes no object and binds nothing.
// Its GL storage counts against the package's memory total from the moment
// it has its image (read or set), before the first bind uploads it: past the
// total it throws naming the texture and keeps no image. Body after the
// filter: the image's name, empty without one.
class TextureImage : public Texture {
public:
    TextureImage() = default;
    ~TextureImage() override;

    // Finds the image by name in the image manager; empty when none has it.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // The image's name or alias.
    bool matchesName(const std::string& name) const override;
    void bind() override;
    void unbind() override;
    // Throws "3D textures are not supported" and "Cubemap textures are not
    // supported" without those extensions, before anything is made.
    void create() override;
    void destroy() override;
    std::string getName() const override;
    bool hasPremultipliedTexels() const override { return false; }

    // A texture that had an image loses its object, so the next bind uploads anew.
    void setImage(const Core::Ref<Img::Image>& image);
    const Core::Ref<Img::Image>& getImage() const { return m_image; }
    void setFilter(std::int32_t filter) override;
    std::uint64_t chargedBytes() const override { return m_charge.getBytes(); }

    // The bytes a texture of the image stores under the filter, the one plan
    // of its charge: four a texel for the uncompressed formats, as drivers
    // store them, the blocks of the compressed ones; a mipmapped filter
    // stores the whole chain of the picture scaled to the nearest powers of
    // two, as GLU builds it (compressed pictures and volumes keep level 0
    // only). 0 for what makes no object whatever the context: fewer pixel
    // bytes than its size needs, a compressed 1-D or 3-D image, a cube map
    // that is incomplete or not square. The context's side limits are not
    // asked: a picture past them is charged and makes nothing.
    static std::uint64_t storageBytes(const Img::Image& image, std::int32_t filter);

private:
    // Charges the storage of the image held, or gives the charge back.
    void charge();

    void beginUpload(unsigned target);
    void endUpload(bool levelZeroOnly);
    void upload1D(const Img::Image1D& image);
    void upload2D(const Img::Image2D& image);
    void upload3D(const Img::Image3D& image);
    void uploadCubeMap(const Img::ImageCubeMap& image);

    Core::Ref<Img::Image> m_image;
    Core::MemoryCharge m_charge;
};

using TextureImageCreator = Core::TypedCreator<TextureImage>;

}
