#pragma once

#include "core/Ref.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "math/Vector3.h"
#include "sg/Node.h"

namespace SG {

// The path a node kind builds along: the "Position" variable of the node's
// controller of type name "Transform", sampled at any time.
class PositionPath {
public:
    // Empty when the node has no such controller, or its "Position" is
    // missing or not a 3-vector variable.
    explicit PositionPath(const Node& node)
    {
        const Core::Ref<Controller> controller = node.findController("Transform");
        if (controller)
            m_variable = dynamic_cast<Core::Vector3Variable*>(controller->find("Position").get());
    }

    explicit operator bool() const { return static_cast<bool>(m_variable); }

    Math::Vector3 at(float t)
    {
        m_variable->evaluate(t, &m_value);
        return m_value.value();
    }

private:
    Core::Ref<Core::Vector3Variable> m_variable;
    Core::Vector3Value m_value;
};

}
