#pragma once

#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "rend/Texture.h"

#include <cstdint>
#include <string>

namespace Rend {

// An empty 2-D texture of a size and uncompressed pixel format (0 to 10) that
// effects fill by copying from the frame buffer. Binding loads the t-flip
// into the active unit's texture matrix, so that copies, whose rows run
// bottom-up, show the same way up as image textures. A format outside 0 to 10
// or a side of 0 or above the context's limit makes no storage and binds
// nothing. Its storage counts against the package's memory total from the
// moment it is read or sized, and a whole copy counts its own size: past the
// total, they throw naming the texture. Body after the filter: name, width,
// height, format.
class InternalTexture : public Texture {
public:
    InternalTexture();
    ~InternalTexture() override;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    bool matchesName(const std::string& name) const override;
    bool hasBottomRowFirst() const override { return true; }
    void bind() override;
    void unbind() override;
    void create() override;
    void destroy() override;
    std::string getName() const override { return m_name; }

    // Only while the texture has no GL object; charges the new size.
    void setSize(std::int32_t width, std::int32_t height, std::int32_t format);
    // Once the GL object exists, a filter of the same levels (mipmapped or
    // not) is set on it in place; one that changes the levels makes the
    // object's storage anew, empty, with the new filter's levels, in the same
    // object, so that a unit it is bound on keeps it. Charges what the
    // storage is to hold; past the total it throws and keeps the old filter.
    void setFilter(std::int32_t filter) override;
    std::uint64_t chargedBytes() const override { return m_charge.getBytes(); }
    // A rectangle of the current read buffer into the whole texture, or into
    // a part of it; the stored size stays as it is.
    void copyFramebuffer(int x, int y, int width, int height);
    void copyFramebufferRegion(int xOffset, int yOffset, int x, int y, int width, int height);

    // The bytes the storage of a texture of that size holds under the
    // filter, whatever the uncompressed format: four a pixel, a third more
    // for mipmapped filters; 0 for a side below 1. What reading, sizing,
    // filtering, making and copying charge, and what the writer counts.
    static std::uint64_t storageBytes(std::int32_t width, std::int32_t height, std::int32_t filter);
    // The same of its own size and filter; 0 when its format makes none.
    std::uint64_t getStorageBytes() const;
    // What its charge is named in messages: "internal texture \"<name>\"".
    static std::string chargeName(const std::string& name);

    void setName(const std::string& name) { m_name = name; }
    std::int32_t getWidth() const { return m_width; }
    std::int32_t getHeight() const { return m_height; }
    std::int32_t getFormat() const { return m_format; }

private:
    // Creates when missing; false when no object can be made.
    bool prepareCopy();
    // Storage of that size, with or without the filter's levels.
    void charge(int width, int height, bool mipmaps);
    // Level 0 of the stored size, empty, and the filter's levels, in the
    // object bound on the active unit; past level 0 what a mipmapped filter
    // made before goes when `hadLevels`.
    void makeStorage(bool hadLevels);
    // The object holds more levels than level 0.
    bool makesMipmaps() const;

    std::string m_name;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_format = 8;
    Core::MemoryCharge m_charge;
};

using InternalTextureCreator = Core::TypedCreator<InternalTexture>;

}
