#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "math/Vector2.h"
#include "rend/BufferObject.h"
#include "rend/Shader.h"
#include "sg/Node.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

class PositionPath;

// A tube that grows along the "Position" of the node's transform controller
// from startTime to endTime at `rate` rings per second, with a superformula
// cross-section of `segments` points. Rebuilt every frame into two buffer
// objects of its own (24-byte vertices: position, normal; u32 indices);
// without the buffer object extension, or when a buffer cannot be made or
// mapped, nothing is built. The buffers of the whole tube and its
// cross-section are charged when read and whenever a setter changes their
// sizes (past the total the setter throws and keeps the value before), so
// a frame makes them within the charge. Drawable.
class Pipe : public Node {
public:
    // Until its end time every frame writes all of its rings again: a tube
    // needing more than these is built of fewer rings spread along its
    // whole length, and a cross-section of more than kMaxSegments points
    // of that many points of the same curve.
    static constexpr std::int64_t kMaxVertices = std::int64_t(1) << 19;
    static constexpr std::int64_t kMaxIndices = 6 * kMaxVertices;
    static constexpr std::int32_t kMaxSegments = 4096;

    struct ProfilePoint {
        Math::Vector2 point{0, 0};
        // The point normalised: the outward normal.
        Math::Vector2 direction{0, 0};
    };

    Pipe();
    ~Pipe() override;

    // Plain assignment; transparency is not touched.
    void setMaterial(const Core::Ref<Rend::Shader>& material) { m_material = material; }
    const Core::Ref<Rend::Shader>& getMaterial() const { return m_material; }
    void setTimes(float start, float end);
    void getTimes(float& start, float& end) const;
    // scale = max(scale, 0.0001).
    void setProfile(float a, float b, float m, float n1, float n2, float n3, float scale);
    void getProfile(float& a, float& b, float& m, float& n1, float& n2, float& n3, float& scale) const;
    // max(n, 3).
    void setSegments(std::int32_t n);
    std::int32_t getSegments() const { return m_segments; }
    // max(n, 1).
    void setRate(std::int32_t n);
    std::int32_t getRate() const { return m_rate; }

    // The point of the curve at angle phi: (cos phi, sin phi) / r with
    // r = (|cos(m phi / 4) / a|^n2 + |sin(m phi / 4) / b|^n3)^(1 / n1);
    // (0, 0) where r is 0.
    static Math::Vector2 superformula(float a, float b, float m, float n1, float n2, float n3, float phi);
    // `segments` points of the scaled curve at equal angles.
    void buildProfile();
    const std::vector<ProfilePoint>& getProfilePoints() const { return m_profile; }

    // The build at t: nothing while undrawable; empty before startTime;
    // ceil(rate (min(t, endTime) - startTime)) rings once that reaches 2
    // (within the budget; past it, at the rate it leaves).
    // Past endTime a complete tube stays as built; one left short by a frame
    // that jumped past endTime is completed at endTime.
    void postUpdate(float t) override;
    void render(Rend::Renderer& renderer) override;

    std::int32_t getRingCount() const { return m_ringCount; }
    std::int32_t getVertexCount() const { return m_vertexCount; }
    std::int32_t getIndexCount() const { return m_indexCount; }
    std::int32_t getVertexCapacity() const { return m_vertexCapacity; }
    std::int32_t getIndexCapacity() const { return m_indexCapacity; }
    Rend::BufferObject* getVertexBuffer() const { return m_vertexBuffer.get(); }
    Rend::BufferObject* getIndexBuffer() const { return m_indexBuffer.get(); }

    // The node record, startTime, endTime, a, b, m, n1, n2, n3, scale,
    // segments, rate (stored as read), then the material's name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    // The vertex and index buffers of the whole tube and its cross-section.
    std::uint64_t chargedBytes() const override;

private:
    // What postUpdate builds at the present values; all 0 when it builds
    // nothing.
    struct Plan {
        std::int64_t steps = 0;
        std::int64_t segments = 0;
        std::int64_t vertices = 0;
        std::int64_t indices = 0;
        std::uint64_t bufferBytes() const;
    };
    Plan plan() const;
    // The plan's charge and cross-section room in place of the old.
    void reserveRoom();
    // Runs a setter's change, putting the values back when its room would
    // pass the total.
    template <class Change>
    void changeSizes(Change change);
    // Points of the ring built: segments within kMaxSegments.
    std::int64_t builtSegments() const;
    // The steps of the whole tube built of `steps` (> 0, finite): all of
    // them within the budget, else as many as fit spread evenly.
    std::int64_t builtSteps(float steps) const;
    static bool isLowered(std::int64_t built, float steps);
    bool reserveBuffers(std::int64_t vertices, std::int64_t indices);
    bool writeRings(PositionPath& path, float t, std::int64_t rings, float dt);
    bool writeIndices(std::int64_t rings);

    Core::Ref<Rend::Shader> m_material;
    std::unique_ptr<Rend::BufferObject> m_vertexBuffer;
    std::unique_ptr<Rend::BufferObject> m_indexBuffer;
    // The buffers' bytes at the present values: a frame makes them within it.
    Core::MemoryCharge m_bufferCharge;
    std::int32_t m_indexCapacity = 0;
    std::int32_t m_indexCount = 0;
    std::int32_t m_vertexCapacity = 0;
    std::int32_t m_vertexCount = 0;
    Core::ChargedArray<ProfilePoint> m_profile;
    float m_startTime = 0.0f;
    float m_endTime = 0.0f;
    float m_a = 1.0f;
    float m_b = 1.0f;
    float m_m = 1.0f;
    float m_n1 = 1.0f;
    float m_n2 = 1.0f;
    float m_n3 = 1.0f;
    float m_scale = 1.0f;
    std::int32_t m_segments = 8;
    std::int32_t m_rate = 4;
    std::int32_t m_ringCount = 0;
};

using PipeCreator = Core::TypedCreator<Pipe>;

}
