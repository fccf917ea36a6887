#pragma once

// What the texture and render-target GL tests share: images from bytes, the
// pixels of a bound texture read back, a textured quad over the viewport and
// a guard that clears GLEW extension flags for one test.

#include "GLTestEnv.h"
#include "core/Ref.h"
#include "img/Image.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace TextureTest {

using Bytes = std::vector<std::uint8_t>;

inline std::unique_ptr<std::uint8_t[]> copyOf(const Bytes& bytes)
{
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    return data;
}

// The array is the bytes as given, even when the size needs more.
inline Core::Ref<Img::Image2D> picture(std::int32_t width, std::int32_t height, Img::PixelFormat format,
                                       const Bytes& bytes)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->adopt(width, height, format, copyOf(bytes), bytes.size());
    image->setName("picture");
    return image;
}

// The same pixel over a whole picture.
inline Core::Ref<Img::Image2D> filled(std::int32_t width, std::int32_t height, Img::PixelFormat format,
                                      const Bytes& pixel)
{
    Bytes bytes;
    for (std::int32_t i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return picture(width, height, format, bytes);
}

// Level `level` of the texture bound to `target` on the active unit, in `format`.
inline Bytes texImage(GLenum target, GLint level, GLenum format, int components)
{
    GLint width = 0, height = 0, depth = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &depth);
    Bytes bytes(static_cast<std::size_t>(width * height * std::max(depth, 1) * components));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

inline GLint texParameter(GLenum target, GLenum name)
{
    GLint value = 0;
    glGetTexParameteriv(target, name, &value);
    return value;
}

// A quad over the whole viewport in white, with identity matrices: texture
// coordinate (0, 0) at the top left, (1, 1) at the bottom right, so that an
// image's first row shows at the top.
inline void drawQuad()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Counter-clockwise: the default cull state culls back faces.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Clears the flags for its lifetime and puts them back.
class ClearedFlags {
public:
    explicit ClearedFlags(const std::vector<GLboolean*>& flags)
    {
        for (GLboolean* flag : flags) {
            m_saved.emplace_back(flag, *flag);
            *flag = GL_FALSE;
        }
    }
    ~ClearedFlags()
    {
        for (const auto& [flag, value] : m_saved)
            *flag = value;
    }
    ClearedFlags(const ClearedFlags&) = delete;
    ClearedFlags& operator=(const ClearedFlags&) = delete;

private:
    std::vector<std::pair<GLboolean*, GLboolean>> m_saved;
};

}
