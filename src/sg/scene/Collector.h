#pragma once

#include "core/Ref.h"
#include "math/Vector3.h"
#include "sg/Node.h"

#include <vector>

namespace SG {

// Walks a scene tree in pre-order and gathers the nodes a pass draws; what
// to take and where to descend is the concrete kind's classify. A switch is
// entered only through its active node. The walk goes no deeper than
// SG::Node::kMaxTraversalDepth.
class Collector {
public:
    // classify's bits.
    static constexpr int kTake = 1;
    static constexpr int kDescend = 2;

    Collector() = default;
    explicit Collector(const Core::Ref<Node>& root) : m_root(root) {}
    virtual ~Collector() = default;

    void setRoot(const Core::Ref<Node>& root) { m_root = root; }
    const Core::Ref<Node>& getRoot() const { return m_root; }

    // Appends the taken nodes; the caller empties the list first.
    void collect(std::vector<Core::Ref<Node>>& nodes);
    bool hasSeenShadowCaster() const { return m_shadowCasterSeen; }

protected:
    // kTake and / or kDescend for the node.
    virtual int classify(Node& node) = 0;

private:
    void visit(Node* node, std::vector<Core::Ref<Node>>& nodes, int depth);

    Core::Ref<Node> m_root;
    bool m_shadowCasterSeen = false;
};

// Takes the drawable nodes whose world bounds are in the view frustum of
// the renderer's current camera, and stores in each its distance from the
// viewing position, the key of the scene's draw order.
class CameraCollector : public Collector {
public:
    explicit CameraCollector(const Math::Vector3& viewPosition) : m_viewPosition(viewPosition) {}

protected:
    int classify(Node& node) override;

private:
    Math::Vector3 m_viewPosition;
};

}
