#pragma once

// What the GL tests of the drawing effects share: an off-screen target of a
// chosen size read back top row first, the box of the pixels an effect lit,
// and a snapshot of the fixed-function state an effect may change.

#include "GLTestEnv.h"
#include "ImageFixtures.h"
#include "TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace EffectGL {

using Pixel = std::array<std::uint8_t, 4>;

// Pixel rectangle of a target with y down: columns left to right - 1, rows
// top to bottom - 1. Empty when right <= left.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Box& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

inline void PrintTo(const Box& b, std::ostream* out)
{
    *out << "[" << b.left << ", " << b.right << ") x [" << b.top << ", " << b.bottom << ")";
}

// An RGBA8 framebuffer object with a depth and stencil buffer, bound with a
// viewport over it while it lives; the window's framebuffer and viewport
// come back after.
class Framebuffer {
public:
    Framebuffer(int width, int height) : m_width(width), m_height(height)
    {
        glGenRenderbuffers(1, &m_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width, height);
    }
    ~Framebuffer()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(1, &m_depth);
        glDeleteRenderbuffers(1, &m_colour);
        glViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
    }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    void clear(float r, float g, float b, float a)
    {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // Every pixel, top row first.
    std::vector<Pixel> read() const
    {
        std::vector<Pixel> bottomUp(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        std::vector<Pixel> topDown;
        topDown.reserve(bottomUp.size());
        for (int row = m_height - 1; row >= 0; --row) {
            const auto first = bottomUp.begin() + static_cast<std::ptrdiff_t>(row) * m_width;
            topDown.insert(topDown.end(), first, first + m_width);
        }
        return topDown;
    }

    // With TAVRO_TEST_PICTURES naming a folder, the picture goes there as
    // NAME.png, to be looked at.
    void savePicture(const std::string& name) const
    {
        const char* folder = std::getenv("TAVRO_TEST_PICTURES");
        if (!folder)
            return;
        ImageFixtures::PngPicture picture;
        picture.width = static_cast<std::uint32_t>(m_width);
        picture.height = static_cast<std::uint32_t>(m_height);
        picture.colourType = PNG_COLOR_TYPE_RGBA;
        for (const Pixel& p : read())
            picture.pixels.insert(picture.pixels.end(), p.begin(), p.end());
        TestSupport::writeFile(std::string(folder) + "/" + name + ".png", ImageFixtures::writePng(picture));
    }

    // The pixel at column x, row y from the top.
    Pixel at(int x, int y) const { return GLTest::readPixel(x, m_height - 1 - y); }

    // The smallest box holding every pixel that differs from the background.
    Box litBox(const Pixel& background) const
    {
        const std::vector<Pixel> pixels = read();
        Box box{m_width, m_height, 0, 0};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (pixels[static_cast<std::size_t>(y * m_width + x)] != background) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box.empty() ? Box{} : box;
    }

private:
    int m_width;
    int m_height;
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    GLuint m_depth = 0;
};

// The enables an effect may switch, in one list for snapshots.
constexpr std::array<GLenum, 10> kEnables = {
    GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_TEXTURE_2D, GL_BLEND,
    GL_ALPHA_TEST, GL_FOG, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_SCISSOR_TEST,
};

inline const char* enableName(GLenum e)
{
    switch (e) {
    case GL_LIGHTING: return "lighting";
    case GL_DEPTH_TEST: return "depth test";
    case GL_CULL_FACE: return "face culling";
    case GL_TEXTURE_2D: return "2-D texturing";
    case GL_BLEND: return "blending";
    case GL_ALPHA_TEST: return "alpha test";
    case GL_FOG: return "fog";
    case GL_TEXTURE_GEN_S: return "texture generation S";
    case GL_TEXTURE_GEN_T: return "texture generation T";
    case GL_SCISSOR_TEST: return "scissor test";
    default: return "?";
    }
}

inline void setEnabled(GLenum e, bool on)
{
    if (on)
        glEnable(e);
    else
        glDisable(e);
}

// The fixed-function state that drawing can leave changed.
struct StateSnapshot {
    std::array<GLboolean, kEnables.size()> enables{};
    GLboolean depthMask = GL_FALSE;
    std::array<GLint, 5> blend{};
    std::array<GLfloat, 4> colour{};
    GLint matrixMode = 0;
    std::array<GLfloat, 16> projection{};
    std::array<GLfloat, 16> modelview{};
    std::array<GLint, 4> stackDepths{};
    GLint boundTexture = 0;
    GLint activeTexture = 0;

    static StateSnapshot take()
    {
        StateSnapshot s;
        for (std::size_t i = 0; i < kEnables.size(); ++i)
            s.enables[i] = glIsEnabled(kEnables[i]);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        const GLenum blendNames[] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
                                     GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB};
        for (std::size_t i = 0; i < s.blend.size(); ++i)
            s.blend[i] = GLTest::getInteger(blendNames[i]);
        glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
        s.matrixMode = GLTest::getInteger(GL_MATRIX_MODE);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
        s.stackDepths = {GLTest::getInteger(GL_ATTRIB_STACK_DEPTH), GLTest::getInteger(GL_PROJECTION_STACK_DEPTH),
                         GLTest::getInteger(GL_MODELVIEW_STACK_DEPTH), GLTest::getInteger(GL_TEXTURE_STACK_DEPTH)};
        s.boundTexture = GLTest::getInteger(GL_TEXTURE_BINDING_2D);
        s.activeTexture = GLTest::getInteger(GL_ACTIVE_TEXTURE);
        return s;
    }
};

inline void expectSameState(const StateSnapshot& before, const StateSnapshot& after)
{
    for (std::size_t i = 0; i < kEnables.size(); ++i)
        EXPECT_EQ(after.enables[i], before.enables[i]) << enableName(kEnables[i]);
    EXPECT_EQ(after.depthMask, before.depthMask) << "depth writes";
    EXPECT_EQ(after.blend, before.blend) << "blend factors and equation";
    EXPECT_EQ(after.colour, before.colour) << "current colour";
    EXPECT_EQ(after.matrixMode, before.matrixMode) << "matrix mode";
    EXPECT_EQ(after.projection, before.projection) << "projection matrix";
    EXPECT_EQ(after.modelview, before.modelview) << "model-view matrix";
    EXPECT_EQ(after.stackDepths, before.stackDepths) << "attribute and matrix stack depths";
    EXPECT_EQ(after.boundTexture, before.boundTexture) << "2-D texture binding";
    EXPECT_EQ(after.activeTexture, before.activeTexture) << "active texture unit";
}

// A matrix that no effect makes, to see it come back.
inline void loadMarkerMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(0.125f, -0.25f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(0.5f, 0.75f, 1.0f);
}

}
