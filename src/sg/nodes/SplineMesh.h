#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector3.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

// Copies of one mesh placed along the "Position" of the node's transform
// controller, Distance seconds of path time apart from Offset on, inside
// the looping window startTime to endTime, each turned along the path.
// Drawable.
class SplineMesh : public Node {
public:
    // A stored count outside 0 to this makes no frames and draws nothing.
    static constexpr std::int32_t kMaxCount = 65536;

    struct Frame {
        Math::Vector3 position{0, 0, 0};
        Math::Vector3 tangent{0, 0, 0};
        Math::Vector3 normal{0, 0, 0};
        Math::Vector3 binormal{0, 0, 0};
    };

    SplineMesh();

    void setMesh(const Core::Ref<Mesh>& mesh) { m_mesh = mesh; }
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // Stored unchanged; the frames' room is reserved anew (past the total
    // it throws and keeps the count before).
    void setCount(std::int32_t count);
    std::int32_t getCount() const { return m_count; }
    void setDistance(float distance) { m_distance = distance; }
    float getDistance() const { return m_distance; }
    void setOffset(float offset) { m_offset = offset; }
    float getOffset() const { return m_offset; }
    void setRange(float start, float end);
    void getRange(float& start, float& end) const;

    // startTime + fmod(x - startTime, endTime - startTime), keeping the sign
    // of x - startTime; an empty window gives startTime.
    float wrapTime(float x) const;
    const std::vector<Frame>& getFrames() const { return m_frames; }

    // One frame per copy; nothing without mesh, path or a count in range.
    // Past kMaxCopyWork the copies that fit, at least one, are spread over
    // the whole row.
    void postUpdate(float t) override;
    // The mesh once per frame: translation, the frame's axes as the x, y
    // and z columns, then the node's scale.
    void render(Rend::Renderer& renderer) override;
    void describeLowered(std::vector<std::string>& lowered) const override;

    // The node record, the mesh's name, count, Distance, Offset, startTime
    // and endTime (stored as read); then count default frames.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // A frame a copy of the count in range, charged when read or set: a
    // frame places its copies within them.
    std::uint64_t chargedBytes() const override;

private:
    bool countInRange() const { return m_count >= 0 && m_count <= kMaxCount; }
    // The frames a count in range holds; none for one out of it.
    static std::size_t roomFor(std::int32_t count);
    // The copies a frame may place and draw of the mesh.
    std::size_t copies() const;

    Core::Ref<Mesh> m_mesh;
    std::int32_t m_count = 4;
    float m_distance = 1.0f;
    float m_offset = 0.033333335f;
    float m_startTime = 0.0f;
    float m_endTime = 1.0f;
    Core::ChargedArray<Frame> m_frames;
};

using SplineMeshCreator = Core::TypedCreator<SplineMesh>;

}
