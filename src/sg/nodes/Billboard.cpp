/*
 * Keeps a camera-facing quad's size, mode and material, with the bounds and transparency mark that
 * the base node holds following the last two setters.
 */
#include "sg/nodes/Billboard.h"

#include "sg/NodeDrawing.h"
#include "sg/nodes/NodeFields.h"

#include <algorithm>

namespace SG {

Billboard::Billboard()
{
    setDrawable(true);
}

void Billboard::setSize(const Math::Vector2& size)
{
    m_size = size;
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(0, 0, 0), std::max(size.x, size.y)));
}

void Billboard::setMaterial(const Core::Ref<Rend::Shader>& material)
{
    m_material = material;
    // Cleared first, so that an opaque material or none set after a blending one does not leave
    // the node transparent.
    clearTransparent();
    if (blends(material))
        markTransparent();
}

void Billboard::render(Rend::Renderer& renderer)
{
    drawBillboard(renderer, *this);
}

void Billboard::read(std::istream& in)
{
    Node::read(in);
    Core::readI32(in, m_mode);
    // Only a size that was read replaces the old one, so size and bounds stay a pair.
    Math::Vector2 size = m_size;
    if (readVector2(in, size))
        setSize(size);
    setMaterial(readMaterial(*this, in));
}

void Billboard::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeI32(out, m_mode);
    writeVector2(out, m_size);
    writeName(out, m_material);
}

}
