/*
 * Moves single faces of the owner model's mesh over time, by giving a triangle three vertices of
 * its own and placing those from the vertices it used before. Entries come from addFace, which
 * detaches the face at once, or from a stream, whose entries wait until link or apply finds the
 * mesh. After detaching, the mesh's groups, buffers and adjacency are rebuilt once for the whole
 * batch. Each frame apply evaluates the envelopes and writes only the copies, so the sources stay
 * a fixed base and the motion does not accumulate. The two controllers share the templates in the
 * unnamed namespace and differ in their envelopes and formula.
 */
#include "sg/controllers/BevelExtrudeControllers.h"

#include "core/Streamable.h"
#include "sg/StreamFields.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Model.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace SG {

namespace {

// Null when the owner is not a Model or the model has no mesh, so callers must test the result. It
// is looked up afresh on each use, as the model may have been given another mesh in the meantime.
Mesh* ownerMesh(const Controller& controller)
{
    auto* model = dynamic_cast<Model*>(controller.getOwnerNode());
    return model ? model->getMesh().get() : nullptr;
}

// Gives the triangle three fresh copies of its vertices (tangents too) and
// points it at them. False, with nothing changed, when the mesh has no such
// face or the face an index beyond the vertices.
bool detach(Mesh& mesh, std::uint32_t face, std::array<std::uint32_t, 3>& oldVertices,
            std::array<std::uint32_t, 3>& newVertices)
{
    if (face >= mesh.getTriangleCount())
        return false;
    // Copied, not referenced: the loop below overwrites the triangle's indices one by one while it
    // still needs the old ones.
    const std::array<std::uint32_t, 3> sources = mesh.getTriangle(face).v;
    // All three indices are checked before the first copy is made, which is what lets a refusal
    // leave the mesh untouched.
    for (const std::uint32_t source : sources)
        if (source >= mesh.getVertexCount())
            return false;
    for (std::size_t k = 0; k < 3; ++k) {
        // Taken by value, because addVertex can move the vertex array and would leave a reference
        // into it dangling.
        const Vertex copy = mesh.getVertex(sources[k]);
        const std::uint32_t added = mesh.addVertex(copy);
        Core::ChargedArray<VertexTangent>& tangents = mesh.getTangents();
        // Both indices are tested, as a mesh without tangents has no entry for either vertex.
        if (added < tangents.size() && sources[k] < tangents.size())
            tangents[added] = tangents[sources[k]];
        oldVertices[k] = sources[k];
        newVertices[k] = added;
        mesh.getTriangle(face).v[k] = added;
    }
    return true;
}

// Whether detach would take the face.
bool detachable(const Mesh& mesh, std::uint32_t face)
{
    // The same tests as detach, on a const mesh, so that room can be counted and charged before
    // anything changes. The two must agree, or the reservation no longer matches the copies made.
    if (face >= mesh.getTriangleCount())
        return false;
    for (const std::uint32_t source : mesh.getTriangles()[face].v)
        if (source >= mesh.getVertexCount())
            return false;
    return true;
}

// Room for the copies of `faces` more faces, charged to the mesh before
// they are made.
void reserveCopies(Mesh& mesh, std::size_t faces)
{
    // Three vertices a face: a mesh of 100 vertices with 2 faces to detach gets room for 106.
    const std::size_t vertices = mesh.getVertices().size() + 3 * faces;
    mesh.getVertices().reserve(vertices, mesh.chargeName());
    if (mesh.hasFlags(MESH_TANGENTS))
        mesh.getTangents().reserve(vertices, mesh.chargeName());
}

// The draw lists follow the redirected triangles: the groups keep copies of
// the indices, a static mesh's buffers copies of both (made again at its
// next draw, charged now), and the adjacency names the old vertices.
void refresh(Mesh& mesh)
{
    // Both buffers go before the groups are rebuilt, and the charge comes last, when the new
    // groups are known.
    mesh.deleteIndexBuffer();
    mesh.deleteVertexBuffer();
    mesh.buildGroups();
    if (mesh.hasFlags(MESH_ADJACENCY))
        mesh.buildAdjacency();
    mesh.chargeBuffers();
}

// Attaches the waiting entries whose face the mesh has, and tells whether any was. It counts
// first, so that the room is reserved in one step. Entries it cannot attach stay waiting and are
// tried again at the next call. Two entries on one face chain up: the second takes the first one's
// copies as its sources. The caller must call refresh when this returns true.
template <class Entry>
bool attachWaiting(Mesh& mesh, Core::ChargedArray<Entry>& entries)
{
    std::size_t faces = 0;
    for (const Entry& entry : entries)
        if (!entry.attached && detachable(mesh, entry.face))
            ++faces;
    if (faces == 0)
        return false;
    reserveCopies(mesh, faces);
    bool changed = false;
    for (Entry& entry : entries)
        if (!entry.attached && detach(mesh, entry.face, entry.oldVertices, entry.newVertices)) {
            entry.attached = true;
            changed = true;
        }
    return changed;
}

// The form for link: attaches to the owner's mesh and refreshes it only when a face was detached.
// Without a mesh the entries go on waiting.
template <class Entry>
void attachWaiting(const Controller& controller, Core::ChargedArray<Entry>& entries)
{
    if (Mesh* mesh = ownerMesh(controller))
        if (attachWaiting(*mesh, entries))
            refresh(*mesh);
}

// Adds an attached entry; -1 and nothing changed without owner mesh or face.
template <class Entry>
std::int32_t addEntry(const Controller& controller, Core::ChargedArray<Entry>& entries, Entry entry)
{
    Mesh* mesh = ownerMesh(controller);
    if (!mesh || entry.face >= mesh->getTriangleCount())
        return -1;
    // Waiting entries go first, so that entries on the same face are detached in list order. apply
    // runs in that order too, and a later entry then builds on positions already placed in this
    // frame.
    bool changed = attachWaiting(*mesh, entries);
    std::int32_t index = -1;
    // Reserving only for a face that detach will take keeps a refused one from growing the mesh's
    // charge.
    if (detachable(*mesh, entry.face))
        reserveCopies(*mesh, 1);
    if (detach(*mesh, entry.face, entry.oldVertices, entry.newVertices)) {
        entry.attached = true;
        entries.reserve(entries.size(), controller.chargeName());
        entries.push_back(entry);
        index = static_cast<std::int32_t>(entries.size() - 1);
        changed = true;
    }
    // Tested apart from the index: waiting entries may have been attached even though the new face
    // was refused.
    if (changed)
        refresh(*mesh);
    return index;
}

// The owner's mesh when the faces may move this frame, with waiting entries
// attached first.
template <class Entry>
Mesh* movableMesh(const Controller& controller, Core::ChargedArray<Entry>& entries)
{
    Mesh* mesh = ownerMesh(controller);
    if (!mesh)
        return nullptr;
    // Done before the static test, so a static mesh has its faces detached as well, though null
    // then keeps them from moving.
    if (attachWaiting(*mesh, entries))
        refresh(*mesh);
    return mesh->hasFlags(MESH_STATIC) ? nullptr : mesh;
}

// The entry's vertices lie in this mesh (another mesh may have been set since).
template <class Entry>
bool placeable(const Entry& entry, std::size_t vertexCount)
{
    // Without this test an unattached entry would pass with its zeroed indices and move vertex 0.
    if (!entry.attached)
        return false;
    for (std::size_t k = 0; k < 3; ++k)
        if (entry.oldVertices[k] >= vertexCount || entry.newVertices[k] >= vertexCount)
            return false;
    return true;
}

// The envelope's value at t, or `none` without an envelope or keys: 0 for distances and 1 for the
// scale factor, the values that change nothing in the formulas.
float valueAt(const Core::Ref<Math::Envelope>& envelope, float t, float none)
{
    return envelope && envelope->keyCount() > 0 ? envelope->evaluate(t) : none;
}

// Reads the object that writeEnvelope puts out.
Core::Ref<Math::Envelope> readEnvelope(std::istream& in) { return Core::readObject<Math::Envelope>(in); }

// An entry without envelope writes one without keys, which reads the same.
void writeEnvelope(std::ostream& out, const Core::Ref<Math::Envelope>& envelope)
{
    Core::writeObject(out, envelope ? envelope : Core::Ref<Math::Envelope>(new Math::Envelope));
}

// Face and direction of a stored entry; a cut stream ends the read.
template <class Entry>
void readFaceAndDirection(std::istream& in, Entry& entry, const char* kind)
{
    // Throwing here also ends the loop over a stored count that is larger than the stream: the
    // count alone never decides how many entries are made.
    if (!Core::readU32(in, entry.face) || !readVector3(in, entry.direction))
        throw std::runtime_error(std::string(kind) + " entries cut short");
}

// Room for the stored entries, each a face, a direction and an envelope's
// 0 byte at least, after those held.
template <class Entry>
void reserveEntries(Core::ChargedArray<Entry>& entries, std::uint32_t count, std::istream& in, const std::string& what)
{
    // 17 is 4 bytes of face, 12 of direction and 1 of envelope. With 170 bytes left and a stored
    // count of 1000, room is made for 10 entries. A bevel entry has a second envelope and so takes
    // more, which makes this an upper bound. When the stream cannot tell its length, nothing extra
    // is reserved.
    const std::int64_t left = Core::bytesLeft(in);
    const std::size_t fits = left > 0 ? static_cast<std::size_t>(left / 17) : 0;
    entries.reserve(entries.size() + std::min<std::size_t>(count, fits), what);
}

// The zero vector without a mesh or such a face. addEntry refuses the same cases, so that
// direction never reaches an entry.
Math::Vector3 planeNormal(const Controller& controller, std::uint32_t face)
{
    Mesh* mesh = ownerMesh(controller);
    return mesh && face < mesh->getTriangleCount() ? mesh->getTriangle(face).plane.normal() : Math::Vector3();
}

}

// Starts with no entries; the type name is set here.
BevelController::BevelController()
{
    setTypeName("Bevel");
}

// The envelopes are shared with the caller, not copied, so later changes to their keys show in the
// motion.
std::int32_t BevelController::addFace(std::uint32_t face, const Core::Ref<Math::Envelope>& offset,
                                      const Core::Ref<Math::Envelope>& scale, const Math::Vector3& direction)
{
    BevelEntry entry;
    entry.face = face;
    entry.offset = offset;
    entry.scale = scale;
    entry.direction = direction;
    return addEntry(*this, m_entries, entry);
}

// The normal is read once, now; the direction does not follow the triangle if its plane changes
// later.
std::int32_t BevelController::addFace(std::uint32_t face, const Core::Ref<Math::Envelope>& offset,
                                      const Core::Ref<Math::Envelope>& scale)
{
    return addFace(face, offset, scale, planeNormal(*this, face));
}

// The root is not needed, as the mesh is reached through the owner node.
void BevelController::link(const Core::Ref<Node>&)
{
    attachWaiting(*this, m_entries);
}

// Places the copies for time t in list order.
void BevelController::apply(float t)
{
    Mesh* mesh = movableMesh(*this, m_entries);
    if (!mesh)
        return;
    Core::ChargedArray<Vertex>& vertices = mesh->getVertices();
    for (const BevelEntry& entry : m_entries) {
        if (!placeable(entry, vertices.size()))
            continue;
        // With source (1, 2, 3), direction (1, 1, 1), offset 1 and scale 2, the push gives (2, 3,
        // 4) and the scale (2, 2, 2) makes it (4, 6, 8). The direction enters both factors, so a
        // component that is 0 in the direction becomes 0 in the copy.
        const float offset = valueAt(entry.offset, t, 0.0f);
        const Math::Vector3 scale = entry.direction * valueAt(entry.scale, t, 1.0f);
        for (std::size_t k = 0; k < 3; ++k)
            vertices[entry.newVertices[k]].position =
                (vertices[entry.oldVertices[k]].position + entry.direction * offset).multiply(scale);
    }
}

// Appends to the entries already held. The new ones are unattached with zeroed vertex indices
// until link or apply runs.
void BevelController::read(std::istream& in)
{
    Controller::read(in);
    const std::uint32_t count = Core::readCount(in);
    reserveEntries(m_entries, count, in, chargeName());
    for (std::uint32_t i = 0; i < count; ++i) {
        BevelEntry entry;
        readFaceAndDirection(in, entry, "bevel");
        entry.offset = readEnvelope(in);
        entry.scale = readEnvelope(in);
        m_entries.push_back(entry);
    }
    m_entries.shrink_to_fit();
}

// The field order must stay that of read: face, direction, offset, scale. The count goes first.
void BevelController::write(std::ostream& out) const
{
    Controller::write(out);
    Core::writeU32(out, static_cast<std::uint32_t>(m_entries.size()));
    for (const BevelEntry& entry : m_entries) {
        Core::writeU32(out, entry.face);
        writeVector3(out, entry.direction);
        writeEnvelope(out, entry.offset);
        writeEnvelope(out, entry.scale);
    }
}

// As the bevel controller's, with its own type name.
ExtrudeController::ExtrudeController()
{
    setTypeName("Extrude");
}

// Fills the entry and leaves the detaching to addEntry, with the same -1 on refusal.
std::int32_t ExtrudeController::addFace(std::uint32_t face, const Core::Ref<Math::Envelope>& amount,
                                        const Math::Vector3& direction)
{
    ExtrudeEntry entry;
    entry.face = face;
    entry.amount = amount;
    entry.direction = direction;
    return addEntry(*this, m_entries, entry);
}

// Uses the plane normal as it stands at this call.
std::int32_t ExtrudeController::addFace(std::uint32_t face, const Core::Ref<Math::Envelope>& amount)
{
    return addFace(face, amount, planeNormal(*this, face));
}

// Attaches what read left waiting; the root is unused here too.
void ExtrudeController::link(const Core::Ref<Node>&)
{
    attachWaiting(*this, m_entries);
}

// Two entries on one face add up: amounts 1 and 2 along the same direction move it by 3, because
// the second starts from the first one's copies.
void ExtrudeController::apply(float t)
{
    Mesh* mesh = movableMesh(*this, m_entries);
    if (!mesh)
        return;
    Core::ChargedArray<Vertex>& vertices = mesh->getVertices();
    for (const ExtrudeEntry& entry : m_entries) {
        if (!placeable(entry, vertices.size()))
            continue;
        // Without keys the push is zero and the copies lie on their sources, closing the face back
        // into the surface.
        const Math::Vector3 push = entry.direction * valueAt(entry.amount, t, 0.0f);
        for (std::size_t k = 0; k < 3; ++k)
            vertices[entry.newVertices[k]].position = vertices[entry.oldVertices[k]].position + push;
    }
}

// An entry is shorter than a bevel's by one envelope; the rest of the scheme is the same.
void ExtrudeController::read(std::istream& in)
{
    Controller::read(in);
    const std::uint32_t count = Core::readCount(in);
    reserveEntries(m_entries, count, in, chargeName());
    for (std::uint32_t i = 0; i < count; ++i) {
        ExtrudeEntry entry;
        readFaceAndDirection(in, entry, "extrude");
        entry.amount = readEnvelope(in);
        m_entries.push_back(entry);
    }
    m_entries.shrink_to_fit();
}

// Writes face, direction and amount, in the order read takes them.
void ExtrudeController::write(std::ostream& out) const
{
    Controller::write(out);
    Core::writeU32(out, static_cast<std::uint32_t>(m_entries.size()));
    for (const ExtrudeEntry& entry : m_entries) {
        Core::writeU32(out, entry.face);
        writeVector3(out, entry.direction);
        writeEnvelope(out, entry.amount);
    }
}

}
