#pragma once

#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "rend/Texture.h"

#include <cstdint>
#include <string>

namespace Rend {

// A 24-bit depth texture that binds with depth comparison, for shadow maps;
// also the depth attachment of a framebuffer render target, which wraps its
// own GL texture in one. A side of 0 or above the context's limit makes no
// object. One read or sized counts its storage (four bytes a texel) against
// the package's memory total, before the object is made: past the total it
// throws naming the texture; a target's own is in the target's charge.
// Body after the filter: name, width, height.
class DepthTexture : public Texture {
public:
    DepthTexture() = default;
    // Takes over a depth texture that exists (it deletes it when it goes).
    DepthTexture(std::uint32_t glName, std::int32_t width, std::int32_t height);
    ~DepthTexture() override;

    // Creates the object at once when a renderer exists (its context is
    // current while a package is read), else at the first bind.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    bool matchesName(const std::string& name) const override;
    bool hasBottomRowFirst() const override { return true; }
    void bind() override;
    void unbind() override;
    void create() override;
    void destroy() override;
    std::string getName() const override { return m_name; }

    // Nothing once the object exists; otherwise stores the size and creates.
    void setSize(std::int32_t width, std::int32_t height);
    // A rectangle of the depth buffer into the whole texture, or into a part of it.
    void copyDepth(int x, int y, int width, int height);
    void copyDepthRegion(int xOffset, int yOffset, int x, int y, int width, int height);

    void setName(const std::string& name) { m_name = name; }
    std::int32_t getWidth() const { return m_width; }
    std::int32_t getHeight() const { return m_height; }
    std::uint64_t chargedBytes() const override { return m_charge.getBytes(); }

    // The bytes a depth texture of that size stores: 24-bit depth in 32.
    static std::uint64_t storageBytes(std::int32_t width, std::int32_t height);

private:
    // Charges a size and takes it; past the total the size held stays.
    void charge(std::int32_t width, std::int32_t height);

    std::string m_name;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    Core::MemoryCharge m_charge;
};

using DepthTextureCreator = Core::TypedCreator<DepthTexture>;

}
