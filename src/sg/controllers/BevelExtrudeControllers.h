#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Envelope.h"
#include "math/Vector3.h"
#include "sg/Controller.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace SG {

// One face of the owner model's mesh, detached from its neighbours: the
// triangle now uses three copies of its vertices, placed every frame from
// the sources. An entry read from a stream waits, unattached, until the
// owner model's mesh is found (link or apply); the stream holds only the
// face, the direction and the envelopes.
struct BevelEntry {
    std::uint32_t face = 0;
    std::array<std::uint32_t, 3> oldVertices{};
    std::array<std::uint32_t, 3> newVertices{};
    // Distance along the direction; none, or no keys, reads 0.
    Core::Ref<Math::Envelope> offset;
    // Factor of the componentwise scale; none, or no keys, reads 1.
    Core::Ref<Math::Envelope> scale;
    Math::Vector3 direction;
    bool attached = false;
};

struct ExtrudeEntry {
    std::uint32_t face = 0;
    std::array<std::uint32_t, 3> oldVertices{};
    std::array<std::uint32_t, 3> newVertices{};
    // Distance along the direction; none, or no keys, reads 0.
    Core::Ref<Math::Envelope> amount;
    Math::Vector3 direction;
    bool attached = false;
};

// Pushes faces along their directions and scales them componentwise about
// the mesh's origin: copy = (source + direction · offset) ⊙ (direction · scale).
// Leaves the gaps open (no side faces). Moves the faces of a hidden model
// too; a static mesh's faces are detached but never moved.
class BevelController : public Controller {
public:
    BevelController();

    // Detaches the face on the owner model's mesh (entries still waiting
    // first); the new entry's index, or -1 without such an owner, mesh or
    // face, and then nothing changes.
    std::int32_t addFace(std::uint32_t face, const Core::Ref<Math::Envelope>& offset,
                         const Core::Ref<Math::Envelope>& scale, const Math::Vector3& direction);
    // Along the triangle's stored plane normal.
    std::int32_t addFace(std::uint32_t face, const Core::Ref<Math::Envelope>& offset,
                         const Core::Ref<Math::Envelope>& scale);

    void link(const Core::Ref<Node>& root) override;
    void apply(float t) override;

    std::size_t getEntryCount() const { return m_entries.size(); }
    // Null out of range.
    const BevelEntry* getEntry(std::size_t i) const { return i < m_entries.size() ? &m_entries[i] : nullptr; }

    // The controller record, then the entries, waiting or attached alike.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // The entries; the vertices they add are the mesh's, charged to it.
    std::uint64_t chargedBytes() const override { return m_entries.getChargedBytes(); }

private:
    Core::ChargedArray<BevelEntry> m_entries;
};

// Pushes faces along their directions: copy = source + direction · amount.
// As the bevel controller otherwise.
class ExtrudeController : public Controller {
public:
    ExtrudeController();

    std::int32_t addFace(std::uint32_t face, const Core::Ref<Math::Envelope>& amount, const Math::Vector3& direction);
    std::int32_t addFace(std::uint32_t face, const Core::Ref<Math::Envelope>& amount);

    void link(const Core::Ref<Node>& root) override;
    void apply(float t) override;

    std::size_t getEntryCount() const { return m_entries.size(); }
    const ExtrudeEntry* getEntry(std::size_t i) const { return i < m_entries.size() ? &m_entries[i] : nullptr; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    std::uint64_t chargedBytes() const override { return m_entries.getChargedBytes(); }

private:
    Core::ChargedArray<ExtrudeEntry> m_entries;
};

using BevelControllerCreator = Core::TypedCreator<BevelController>;
using ExtrudeControllerCreator = Core::TypedCreator<ExtrudeController>;

}
