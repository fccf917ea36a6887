/*
 * Builds a camera-facing strip along the node's recent path and draws it. The segment count and
 * length fix the number of samples, and reserveRoom sizes the arrays for it when either changes;
 * postUpdate then refills them within that room. The eye position flows the other way: render
 * stores it, and the next postUpdate turns the strip towards it.
 */
#include "sg/nodes/Ribbon.h"

#include "rend/Renderer.h"
#include "sg/NodeDrawing.h"
#include "sg/nodes/NodeFields.h"
#include "sg/nodes/PositionPath.h"

#include <algorithm>
#include <cmath>

namespace SG {

Ribbon::Ribbon()
{
    setDrawable(true);
    // Gives the default sizes their room, so postUpdate can run before any setter has.
    reserveRoom();
}

namespace {

// Sets a field that sizes the arrays and takes their room anew; refused,
// the field and the room are what they were, and the refusal passes out.
template <class T, class Reserve>
void setSizing(T& field, T value, Reserve reserve)
{
    const T before = field;
    field = value;
    try {
        reserve();
    } catch (...) {
        field = before;
        // A refusal can come after some arrays have been emptied and resized, so the old room has
        // to be taken again and not just the field restored.
        reserve();
        throw;
    }
}

}

void Ribbon::setSegments(std::int32_t n)
{
    setSizing(m_segments, std::max(n, 1), [this] { reserveRoom(); });
}

void Ribbon::setLength(float length)
{
    setSizing(m_length, length, [this] { reserveRoom(); });
}

std::int64_t Ribbon::builtSamples() const
{
    return std::min(sampleCount(m_segments, m_length), kMaxBuiltSamples);
}

std::uint64_t Ribbon::chargedBytes() const
{
    const auto n = static_cast<std::uint64_t>(builtSamples());
    if (n < 2)
        return 0;
    // Positions and normals take 2n each, hence 4n. For 5 samples that is 20 three-part vectors,
    // 10 texture coordinates and 24 indices.
    return Core::ChargedArray<Math::Vector3>::bytesFor(4 * n) + Core::ChargedArray<Math::Vector2>::bytesFor(2 * n) +
           Core::ChargedArray<std::uint32_t>::bytesFor(6 * (n - 1));
}

void Ribbon::reserveRoom()
{
    const std::int64_t n = builtSamples();
    const auto count = static_cast<std::size_t>(n < 2 ? 0 : n);
    const std::string what = chargeName();
    // Anew, so that fewer samples give their room back.
    m_positions.clear();
    m_normals.clear();
    m_texCoords.clear();
    m_indices.clear();
    m_positions.reserve(2 * count, what);
    m_normals.reserve(2 * count, what);
    m_texCoords.reserve(2 * count, what);
    // The test keeps count - 1 from wrapping around when there are no samples.
    m_indices.reserve(count < 2 ? 0 : 6 * (count - 1), what);
}

void Ribbon::clearStrip()
{
    m_positions.clearKeepingRoom();
    m_normals.clearKeepingRoom();
    m_texCoords.clearKeepingRoom();
    m_indices.clearKeepingRoom();
}

void Ribbon::setWidth(float width)
{
    m_width = std::max(width, 0.0f);
}

std::int64_t Ribbon::sampleCount(std::int32_t segments, float length)
{
    // In double: segments + 1 overflows 32 bits, the product a float's range.
    const double n = std::trunc((static_cast<double>(segments) + 1.0) * static_cast<double>(length));
    if (!(n >= 2.0))
        return 0;
    return static_cast<std::int64_t>(std::min(n, static_cast<double>(kMaxSamples)));
}

void Ribbon::describeLowered(std::vector<std::string>& lowered) const
{
    if (sampleCount(m_segments, m_length) > kMaxBuiltSamples)
        lowered.push_back("the strip built of " + std::to_string(kMaxBuiltSamples) +
                          " samples spread along its whole length");
}

void Ribbon::postUpdate(float t)
{
    // Cleared before the early returns, so a node without samples or a path shows no strip rather
    // than an old one.
    clearStrip();
    const std::int64_t n = builtSamples();
    if (n < 2)
        return;
    PositionPath path(*this);
    if (!path)
        return;
    const auto count = static_cast<std::size_t>(n);

    const float last = static_cast<float>(n - 1);
    // Samples run back in time from t. Segments 2 and length 2 give 6 samples, so dt is 0.4: the
    // times go from t to t - 2 while v goes from 0 to 1.
    const float dt = m_length / last;
    Math::Vector3 min = path.at(t);
    Math::Vector3 max = min;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = static_cast<float>(i) / last;
        const float ti = t - static_cast<float>(i) * dt;
        const Math::Vector3 p = path.at(ti);
        min.set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max.set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
        const Math::Vector3 q = path.at(ti + dt);
        // Perpendicular to both the line of sight and the path, so the strip shows its flat side
        // to the eye. The offset goes to either side, making the strip twice m_width across.
        const Math::Vector3 side = (m_eyePosition - p).cross(p - q).normalized() * m_width;
        m_positions.push_back(p + side);
        m_positions.push_back(p - side);
        m_normals.emplace_back(0.0f, 0.0f, 0.0f);
        m_normals.emplace_back(0.0f, 0.0f, 0.0f);
        m_texCoords.emplace_back(0.0f, v);
        m_texCoords.emplace_back(1.0f, v);
    }
    // Wound counter-clockwise as the eye sees them: the face normals then
    // point at the eye, and a lit strip is lit on the side it shows.
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        // Sample i owns vertices 2i and 2i + 1. For i = 1 the triangles are 2, 5, 4 and 2, 3, 5.
        const std::uint32_t a = 2 * i;
        m_indices.insert(m_indices.end(), {a, a + 3, a + 2, a, a + 1, a + 3});
    }
    computeNormals();
    // The points already follow the path, so the node's own transform must not move them again.
    setPosition(Math::Vector3(0, 0, 0));
    setRotation(Math::Vector3(0, 0, 0));
    // The box covers the path but not the edges, which lie m_width away from it; the margin takes
    // them in.
    setLocalBounds(Vis::BoundingSphere((min + max) * 0.5f, (max - min).length() / 2.0f + 2.0f * m_width));
}

void Ribbon::computeNormals()
{
    for (std::size_t k = 0; k + 2 < m_indices.size(); k += 3) {
        const std::uint32_t a = m_indices[k], b = m_indices[k + 1], c = m_indices[k + 2];
        // Left unnormalised, so larger triangles weigh more in a shared vertex's sum. The sums
        // need the zero normals that postUpdate puts in.
        const Math::Vector3 face = (m_positions[b] - m_positions[a]).cross(m_positions[c] - m_positions[a]);
        m_normals[a] += face;
        m_normals[b] += face;
        m_normals[c] += face;
    }
    for (Math::Vector3& normal : m_normals)
        normal.normalize();
}

void Ribbon::render(Rend::Renderer& renderer)
{
    const Rend::SceneCamera* camera = renderer.getCamera();
    // Without a camera the strip is turned towards the origin.
    m_eyePosition = camera ? camera->getWorldPosition() : Math::Vector3(0, 0, 0);
    drawRibbon(renderer, *this);
}

void Ribbon::read(std::istream& in)
{
    Node::read(in);
    setMaterial(readMaterial(*this, in));
    Core::readI32(in, m_segments);
    Core::readF32(in, m_length);
    Core::readF32(in, m_width);
    // Needs the segments and length just read, which were stored without the setters' limits;
    // sampleCount turns unusable ones into 0 samples.
    reserveRoom();
}

void Ribbon::write(std::ostream& out) const
{
    Node::write(out);
    writeName(out, m_material);
    Core::writeI32(out, m_segments);
    Core::writeF32(out, m_length);
    Core::writeF32(out, m_width);
}

}
