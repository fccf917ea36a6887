#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "sg/Node.h"

namespace Rend {
class Renderer;
}

namespace SG {

// Shows one referenced node instead of its children: the collectors descend
// only into the active node. The stream does not carry it, so a switch read
// from a package hides its whole subtree.
class Switch : public Node {
public:
    // A back link that does not count, as the parent link: the active node
    // must live as long as the switch (a node of the same tree).
    void setActive(const Core::Ref<Node>& node) { m_active = node.get(); }
    Core::Ref<Node> getActive() const { return Core::Ref<Node>(m_active); }

    // The active node's render, when there is one; a render that comes back
    // to this switch draws nothing.
    void render(Rend::Renderer& renderer) override;

private:
    Node* m_active = nullptr;
    bool m_rendering = false;
};

using SwitchCreator = Core::TypedCreator<Switch>;

}
