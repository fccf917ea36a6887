/*
 * Supplies what controllers have in common: the link back to the owning node, the streamed type
 * name and the name given to memory charges.
 */
#include "sg/Controller.h"

#include "core/MemoryTotal.h"
#include "core/Streamable.h"
#include "sg/Node.h"

namespace SG {

namespace {

// The node whose record is reading its controllers; loading thread only.
const Node* s_reading = nullptr;

}

ControllerReadScope::ControllerReadScope(const Node& node) : m_previous(s_reading)
{
    s_reading = &node;
}

ControllerReadScope::~ControllerReadScope()
{
    // Restores the earlier node rather than null, so scopes may nest.
    s_reading = m_previous;
}

std::string Controller::chargeName() const
{
    const Node* node = getOwnerNode();
    // During reading the owner is still null, because Node::addController sets it only after the
    // whole controller is read.
    if (!node)
        node = s_reading;
    return Core::MemoryTotal::nameOf(*this, node ? node->getName() : std::string());
}

void Controller::link(const Core::Ref<Node>&)
{
}

Node* Controller::getOwnerNode() const
{
    return dynamic_cast<Node*>(owner());
}

void Controller::read(std::istream& in)
{
    Core::VariableMap::read(in);
    m_typeName = Core::readString(in);
}

void Controller::write(std::ostream& out) const
{
    Core::VariableMap::write(out);
    Core::writeString(out, m_typeName);
}

}
