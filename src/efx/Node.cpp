#include "efx/Node.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace EFX {

namespace {

// reorderChild's order: numbers by start, then NaN starts, then children
// that have no range. A NaN compared directly would break the strict weak
// order that std::stable_sort needs.
struct StartKey {
    int rank = 0;
    float start = 0.0f;
};

StartKey startKey(const Core::Ref<Core::Node>& node)
{
    const auto* effectNode = dynamic_cast<const Node*>(node.get());
    if (!effectNode)
        return {2, 0.0f};
    const float start = effectNode->getTimeRange().getStart();
    if (std::isnan(start))
        return {1, 0.0f};
    return {0, start};
}

Node* asEffectNode(const Core::Ref<Core::Node>& node)
{
    return dynamic_cast<Node*>(node.get());
}

// Every effect node of the subtree, root first. An explicit stack: trees
// built in code have no depth limit. Nodes that are not effect nodes are
// left out with their subtrees, as update leaves them out. Raw pointers:
// the root may be held by no handle, and nothing here changes the tree.
std::vector<Node*> effectSubtree(Node& root)
{
    std::vector<Node*> nodes;
    std::vector<Node*> stack{&root};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        nodes.push_back(node);
        const auto& children = node->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (Node* child = asEffectNode(*it))
                stack.push_back(child);
    }
    return nodes;
}

void shiftOne(Node& node, float dt)
{
    node.getTimeRange() += dt;
    node.Core::VariableMap::shiftTimes(dt);
}

}

Node::Node()
{
    // A back link only: a handle made here would destroy the node when it
    // went, since nothing holds the node yet.
    setOwner(this);
}

void Node::animate(float)
{
}

void Node::draw(Rend::Renderer&, float)
{
}

void Node::update(float t)
{
    updateAt(t, 1);
}

void Node::render(Rend::Renderer& renderer, float t)
{
    renderAt(renderer, t, 1);
}

// Children are taken by index and held while they run, so an animate or draw
// that changes the child list neither invalidates the walk nor frees the node
// being visited.
template <class Visit>
void Node::visitActiveChildren(float t, Visit visit)
{
    const auto& children = getChildren();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Core::Ref<Core::Node> child = children[i];
        if (!child)
            continue;
        Node* node = effectChild(i, *child);
        if (node && node->isActive(t))
            visit(*node);
    }
}

void Node::updateAt(float t, int depth)
{
    animate(t);
    if (depth >= kMaxTraversalDepth)
        return;
    visitActiveChildren(t, [t, depth](Node& node) { node.updateAt(t, depth + 1); });
}

void Node::renderAt(Rend::Renderer& renderer, float t, int depth)
{
    draw(renderer, t);
    if (depth >= kMaxTraversalDepth)
        return;
    visitActiveChildren(t, [&renderer, t, depth](Node& node) { node.renderAt(renderer, t, depth + 1); });
}

// A cross-cast from the virtual base walks the class hierarchy; typeid only
// reads the object's vtable.
Node* Node::effectChild(std::size_t i, Core::Node& child)
{
    if (i >= m_childLinks.size())
        m_childLinks.resize(getChildren().size());
    ChildLink& link = m_childLinks[i];
    const std::type_info& type = typeid(child);
    if (link.child != &child || link.type != &type)
        link = {&child, &type, dynamic_cast<Node*>(&child)};
    return link.node;
}

void Node::reorderChild(const Core::Ref<Core::Node>& child)
{
    auto& children = getChildren();
    if (std::find(children.begin(), children.end(), child) == children.end())
        return;
    std::stable_sort(children.begin(), children.end(),
                     [](const Core::Ref<Core::Node>& a, const Core::Ref<Core::Node>& b) {
                         const StartKey ka = startKey(a);
                         const StartKey kb = startKey(b);
                         if (ka.rank != kb.rank)
                             return ka.rank < kb.rank;
                         return ka.start < kb.start;
                     });
}

void Node::shiftTimes(float dt)
{
    for (Node* node : effectSubtree(*this))
        shiftOne(*node, dt);
}

// Each node scales its own range and keys about its start, then moves every
// child's subtree so that the child starts at start + (child start - start)
// x factor; the child then scales in turn. Walked with a stack, so a deep
// tree built in code does not exhaust the call stack.
void Node::scaleTimes(float factor)
{
    std::vector<Node*> pending{this};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        TimeRange& range = node->getTimeRange();
        const float start = range.getStart();
        range.setEnd(start + (range.getEnd() - start) * factor);
        node->Core::VariableMap::scaleTimes(start, factor);
        const auto& children = node->getChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            Node* child = asEffectNode(*it);
            if (!child)
                continue;
            child->shiftTimes((child->getTimeRange().getStart() - start) * (factor - 1.0f));
            pending.push_back(child);
        }
    }
}

void Node::read(std::istream& in)
{
    Core::Node::read(in);
    Core::VariableMap::read(in);
    m_timeRange.read(in);
}

void Node::write(std::ostream& out) const
{
    Core::Node::write(out);
    Core::VariableMap::write(out);
    m_timeRange.write(out);
}

}
