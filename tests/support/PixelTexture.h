/*
 * Gives the effect tests a texture whose exact pixels they choose and whose binds they can count.
 * The pixels stay in memory, and the GL object is made from them on the first bind or parameter
 * query; destroy() drops the GL object alone, so a later bind uploads the same pixels again.
 * Binding and unbinding act on whichever texture unit is active, so a caller selects the unit
 * first. All but the names and counters needs a current GL context.
 */
#pragma once

#include "rend/Texture.h"

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace EffectTest {

// A 2-D texture of the tests' own over a real GL texture: width by height
// RGBA pixels, the first row at t = 0, nearest filtering, found by name.
// With depth set, the red bytes become a depth texture's values (x / 255).
class PixelTexture : public Rend::Texture {
public:
    // The vector must hold width * height * 4 bytes, also for a depth texture: 2 x 2 pixels take
    // 16.
    PixelTexture(const std::string& name, int width, int height, std::vector<std::uint8_t> rgba,
                 bool depth = false)
        : m_name(name), m_width(width), m_height(height), m_rgba(std::move(rgba)), m_depth(depth)
    {
        m_target = GL_TEXTURE_2D;
    }
    ~PixelTexture() override { destroy(); }

    bool matchesName(const std::string& name) const override { return name == m_name; }
    std::string getName() const override { return m_name; }
    void bind() override
    {
        create();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_glName);
        ++m_binds;
        GLint unit = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        // GL reports the active unit as an enum, so GL_TEXTURE2 is kept as 2.
        m_lastUnit = unit - GL_TEXTURE0;
    }
    void unbind() override
    {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        ++m_unbinds;
    }
    void create() override
    {
        if (m_glName != 0)
            return;
        GLuint name = 0;
        glGenTextures(1, &name);
        m_glName = name;
        // The upload has to bind the new texture, so the active unit's binding is saved here and
        // put back at the end.
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (m_depth) {
            std::vector<float> depth;
            for (std::size_t i = 0; i < m_rgba.size(); i += 4)
                depth.push_back(float(m_rgba[i]) / 255.0f);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, m_width, m_height, 0, GL_DEPTH_COMPONENT,
                         GL_FLOAT, depth.data());
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         m_rgba.data());
        }
        // Level 0 is the one level uploaded, and GL's default minifying filter expects mipmaps:
        // without this the texture would be incomplete and not sample its pixels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    void destroy() override
    {
        if (m_glName == 0)
            return;
        const GLuint name = m_glName;
        glDeleteTextures(1, &name);
        m_glName = 0;
    }

    int getBindCount() const { return m_binds; }
    int getUnbindCount() const { return m_unbinds; }
    // The texture unit of the last bind, -1 before any.
    int getLastBindUnit() const { return m_lastUnit; }
    // A parameter of the GL object, read without disturbing the bindings.
    GLint parameter(GLenum name)
    {
        // Lets a query come before the first bind, without adding to the bind count.
        create();
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, m_glName);
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        return value;
    }

private:
    std::string m_name;
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_rgba;
    bool m_depth;
    int m_binds = 0;
    int m_unbinds = 0;
    int m_lastUnit = -1;
};

}
