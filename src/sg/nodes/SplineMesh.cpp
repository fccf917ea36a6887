/*
 * Places copies of a mesh along a path and draws them. postUpdate() samples the path at evenly
 * spaced, wrapped times and stores a position and three axes per copy; render() turns each stored
 * frame into a transform. The frame array is the state the two share, and its room is reserved
 * when the count is set or read, so the build only refills it. copies() limits both the build and
 * the drawing by the cost of the mesh.
 */
#include "sg/nodes/SplineMesh.h"

#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "rend/Renderer.h"
#include "sg/MissingNames.h"
#include "sg/SceneDrawing.h"
#include "sg/nodes/NodeFields.h"
#include "sg/nodes/PositionPath.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace SG {

namespace {

// The remainder of x by y; 0 where y is 0 (fmod would give NaN).
float remainderOf(float x, float y)
{
    return y == 0.0f ? 0.0f : std::fmod(x, y);
}

}

SplineMesh::SplineMesh()
{
    setDrawable(true);
    m_frames.reserve(roomFor(m_count), chargeName());
}

void SplineMesh::setCount(std::int32_t count)
{
    // refill() empties m_frames, so the old frames wait in a plain vector, from which they can be
    // put back for the new count or the old one.
    std::vector<Frame> kept(m_frames.begin(), m_frames.end());
    const auto refill = [this, &kept](std::int32_t n) {
        m_frames.clear();
        m_frames.reserve(roomFor(n), chargeName());
        for (std::size_t i = 0; i < kept.size() && i < roomFor(n); ++i)
            m_frames.push_back(kept[i]);
    };
    try {
        refill(count);
    } catch (...) {
        // m_count still holds the old value here, as it is assigned only after a successful
        // refill.
        refill(m_count);
        throw;
    }
    m_count = count;
}

std::size_t SplineMesh::roomFor(std::int32_t count)
{
    return count >= 0 && count <= kMaxCount ? static_cast<std::size_t>(count) : 0;
}

std::uint64_t SplineMesh::chargedBytes() const
{
    return Core::ChargedArray<Frame>::bytesFor(roomFor(m_count));
}

void SplineMesh::setRange(float start, float end)
{
    m_startTime = start;
    m_endTime = end;
}

void SplineMesh::getRange(float& start, float& end) const
{
    start = m_startTime;
    end = m_endTime;
}

float SplineMesh::wrapTime(float x) const
{
    // With a window from 1 to 3, x = 6 gives 1 + fmod(5, 2) = 2, while x = 0 gives 1 - 1 = 0,
    // which lies before the start.
    return m_startTime + remainderOf(x - m_startTime, m_endTime - m_startTime);
}

void SplineMesh::postUpdate(float)
{
    if (!m_mesh || m_count <= 0 || !countInRange())
        return;
    PositionPath path(*this);
    if (!path)
        return;
    // Within the room of the count: copies never pass it.
    m_frames.clearKeepingRoom();
    const std::size_t count = copies(), all = static_cast<std::size_t>(m_count);
    // Whole spacings are dropped from the offset: 2.5 at a distance of 1 shifts the row by 0.5.
    const float o = remainderOf(m_offset, m_distance);
    const float h = 0.033333335f;
    const auto copyTime = [&](std::size_t c) {
        return wrapTime(static_cast<float>(c) * m_distance + m_startTime + o);
    };
    // Past the budget the copies kept are spread over all of them; each
    // still turns toward the next copy of the whole row.
    const auto kept = [&](std::size_t i) {
        return static_cast<std::size_t>(Math::spreadIndex(std::int64_t(i), std::int64_t(count), std::int64_t(all)));
    };
    Math::Vector3 p = path.at(wrapTime(m_startTime + o));
    const Math::Vector3 q = path.at(wrapTime(m_startTime + o + h));
    const Math::Vector3 tangent = (q - p).normalized();
    Math::Vector3 e = tangent.cross((q + p).normalized()).normalized();
    Math::Vector3 min = p, max = p;
    for (std::size_t i = 0, c = 0; i < count; ++i) {
        const std::size_t next = kept(i);
        // pn of the last pass is already the position of the copy right after it, so the path is
        // sampled again only after a jump.
        if (next != c)
            p = path.at(copyTime(next));
        c = next;
        const Math::Vector3 pn = path.at(copyTime(c + 1));
        Frame frame;
        frame.position = p;
        frame.tangent = (pn - p).normalized();
        // The two cross products leave e, without its part along the tangent, as the new binormal.
        // Handing that on keeps the roll steady from copy to copy: with the tangent along z and e
        // along y, the normal is x and the binormal y again.
        frame.normal = e.cross(frame.tangent).normalized();
        frame.binormal = frame.tangent.cross(frame.normal).normalized();
        m_frames.push_back(frame);
        min.set(std::min(min.x, pn.x), std::min(min.y, pn.y), std::min(min.z, pn.z));
        max.set(std::max(max.x, pn.x), std::max(max.y, pn.y), std::max(max.z, pn.z));
        p = pn;
        ++c;
        e = frame.binormal;
    }
    setPosition(Math::Vector3(0, 0, 0));
    setRotation(Math::Vector3(0, 0, 0));
    // A box from (0, 0, 0) to (2, 4, 4) has a diagonal of 6, hence centre (1, 2, 2) and radius 3.
    setLocalBounds(Vis::BoundingSphere((min + max) * 0.5f, (max - min).length() / 2.0f));
}

void SplineMesh::render(Rend::Renderer& renderer)
{
    if (!m_mesh || !countInRange())
        return;
    Math::Matrix4 scale;
    scale.setScale(getScale());
    // The mesh may have been replaced since the frames were built, and read() leaves a default
    // frame for each stored copy, so both limits are needed.
    const std::size_t count = std::min(m_frames.size(), copies());
    for (std::size_t i = 0; i < count; ++i) {
        const Frame& frame = m_frames[i];
        Math::Matrix4 translation, rotation;
        translation.setTranslation(frame.position);
        rotation.setBasisColumns(frame.normal, frame.binormal, frame.tangent);
        renderer.pushTransform(translation.multiply(rotation).multiply(scale));
        drawMesh(renderer, *m_mesh);
        renderer.popTransform();
    }
}

std::size_t SplineMesh::copies() const
{
    const std::size_t most = m_mesh ? std::max<std::size_t>(1, kMaxCopyWork / meshDrawWork(*m_mesh)) : 0;
    return std::min(static_cast<std::size_t>(std::max(m_count, 0)), most);
}

void SplineMesh::describeLowered(std::vector<std::string>& lowered) const
{
    if (!m_mesh || !countInRange())
        return;
    const std::size_t drawn = copies();
    if (drawn < static_cast<std::size_t>(m_count))
        lowered.push_back(std::to_string(drawn) + " of the " + std::to_string(m_count) +
                          " copies drawn, spread over the whole row");
}

void SplineMesh::read(std::istream& in)
{
    Node::read(in);
    m_mesh = findMesh(*this, Core::readString(in));
    Core::readI32(in, m_count);
    for (float* value : {&m_distance, &m_offset, &m_startTime, &m_endTime})
        Core::readF32(in, *value);
    m_frames.clear();
    if (countInRange())
        m_frames.resize(static_cast<std::size_t>(m_count), chargeName());
}

void SplineMesh::write(std::ostream& out) const
{
    Node::write(out);
    writeName(out, m_mesh);
    Core::writeI32(out, m_count);
    for (float value : {m_distance, m_offset, m_startTime, m_endTime})
        Core::writeF32(out, value);
}

}
