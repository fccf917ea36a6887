#include "core/Node.h"

#include "core/DepthGuard.h"
#include "core/MemoryTotal.h"

#include <algorithm>
#include <stdexcept>

namespace Core {

namespace {

// Depth of the node trees being read or written right now; one thread only.
int s_streamDepth = 0;

template <class Visit>
void preOrder(Node& root, Visit visit)
{
    // An explicit stack: trees are bounded when read, but one built in code is
    // not. Handles keep every pending node alive whatever a visit changes.
    // The root is not put in a handle: it may be held by none.
    std::vector<Ref<Node>> stack;
    auto pushChildren = [&stack](const Node& node) {
        const auto& children = node.getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    };
    visit(root);
    pushChildren(root);
    while (!stack.empty()) {
        Ref<Node> node = std::move(stack.back());
        stack.pop_back();
        visit(*node);
        pushChildren(*node);
    }
}

}

std::string Node::chargeName() const
{
    return MemoryTotal::nameOf(*this, m_name);
}

Node::~Node()
{
    // Children that something else keeps alive must not reach this node.
    std::vector<Ref<Node>> pending;
    pending.swap(m_children);
    for (const Ref<Node>& child : pending)
        if (child->m_parent == this)
            child->m_parent = nullptr;
    // Long chains are taken apart here, one level at a time, so destruction
    // never recurses: a child whose last handle is ours hands its children over
    // before it goes.
    while (!pending.empty()) {
        Ref<Node> child = std::move(pending.back());
        pending.pop_back();
        if (child->getRefCount() != 1)
            continue;
        for (Ref<Node>& grandchild : child->m_children) {
            if (grandchild->m_parent == child.get())
                grandchild->m_parent = nullptr;
            pending.push_back(std::move(grandchild));
        }
        child->m_children.clear();
    }
}

void Node::addChild(const Ref<Node>& child)
{
    if (!child)
        return;
    if (std::find(m_children.begin(), m_children.end(), child) != m_children.end())
        return;
    child->m_parent = this;
    m_children.push_back(child);
}

void Node::removeChild(const Ref<Node>& child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return;
    // Keep the child alive while its link is cleared.
    const Ref<Node> held = *it;
    m_children.erase(it);
    if (held->m_parent == this)
        held->m_parent = nullptr;
}

void Node::detach()
{
    if (m_parent)
        m_parent->removeChild(Ref<Node>(this));
}

Ref<Node> Node::find(const std::string& name)
{
    Node* found = nullptr;
    std::vector<Node*> stack{this};
    while (!stack.empty() && !found) {
        Node* node = stack.back();
        stack.pop_back();
        if (node->m_name == name) {
            found = node;
            break;
        }
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
    return Ref<Node>(found);
}

void Node::initTree()
{
    preOrder(*this, [](Node& node) { node.init(); });
}

void Node::releaseTree()
{
    preOrder(*this, [](Node& node) { node.release(); });
}

void Node::read(std::istream& in)
{
    DepthGuard depth(s_streamDepth, kMaxStreamDepth, "node tree nested too deeply");
    m_name = readString(in);
    const std::uint32_t count = readCount(in);
    for (std::uint32_t i = 0; i < count; ++i)
        addChild(readObject<Node>(in));
}

void Node::write(std::ostream& out) const
{
    DepthGuard depth(s_streamDepth, kMaxStreamDepth, "node tree nested too deeply");
    writeString(out, m_name);
    writeU32(out, static_cast<std::uint32_t>(m_children.size()));
    for (const Ref<Node>& child : m_children)
        writeObject(out, child);
}

}
