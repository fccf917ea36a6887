#pragma once

// LightWave objects as a modeller's file holds them, in LightWave's own
// left-handed axes (x right, y up, z away from the viewer) and with its
// codes, their faces clockwise seen from outside: a box with a UV map, and a
// globe with one image block. The import tests, the writer's tests and the
// player's pictures use them.

#include "lwo/LwoWriter.h"

#include <array>
#include <string>

namespace LwoObjects {

// A face of the box of boxObject: the outward normal, and right and up as
// seen from outside.
struct BoxFace {
    const char* name;
    Lwo::LwoPoint normal;
    Lwo::LwoPoint right;
    Lwo::LwoPoint up;
};

// +x, -x, +y, -y, then the front, which faces LightWave's viewer (-z), and
// the back; the top is seen with the back up, the bottom with the front up.
inline constexpr std::array<BoxFace, 6> kBoxFaces{{
    {"right", {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {"left", {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {"top", {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {"bottom", {0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    {"front", {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
    {"back", {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
}};

// The texture atlas of the box has this many parts across; face f takes
// part f, left to right, whole height.
constexpr int kBoxAtlasParts = 8;

// n + a r + b u of a face, in LightWave's axes.
Lwo::LwoPoint onFace(const BoxFace& face, float a, float b);

// The box [-1, 1]^3: eight shared points and a quad a face; every face of
// the one surface, its corners mapped (a discontinuous UV map) to the
// face's part of the atlas with u to the right and v up as seen from
// outside.
std::string boxObject(const std::string& surface);

// The globe of radius 1 about the origin, its poles on y: rings of
// segments quads between two pole fans, points shared as a modeller's
// sphere shares them, every face of the one surface with the one image
// block. No meridian lies on a map's seam at -z or +z.
std::string globe(const std::string& surface, const Lwo::LwoImageBlock& block, int segments = 32,
                  int rings = 16);

}
