#include "sg/Controller.h"

#include "core/Streamable.h"
#include "sg/Node.h"

namespace SG {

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
