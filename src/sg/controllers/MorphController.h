#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "sg/Controller.h"
#include "sg/mesh/Mesh.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

// A stored shape: a full copy of a mesh's vertices; only the positions blend.
struct MorphTarget {
    std::string name;
    Core::ChargedArray<Vertex> vertices;
};

// Blends its model's mesh through a cycle of stored shapes: "Amount" k lands
// on target k mod n, fractions follow a Catmull-Rom curve through the four
// neighbouring targets. Needs two targets of the mesh's vertex count; a
// negative or non-finite Amount leaves the mesh as it is. Overrides what
// earlier controllers did to the positions.
class MorphController : public Controller {
public:
    MorphController();
    void apply(float t) override;

    // A copy of the mesh's vertices named after it, when the owner is a
    // model whose mesh has as many vertices, and so have the targets held.
    void addTarget(const Core::Ref<Mesh>& mesh);
    // The first target of the mesh's name.
    void removeTarget(const Core::Ref<Mesh>& mesh);
    const std::vector<MorphTarget>& getTargets() const { return m_targets; }

    // The controller record, a vertex count v and a target count n, then n
    // names each followed by v 32-byte vertices. Reading replaces the
    // targets; neither count sizes anything past the bytes left where the
    // stream can tell, and a stream that ends early throws "morph targets
    // cut short".
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // The targets and their vertices, charged as they are read or added.
    std::uint64_t chargedBytes() const override;

private:
    Core::ChargedArray<MorphTarget> m_targets;
};

using MorphControllerCreator = Core::TypedCreator<MorphController>;

}
