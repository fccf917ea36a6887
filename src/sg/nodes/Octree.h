#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "rend/PrimitiveGroup.h"
#include "rend/Renderer.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"
#include "vis/BoundingBox.h"
#include "vis/BoundingSphere.h"

#include <array>
#include <cstdint>
#include <vector>

namespace SG {

// A box of an octree. The stored kind must match the class.
class OctreeNode : public Core::Streamable {
public:
    static constexpr std::int32_t kInternal = 0;
    static constexpr std::int32_t kLeaf = 1;

    std::int32_t getKind() const { return m_kind; }
    const Vis::BoundingBox& getBox() const { return m_box; }
    void setBox(const Vis::BoundingBox& box) { m_box = box; }

    // The kind, then the box: 4 bytes written 0 and skipped, the centre, the
    // half extents. A kind other than the class's throws.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    explicit OctreeNode(std::int32_t kind) : m_kind(kind) {}

private:
    std::int32_t m_kind;
    Vis::BoundingBox m_box;
};

// Child k covers the upper x half when bit 0 of k is set, upper y with bit
// 1, upper z with bit 2.
class OctreeInternalNode : public OctreeNode {
public:
    OctreeInternalNode() : OctreeNode(kInternal) {}

    // The node part, then the eight children as streamed objects, each an
    // octree node or a lone 0 byte for an empty octant.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    std::array<Core::Ref<OctreeNode>, 8>& getChildren() { return m_children; }
    const std::array<Core::Ref<OctreeNode>, 8>& getChildren() const { return m_children; }

private:
    std::array<Core::Ref<OctreeNode>, 8> m_children;
};

// The leaf's triangles as one index list per material. The groups and
// their indices are charged as they are read or built, under the name of
// the octree that reads or builds them.
class OctreeLeafNode : public OctreeNode {
public:
    OctreeLeafNode() : OctreeNode(kLeaf) {}

    // The node part, a u32 group count, per group the material name, a u32
    // count and the indices. Counts beyond the data throw.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    Core::ChargedArray<Rend::PrimitiveGroup>& getGroups() { return m_groups; }
    const Core::ChargedArray<Rend::PrimitiveGroup>& getGroups() const { return m_groups; }
    // Room for `indices` more in the group, charged first.
    void reserveIndices(Rend::PrimitiveGroup& group, std::uint32_t indices, const std::string& what);
    std::uint64_t chargedBytes() const { return m_groups.getChargedBytes() + m_indexCharge.getBytes(); }

private:
    Core::ChargedArray<Rend::PrimitiveGroup> m_groups;
    // The groups' index arrays, their capacities in all.
    Core::MemoryCharge m_indexCharge;
};

// A mesh split into an octree of boxes, drawn leaf by leaf: the leaves whose
// boxes the view may see, octants farthest from the viewer first.
class Octree : public Node {
public:
    // Octants in visiting order, farthest from a viewer in octant o first.
    static const std::array<std::array<int, 8>, 8> kChildOrder;

    Octree();

    // The node record, the mesh name, the root as a streamed object (a lone
    // 0 byte for none). Leaf indices beyond the mesh's vertices throw. The
    // local bounds become the mesh's, as after a build.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Draws the visible leaves over the mesh's arrays; nothing without mesh or tree.
    void render(Rend::Renderer& renderer) override;
    // The leaves' groups and the lists a draw walks the tree with, sized to
    // the tree when it is read or built.
    std::uint64_t chargedBytes() const override;

    // Splits the mesh: limits raised to at least 16 triangles, size 1, depth 2.
    void build(const Core::Ref<Mesh>& mesh, std::int32_t maxTriangles, float minSize, std::int32_t maxDepth);
    // Leaves under boxes that contain the box, or that meet the sphere.
    void collectLeaves(const Vis::BoundingBox& box, std::vector<Core::Ref<OctreeLeafNode>>& out) const;
    void collectLeaves(const Vis::BoundingSphere& sphere, std::vector<Core::Ref<OctreeLeafNode>>& out) const;

    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    void setMesh(const Core::Ref<Mesh>& mesh) { m_mesh = mesh; }
    const Core::Ref<OctreeNode>& getRoot() const { return m_root; }
    void setRoot(const Core::Ref<OctreeNode>& root) { m_root = root; }
    const std::vector<Core::Ref<OctreeLeafNode>>& getLeaves() const { return m_leaves; }
    const std::array<std::int32_t, 8>& getChildOrder() const { return m_childOrder; }
    std::int32_t getNodeCount() const { return m_nodeCount; }
    std::int32_t getLeafCount() const { return m_leafCount; }
    std::int32_t getMaxTriangles() const { return m_maxTriangles; }
    float getMinSize() const { return m_minSize; }
    std::int32_t getMaxDepth() const { return m_maxDepth; }

private:
    void buildStep(const Vis::BoundingBox& box, Core::Ref<OctreeNode>& out, std::vector<std::uint32_t>& candidates,
                   std::int32_t depth);
    void assignTriangles(OctreeLeafNode& leaf, std::vector<std::uint32_t>& candidates) const;
    template <class Test>
    void collect(const Test& test, std::vector<Core::Ref<OctreeLeafNode>>& out) const;
    // Room for a draw's walk of the tree: every child slot of its internal
    // nodes and the root on the stack, every leaf visible.
    void reserveWalk();

    Core::ChargedArray<Core::Ref<OctreeLeafNode>> m_visibleLeaves;
    Core::ChargedArray<Core::Ref<OctreeNode>> m_stack;
    std::vector<Core::Ref<OctreeLeafNode>> m_leaves;
    Core::Ref<Mesh> m_mesh;
    Core::Ref<OctreeNode> m_root;
    std::array<std::int32_t, 8> m_childOrder{0, 1, 2, 3, 4, 5, 6, 7};
    std::int32_t m_nodeCount = 0;
    std::int32_t m_leafCount = 0;
    std::int32_t m_maxTriangles = 256;
    float m_minSize = 32.0f;
    std::int32_t m_maxDepth = 4;
};

// The triangle-cube test of the build on the cube of half size 0.5 at the
// origin: true when the triangle meets the cube.
bool triangleMeetsUnitCube(const Math::Vector3& v1, const Math::Vector3& v2, const Math::Vector3& v3);

using OctreeCreator = Core::TypedCreator<Octree>;
using OctreeInternalNodeCreator = Core::TypedCreator<OctreeInternalNode>;
using OctreeLeafNodeCreator = Core::TypedCreator<OctreeLeafNode>;

}
