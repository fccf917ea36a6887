#pragma once

#include "rend/Renderer.h"

namespace SG {

class Billboard;
class Ribbon;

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

}
