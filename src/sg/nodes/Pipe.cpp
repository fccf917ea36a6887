/*
 * Builds a tube along the node's path and draws it from GL buffers. A size setter or read ends in
 * reserveRoom, which charges for what plan() computes; postUpdate sizes the buffers from the same
 * plan, so both must go on sharing it. A build runs buildProfile, then writeRings, which resets
 * the counts, then writeIndices, which adds to them. render goes by those counts alone, and one
 * below 3 draws nothing.
 */
#include "sg/nodes/Pipe.h"

#include "rend/Renderer.h"
#include "sg/nodes/NodeFields.h"
#include "sg/nodes/PositionPath.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace SG {

namespace {

// Six floats, as writeRings packs them; the buffer size and the stride in render both rely on
// this.
constexpr std::size_t kVertexBytes = 24;
constexpr std::int32_t kArrayTarget = 0;
constexpr std::int32_t kElementTarget = 1;
constexpr std::int32_t kDynamicDraw = 6;
constexpr std::int32_t kWriteOnly = 1;

struct Box {
    Math::Vector3 min;
    Math::Vector3 max;

    void grow(const Math::Vector3& p)
    {
        min.set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max.set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
};

// A buffer of `bytes` for dynamic drawing, or none when GL refuses it.
std::unique_ptr<Rend::BufferObject> makeBuffer(std::int32_t target, std::size_t bytes)
{
    auto buffer = std::make_unique<Rend::BufferObject>();
    if (!buffer->create(target) || !buffer->bind())
        return nullptr;
    // A null source only reserves storage; the contents come later through map. Unbinding comes
    // before the result is looked at, so a refused buffer does not stay bound.
    const bool stored = buffer->setData(bytes, nullptr, kDynamicDraw);
    buffer->unbind();
    return stored ? std::move(buffer) : nullptr;
}

}

Pipe::Pipe()
{
    setDrawable(true);
}

Pipe::~Pipe() = default;

// All four sizing fields are saved because the change may touch any of them. Restoring them is not
// enough on failure: reserveRoom may already have moved the buffer charge or dropped the old
// cross-section room, so it runs again with the old values before the exception passes on.
template <class Change>
void Pipe::changeSizes(Change change)
{
    const float start = m_startTime, end = m_endTime;
    const std::int32_t segments = m_segments, rate = m_rate;
    change();
    try {
        reserveRoom();
    } catch (...) {
        m_startTime = start;
        m_endTime = end;
        m_segments = segments;
        m_rate = rate;
        reserveRoom();
        throw;
    }
}

void Pipe::setTimes(float start, float end)
{
    changeSizes([&] {
        m_startTime = start;
        m_endTime = end;
    });
}

void Pipe::getTimes(float& start, float& end) const
{
    start = m_startTime;
    end = m_endTime;
}

void Pipe::setProfile(float a, float b, float m, float n1, float n2, float n3, float scale)
{
    m_a = a;
    m_b = b;
    m_m = m;
    m_n1 = n1;
    m_n2 = n2;
    m_n3 = n3;
    // The profile values do not affect any size, so no room is reserved anew; the next
    // buildProfile picks them up.
    m_scale = std::max(scale, 0.0001f);
}

void Pipe::getProfile(float& a, float& b, float& m, float& n1, float& n2, float& n3, float& scale) const
{
    a = m_a;
    b = m_b;
    m = m_m;
    n1 = m_n1;
    n2 = m_n2;
    n3 = m_n3;
    scale = m_scale;
}

void Pipe::setSegments(std::int32_t n)
{
    changeSizes([&] { m_segments = std::max(n, 3); });
}

void Pipe::setRate(std::int32_t n)
{
    changeSizes([&] { m_rate = std::max(n, 1); });
}

// With every parameter 1, phi = 0 gives s = 1 and the point (1, 0). At phi = pi, c is pi / 4, so s
// and r are about 1.414 and the point is about (-0.707, 0). The test for r = 0 keeps the division
// below from yielding infinities.
Math::Vector2 Pipe::superformula(float a, float b, float m, float n1, float n2, float n3, float phi)
{
    const float c = m * phi / 4.0f;
    const float s = std::pow(std::fabs(std::cos(c) / a), n2) + std::pow(std::fabs(std::sin(c) / b), n3);
    const float r = std::pow(s, 1.0f / n1);
    if (std::fabs(r) == 0.0f)
        return Math::Vector2(0, 0);
    const float inverse = 1.0f / r;
    return Math::Vector2(std::cos(phi) * inverse, std::sin(phi) * inverse);
}

std::int64_t Pipe::builtSegments() const
{
    return std::min(m_segments, kMaxSegments);
}

std::int64_t Pipe::builtSteps(float steps) const
{
    const std::int64_t segments = std::max<std::int64_t>(builtSegments(), 1);
    // These two limits are the vertex and index formulas of plan() solved for steps, so a change
    // there must be made here too. For 8 segments they are 65534 and 65535, and the smaller one
    // counts.
    const std::int64_t most = std::min(kMaxVertices / segments - 2, (kMaxIndices / segments - 3) / 6);
    const double all = std::trunc(static_cast<double>(steps));
    if (all <= static_cast<double>(most))
        return static_cast<std::int64_t>(all);
    // Every k-th step's length, k the least that fits.
    return static_cast<std::int64_t>(std::floor(all / std::ceil(all / static_cast<double>(most))));
}

bool Pipe::isLowered(std::int64_t built, float steps)
{
    // Compared with the truncated value, so 10.4 steps built as 10 do not count as lowered.
    return static_cast<double>(built) < std::trunc(static_cast<double>(steps));
}

void Pipe::describeLowered(std::vector<std::string>& lowered) const
{
    const float stepsValue = (m_endTime - m_startTime) * static_cast<float>(m_rate);
    if (m_segments > kMaxSegments)
        lowered.push_back("the cross-section of " + std::to_string(kMaxSegments) + " of the " +
                          std::to_string(m_segments) + " points");
    // The same conditions as in plan(), since builtSteps needs a finite, positive value. A tube of
    // n steps has n + 1 rings at most, hence the added 1 in the text.
    if (stepsValue >= 1.0f && std::isfinite(stepsValue) && m_segments >= 1) {
        const std::int64_t steps = builtSteps(stepsValue);
        if (isLowered(steps, stepsValue))
            lowered.push_back("the tube built of " + std::to_string(steps + 1) +
                              " rings spread along its whole length");
    }
}

void Pipe::buildProfile()
{
    // Within the room the sizes reserved; one made otherwise grows it.
    m_profile.clearKeepingRoom();
    const std::int64_t segments = builtSegments();
    for (std::int64_t i = 0; i < segments; ++i) {
        // The angle stops one step short of the full turn, so the first point is not repeated;
        // writeIndices closes the ring by wrapping its index.
        const float phi = static_cast<float>(i) * 6.2831855f / static_cast<float>(segments);
        ProfilePoint point;
        point.point = superformula(m_a, m_b, m_m, m_n1, m_n2, m_n3, phi) * m_scale;
        point.direction = point.point;
        point.direction.normalize();
        m_profile.push_back(point);
    }
}

void Pipe::postUpdate(float t)
{
    if (!isDrawable())
        return;
    if (t < m_startTime) {
        // The buffers stay for later frames; zero counts are enough to make render skip the tube.
        m_vertexCount = m_indexCount = 0;
        m_ringCount = 0;
        return;
    }
    const float span = m_endTime - m_startTime;
    const float stepsValue = span * static_cast<float>(m_rate);
    const Plan built = plan();
    if (built.steps == 0)
        return;
    const std::int64_t steps = built.steps;
    // The stored rate unchanged within the budget.
    const float rate = isLowered(steps, stepsValue) ? static_cast<float>(steps) / span : static_cast<float>(m_rate);
    const float ringsValue = std::ceil(rate * (std::min(t, m_endTime) - m_startTime));
    // Two rings are the least that form a band. The negated test also turns away a NaN time.
    if (!(ringsValue >= 2.0f))
        return;
    const auto fullRings = static_cast<std::int64_t>(std::ceil(span * rate));
    // The cap keeps the rings within the planned vertices, which have room for steps + 2 rings,
    // even if the float arithmetic rounds up.
    const auto rings = static_cast<std::int64_t>(std::min(ringsValue, static_cast<float>(steps + 1)));
    PositionPath path(*this);
    if (!path)
        return;
    const std::int64_t maxVertices = built.vertices;
    const std::int64_t maxIndices = built.indices;

    if (t > m_endTime && m_vertexBuffer && m_indexBuffer && m_ringCount >= fullRings) {
        // The vertices already lie at the path's points, so the node's own position and rotation
        // are zeroed to keep them from being moved a second time. This is needed on frames that
        // skip the build as well.
        setPosition(Math::Vector3(0, 0, 0));
        setRotation(Math::Vector3(0, 0, 0));
        return;
    }
    // A tube left short by a frame that jumped past the end is completed at
    // the end, not at t.
    const float buildTime = std::min(t, m_endTime);
    if (!GLEW_ARB_vertex_buffer_object || !reserveBuffers(maxVertices, maxIndices))
        return;

    const float dt = span / static_cast<float>(steps);
    buildProfile();
    // The order matters: writeRings sets m_ringCount, which is passed on to writeIndices. If
    // either fails, the counts go to zero so that a partly written tube is not drawn.
    if (!writeRings(path, buildTime, rings, dt) || !writeIndices(m_ringCount)) {
        m_vertexCount = m_indexCount = 0;
        return;
    }
    setPosition(Math::Vector3(0, 0, 0));
    setRotation(Math::Vector3(0, 0, 0));
}

// The buffers of exactly the sizes charged: ones made for other values go.
bool Pipe::reserveBuffers(std::int64_t vertices, std::int64_t indices)
{
    // Any difference in size, larger or smaller, replaces the buffer. The old one is released
    // before the new one is made, so the two do not exist together, and the capacity stays 0 if
    // making it fails.
    if (!m_indexBuffer || m_indexCapacity != indices) {
        m_indexBuffer.reset();
        m_indexCapacity = 0;
        m_indexBuffer = makeBuffer(kElementTarget, static_cast<std::size_t>(indices) * sizeof(std::uint32_t));
        if (!m_indexBuffer)
            return false;
        m_indexCapacity = static_cast<std::int32_t>(indices);
    }
    if (!m_vertexBuffer || m_vertexCapacity != vertices) {
        m_vertexBuffer.reset();
        m_vertexCapacity = 0;
        m_vertexBuffer = makeBuffer(kArrayTarget, static_cast<std::size_t>(vertices) * kVertexBytes);
        if (!m_vertexBuffer)
            return false;
        m_vertexCapacity = static_cast<std::int32_t>(vertices);
    }
    return true;
}

bool Pipe::writeRings(PositionPath& path, float t, std::int64_t rings, float dt)
{
    Math::Vector3 p = path.at(m_startTime);
    const Math::Vector3 q = path.at(m_startTime + dt);
    const Math::Vector3 tangent = (q - p).normalized();
    // The starting side vector is perpendicular to the first tangent; q + p only supplies a second
    // direction for the cross product.
    Math::Vector3 e = tangent.cross((q + p).normalized()).normalized();
    Box box{p, p};

    m_vertexCount = m_indexCount = 0;
    m_ringCount = 0;
    if (!m_vertexBuffer->bind())
        return false;
    auto* out = static_cast<float*>(m_vertexBuffer->map(kWriteOnly));
    if (!out) {
        m_vertexBuffer->unbind();
        return false;
    }
    for (std::int64_t r = 0; r < rings; ++r) {
        // The last ring uses the build time itself, so the tube's end moves smoothly between whole
        // steps.
        const float tr = r == rings - 1 ? t : m_startTime + static_cast<float>(r) * dt;
        // The point dt ahead gives both the ring's centre and, seen from the previous centre, its
        // direction.
        const Math::Vector3 pn = path.at(tr + dt);
        const Math::Vector3 along = (pn - p).normalized();
        const Math::Vector3 n = e.cross(along).normalized();
        const Math::Vector3 b = along.cross(n).normalized();
        box.grow(pn);
        p = pn;
        // Each ring's frame is derived from the one before, which keeps the cross-section from
        // turning abruptly where the path bends.
        e = b;
        for (const ProfilePoint& point : m_profile) {
            const Math::Vector3 position = p + n * point.point.x + b * point.point.y;
            const Math::Vector3 normal = (n * point.direction.x + b * point.direction.y).normalized();
            const float vertex[6] = {position.x, position.y, position.z, normal.x, normal.y, normal.z};
            std::copy(vertex, vertex + 6, out);
            out += 6;
            ++m_vertexCount;
        }
    }
    m_ringCount = static_cast<std::int32_t>(rings);
    const bool unmapped = m_vertexBuffer->unmap();
    m_vertexBuffer->unbind();
    // The box holds only ring centres, so the radius gets a margin that grows with the scale. A
    // box diagonal of 10 and a scale of 1 give 5 + 2 = 7.
    setLocalBounds(Vis::BoundingSphere((box.min + box.max) * 0.5f,
                                       (box.max - box.min).length() / 2.0f + 2.0f * m_scale));
    return unmapped;
}

bool Pipe::writeIndices(std::int64_t rings)
{
    if (!m_indexBuffer->bind())
        return false;
    auto* out = static_cast<std::uint32_t*>(m_indexBuffer->map(kWriteOnly));
    if (!out) {
        m_indexBuffer->unbind();
        return false;
    }
    const auto s = static_cast<std::uint32_t>(builtSegments());
    for (std::uint32_t i = 0; i + 1 < rings; ++i) {
        for (std::uint32_t j = 0; j < s; ++j) {
            // The last point joins the first. With s = 8, i = 0 and j = 7, next is 0 and the two
            // triangles are 7, 0, 8 and 7, 8, 15.
            const std::uint32_t next = (j + 1) % s;
            const std::uint32_t quad[6] = {i * s + j, i * s + next, (i + 1) * s + next,
                                           i * s + j, (i + 1) * s + next, (i + 1) * s + j};
            std::copy(quad, quad + 6, out);
            out += 6;
            m_indexCount += 6;
        }
    }
    const bool unmapped = m_indexBuffer->unmap();
    m_indexBuffer->unbind();
    return unmapped;
}

void Pipe::render(Rend::Renderer& renderer)
{
    if (!m_vertexBuffer || !m_indexBuffer || !m_material || m_vertexCount < 3 || m_indexCount < 3)
        return;
    // Both buffers must be bound before the pointers are set: the null and the 12 below are then
    // byte offsets into the vertex buffer, 12 being the three position floats before the normal.
    if (!m_indexBuffer->bind() || !m_vertexBuffer->bind())
        return;
    const auto stride = static_cast<GLsizei>(kVertexBytes);
    glVertexPointer(3, GL_FLOAT, stride, nullptr);
    glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(12));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    m_material->apply(renderer);
    // The range is that of the vertices the indices name.
    glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(m_vertexCount - 1), static_cast<GLsizei>(m_indexCount),
                        GL_UNSIGNED_INT, nullptr);
    m_material->restore(renderer);
    m_indexBuffer->unbind();
    m_vertexBuffer->unbind();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(m_indexCount / 3));
}

void Pipe::read(std::istream& in)
{
    Node::read(in);
    // The order is the stream's order and must match write. The values bypass the setters' limits,
    // so plan() has to cope with segments below 1 and a rate of 0 or less.
    float* const floats[] = {&m_startTime, &m_endTime, &m_a, &m_b, &m_m, &m_n1, &m_n2, &m_n3, &m_scale};
    for (float* value : floats)
        Core::readF32(in, *value);
    Core::readI32(in, m_segments);
    Core::readI32(in, m_rate);
    setMaterial(readMaterial(*this, in));
    // Comes after every sizing field has been read, because the charge depends on all of them.
    reserveRoom();
}

Pipe::Plan Pipe::plan() const
{
    Plan planned;
    const float stepsValue = (m_endTime - m_startTime) * static_cast<float>(m_rate);
    // Range checks before any conversion: NaN and infinite spans build nothing.
    if (!(stepsValue >= 1.0f) || !std::isfinite(stepsValue) || m_segments < 1)
        return planned;
    planned.steps = builtSteps(stepsValue);
    planned.segments = builtSegments();
    // Room for one ring more than the steps + 1 that postUpdate can build. Span 10, rate 4 and 8
    // segments give 40 steps, 8 * 42 = 336 vertices and 1920 + 24 = 1944 indices, or 15840 bytes
    // of buffers.
    planned.vertices = planned.segments * (planned.steps + 2);
    planned.indices = 6 * planned.steps * planned.segments + 3 * planned.segments;
    return planned;
}

std::uint64_t Pipe::Plan::bufferBytes() const
{
    return std::uint64_t(vertices) * kVertexBytes + std::uint64_t(indices) * sizeof(std::uint32_t);
}

void Pipe::reserveRoom()
{
    const Plan planned = plan();
    const std::string what = chargeName();
    m_bufferCharge.set(planned.bufferBytes(), what);
    // An exact match is required, not just enough room, so that what is held equals what
    // chargedBytes reports. An empty plan has 0 segments and gives the room back.
    if (m_profile.capacity() != static_cast<std::size_t>(planned.segments)) {
        m_profile.clear();
        m_profile.reserve(static_cast<std::size_t>(planned.segments), what);
    }
}

std::uint64_t Pipe::chargedBytes() const
{
    const Plan planned = plan();
    return planned.bufferBytes() +
           Core::ChargedArray<ProfilePoint>::bytesFor(static_cast<std::uint64_t>(planned.segments));
}

void Pipe::write(std::ostream& out) const
{
    Node::write(out);
    for (float value : {m_startTime, m_endTime, m_a, m_b, m_m, m_n1, m_n2, m_n3, m_scale})
        Core::writeF32(out, value);
    Core::writeI32(out, m_segments);
    Core::writeI32(out, m_rate);
    writeName(out, m_material);
}

}
