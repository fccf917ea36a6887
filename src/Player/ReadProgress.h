#pragma once

#include "core/Package.h"

namespace Rend {
class RendererSDL;
}

// Thrown out of the package read by the load screen when the window was
// asked to close during the load: the read ends after the resource it had
// just read.
struct LoadCancelled {};

// The load screen: a white bar on black, drawn and presented through the
// global renderer after each resource the package reader lists.
class ReadProgress : public Core::ProgressCallback {
public:
    // window (borrowed, may be null): whose waiting messages are handled
    // after each frame of the bar, so that Escape and the window's close
    // still work during a long load.
    explicit ReadProgress(Rend::RendererSDL* window = nullptr) : m_window(window) {}

    // fraction 0 to 1 of the bar's full width; needs the GL context. Throws
    // LoadCancelled when the window's messages asked for a close.
    void progress(float fraction) override;

private:
    Rend::RendererSDL* m_window;
};
