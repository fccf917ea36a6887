// Test tooling only: preloaded into the player by its end-to-end tests
// (LD_PRELOAD). Wraps SDL_GL_SwapWindow; before each real swap it appends one
// line to the file named by TAVRO_SWAP_LOG:
//
//     <frame> <CLOCK_MONOTONIC seconds> <r>,<g>,<b> ...
//
// with one colour per point of TAVRO_SWAP_POINTS ("x,y x,y ...", window
// pixels, origin top left), read from the window's back buffer. The first
// SDL_DestroyWindow, the window's close, appends
//
//     closed <CLOCK_MONOTONIC seconds>
//
// Message boxes are not shown: SDL_ShowSimpleMessageBox returns at once as if
// its button was pressed. Where the server has the fonts a box needs, it
// would wait for a click that no test gives; the player writes the same
// report to standard error, which the tests read. With
// TAVRO_SWAP_EXIT_AFTER=<n> the process ends (exit code 0, nothing cleaned
// up) right after its n-th swap, for the start-up benchmark. Everything is
// looked up at run time, so the shim links nothing of the player's.
#include <GL/gl.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using SwapWindow = void (*)(void*);
using DestroyWindow = void (*)(void*);
using GetDrawableSize = void (*)(void*, int*, int*);
using GetProcAddress = void* (*)(const char*);
using ReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
using GetIntegerv = void (*)(GLenum, GLint*);
using SetInteger = void (*)(GLenum, GLint);
using BindFramebuffer = void (*)(GLenum, GLuint);
using ReadBuffer = void (*)(GLenum);

constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kReadFramebufferBinding = 0x8CAA;

std::string seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::to_string(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9);
}

struct Shim {
    SwapWindow swap = nullptr;
    DestroyWindow destroyWindow = nullptr;
    GetDrawableSize drawableSize = nullptr;
    ReadPixels readPixels = nullptr;
    GetIntegerv getIntegerv = nullptr;
    SetInteger pixelStorei = nullptr;
    ReadBuffer readBuffer = nullptr;
    BindFramebuffer bindFramebuffer = nullptr;
    int log = -1;
    long frame = 0;
    long exitAfter = 0;
    bool closed = false;
    std::vector<std::pair<int, int>> points;

    Shim()
    {
        swap = reinterpret_cast<SwapWindow>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
        destroyWindow = reinterpret_cast<DestroyWindow>(dlsym(RTLD_NEXT, "SDL_DestroyWindow"));
        drawableSize = reinterpret_cast<GetDrawableSize>(dlsym(RTLD_DEFAULT, "SDL_GL_GetDrawableSize"));
        readPixels = reinterpret_cast<ReadPixels>(dlsym(RTLD_DEFAULT, "glReadPixels"));
        getIntegerv = reinterpret_cast<GetIntegerv>(dlsym(RTLD_DEFAULT, "glGetIntegerv"));
        pixelStorei = reinterpret_cast<SetInteger>(dlsym(RTLD_DEFAULT, "glPixelStorei"));
        readBuffer = reinterpret_cast<ReadBuffer>(dlsym(RTLD_DEFAULT, "glReadBuffer"));
        if (const char* name = std::getenv("TAVRO_SWAP_LOG"))
            log = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (const char* count = std::getenv("TAVRO_SWAP_EXIT_AFTER"))
            exitAfter = std::strtol(count, nullptr, 10);
        if (const char* text = std::getenv("TAVRO_SWAP_POINTS")) {
            int x = 0;
            int y = 0;
            int used = 0;
            while (std::sscanf(text, " %d,%d%n", &x, &y, &used) == 2) {
                points.emplace_back(x, y);
                text += used;
            }
        }
    }

    // The framebuffer object entry needs the context, so it is fetched at
    // the first swap.
    void record(void* window)
    {
        if (log < 0)
            return;
        if (!bindFramebuffer) {
            if (auto proc = reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "SDL_GL_GetProcAddress")))
                bindFramebuffer = reinterpret_cast<BindFramebuffer>(proc("glBindFramebuffer"));
        }
        std::string line = std::to_string(frame++) + " " + seconds();
        int width = 0;
        int height = 0;
        if (drawableSize)
            drawableSize(window, &width, &height);
        GLint framebuffer = 0;
        GLint buffer = 0;
        GLint alignment = 4;
        getIntegerv(kReadFramebufferBinding, &framebuffer);
        getIntegerv(GL_PACK_ALIGNMENT, &alignment);
        // What the window shows, whatever target the frame left bound.
        if (bindFramebuffer && framebuffer != 0)
            bindFramebuffer(kReadFramebuffer, 0);
        getIntegerv(GL_READ_BUFFER, &buffer);
        readBuffer(GL_BACK);
        pixelStorei(GL_PACK_ALIGNMENT, 1);
        for (const auto& [x, y] : points) {
            unsigned char rgb[3] = {0, 0, 0};
            if (x >= 0 && y >= 0 && x < width && y < height)
                readPixels(x, height - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
            line += " " + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
        }
        pixelStorei(GL_PACK_ALIGNMENT, alignment);
        readBuffer(static_cast<GLenum>(buffer));
        if (bindFramebuffer && framebuffer != 0)
            bindFramebuffer(kReadFramebuffer, static_cast<GLuint>(framebuffer));
        line += "\n";
        append(line);
    }

    void recordClose()
    {
        if (log < 0 || closed)
            return;
        closed = true;
        append("closed " + seconds() + "\n");
    }

    // One write per line: the reader never sees half of one. A line that
    // cannot be written is lost; the test then misses it.
    void append(const std::string& line) const
    {
        [[maybe_unused]] const ssize_t written = write(log, line.data(), line.size());
    }
};

Shim& shim()
{
    static Shim s_shim;
    return s_shim;
}

}

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapWindow(void* window)
{
    Shim& s = shim();
    s.record(window);
    if (s.swap)
        s.swap(window);
    if (s.exitAfter > 0 && s.frame >= s.exitAfter)
        _exit(0);
}

extern "C" __attribute__((visibility("default"))) void SDL_DestroyWindow(void* window)
{
    Shim& s = shim();
    s.recordClose();
    if (s.destroyWindow)
        s.destroyWindow(window);
}

extern "C" __attribute__((visibility("default"))) int SDL_ShowSimpleMessageBox(unsigned flags, const char* title,
                                                                               const char* message, void* window)
{
    (void)flags;
    (void)title;
    (void)message;
    (void)window;
    return 0;
}
