/*
 * Gathers a pass's nodes depth first, parents before children: the base walk appends what classify
 * takes and notes shadow casters, while the camera's classify culls and stores distances.
 */
#include "sg/scene/Collector.h"

#include "rend/Renderer.h"
#include "sg/nodes/Switch.h"

namespace SG {

void Collector::collect(std::vector<Core::Ref<Node>>& nodes)
{
    if (!m_root)
        return;
    m_shadowCasterSeen = false;
    // The root handle keeps the tree alive for the pass.
    const Core::Ref<Node> root = m_root;
    visit(root.get(), nodes, 1);
}

void Collector::visit(Node* node, std::vector<Core::Ref<Node>>& nodes, int depth)
{
    if (!node)
        return;
    const int bits = classify(*node);
    if (bits & kTake) {
        if (node->castsShadows())
            m_shadowCasterSeen = true;
        nodes.push_back(Core::Ref<Node>(node));
    }
    // The root is depth 1, so a node at the limit can still be taken, but its children are not
    // visited.
    if (!(bits & kDescend) || depth >= Node::kMaxTraversalDepth)
        return;
    if (const auto* choice = dynamic_cast<const Switch*>(node)) {
        visit(choice->getActive().get(), nodes, depth + 1);
        return;
    }
    const auto& children = node->getChildren();
    // A child that is not a Node casts to null, which visit ignores.
    for (std::size_t i = 0; i < children.size(); ++i)
        visit(dynamic_cast<Node*>(children[i].get()), nodes, depth + 1);
}

int CameraCollector::classify(Node& node)
{
    if (!node.isDrawable())
        return kDescend;
    const Rend::Renderer* renderer = Rend::Renderer::instance;
    // Leaves out this node alone; its children are still tested by their own bounds. Without a
    // renderer nothing is culled.
    if (renderer && !node.getWorldBounds().isVisible(renderer->getFrustum()))
        return kDescend;
    node.setCameraDistance(m_viewPosition.distance(node.getWorldPosition()));
    return kTake | kDescend;
}

}
