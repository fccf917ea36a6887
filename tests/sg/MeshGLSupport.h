#pragma once

// What the mesh and model GL tests share: the window is the unit square
// [-1, 1]^2 (no camera), cleared to blue, with the renderer's states reset
// and red as the current colour; whether vertex buffers are there comes back
// after each case.

#include "GLTestEnv.h"
#include "TestRenderer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace MeshTest {

// The whole window as the viewport, the renderer's states and counters reset,
// no culling, depth test or lighting, cleared to blue with red as the current
// colour.
inline void prepareWindow(GLTest::TestRenderer& renderer)
{
    renderer.setSize(GLTest::kWidth, GLTest::kHeight);
    renderer.resetViewport();
    renderer.resetStates();
    renderer.resetCounters();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    renderer.setClearColor(0, 0, 1, 1);
    renderer.clearColorBuffer();
    glColor4f(1, 0, 0, 1);
}

class GLFixture : public testing::Test {
protected:
    void SetUp() override
    {
        renderer.setCamera(nullptr);
        prepareWindow(renderer);
        m_buffers = __GLEW_ARB_vertex_buffer_object;
        glGetError();
    }
    void TearDown() override
    {
        __GLEW_ARB_vertex_buffer_object = m_buffers;
        renderer.resetStates();
        glColor4f(1, 1, 1, 1);
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    static void expectNothingBound()
    {
        EXPECT_EQ(GLTest::getInteger(GL_ARRAY_BUFFER_BINDING_ARB), 0);
        EXPECT_EQ(GLTest::getInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), 0);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    }

    GLTest::TestRenderer renderer;
    GLboolean m_buffers = GL_FALSE;
};

}
