/*
 * Stores, for each skinned vertex, a weight and a rest position in two parallel arrays whose
 * memory is charged under the node's name. Resizing and reading both fill the arrays and advance
 * the weights revision, by which a skin can tell that its derived data is old. Writing emits the
 * entries as interleaved pairs, in the order reading expects.
 */
#include "sg/nodes/Bone.h"

#include "core/Streamable.h"
#include "sg/StreamFields.h"

#include <stdexcept>

namespace SG {

void Bone::resizeInfluences(std::size_t n)
{
    const std::string what = chargeName();
    m_restPositions.clear();
    m_weights.clear();
    m_restPositions.assign(n, Math::Vector3(0, 0, 0), what);
    m_weights.assign(n, 0.0f, what);
    ++m_weightsRevision;
}

Math::Vector3 Bone::toWorld(const Math::Vector3& p) const
{
    return getWorldMatrix().transformPoint(p);
}

void Bone::setRadius(float r)
{
    // A radius of 0, a negative one or a NaN fails the comparison and becomes -1.
    m_radius = r > 0.0f ? r : -1.0f;
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(0, 0, 0), m_radius));
}

void Bone::read(std::istream& in)
{
    Node::read(in);
    if (Core::readF32(in, m_radius))
        setLocalBounds(Vis::BoundingSphere(Math::Vector3(0, 0, 0), m_radius));
    const std::uint32_t count = Core::readCount(in);
    // Advanced before the entries are read, so a stream that throws halfway still marks data
    // derived from the old weights as out of date.
    ++m_weightsRevision;
    // A weight and a rest position, 16 bytes, an entry.
    const std::string what = chargeName();
    reserveStored(m_weights, count, 16, in, what);
    reserveStored(m_restPositions, count, 16, in, what);
    for (std::uint32_t i = 0; i < count; ++i) {
        float weight = 0.0f;
        Math::Vector3 rest;
        if (!Core::readF32(in, weight) || !readVector3(in, rest))
            throw std::runtime_error("bone influences cut short");
        m_weights.push_back(weight);
        m_restPositions.push_back(rest);
    }
    m_weights.shrink_to_fit();
    m_restPositions.shrink_to_fit();
}

std::uint64_t Bone::bytesFor(std::size_t influences)
{
    return Core::ChargedArray<float>::bytesFor(influences) + Core::ChargedArray<Math::Vector3>::bytesFor(influences);
}

std::uint64_t Bone::chargedBytes() const
{
    return bytesFor(m_weights.size());
}

void Bone::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_radius);
    Core::writeU32(out, static_cast<std::uint32_t>(m_weights.size()));
    for (std::size_t i = 0; i < m_weights.size(); ++i) {
        Core::writeF32(out, m_weights[i]);
        writeVector3(out, m_restPositions[i]);
    }
}

}
