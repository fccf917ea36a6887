#pragma once

// The hidden SDL window with a compatibility GL context that the drawing
// benchmarks run in, made current with GLEW initialised. Needs an X server
// (xvfb-run).

namespace BenchWindow {

// Bits of the alpha, depth and stencil buffers asked for; the defaults are
// SDL's own.
struct Buffers {
    int alpha = 0;
    int depth = 16;
    int stencil = 0;
};

constexpr Buffers kDepth{0, 24, 0};
constexpr Buffers kDepthStencil{0, 24, 8};
constexpr Buffers kAlphaDepthStencil{8, 24, 8};

// Opens the window at the first call and keeps it for the whole run; later
// calls do nothing. Returns whether this call opened it, so that a
// benchmark's own set-up of the new context runs once. Throws
// std::runtime_error when there is no window or context, and
// std::logic_error when a later call asks for another window than the first.
bool ensureContext(int width, int height, const Buffers& buffers = {});

}
