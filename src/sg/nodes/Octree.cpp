/*
 * Splits a mesh's triangles into nested boxes, streams that tree, and draws or looks up the leaves
 * whose boxes pass a test. read, and build when given a mesh, set m_root and then call
 * reserveWalk, which sizes the two lists that render reuses. While either fills leaves, s_reading
 * points to the octree, so that a leaf can charge its memory under that name without holding a
 * link to it. build hands one shrinking list of triangle numbers through buildStep to
 * assignTriangles. render also sets m_childOrder, and collect walks in the order the last draw
 * left there.
 */
#include "sg/nodes/Octree.h"

#include "sg/MissingNames.h"
#include "sg/SceneDrawing.h"
#include "sg/StreamFields.h"
#include "sg/mesh/Materials.h"
#include "vis/Frustum.h"

#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

namespace SG {

// Each row is the first row with the row number xored into it: row 1 starts 7^1 = 6, 6^1 = 7, 5^1
// = 4. An edit has to keep that pattern, since viewer octants and children are numbered by the
// same three bits.
const std::array<std::array<int, 8>, 8> Octree::kChildOrder = {{
    {7, 6, 5, 3, 4, 2, 1, 0},
    {6, 7, 4, 2, 5, 3, 0, 1},
    {5, 4, 7, 1, 6, 0, 3, 2},
    {4, 5, 6, 0, 7, 1, 2, 3},
    {3, 2, 1, 7, 0, 6, 5, 4},
    {2, 3, 0, 6, 1, 7, 4, 5},
    {1, 0, 3, 5, 2, 4, 7, 6},
    {0, 1, 2, 4, 3, 5, 6, 7},
}};

namespace {

[[noreturn]] void throwCut() { throw std::runtime_error("octree record is cut short"); }

// The octree whose tree is being read or built: its boxes' charges are
// named after it. Loading thread only.
const Octree* s_reading = nullptr;

// Puts the earlier value back on every way out, a throw included, so a cut record leaves no
// pointer to an octree that may soon be gone.
class ReadingScope {
public:
    explicit ReadingScope(const Octree& octree) : m_previous(s_reading) { s_reading = &octree; }
    ~ReadingScope() { s_reading = m_previous; }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    const Octree* m_previous;
};

// A box read on its own, outside any octree, names none.
std::string readingName()
{
    return s_reading ? s_reading->chargeName() : Core::MemoryTotal::nameOf(typeid(Octree), "");
}

// Calls visit on every box of the tree, depth first.
template <class Visit>
void eachBox(const OctreeNode* root, Visit visit)
{
    std::vector<const OctreeNode*> stack{root};
    while (!stack.empty()) {
        const OctreeNode* current = stack.back();
        stack.pop_back();
        if (!current)
            continue;
        visit(*current);
        if (const auto* internal = dynamic_cast<const OctreeInternalNode*>(current))
            for (const Core::Ref<OctreeNode>& child : internal->getChildren())
                stack.push_back(child.get());
    }
}

bool readVector(std::istream& in, Math::Vector3& v)
{
    Math::Vector3 read;
    if (!Core::readF32(in, read.x) || !Core::readF32(in, read.y) || !Core::readF32(in, read.z))
        return false;
    v = read;
    return true;
}

void writeVector(std::ostream& out, const Math::Vector3& v)
{
    Core::writeF32(out, v.x);
    Core::writeF32(out, v.y);
    Core::writeF32(out, v.z);
}

// Every leaf index below the vertex count.
void checkIndices(const OctreeNode* node, std::uint32_t vertexCount)
{
    std::vector<const OctreeNode*> stack{node};
    while (!stack.empty()) {
        const OctreeNode* current = stack.back();
        stack.pop_back();
        if (const auto* internal = dynamic_cast<const OctreeInternalNode*>(current)) {
            for (const Core::Ref<OctreeNode>& child : internal->getChildren())
                stack.push_back(child.get());
        } else if (const auto* leaf = dynamic_cast<const OctreeLeafNode*>(current)) {
            for (const Rend::PrimitiveGroup& group : leaf->getGroups())
                if (group.getCount() > 0 && group.getMaxIndex() >= vertexCount)
                    throw std::runtime_error("octree leaf index beyond its mesh's vertices");
        }
    }
}

// The renderer's world-space frustum in the node's space: plane row times
// the world matrix, normalised.
Vis::Frustum localFrustum(const Vis::Frustum& world, const Math::Matrix4& m)
{
    // A node point x lies at M x in the world, so the plane value p . (M x) equals (p M) . x, and
    // the planes reach node space without an inverse matrix. A scale in M changes the normal's
    // length, hence the normalize.
    Vis::Frustum local;
    for (int i = 0; i < Vis::Frustum::kPlaneCount; ++i) {
        const Math::Plane& p = world.plane(i);
        Math::Plane q;
        q.set(p.a * m.get(0, 0) + p.b * m.get(1, 0) + p.c * m.get(2, 0) + p.d * m.get(3, 0),
              p.a * m.get(0, 1) + p.b * m.get(1, 1) + p.c * m.get(2, 1) + p.d * m.get(3, 1),
              p.a * m.get(0, 2) + p.b * m.get(1, 2) + p.c * m.get(2, 2) + p.d * m.get(3, 2),
              p.a * m.get(0, 3) + p.b * m.get(1, 3) + p.c * m.get(2, 3) + p.d * m.get(3, 3));
        q.normalize();
        local.setPlane(i, q);
    }
    return local;
}

}

void OctreeNode::read(std::istream& in)
{
    std::int32_t kind = 0;
    std::uint32_t unused = 0;
    Math::Vector3 centre, extents;
    if (!Core::readI32(in, kind) || !Core::readU32(in, unused) || !readVector(in, centre) ||
        !readVector(in, extents))
        throwCut();
    if (kind != m_kind)
        throw std::runtime_error("octree node of the wrong kind");
    m_box.setCenter(centre);
    m_box.setExtents(extents);
}

void OctreeNode::write(std::ostream& out) const
{
    Core::writeI32(out, m_kind);
    Core::writeU32(out, 0);
    writeVector(out, m_box.center());
    writeVector(out, m_box.extents());
}

void OctreeInternalNode::read(std::istream& in)
{
    OctreeNode::read(in);
    // The octant is the position in the array, so all eight slots are read in the order write puts
    // them out, empty ones included.
    for (Core::Ref<OctreeNode>& child : m_children) {
        // A lone 0 byte is an empty octant; a cut or unknown name still fails.
        if (in.peek() == 0) {
            in.get();
            child.reset();
        } else {
            child = Core::readObject<OctreeNode>(in);
        }
    }
}

void OctreeInternalNode::write(std::ostream& out) const
{
    OctreeNode::write(out);
    for (const Core::Ref<OctreeNode>& child : m_children) {
        if (child)
            Core::writeObject(out, child);
        else
            Core::writeU8(out, 0);
    }
}

void OctreeLeafNode::reserveIndices(Rend::PrimitiveGroup& group, std::uint32_t indices, const std::string& what)
{
    // One charge covers all groups of the leaf, so the new bytes go on top of what it holds: 300
    // more indices add 1200.
    const std::uint64_t more = std::uint64_t(indices) * sizeof(std::uint32_t);
    m_indexCharge.set(m_indexCharge.getBytes() + more, what);
    group.reserve(group.getCapacity() + indices);
}

void OctreeLeafNode::read(std::istream& in)
{
    OctreeNode::read(in);
    m_groups.clear();
    m_indexCharge.clear();
    std::uint32_t groupCount = 0;
    if (!Core::readU32(in, groupCount))
        throwCut();
    const std::string what = readingName();
    // A name's 0 byte and a count at least.
    reserveStored(m_groups, groupCount, 5, in, what);
    // Each count is outside data: nothing is sized beyond what the stream
    // can hold.
    for (std::uint32_t g = 0; g < groupCount; ++g) {
        const std::string name = Core::readString(in);
        std::uint32_t count = 0;
        if (!in || !Core::readU32(in, count))
            throwCut();
        Rend::PrimitiveGroup group;
        Core::Ref<Rend::Shader> material = Materials::find(name);
        if (!material)
            reportMissingName(nullptr, "material", name);
        group.setShader(material);
        // Room as the indices the stream can hold arrive, never past the
        // count, so that a whole group holds exactly its indices.
        const std::int64_t left = Core::bytesLeft(in);
        // A negative left means the length is not known, and the first room is then 1024 indices
        // at most. A count of 3000 gets 1024, then 1024 more, then the last 952. With 400 bytes
        // left a larger count gets room for 100, and the read past them throws before the room
        // grows.
        const std::uint32_t first =
            left >= 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(count, left / 4)) : std::min(count, 1024u);
        reserveIndices(group, first, what);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t index = 0;
            if (!Core::readU32(in, index))
                throwCut();
            if (group.getCount() == group.getCapacity())
                reserveIndices(group, std::min(count - group.getCount(), std::max(group.getCapacity(), 1024u)), what);
            group.addIndex(index);
        }
        m_groups.push_back(std::move(group));
    }
    m_groups.shrink_to_fit();
}

void OctreeLeafNode::write(std::ostream& out) const
{
    OctreeNode::write(out);
    Core::writeU32(out, static_cast<std::uint32_t>(m_groups.size()));
    for (const Rend::PrimitiveGroup& group : m_groups) {
        Core::writeString(out, group.getShader() ? group.getShader()->getName() : std::string());
        Core::writeU32(out, group.getCount());
        for (std::uint32_t i = 0; i < group.getCount(); ++i)
            Core::writeU32(out, group.getIndex(i));
    }
}

Octree::Octree() { setDrawable(true); }

void Octree::read(std::istream& in)
{
    Node::read(in);
    m_mesh = findMesh(*this, Core::readString(in));
    m_root.reset();
    m_nodeCount = 0;
    m_leafCount = 0;
    // A lone 0 byte is no tree. The boxes' materials are this node's names,
    // and so are their charges.
    const MissingNameOwner owner(*this);
    Core::Ref<Core::Streamable> root;
    {
        const ReadingScope reading(*this);
        root = Core::CreatorRegistry::instance().readObject(in);
    }
    if (root) {
        auto* node = dynamic_cast<OctreeNode*>(root.get());
        if (!node)
            Core::throwUnexpectedObject(typeid(OctreeNode));
        // Done while the tree is still outside m_root: a bad index throws and leaves the octree
        // with no tree, instead of one that would draw past the vertex arrays.
        if (m_mesh)
            checkIndices(node, m_mesh->getVertexCount());
        m_root = node;
    }
    reserveWalk();
    if (m_mesh)
        setLocalBounds(m_mesh->getBounds());
}

void Octree::reserveWalk()
{
    // A popped internal box pushes eight slots, empty ones too, so 1 + 8 per internal box is
    // enough for the whole walk: a root with two internal children gives 1 + 3 * 8 = 25.
    std::size_t slots = 1, leaves = 0;
    eachBox(m_root.get(), [&](const OctreeNode& box) {
        if (dynamic_cast<const OctreeLeafNode*>(&box))
            ++leaves;
        else if (dynamic_cast<const OctreeInternalNode*>(&box))
            slots += 8;
    });
    const std::string what = chargeName();
    m_stack.clear();
    m_visibleLeaves.clear();
    if (!m_root)
        return;
    m_stack.reserve(slots, what);
    m_visibleLeaves.reserve(leaves, what);
}

std::uint64_t Octree::chargedBytes() const
{
    std::uint64_t bytes = m_stack.getChargedBytes() + m_visibleLeaves.getChargedBytes();
    eachBox(m_root.get(), [&bytes](const OctreeNode& box) {
        if (const auto* leaf = dynamic_cast<const OctreeLeafNode*>(&box))
            bytes += leaf->chargedBytes();
    });
    return bytes;
}

void Octree::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeString(out, m_mesh ? m_mesh->getName() : std::string());
    if (m_root)
        Core::writeObject(out, m_root);
    else
        Core::writeU8(out, 0);
}

void Octree::render(Rend::Renderer& renderer)
{
    if (!m_mesh || !m_root)
        return;
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The eye's z axis in the mesh's space, towards the viewer.
    const int octant = (m[2] >= 0.0f ? 1 : 0) + (m[6] >= 0.0f ? 2 : 0) + (m[10] >= 0.0f ? 4 : 0);
    // The row is stored backwards because the stack gives back the last push first. An identity
    // matrix gives 0, 0 and 1 above, so octant 7, whose row starts with 0; m_childOrder then ends
    // with 0, and child 0, the farthest, is pushed last and visited first.
    for (std::size_t i = 0; i < 8; ++i)
        m_childOrder[i] = kChildOrder[static_cast<std::size_t>(octant)][7 - i];

    const Vis::Frustum frustum = localFrustum(renderer.getFrustum(), getWorldMatrix());
    // Within the room reserved for the tree: a frame charges nothing.
    m_stack.push_back(m_root);
    while (!m_stack.empty()) {
        const Core::Ref<OctreeNode> node = m_stack.back();
        m_stack.pop_back();
        if (!node || !node->getBox().isVisible(frustum))
            continue;
        if (auto* internal = dynamic_cast<OctreeInternalNode*>(node.get())) {
            for (const std::int32_t k : m_childOrder)
                m_stack.push_back(internal->getChildren()[static_cast<std::size_t>(k)]);
        } else if (auto* leaf = dynamic_cast<OctreeLeafNode*>(node.get())) {
            m_visibleLeaves.push_back(Core::Ref<OctreeLeafNode>(leaf));
        }
    }

    m_mesh->bindArrays();
    // The leaves draw their own index lists, not the mesh's element buffer.
    m_mesh->unbindIndexBuffer();
    for (const Core::Ref<OctreeLeafNode>& leaf : m_visibleLeaves)
        drawPrimitiveGroups(renderer, leaf->getGroups());
    m_visibleLeaves.clearKeepingRoom();
    m_mesh->unbindArrays();
}

void Octree::build(const Core::Ref<Mesh>& mesh, std::int32_t maxTriangles, float minSize, std::int32_t maxDepth)
{
    m_leaves.clear();
    m_stack.clear();
    m_visibleLeaves.clear();
    m_root.reset();
    m_nodeCount = 0;
    m_leafCount = 0;
    m_mesh = mesh;
    // buildStep leans on these lower limits: maxTriangles is positive when cast to an unsigned
    // size, and a depth limit of 2 still lets the root, at depth 1, split once.
    m_maxTriangles = std::max(maxTriangles, 16);
    m_minSize = std::max(minSize, 1.0f);
    m_maxDepth = std::max(maxDepth, 2);
    if (!mesh)
        return;
    Vis::BoundingBox root;
    // One radius for all three directions makes the root a cube around the mesh's sphere. Halving
    // keeps the children cubes too, which is why buildStep can measure x alone.
    root.setCenterAndExtent(mesh->getBounds().center(), mesh->getBounds().radius());
    std::vector<std::uint32_t> candidates(mesh->getTriangleCount());
    for (std::uint32_t i = 0; i < candidates.size(); ++i)
        candidates[i] = i;
    {
        const ReadingScope building(*this);
        buildStep(root, m_root, candidates, 0);
    }
    reserveWalk();
    setLocalBounds(mesh->getBounds());
}

void Octree::buildStep(const Vis::BoundingBox& box, Core::Ref<OctreeNode>& out,
                       std::vector<std::uint32_t>& candidates, std::int32_t depth)
{
    ++depth;
    const float width = box.maxCorner().x - box.minCorner().x;
    // The list holds every triangle not yet wholly inside an earlier leaf, wherever it lies, not
    // just those in this box. The count therefore falls as leaves are made, and the order in which
    // children are visited shapes the tree.
    if (static_cast<std::size_t>(m_maxTriangles) >= candidates.size() || m_minSize >= width ||
        depth >= m_maxDepth) {
        Core::Ref<OctreeLeafNode> leaf(new OctreeLeafNode);
        leaf->setBox(box);
        ++m_nodeCount;
        ++m_leafCount;
        m_leaves.push_back(leaf);
        assignTriangles(*leaf, candidates);
        out = leaf;
        return;
    }
    Core::Ref<OctreeInternalNode> internal(new OctreeInternalNode);
    internal->setBox(box);
    ++m_nodeCount;
    out = internal;
    const Math::Vector3 half = box.extents() * 0.5f;
    // A parent centred on 0 with extents 8 has half 4, so child 5 (bits 0 and 2) sits at (4, -4,
    // 4) with extents 4 and spans 0 to 8 in x.
    for (int k = 0; k < 8; ++k) {
        const Math::Vector3 centre(box.center().x + (k & 1 ? half.x : -half.x),
                                   box.center().y + (k & 2 ? half.y : -half.y),
                                   box.center().z + (k & 4 ? half.z : -half.z));
        Vis::BoundingBox child;
        child.setCenter(centre);
        child.setExtents(half);
        buildStep(child, internal->getChildren()[static_cast<std::size_t>(k)], candidates, depth);
    }
}

void Octree::assignTriangles(OctreeLeafNode& leaf, std::vector<std::uint32_t>& candidates) const
{
    const Vis::BoundingBox& box = leaf.getBox();
    const Math::Vector3 size = box.maxCorner() - box.minCorner();
    const std::vector<Vertex>& vertices = m_mesh->getVertices();
    std::vector<std::uint32_t> taken;
    std::size_t kept = 0;
    for (const std::uint32_t c : candidates) {
        const Triangle& t = m_mesh->getTriangle(c);
        int inside = 0;
        for (const std::uint32_t v : t.v)
            inside += box.containsPoint(vertices[v].position) ? 1 : 0;
        // The result decides what becomes of the triangle: 0 leaves it to others, 3 takes it for
        // good, and 1 or 2 takes it here but keeps it in the list, as it reaches beyond this box.
        // A triangle across a border can so end up in several leaves.
        int result = inside;
        // No corner inside does not mean no contact: a large triangle can cut right through the
        // box. Dividing by the full size maps the box to the cube the test expects; with sides of
        // 8, a point 4 from the centre lands on 0.5.
        if (inside == 0) {
            Math::Vector3 local[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const Math::Vector3 d = vertices[t.v[k]].position - box.center();
                local[k].set(d.x / size.x, d.y / size.y, d.z / size.z);
            }
            result = triangleMeetsUnitCube(local[0], local[1], local[2]) ? 2 : 0;
        }
        if (result != 0)
            taken.push_back(c);
        // Wholly inside: no later leaf takes it.
        if (result != 3)
            candidates[kept++] = c;
    }
    candidates.resize(kept);

    // Counted by material first, so that each group is charged once at its size.
    std::unordered_map<const Rend::Shader*, std::size_t> groupOf;
    std::vector<std::uint32_t> counts;
    for (const std::uint32_t c : taken) {
        // A material gets its number at its first triangle, and emplace leaves a number already
        // given alone. Triangles without a material share the null key.
        const auto [at, added] = groupOf.emplace(m_mesh->getTriangle(c).material.get(), counts.size());
        if (added)
            counts.push_back(0);
        counts[at->second] += 3;
    }
    const std::string what = readingName();
    Core::ChargedArray<Rend::PrimitiveGroup>& groups = leaf.getGroups();
    groups.reserve(counts.size(), what);
    for (const std::uint32_t c : taken) {
        const Triangle& t = m_mesh->getTriangle(c);
        const std::size_t g = groupOf[t.material.get()];
        // This pass meets the materials in the same order as the counting pass, so a new group's
        // number equals the current size. For materials A, B, A the counts are 6 and 3: the first
        // triangle makes group 0 with room for 6, the second group 1 with room for 3, the third
        // finds group 0.
        if (g == groups.size()) {
            groups.emplace_back();
            groups.back().setShader(t.material);
            leaf.reserveIndices(groups.back(), counts[g], what);
        }
        for (const std::uint32_t v : t.v)
            groups[g].addIndex(v);
    }
}

template <class Test>
void Octree::collect(const Test& test, std::vector<Core::Ref<OctreeLeafNode>>& out) const
{
    if (!m_root)
        return;
    std::vector<Core::Ref<OctreeNode>> stack{m_root};
    while (!stack.empty()) {
        const Core::Ref<OctreeNode> node = stack.back();
        stack.pop_back();
        // Failing the test cuts off everything below the box as well. Leaves found are added to
        // out, which is not emptied first.
        if (!node || !test(node->getBox()))
            continue;
        if (auto* internal = dynamic_cast<OctreeInternalNode*>(node.get())) {
            for (const std::int32_t k : m_childOrder)
                stack.push_back(internal->getChildren()[static_cast<std::size_t>(k)]);
        } else if (auto* leaf = dynamic_cast<OctreeLeafNode*>(node.get())) {
            out.push_back(Core::Ref<OctreeLeafNode>(leaf));
        }
    }
}

void Octree::collectLeaves(const Vis::BoundingBox& box, std::vector<Core::Ref<OctreeLeafNode>>& out) const
{
    // A box that crosses the border between two children is contained in neither, so it yields no
    // leaf there.
    collect([&](const Vis::BoundingBox& node) { return node.containsBox(box); }, out);
}

void Octree::collectLeaves(const Vis::BoundingSphere& sphere, std::vector<Core::Ref<OctreeLeafNode>>& out) const
{
    collect([&](const Vis::BoundingBox& node) { return sphere.intersectsBox(node); }, out);
}

}
