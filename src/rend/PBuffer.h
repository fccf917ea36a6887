#pragma once

#include "core/Ref.h"

#include <string>

namespace Rend {

// A named off-screen render target, made and switched by name through the
// renderer ("screen" is the window). The kinds own the GL objects.
class PBuffer : public Core::Countable {
public:
    ~PBuffer() override = default;

    virtual void create(int /*width*/, int /*height*/, bool /*mipmaps*/) {}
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

protected:
    PBuffer() = default;

    std::string m_name;
    int m_width = 0;
    int m_height = 0;
    bool m_mipmaps = false;
};

}
