#pragma once

// The geometry effects' GL tests: a 256 x 256 RGBA8 framebuffer object with a
// depth buffer, bound for the test, a renderer over the context, and reading
// back what the unit square shows.

#include "GLTestEnv.h"
#include "GeometryTestSupport.h"
#include "TestRenderer.h"
#include "core/MemoryTotal.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace GeometryTest {

constexpr int kSide = 256;

struct Texel {
    int x;
    int y;
};

class GLFixture : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        ASSERT_TRUE(GLEW_EXT_blend_minmax && GLEW_EXT_blend_subtract);
        glGenRenderbuffers(1, &m_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSide, kSide);
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kSide, kSide);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kSide, kSide);
        resetState();
        clear(0.0f, 0.0f, 0.0f, 0.0f);
        m_renderer.reset(new GLTest::TestRenderer);
    }

    void TearDown() override
    {
        m_renderer.reset();
        Rend::TextureLibrary::destroy();
        resetState();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(1, &m_colour);
        glDeleteRenderbuffers(1, &m_depth);
        glViewport(0, 0, GLTest::kWidth, GLTest::kHeight);
        GLTest::checkError("geometry effect test");
        Fixture::TearDown();
    }

    static void resetState()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DITHER);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glBlendFunc(GL_ONE, GL_ZERO);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    static void clear(float r, float g, float b, float a)
    {
        glClearColor(r, g, b, a);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    Rend::Renderer& renderer() { return *m_renderer; }

    // The pixel in column x, row y counted from the top.
    static std::array<std::uint8_t, 4> pixel(int x, int y)
    {
        return GLTest::readPixel(x, kSide - 1 - y);
    }

    static std::vector<std::uint8_t> picture()
    {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kSide) * kSide * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    // The grid texel a pixel shows, from its red and green.
    static Texel texelOf(const std::array<std::uint8_t, 4>& rgba)
    {
        return {rgba[0] / 16, rgba[1] / 16};
    }

    // Samples pixel centres every 8 pixels; map gives the texture coordinate
    // a point (s, t) of the unit square (t down) should show under the
    // repeat wrap. Points within a tenth of a texel of a texel edge are
    // left out. Returns how many points were compared.
    int expectGridPicture(const std::function<std::array<float, 2>(float, float)>& map,
                          const char* what, int margin = 0)
    {
        int compared = 0;
        for (int y = 4 + margin; y < kSide - margin; y += 8)
            for (int x = 4 + margin; x < kSide - margin; x += 8) {
                const float s = (static_cast<float>(x) + 0.5f) / kSide;
                const float t = (static_cast<float>(y) + 0.5f) / kSide;
                const auto uv = map(s, t);
                int texel[2];
                bool nearEdge = false;
                for (int k = 0; k < 2; ++k) {
                    const float scaled = (uv[k] - std::floor(uv[k])) * kGridSide;
                    const float inside = scaled - std::floor(scaled);
                    nearEdge = nearEdge || inside < 0.1f || inside > 0.9f;
                    texel[k] = static_cast<int>(scaled);
                }
                if (nearEdge)
                    continue;
                const Texel shown = texelOf(pixel(x, y));
                EXPECT_EQ(shown.x, texel[0]) << what << " at " << x << ", " << y;
                EXPECT_EQ(shown.y, texel[1]) << what << " at " << x << ", " << y;
                ++compared;
            }
        return compared;
    }

    static std::array<float, 2> identity(float s, float t) { return {s, t}; }

private:
    GLuint m_framebuffer = 0;
    GLuint m_colour = 0;
    GLuint m_depth = 0;
    std::unique_ptr<GLTest::TestRenderer> m_renderer;
};

// The same over a package's memory total that starts and ends empty: the
// effects' memory tests, and the writer's, which check its count against
// what the effects charge.
class MemoryGLFixture : public GLFixture {
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        Core::MemoryTotal::reset();
    }
    void TearDown() override
    {
        Core::MemoryTotal::reset();
        GLFixture::TearDown();
    }
};

struct Primitives {
    int polygons = 0;
    int lines = 0;
};

// Counts the polygons and line segments a draw sends, through GL's feedback mode.
inline Primitives countPrimitives(const std::function<void()>& draw)
{
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint size = glRenderMode(GL_RENDER);
    Primitives counted;
    for (GLint i = 0; i < size;) {
        const auto token = static_cast<GLint>(buffer[static_cast<std::size_t>(i)]);
        ++i;
        if (token == GL_POLYGON_TOKEN) {
            ++counted.polygons;
            i += 1 + 2 * static_cast<GLint>(buffer[static_cast<std::size_t>(i)]);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++counted.lines;
            i += 4;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += 2;
        } else {
            i += 1;
        }
    }
    return counted;
}

inline int countPolygons(const std::function<void()>& draw)
{
    return countPrimitives(draw).polygons;
}

}
