#pragma once

#include "core/Ref.h"

#include <cstdint>
#include <string>

namespace Rend {

// A named off-screen render target, made and switched by name through the
// renderer ("screen" is the window). The kinds own the GL objects. The plain
// target only keeps its name and size: it stands in where framebuffer
// objects are missing (drawing stays on the window) and where no context
// exists (the package writer).
class PBuffer : public Core::Countable {
public:
    PBuffer() = default;
    ~PBuffer() override = default;

    // The plain target stores the size and makes nothing.
    virtual void create(int width, int height, bool mipmaps)
    {
        m_width = width;
        m_height = height;
        m_mipmaps = mipmaps;
    }
    virtual void destroy() {}
    virtual void begin() {}
    virtual void end() {}
    virtual void bindTexture() {}
    virtual void releaseTexture() {}

    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    bool getMipmaps() const { return m_mipmaps; }
    // What its GL objects hold of the package's memory total; the plain
    // target makes none.
    virtual std::uint64_t chargedBytes() const { return 0; }

protected:
    std::string m_name;
    int m_width = 0;
    int m_height = 0;
    bool m_mipmaps = false;
};

}
