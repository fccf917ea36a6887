#pragma once

#include "rend/Renderer.h"

namespace SG {

class Billboard;
class LightShaft;
class Ribbon;
class SplineOutline;

// The renderer's drawing of the node kinds that build their own geometry,
// here because it reads scene classes. Each draws in the node's local space
// (the caller has pushed its transform), adds to the renderer's counters,
// and draws an unlit node with lighting off while a light is bound.

// One quad about the origin: right and up from the modelview (up (0, 1, 0)
// in modes 3 to 5, all corners at the origin outside 0 to 5), scaled by
// the size, within the material when there is one; billboards + 1,
// triangles + 2.
void drawBillboard(Rend::Renderer& renderer, const Billboard& billboard);
// Indexed triangles within the material; nothing without material,
// positions, normals or indices. Nodes + 1, triangles += indices / 3.
void drawRibbon(Rend::Renderer& renderer, const Ribbon& ribbon);
// The first 2 x line count line vertices as smoothed lines 2.5 wide within
// the material; nothing without material or line vertices. Nodes + 1,
// triangles += line vertex count; line width 1 and smoothing off after.
void drawSplineOutline(Rend::Renderer& renderer, const SplineOutline& outline);
// The quads with their texture coordinates within the material; nothing
// without material or quads. Nodes + 1, triangles += vertices / 2.
void drawLightShaft(Rend::Renderer& renderer, const LightShaft& shaft);

}
