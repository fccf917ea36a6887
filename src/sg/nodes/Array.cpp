/*
 * Draws one mesh many times on a three-axis grid around the node's origin, and draws fewer copies
 * when the mesh is costly. The mesh, spacing and counts come from the setters or from read, and
 * write stores them in the order read expects. preUpdate derives the bounds from spacing and
 * counts, while render asks drawnCopies how many copies to place. describeLowered uses the same
 * figure, so its report matches what is drawn.
 */
#include "sg/nodes/Array.h"

#include "core/Streamable.h"
#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "rend/Renderer.h"
#include "sg/MissingNames.h"
#include "sg/SceneDrawing.h"
#include "sg/StreamFields.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace SG {

Array::Array()
{
    setDrawable(true);
}

void Array::setCountX(std::int32_t n)
{
    m_countX = std::max(n, 1);
}

void Array::setCountY(std::int32_t n)
{
    m_countY = std::max(n, 1);
}

void Array::setCountZ(std::int32_t n)
{
    m_countZ = std::max(n, 1);
}

void Array::setMesh(const Core::Ref<Mesh>& mesh)
{
    m_mesh = mesh;
    // A null mesh clears the name too, so write then stores an empty one.
    m_meshName = mesh ? mesh->getName() : std::string();
}

Math::Vector3 Array::getCopyOffset(std::int32_t x, std::int32_t y, std::int32_t z) const
{
    // The halving is integer division: with four copies at spacing 2, indices 0 to 3 land at -4,
    // -2, 0 and 2, while three copies land evenly at -2, 0 and 2.
    return Math::Vector3(static_cast<float>(x - m_countX / 2) * m_spacing.x,
                         static_cast<float>(y - m_countY / 2) * m_spacing.y,
                         static_cast<float>(z - m_countZ / 2) * m_spacing.z);
}

Array::Kept Array::keptCopies(std::int64_t most) const
{
    // The setters clamp to 1, but read stores counts as they come, so zero or less can arrive
    // here.
    if (m_countX < 1 || m_countY < 1 || m_countZ < 1)
        return Kept{};
    const auto atStride = [this](std::int64_t stride) {
        const auto along = [stride](std::int32_t count) {
            return static_cast<std::int32_t>(Math::stridedCount(count, stride));
        };
        return Kept{along(m_countX), along(m_countY), along(m_countZ)};
    };
    // The widest stride keeps one copy an axis.
    return atStride(Math::smallestStride(std::max({m_countX, m_countY, m_countZ}),
                                         [&](std::int64_t stride) { return atStride(stride).total() <= most; }));
}

Array::Kept Array::drawnCopies() const
{
    if (!m_mesh)
        return Kept{};
    // At least one copy, even when a single draw of the mesh exceeds the whole work budget.
    return keptCopies(std::max<std::int64_t>(1, static_cast<std::int64_t>(kMaxCopyWork / meshDrawWork(*m_mesh))));
}

void Array::describeLowered(std::vector<std::string>& lowered) const
{
    // INT64_MAX lifts the limit, so this is the full grid.
    const Kept all = keptCopies(INT64_MAX), drawn = drawnCopies();
    if (drawn.total() < all.total())
        lowered.push_back(std::to_string(drawn.total()) + " of the " + std::to_string(all.total()) +
                          " copies drawn, spread over the whole array");
}

// Extents by magnitude, as the world bounds take the scale: a negative
// spacing or count still spans its axis, and a negative radius would cull
// the array while it is in view.
void Array::preUpdate(float)
{
    const float extents[3] = {std::fabs(m_spacing.x * static_cast<float>(m_countX)),
                              std::fabs(m_spacing.y * static_cast<float>(m_countY)),
                              std::fabs(m_spacing.z * static_cast<float>(m_countZ))};
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (extents[k] > extents[axis])
            axis = k;
    setLocalBounds(Vis::BoundingSphere(getPivotPoint(), extents[axis] / 2.0f));
}

void Array::render(Rend::Renderer& renderer)
{
    if (!m_mesh)
        return;
    Mesh& mesh = *m_mesh;
    // Bound once for all copies; only the transform changes between them.
    mesh.bindArrays();
    forEachCopy(
        [&](const Math::Vector3& offset) {
            Math::Matrix4 translation;
            translation.setTranslation(offset);
            renderer.pushTransform(translation);
            drawPrimitiveGroups(renderer, mesh.getGroups());
            renderer.popTransform();
        },
        drawnCopies().total());
    mesh.unbindArrays();
}

void Array::read(std::istream& in)
{
    Node::read(in);
    m_meshName = Core::readString(in);
    // m_meshName stays as read even if no mesh is found, so write can put the same name back.
    m_mesh = findMesh(*this, m_meshName);
    readVector3(in, m_spacing);
    std::int32_t counts[3] = {m_countX, m_countY, m_countZ};
    for (std::int32_t& count : counts)
        Core::readI32(in, count);
    std::int64_t copies = 1;
    for (std::int32_t count : counts) {
        // Counts of zero or less are left out of the product: 0, 100 and 100 are checked as 10000
        // copies.
        if (count > 0)
            copies *= count;
        // Checked at each step: three counts below 2^31 stay far inside 64 bits.
        if (copies > kMaxCopies)
            throw std::runtime_error("array node has too many copies");
    }
    // Assigned only after the check, so a throw leaves the old counts in place.
    m_countX = counts[0];
    m_countY = counts[1];
    m_countZ = counts[2];
}

void Array::write(std::ostream& out) const
{
    Node::write(out);
    // The mesh's current name wins over the remembered one, so a rename is saved.
    Core::writeString(out, m_mesh ? m_mesh->getName() : m_meshName);
    writeVector3(out, m_spacing);
    Core::writeI32(out, m_countX);
    Core::writeI32(out, m_countY);
    Core::writeI32(out, m_countZ);
}

}
