#pragma once

#include "core/CreatorRegistry.h"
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
// Body after the filter: the image's name, empty without one.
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

private:
    void beginUpload(unsigned target);
    void endUpload(bool levelZeroOnly);
    void upload1D(const Img::Image1D& image);
    void upload2D(const Img::Image2D& image);
    void upload3D(const Img::Image3D& image);
    void uploadCubeMap(const Img::ImageCubeMap& image);

    Core::Ref<Img::Image> m_image;
};

using TextureImageCreator = Core::TypedCreator<TextureImage>;

}
