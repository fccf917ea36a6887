#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector3.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace SG {

// A point mass of the soft body; its current position is the mesh vertex
// of the same index. The pinned point's previous position is its anchor.
struct SoftPoint {
    std::uint8_t pinned = 0;
    Math::Vector3 previousPosition;
    Math::Vector3 acceleration;
};

// An edge kept near its rest length.
struct SoftConstraint {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    float restLengthSquared = 0.0f;
};

// A mesh shown as a soft body: its vertices move by Verlet integration, its
// edges pull them back toward their rest lengths, and vertex 0 is pinned
// to the node's own movement, which is reset to zero after every step.
// The mesh is shared and changed in place. Drawable.
class SoftMesh : public Node {
public:
    SoftMesh();

    // Takes the mesh's bounds (a unit sphere without one) and sets the body
    // up: one point per vertex and one constraint per edge with two ends;
    // none for a mesh without edges.
    void setMesh(const Core::Ref<Mesh>& mesh);
    Core::Ref<Mesh> getMesh() const { return m_mesh; }
    const std::vector<SoftPoint>& getPoints() const { return m_points; }
    const std::vector<SoftConstraint>& getConstraints() const { return m_constraints; }

    // One step by the renderer's frame time (0 without a renderer); nothing
    // without a mesh or points. Visits only the vertices the mesh still has.
    void postUpdate(float t) override;
    void render(Rend::Renderer& renderer) override;

    // The node record, then the mesh's name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Its points and constraints, charged when the mesh is set.
    std::uint64_t chargedBytes() const override;

private:
    // The body's sizes from the mesh.
    struct Plan {
        std::size_t points = 0;
        std::size_t constraints = 0;
    };
    Plan plan() const;
    void initSoftBody();

    Core::Ref<Mesh> m_mesh;
    Core::ChargedArray<SoftPoint> m_points;
    Core::ChargedArray<SoftConstraint> m_constraints;
    Math::Vector3 m_lastPosition{0, 0, 0};
    Math::Vector3 m_lastRotation{0, 0, 0};
};

using SoftMeshCreator = Core::TypedCreator<SoftMesh>;

}
