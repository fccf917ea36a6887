#pragma once

#include "core/Ref.h"
#include "params/VariableMap.h"

#include <istream>
#include <ostream>
#include <string>

namespace SG {

class Node;

// Animates one scene node: a map of variables evaluated every frame at the
// scene time, whose results the kind hands to its owner. The owner is the
// map's back link, set by SG::Node::addController; it does not count.
class Controller : public virtual Core::VariableMap {
public:
    // Resolves names of other nodes once the scene is read.
    virtual void link(const Core::Ref<Node>& root);
    // Evaluates at t and acts on the owner; nothing without an owner of the
    // kind the controller drives.
    virtual void apply(float t) = 0;

    // The kind's own name ("Transform"), which SG::Node::findController
    // searches; not the stream name of the class.
    const std::string& getTypeName() const { return m_typeName; }
    void setTypeName(const std::string& name) { m_typeName = name; }

    // The owner as a scene node, null without one or for another kind.
    Node* getOwnerNode() const;

    // The variable map, then the type name; kinds add their fields after.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_typeName;
};

}
