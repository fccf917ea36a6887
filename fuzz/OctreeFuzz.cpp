// Reads the input as an octree node record over a small mesh in the library
// (no GL context). A tree that reads must index only the mesh's vertices,
// and what it writes must read back to the same bytes.
#include "MeshCheck.h"
#include "sg/nodes/Octree.h"

namespace {

// A grid of 4 by 4 cells, 32 triangles, named "fuzz.msh".
void prepare()
{
    static const bool ready = [] {
        MeshCheck::registerCoreClasses();
        auto& registry = Core::CreatorRegistry::instance();
        registry.registerClass<SG::Octree>("Octree");
        registry.registerClass<SG::OctreeInternalNode>("OctreeInternalNode");
        registry.registerClass<SG::OctreeLeafNode>("OctreeLeafNode");
        Core::Ref<SG::Mesh> mesh(new SG::Mesh);
        mesh->setName("fuzz.msh");
        for (int y = 0; y <= 4; ++y)
            for (int x = 0; x <= 4; ++x) {
                SG::Vertex v;
                v.position.set(float(x), float(y), 0.0f);
                mesh->addVertex(v);
            }
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) {
                SG::Triangle t;
                const std::uint32_t a = y * 5 + x;
                t.v = {a, a + 1, a + 6};
                mesh->addTriangle(t);
                t.v = {a, a + 6, a + 5};
                mesh->addTriangle(t);
            }
        mesh->computeBounds();
        SG::MeshLibrary::instance().add(mesh);
        return true;
    }();
    (void)ready;
}

void checkTree(const SG::OctreeNode& root, std::uint32_t vertexCount)
{
    std::vector<const SG::OctreeNode*> stack{&root};
    while (!stack.empty()) {
        const SG::OctreeNode* node = stack.back();
        stack.pop_back();
        if (const auto* internal = dynamic_cast<const SG::OctreeInternalNode*>(node)) {
            MeshCheck::require(node->getKind() == SG::OctreeNode::kInternal);
            for (const auto& child : internal->getChildren())
                if (child)
                    stack.push_back(child.get());
        } else {
            const auto* leaf = dynamic_cast<const SG::OctreeLeafNode*>(node);
            MeshCheck::require(leaf != nullptr && node->getKind() == SG::OctreeNode::kLeaf);
            MeshCheck::checkGroups(leaf->getGroups(), vertexCount);
        }
    }
}

std::string written(const SG::Octree& octree)
{
    std::ostringstream out;
    octree.write(out);
    return out.str();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    prepare();
    Core::Ref<SG::Octree> octree(new SG::Octree);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        octree->read(in);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (octree->getRoot() && octree->getMesh())
        checkTree(*octree->getRoot(), octree->getMesh()->getVertexCount());
    const std::string first = written(*octree);
    // Gone before the bytes are read again, as a package goes before the
    // next: what it holds is charged to the memory total.
    octree.reset();
    Core::Ref<SG::Octree> again(new SG::Octree);
    std::istringstream back(first);
    again->read(back);
    MeshCheck::require(written(*again) == first);
    return 0;
}
