#pragma once

#include "rend/WindowSettings.h"

#include <sstream>
#include <string>

namespace GLTest {

// Every field of a window request, named, in one line: a test states the
// whole request in one comparison, and a failure shows which field is off.
inline std::string describe(const Rend::WindowSettings& s)
{
    std::ostringstream out;
    out << "title=" << s.title << " size=" << s.width << "x" << s.height << " colorBits=" << s.colorBits
        << " depthBits=" << s.depthBits << " stencilBits=" << s.stencilBits << " accumBits=" << s.accumBits
        << " samples=" << s.samples << " fullScreen=" << s.fullScreen << " eventDriven=" << s.eventDriven
        << " refreshRate=" << s.refreshRate;
    return out.str();
}

}
