/*
 * Stands in for another node by borrowing its bounds and transparency and forwarding the render
 * call to it, with the stored name turned into a pointer at link time.
 */
#include "sg/nodes/Clone.h"

#include "core/Streamable.h"
#include "sg/MissingNames.h"

namespace SG {

Clone::Clone()
{
    setDrawable(true);
}

void Clone::setTarget(const Core::Ref<Node>& node)
{
    if (dynamic_cast<const Clone*>(node.get()))
        return;
    m_target = node.get();
    if (m_target) {
        if (m_target->isTransparent())
            markTransparent();
        else
            clearTransparent();
        setLocalBounds(m_target->getLocalBounds());
    } else {
        setLocalBounds(Vis::BoundingSphere());
    }
}

void Clone::link(const Core::Ref<Node>& root)
{
    if (!root)
        return;
    Core::Ref<Node> found;
    if (!m_targetName.empty())
        found = Core::Ref<Node>(dynamic_cast<Node*>(root->find(m_targetName).get()));
    // A clone of a clone is refused.
    if (!found || dynamic_cast<const Clone*>(found.get()))
        reportMissingName(this, "node to clone", m_targetName);
    // Reached in every case: no match drops the earlier target, while a clone is turned away by
    // setTarget and the earlier target stays.
    setTarget(found);
}

void Clone::preUpdate(float)
{
    // The target's bounds can change after linking, so they are copied again here.
    if (m_target)
        setLocalBounds(m_target->getLocalBounds());
}

void Clone::render(Rend::Renderer& renderer)
{
    // The flag is set only during the forwarded call, so a nested call on this clone ends here
    // instead of recursing without end.
    if (!m_target || m_rendering)
        return;
    m_rendering = true;
    m_target->render(renderer);
    m_rendering = false;
}

void Clone::read(std::istream& in)
{
    Node::read(in);
    m_targetName = Core::readString(in);
}

void Clone::write(std::ostream& out) const
{
    Node::write(out);
    m_targetName = m_target ? m_target->getName() : std::string();
    Core::writeString(out, m_targetName);
}

}
