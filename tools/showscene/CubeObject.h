#pragma once

// The sample show's LightWave object, as a modeller makes it in LightWave's
// axes: a cube of edge 2 about the origin whose four sides carry a whole
// picture each, the right way up seen from outside, and whose top and
// bottom are plain. Each face has points of its own, so the reader's point
// normals stay the face's and the cube is lit flat.

#include <string>

namespace ShowScene {

// The surfaces, which the show's materials are named after.
constexpr const char* kSidesSurface = "Sides";
constexpr const char* kCapsSurface = "Caps";

// The LWO2 bytes: one layer, its points, the texture map "UV" of the sides,
// a quad a face (clockwise seen from the front), the surface tags, and the
// two surfaces, the sides' with an image block on "UV".
std::string cubeObject();

}
