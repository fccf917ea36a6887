#pragma once

#include <string>

namespace Rend {

// What the application asks of its window, copied into the renderer before
// run. The renderer writes back what it obtained (samples, fullScreen).
struct WindowSettings {
    std::string title = "Tavro";
    int width = 640;          // client area in pixels, also the full-screen mode
    int height = 480;
    int colorBits = 32;       // of the pixel format and of the full-screen mode
    int depthBits = 24;
    int stencilBits = 8;
    int accumBits = 0;
    int samples = 1;          // above 1 asks for multisampling; afterwards the count obtained
    bool fullScreen = false;  // false afterwards when the display cannot give the mode
    bool eventDriven = false; // wait for events instead of rendering continuously
    int refreshRate = -1;     // full-screen refresh in Hz; -1 keeps the display's

    // Back to the values above, the title included.
    void setDefaults() { *this = WindowSettings(); }
};

}
