#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector3.h"
#include "rend/Shader.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace SG {

// A mesh shown as a cloud of camera-facing sprites, one per vertex, sorted
// far to near every draw; a dynamic mesh's moving vertices carry them.
// Drawable. The three lists are sized, and charged, when the mesh is set.
class ParticleMesh : public Node {
public:
    ParticleMesh();

    // Empties the lists; with a mesh, takes its bounds and one sprite per
    // vertex (without one the bounds stay).
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // A blended material makes the node transparent.
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getShader() const { return m_material; }
    // Half size of a sprite.
    void setSize(float size) { m_size = size; }
    float getSize() const { return m_size; }

    const std::vector<Math::Vector3>& getPositions() const { return m_positions; }
    const std::vector<float>& getDepths() const { return m_depths; }
    // Indices into the positions, farther first after a draw.
    const std::vector<std::uint32_t>& getSprites() const { return m_order; }

    // Nothing without a mesh or with a size not above 0. Else the depths
    // from the renderer's near plane (the positions first refreshed from a
    // dynamic mesh, as far as it has vertices), the sort (a NaN depth counts
    // as nearest), then drawParticleMesh.
    void render(Rend::Renderer& renderer) override;

    // The node record, size, the mesh's and the material's names.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // A position, a depth and an index a vertex of the mesh.
    std::uint64_t chargedBytes() const override;

private:
    Core::Ref<Mesh> m_mesh;
    Core::Ref<Rend::Shader> m_material;
    Core::ChargedArray<Math::Vector3> m_positions;
    Core::ChargedArray<float> m_depths;
    Core::ChargedArray<std::uint32_t> m_order;
    float m_size = 1.0f;
};

using ParticleMeshCreator = Core::TypedCreator<ParticleMesh>;

}
