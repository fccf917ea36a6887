#include "sg/Node.h"

namespace SG {

void Node::updateTransform()
{
    Math::Matrix4 position, pivot, rotation, scale, unpivot;
    position.setTranslation(m_position);
    pivot.setTranslation(m_pivotPoint);
    rotation.setRotationHPB(m_rotation.x, m_rotation.y, m_rotation.z);
    scale.setScale(m_scale);
    unpivot.setTranslation(m_pivotPoint.negated());
    m_localMatrix = position * pivot * rotation * scale * unpivot;

    // The parent link is a back pointer; the parent outlives this call.
    const auto* parent = dynamic_cast<const Node*>(getParent().get());
    if (parent) {
        m_worldMatrix = parent->m_worldMatrix * m_localMatrix;
        m_worldScale = parent->m_worldScale.multiply(m_scale);
        m_worldRotation = parent->m_worldRotation + m_rotation;
    } else {
        m_worldMatrix = m_localMatrix;
        m_worldScale = m_scale;
        m_worldRotation = m_rotation;
    }
    m_worldPosition = m_worldMatrix.transformPoint(Math::Vector3(0, 0, 0));
}

}
