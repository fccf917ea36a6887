/*
 * Opens one hidden SDL window with a GL context at the first request and holds later requests to
 * the same size and buffers. The request is kept in a function-local static, which is compared
 * field by field with each later one.
 */
#include "BenchWindow.h"

#include <GL/glew.h>
#include <SDL.h>

#include <stdexcept>
#include <string>

namespace BenchWindow {

namespace {

struct Window {
    int width = 0;
    int height = 0;
    Buffers buffers;
};

bool operator==(const Window& a, const Window& b)
{
    return a.width == b.width && a.height == b.height && a.buffers.alpha == b.buffers.alpha
        && a.buffers.depth == b.buffers.depth && a.buffers.stencil == b.buffers.stencil;
}

}

bool ensureContext(int width, int height, const Buffers& buffers)
{
    // Width 0 until the window is open.
    static Window s_open;
    const Window asked{width, height, buffers};
    if (s_open.width != 0) {
        // Another size or other buffers would time the work in a window it
        // was not meant for.
        if (!(s_open == asked))
            throw std::logic_error("the benchmark window is already open with another size or buffers");
        return false;
    }
    // SDL picks its video driver in SDL_Init, so the hint has to come first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
    // SDL reads these attributes when it creates the window and context; set later, they would not
    // affect this one.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, buffers.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, buffers.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, buffers.stencil);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window))
        throw std::runtime_error(std::string("no GL context: ") + SDL_GetError());
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        throw std::runtime_error("glewInit() failed");
    // glewInit can leave a GL error behind; reading it here keeps it out of a caller's first
    // check.
    glGetError();
    // Recorded last, so a failure above leaves the width at 0 and the window does not count as
    // open.
    s_open = asked;
    return true;
}

}
