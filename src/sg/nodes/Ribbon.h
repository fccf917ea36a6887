#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "rend/Shader.h"
#include "sg/Node.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

// A flat strip trailing the "Position" of the node's transform controller
// over the last `length` seconds, turned toward the camera position of the
// previous draw, rebuilt every frame within the room its read (or the
// setter that changed its samples) reserved and charged. Drawable; never
// transparent.
class Ribbon : public Node {
public:
    // Sample counts past this count as this many.
    static constexpr std::int64_t kMaxSamples = 65536;
    // Every frame samples the path twice at each sample and builds its two
    // vertices, some 3 us a sample: a strip of more samples is built of
    // this many spread over its whole length.
    static constexpr std::int64_t kMaxBuiltSamples = 8192;

    Ribbon();

    // Plain assignment; transparency is not touched.
    void setMaterial(const Core::Ref<Rend::Shader>& material) { m_material = material; }
    Core::Ref<Rend::Shader> getShader() const { return m_material; }
    // max(n, 1). Both reserve the strip's room anew, and past the total
    // throw and keep the value before.
    void setSegments(std::int32_t n);
    std::int32_t getSegments() const { return m_segments; }
    // Seconds.
    void setLength(float length);
    float getLength() const { return m_length; }
    // Half width; max(w, 0).
    void setWidth(float width);
    float getWidth() const { return m_width; }

    // trunc((segments + 1) length) samples up to kMaxSamples; 0 below 2.
    static std::int64_t sampleCount(std::int32_t segments, float length);
    // The samples a frame builds: within kMaxBuiltSamples, 0 below 2.
    std::int64_t builtSamples() const;
    // Two positions, normals and texture coordinates a sample, six indices
    // a quad between two.
    std::uint64_t chargedBytes() const override;

    const std::vector<Math::Vector3>& getPositions() const { return m_positions; }
    const std::vector<Math::Vector3>& getNormals() const { return m_normals; }
    const std::vector<Math::Vector2>& getTexCoords() const { return m_texCoords; }
    const std::vector<std::uint32_t>& getIndices() const { return m_indices; }
    const Math::Vector3& getEyePosition() const { return m_eyePosition; }

    // The build at t; nothing is left to draw without a path or with fewer
    // than 2 samples.
    void postUpdate(float t) override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    // Stores the camera's world position ((0, 0, 0) without a camera), then draws.
    void render(Rend::Renderer& renderer) override;

    // The node record, the material's name, segments, length, width
    // (stored as read).
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void computeNormals();
    void reserveRoom();
    void clearStrip();

    Core::Ref<Rend::Shader> m_material;
    Core::ChargedArray<Math::Vector3> m_positions;
    Core::ChargedArray<Math::Vector3> m_normals;
    Core::ChargedArray<Math::Vector2> m_texCoords;
    Core::ChargedArray<std::uint32_t> m_indices;
    std::int32_t m_segments = 1;
    float m_length = 1.0f;
    float m_width = 1.0f;
    Math::Vector3 m_eyePosition{0, 0, 0};
};

using RibbonCreator = Core::TypedCreator<Ribbon>;

}
