#pragma once

#include "rend/Renderer.h"

#include <cstddef>

namespace SG {

class Billboard;
class LightShaft;
class ParticleMesh;
class Particles;
class Ribbon;
class SplineOutline;
class Terrain;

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
// The terrain's indexed triangles from its 32-byte vertices within the
// material; nothing without material, vertices or indices. Nodes + 1,
// triangles += indices / 3.
void drawTerrain(Rend::Renderer& renderer, const Terrain& terrain);

// One camera-facing white sprite of half-size getSize per entry of the
// sprite order within the material, through the renderer's vertex buffer;
// nothing without material or positions. Nodes + 1, triangles += 2 per
// sprite besides the buffer's own count.
void drawParticleMesh(Rend::Renderer& renderer, const ParticleMesh& node);
// With a mesh: the mesh at every record (alive or not), moved to its
// position and scaled by its size; meshes and particles + 1 each. Without
// one: the live records (time left above 0) within the material, once per
// draw-flag bit in the order points, lines, quads, streaks, strip.
void drawParticles(Rend::Renderer& renderer, const Particles& particles);

// The vertex-buffer routines draw in batches of at most this many vertices
// (strips carry on across batches): the renderer's cap, or less for tests.
void setVertexBatchLimit(std::size_t vertices);
std::size_t getVertexBatchLimit();

}
