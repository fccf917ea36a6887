#pragma once

#include "core/CreatorRegistry.h"
#include "core/Streamable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Core {

// Named node of a tree. A node owns its children; the parent link is a raw
// back pointer that does not count, cleared in the children when the parent
// goes, so a tree dies with the last handle to its root.
class Node : public virtual Streamable {
public:
    // Deepest tree a stream may hold; deeper trees are refused when read or
    // written, so neither recurses without bound.
    static constexpr int kMaxStreamDepth = 256;

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() override;

    virtual void init() = 0;
    virtual void release() = 0;

    // What a work budget lowers at the node's present values, one phrase
    // each ("the picture sampled at every 2nd pixel"); nothing at ordinary
    // sizes. The package writer warns with them.
    virtual void describeLowered(std::vector<std::string>& lowered) const { (void)lowered; }
    // The bytes init charges against the package's memory total at the
    // node's present values, the node alone (its children say their own).
    // The package writer adds them up before the player would.
    virtual std::uint64_t chargedBytes() const { return 0; }
    // How its charges and the writer's messages name it ("bone \"elbow\"").
    std::string chargeName() const;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    // Stores a back link only: it does not keep the parent alive.
    void setParent(Node* parent) { m_parent = parent; }
    void setParent(const Ref<Node>& parent) { m_parent = parent.get(); }
    // A handle to the parent, empty for a root. Only valid while the tree lives.
    Ref<Node> getParent() const { return Ref<Node>(m_parent); }

    std::vector<Ref<Node>>& getChildren() { return m_children; }
    const std::vector<Ref<Node>>& getChildren() const { return m_children; }

    void addChild(const Ref<Node>& child);
    void removeChild(const Ref<Node>& child);
    void detach();

    // Pre-order, depth first; the first match or empty.
    Ref<Node> find(const std::string& name);
    void initTree();
    void releaseTree();

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_name;
    Node* m_parent = nullptr;
    std::vector<Ref<Node>> m_children;
};

}
