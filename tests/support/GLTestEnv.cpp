#include "GLTestEnv.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

namespace GLTest {

namespace {

constexpr int kInitAttempts = 50;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Xvfb refuses connections while it resets after its last client
        // left, which another test process may just have been.
        // GLEW here speaks GLX, as the renderer's windows do.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // Mesa's shader-cache thread may still be writing a new shader variant
        // when the leak checker stops every thread at exit; its tracer then
        // crashes. Tests gain nothing from the cache.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "0");
        int attempts = 0;
        while (SDL_Init(SDL_INIT_VIDEO) != 0) {
            if (++attempts == kInitAttempts)
                throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
            SDL_Delay(100);
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_window = SDL_CreateWindow("GL tests", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window)
            throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
        renewContext();
        // Without GLEW's entry points every test would crash on a null
        // function pointer instead of failing here.
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK)
            throw std::runtime_error("glewInit() failed");
        glGetError();
    }

    // A new context in GL's initial state, current on the window. The cases
    // of a suite share their process: each starts in a context of its own,
    // so that state one leaves behind (a scissor box, a blend function, a
    // texture environment, a bound program) cannot decide the next one's
    // pixels. GLEW's entry points serve every context of the display.
    void renewContext()
    {
        if (m_context) {
            SDL_GL_MakeCurrent(m_window, nullptr);
            SDL_GL_DeleteContext(m_context);
        }
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context)
            throw std::runtime_error(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
        if (SDL_GL_MakeCurrent(m_window, m_context) != 0)
            throw std::runtime_error(std::string("SDL_GL_MakeCurrent: ") + SDL_GetError());
        glViewport(0, 0, kWidth, kHeight);
    }

    void TearDown() override
    {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
        // SDL_Quit would close the display and unload Mesa's driver before
        // the leak checker runs at exit; it then could not name the driver's
        // own leaks, which the suppressions cover.
    }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

Environment* s_environment = nullptr;

class FreshContext : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        // The first case has the context the environment made.
        if (!s_environment || m_first) {
            m_first = false;
            return;
        }
        try {
            s_environment->renewContext();
        } catch (const std::exception& error) {
            // No case can run without a context; going on would report every
            // later case as failed for a reason not its own.
            std::fprintf(stderr, "GL test environment: %s\n", error.what());
            std::abort();
        }
    }

private:
    bool m_first = true;
};

}

std::array<std::uint8_t, 4> readPixel(int x, int y)
{
    std::array<std::uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

GLint getInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool isCompatibilityProfile()
{
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    glGetError();
    return (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

std::string glString(GLenum name)
{
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

void checkError(const char* where)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw std::runtime_error(std::string("GL error at ") + where + ": " + std::to_string(error));
}

}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    GLTest::s_environment = new GLTest::Environment;
    ::testing::AddGlobalTestEnvironment(GLTest::s_environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new GLTest::FreshContext);
    return RUN_ALL_TESTS();
}
