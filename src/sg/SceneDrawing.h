#pragma once

#include "rend/PrimitiveGroup.h"
#include "rend/Renderer.h"

#include <cstddef>
#include <vector>

namespace SG {

class Mesh;
class Model;
class Node;
class PointLight;

// The renderer's drawing of scene nodes, here because it reads scene
// classes. Each draws in the node's local space (the caller has pushed its
// transform) and adds to the renderer's counters. An unlit node drawn while
// a light is bound is drawn with lighting off.

// Each group's draw in list order; triangles += count / 3 per group.
void drawPrimitiveGroups(Rend::Renderer& renderer, const std::vector<Rend::PrimitiveGroup>& groups);
// Binds the mesh's arrays, draws its groups, unbinds; meshes + 1.
void drawMesh(Rend::Renderer& renderer, Mesh& mesh);
// What one drawing of the mesh costs, in units of about 1.5 us: one for the
// binding and each group's material and draw call, and for a mesh drawn
// from client arrays (not MESH_STATIC) one for every 16 triangles. The
// nodes that draw a mesh many times a frame draw fewer copies, spread over
// all of them, past kMaxCopyWork units, some 25 ms.
std::size_t meshDrawWork(const Mesh& mesh);
constexpr std::size_t kMaxCopyWork = 16384;
// nodes + 1; drawMesh of the model's mesh with the unlit rule; nothing
// more without a mesh.
void drawModel(Rend::Renderer& renderer, const Model& model);
// A camera-facing quad of half-size 1 / linear attenuation in the diffuse
// colour within the glow material; glows + 1, triangles + 2. Nothing without
// material or with a linear attenuation that is not above 0.
void drawPointLight(Rend::Renderer& renderer, const PointLight& light);
// The stencil shadow volume of a caster's mesh for the first directional or
// point light bound, darkening what lies inside it. Nothing unless the
// caster casts shadows and is lit, the mesh has adjacency and the shadow
// flag, two-sided stencil exists and the renderer holds the light kind's
// extrusion program ("extrude_shadow_point_light.glsl",
// "extrude_shadow_dir_light.glsl").
void drawShadowVolumes(Rend::Renderer& renderer, const Node& caster, Mesh& mesh);
// The volume of a model's mesh; nothing for no model or no mesh.
void drawShadowVolumes(Rend::Renderer& renderer, const Model* model);

}
