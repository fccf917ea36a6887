#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "sg/Node.h"

#include <istream>
#include <ostream>
#include <string>

namespace Rend {
class Renderer;
}

namespace SG {

// Draws another node of its scene, found by name when the scene is linked,
// under its own transform. Drawable.
class Clone : public Node {
public:
    Clone();

    // A clone is refused (the target stays as it was). A target takes the
    // clone's transparency and local bounds from it; none gives bounds of
    // radius 1 about the origin. The target is a back link that does not
    // count, so a clone of its own ancestor does not keep its tree alive: it
    // must live as long as the clone (a node of the same tree).
    void setTarget(const Core::Ref<Node>& node);
    Core::Ref<Node> getTarget() const { return Core::Ref<Node>(m_target); }
    const std::string& getTargetName() const { return m_targetName; }
    void setTargetName(const std::string& name) { m_targetName = name; }

    // The target of that name from the root, depth first; an empty name
    // finds none.
    void link(const Core::Ref<Node>& root) override;
    // Takes the target's local bounds again.
    void preUpdate(float t) override;
    // The target's render: its geometry under the clone's world matrix. A
    // render that comes back to this clone (through switches built in code)
    // draws nothing.
    void render(Rend::Renderer& renderer) override;

    // The node record, then the target name. Writing first takes the
    // target's current name into it, or the empty name without a target.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    mutable std::string m_targetName;
    Node* m_target = nullptr;
    bool m_rendering = false;
};

using CloneCreator = Core::TypedCreator<Clone>;

}
