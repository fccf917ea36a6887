#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector3.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"

#include <istream>
#include <ostream>
#include <vector>

namespace Rend {
class Renderer;
}

namespace SG {

// Shows one mesh with the node's transform. Over a dynamic mesh it keeps the
// positions as set (the rest positions) and puts them back before its
// controllers run, so every frame's deformation starts from the rest shape.
// Drawable.
class Model : public Node {
public:
    Model();

    // Takes the mesh's transparency and bounds (none: radius 1 about the
    // origin) and, for a dynamic mesh, its positions as the rest positions.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    const std::vector<Math::Vector3>& getRestPositions() const { return m_restPositions; }

    // With controllers over a dynamic mesh: the rest positions back into the
    // mesh's first vertices (vertices added since keep theirs).
    void preUpdate(float t) override;
    // Over a dynamic mesh, controllers or not: normals, then the mesh's and
    // the node's bounds.
    void postUpdate(float t) override;
    // drawModel, unless a Scale component is 0 or below.
    void render(Rend::Renderer& renderer) override;

    // The node record, then the mesh name, found in the mesh library (none
    // when it finds nothing). Writing gives the empty name without a mesh.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // The rest positions of a dynamic mesh, one a vertex it had when set.
    std::uint64_t chargedBytes() const override;

private:
    Core::ChargedArray<Math::Vector3> m_restPositions;
    Core::Ref<Mesh> m_mesh;
};

using ModelCreator = Core::TypedCreator<Model>;

}
