#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "rend/Shader.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <utility>
#include <vector>

namespace SG {

// The edges of a mesh that an outline or a light shaft draws: every border
// edge, and every edge whose two triangles meet at more than `degrees`
// (0 to 90), as vertex pairs in edge order. Edges naming a vertex or a
// triangle the mesh lacks are passed over; nothing without edge data.
std::vector<std::pair<std::uint32_t, std::uint32_t>> selectEdges(const Mesh& mesh, float degrees);

// Draws the border and feature edges of a mesh as lines that fly in from
// Origin one after another as MorphFactor runs from 0 to 2. Drawable.
class SplineOutline : public Node {
public:
    SplineOutline();

    // Empties the selection first; with a mesh, takes its bounds and
    // selects its edges, without one the bounds become radius 1.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // A blended material makes the node transparent.
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    const Core::Ref<Rend::Shader>& getMaterial() const { return m_material; }
    void setOrigin(const Math::Vector3& origin) { m_origin = origin; }
    const Math::Vector3& getOrigin() const { return m_origin; }
    // Clamped to 0 to 90; a change of 1 degree or less is ignored.
    void setEdgeAngle(float degrees);
    float getEdgeAngle() const { return m_edgeAngle; }
    // Clamped to 0 to 2.
    void setMorphFactor(float factor);
    float getMorphFactor() const { return m_morphFactor; }

    const std::vector<std::uint32_t>& getEdgeIndices() const { return m_edgeIndices; }
    const std::vector<Math::Vector3>& getLineVertices() const { return m_lineVertices; }
    std::uint32_t getLineVertexCount() const { return 2 * m_lineCount; }

    // The morph: the first trunc(edges x MorphFactor) edges, the first in
    // place, the later ones rotated and pulled toward Origin. A stored
    // MorphFactor is clamped to 0 to 2 here (NaN as 0).
    void preUpdate(float t) override;
    void render(Rend::Renderer& renderer) override;

    // The node record, the mesh's and the material's names, Origin and
    // MorphFactor (stored as read). EdgeAngle is not stored: reading sets 60.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Two indices and two line vertices a selected edge, charged when the
    // mesh or the angle selects them.
    std::uint64_t chargedBytes() const override;

private:
    void buildEdges();

    Core::Ref<Mesh> m_mesh;
    Core::Ref<Rend::Shader> m_material;
    Core::ChargedArray<std::uint32_t> m_edgeIndices;
    Core::ChargedArray<Math::Vector3> m_lineVertices;
    Math::Vector3 m_origin{0, 0, 0};
    float m_morphFactor = 0.0f;
    float m_edgeAngle = 60.0f;
    std::uint32_t m_lineCount = 0;
};

// Extrudes the border and feature edges of a mesh away from Origin into
// textured quads MorphFactor long. Drawable.
class LightShaft : public Node {
public:
    LightShaft();

    // As SplineOutline::setMesh.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getShader() const { return m_material; }
    void setOrigin(const Math::Vector3& origin) { m_origin = origin; }
    const Math::Vector3& getOrigin() const { return m_origin; }
    void setEdgeAngle(float degrees);
    float getEdgeAngle() const { return m_edgeAngle; }
    // max(factor, 0).
    void setMorphFactor(float factor);
    float getMorphFactor() const { return m_morphFactor; }

    // Four per selected edge: its two ends, then the ends moved away from Origin.
    const std::vector<Math::Vector3>& getQuadVertices() const { return m_quadVertices; }
    const std::vector<Math::Vector2>& getTexCoords() const { return m_texCoords; }

    void preUpdate(float t) override;
    void render(Rend::Renderer& renderer) override;

    // As SplineOutline's.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Four vertices and texture coordinates a selected edge.
    std::uint64_t chargedBytes() const override;

private:
    void buildQuads();

    Core::Ref<Mesh> m_mesh;
    Core::Ref<Rend::Shader> m_material;
    Core::ChargedArray<Math::Vector3> m_quadVertices;
    Core::ChargedArray<Math::Vector2> m_texCoords;
    float m_morphFactor = 1.0f;
    float m_edgeAngle = 60.0f;
    Math::Vector3 m_origin{0, 0, 0};
};

using SplineOutlineCreator = Core::TypedCreator<SplineOutline>;
using LightShaftCreator = Core::TypedCreator<LightShaft>;

}
