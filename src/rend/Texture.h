#pragma once

#include "core/Streamable.h"

#include <cstdint>
#include <string>

namespace Rend {

// Anything the renderer can bind on a texture unit. The kinds make their GL
// object lazily (at the first bind) and own it; glName 0 means none.
class Texture : public Core::Streamable {
public:
    // The base part of the body is the i32 filter.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Whether this texture answers to the name in a library lookup.
    virtual bool matchesName(const std::string& name) const = 0;
    // Makes the texture current on the active unit, creating its object when missing.
    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void create() = 0;
    virtual void destroy() = 0;
    // The name the texture is written and found under.
    virtual std::string getName() const = 0;
    // Whether the first row is the bottom of the picture, as in textures
    // filled from the frame buffer; an image's first row is its top.
    virtual bool hasBottomRowFirst() const { return false; }
    // Whether the texels hold colour already multiplied by its alpha, as
    // what the card draws into a texture does; a decoded picture's are
    // straight.
    virtual bool hasPremultipliedTexels() const { return true; }

    std::uint32_t getGLName() const { return m_glName; }
    // The GL texture target (GL_TEXTURE_2D and so on), 0 until a kind sets it.
    std::uint32_t getTarget() const { return m_target; }
    // 0 nearest, 1 linear, 2 to 5 mipmapped (see Renderer::setTextureFilter).
    // A kind whose storage holds mipmaps charges again for the new filter.
    virtual void setFilter(std::int32_t filter) { m_filter = filter; }
    std::int32_t getFilter() const { return m_filter; }
    // What its storage holds of the package's memory total, from the moment
    // it is read or sized, whether or not a frame has made the GL object yet.
    virtual std::uint64_t chargedBytes() const { return 0; }

protected:
    Texture() = default;

    // The active unit's texture matrix: a flip of t for textures filled from
    // the frame buffer, whose rows run bottom-up, so they show the same way
    // up as image textures; and back to identity. Both leave the modelview mode.
    static void loadTextureFlip();
    static void resetTextureMatrix();

    // The held name still names an object (one deleted under us does not).
    bool hasObject() const;
    // A new object under the held name, bound to the target and enabled.
    void makeObject(std::uint32_t target);
    // Deletes the held object, if any, and forgets its name.
    void deleteObject();
    // Binds and enables the 2-D object, creating it when missing; false
    // when none can be made.
    bool bindForCopy();

    std::uint32_t m_glName = 0;
    std::uint32_t m_target = 0;
    std::int32_t m_filter = 1;
};

}
