/*
 * Adds a ball's falloff to a cube grid on each postUpdate. Reading yields only the grid's name;
 * link must then resolve it against the scene, and until that succeeds the ball adds nothing.
 */
#include "sg/nodes/MetaBall.h"

#include "core/Streamable.h"
#include "sg/MissingNames.h"

#include <algorithm>

namespace SG {

void MetaBall::setStrengthRadius(float strength, float radius)
{
    m_strength = std::max(strength, 0.0f);
    m_radius = std::max(radius, 0.0f);
}

void MetaBall::getStrengthRadius(float& strength, float& radius) const
{
    strength = m_strength;
    radius = m_radius;
}

void MetaBall::link(const Core::Ref<Node>& root)
{
    if (!root)
        return;
    // The cast gives null both for an unknown name and for a node that is no CubeGrid, so either
    // is reported below, as is an empty name.
    m_grid = m_gridName.empty() ? nullptr : dynamic_cast<CubeGrid*>(root->find(m_gridName).get());
    if (!m_grid)
        reportMissingName(this, "cube grid", m_gridName);
}

void MetaBall::postUpdate(float)
{
    if (m_grid)
        m_grid->addBall(getWorldPosition(), m_strength, m_radius);
}

void MetaBall::read(std::istream& in)
{
    Node::read(in);
    m_gridName = Core::readString(in);
    Core::readF32(in, m_strength);
    Core::readF32(in, m_radius);
}

void MetaBall::write(std::ostream& out) const
{
    Node::write(out);
    // A ball named to its grid and not linked yet (a scene program's) keeps the name.
    Core::writeString(out, m_grid ? m_grid->getName() : m_gridName);
    Core::writeF32(out, m_strength);
    Core::writeF32(out, m_radius);
}

}
