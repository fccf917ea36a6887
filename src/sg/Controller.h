#pragma once

#include "core/Ref.h"
#include "params/VariableMap.h"

#include <cstdint>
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

    // The bytes it holds against the package's memory total, made when it
    // was read, linked or bound, never in a frame; the package writer adds
    // them to its node's.
    virtual std::uint64_t chargedBytes() const { return 0; }
    // Whether that charge is made when the scene is linked rather than read.
    virtual bool chargesWhenLinked() const { return false; }
    // How its charges name it: its class's words and its node's name
    // ("morph controller \"blob\""); while a node's record reads its
    // controllers, before they have an owner, that node's name.
    std::string chargeName() const;

    // The variable map, then the type name; kinds add their fields after.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_typeName;
};

// While it lives, the controllers being read name their charges after this
// node: SG::Node::read holds one around its controller list.
class ControllerReadScope {
public:
    explicit ControllerReadScope(const Node& node);
    ~ControllerReadScope();
    ControllerReadScope(const ControllerReadScope&) = delete;
    ControllerReadScope& operator=(const ControllerReadScope&) = delete;

private:
    const Node* m_previous;
};

}
