#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "sg/Controller.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

class Bone;

// Deforms its model's mesh by bones: every vertex becomes the sum, over the
// bones, of its rest position in the bone carried to world space by the
// bone's world matrix, times the bone's weight for it. The weights and rest
// positions live in the bones (entry i for vertex i); a bone with fewer
// entries weighs 0 for the vertices beyond them. Bones are found by name at
// link and held as back links that do not count (a bone may be an ancestor
// of the model): nodes of the same tree. Acts only while bound. A frame
// visits only the bones that weigh on each vertex, listed once per vertex
// at bind (or at the first apply after the bones, their weights or the
// vertex count changed: another skin may bind a shared bone again).
class SkinController : public Controller {
public:
    SkinController();

    // Each stored name that finds a bone from the root appends it, twice
    // for a name stored twice; the names are then forgotten.
    void link(const Core::Ref<Node>& root) override;
    // On a model (drawn or not) with a mesh that is not MESH_STATIC: every
    // position from its bones, then planes and vertex normals. Overrides
    // what earlier controllers did to the positions.
    void apply(float t) override;
    // Bones with a weight other than 0 for the vertex, in bone order; empty
    // before the list is built.
    std::size_t getInfluenceCount(std::size_t vertex) const;

    // Weights and rest positions from the current geometry, the rest pose
    // restored first: each bone's raw weight from its radius, normalised
    // per vertex. A vertex that no bone reaches keeps weights 0. Sets bound.
    void bind();
    // A bone's raw weight for a vertex at distance d: radius r ≥ 0 gives
    // (1 − d / r)^32 within r (1 at d = 0 for r = 0) and 0 beyond, r < 0
    // gives 1 / d (1 at d = 0).
    static float bindWeight(float r, float d);

    // A bone not yet held; both clear bound.
    void addBone(const Core::Ref<Bone>& bone);
    void removeBone(const Core::Ref<Bone>& bone);
    const std::vector<Bone*>& getBones() const { return m_bones; }
    const std::vector<std::string>& getBoneNames() const { return m_boneNames; }
    // Its bone names until linked, its bones and influence lists: each list
    // sized to what it holds.
    std::uint64_t chargedBytes() const override;
    bool chargesWhenLinked() const override { return true; }
    bool isBound() const { return m_bound != 0; }

    // The controller record, the bound byte (as stored: any value but 0
    // binds), a count and that many bone names, appended. The count sizes
    // nothing past what the stream can hold, and a stream that ends before
    // the names throws. Writing gives the linked bones' names, then names
    // not linked yet.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    struct Influence {
        std::uint32_t bone = 0;
        float weight = 0.0f;
    };
    void buildInfluences(std::size_t vertices);
    // Built for this many vertices from the bones' weights as they are now.
    bool influencesCurrent(std::size_t vertices) const;
    void forgetInfluences();

    std::uint8_t m_bound = 0;
    // Vertex i's bones are m_influences[m_firstInfluence[i]] up to
    // m_firstInfluence[i + 1]; m_firstInfluence is empty when not built.
    Core::ChargedArray<std::size_t> m_firstInfluence;
    Core::ChargedArray<Influence> m_influences;
    // Each bone's weights revision when the lists were built.
    Core::ChargedArray<std::uint64_t> m_builtFrom;
    Core::ChargedArray<Bone*> m_bones;
    Core::ChargedArray<std::string> m_boneNames;
};

using SkinControllerCreator = Core::TypedCreator<SkinController>;

}
