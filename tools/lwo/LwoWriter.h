#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Lwo {

struct LwoPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One VMAP entry (polygon unused) or VMAD entry.
struct LwoMapEntry {
    std::uint32_t point = 0;
    std::uint32_t polygon = 0;
    std::vector<float> values;
};

// PROJ and AXIS codes as LightWave publishes them.
namespace Projection {
constexpr std::uint16_t kPlanar = 0;
constexpr std::uint16_t kCylindrical = 1;
constexpr std::uint16_t kSpherical = 2;
constexpr std::uint16_t kCubic = 3;
constexpr std::uint16_t kFront = 4;
constexpr std::uint16_t kUv = 5;
}
namespace Axis {
constexpr std::uint16_t kX = 0;
constexpr std::uint16_t kY = 1;
constexpr std::uint16_t kZ = 2;
}

// An IMAP texture block, its codes as the file stores them: by default a
// UV map, which takes the vertex map it names.
struct LwoImageBlock {
    std::uint16_t projection = Projection::kUv;
    std::uint16_t axis = Axis::kX;
    LwoPoint centre;
    LwoPoint size{1.0f, 1.0f, 1.0f};
    std::string vertexMap;
};

struct LwoSurfaceDesc {
    std::string name;
    float transparency = 0.0f;
    float additiveTransparency = 0.0f;
    std::vector<LwoImageBlock> blocks;
};

// Builds LightWave LWO2 bytes: big-endian elements, chunks with a u4 size
// and sub-chunks with a u2 size, each padded to an even size, inside a FORM.
// Points go in as the file stores them, in LightWave's left-handed axes
// (x right, y up, z away from the viewer), polygons clockwise seen from the
// front: give it what a modeller's file holds, not the player's axes.
// The element writers also serve to hand-build malformed chunks.
class LwoWriter {
public:
    LwoWriter& id(const std::string& four);
    LwoWriter& u1(unsigned value);
    LwoWriter& u2(unsigned value);
    LwoWriter& u4(std::uint32_t value);
    LwoWriter& f4(float value);
    LwoWriter& vec(float x, float y, float z);
    LwoWriter& vec(const LwoPoint& p) { return vec(p.x, p.y, p.z); }
    // Two bytes below 0xFF00, else 0xFF and three bytes.
    LwoWriter& vx(std::uint32_t index);
    // Always the four-byte form.
    LwoWriter& vx4(std::uint32_t index);
    // Bytes, a 0 byte and a pad byte to an even size.
    LwoWriter& s0(const std::string& text);
    LwoWriter& raw(const std::string& bytes);

    // Opens a chunk (u4 size) or sub-chunk (u2 size); end() closes the
    // innermost one, fills in its size and pads it.
    LwoWriter& chunk(const std::string& id);
    LwoWriter& sub(const std::string& id);
    LwoWriter& end();

    // The chunks so far inside "FORM", size, type; every chunk must be closed.
    std::string form(const std::string& type = "LWO2") const;
    const std::string& chunks() const { return m_bytes; }

    LwoWriter& tags(const std::vector<std::string>& names);
    LwoWriter& layer(std::uint16_t number = 0, const std::string& name = "");
    LwoWriter& points(const std::vector<LwoPoint>& points);
    LwoWriter& polygons(const std::string& type, const std::vector<std::vector<std::uint32_t>>& polygons);
    // (polygon, tag index) pairs.
    LwoWriter& polygonTags(const std::string& kind,
                           const std::vector<std::pair<std::uint32_t, std::uint16_t>>& entries);
    LwoWriter& vertexMap(const std::string& kind, std::uint16_t dimension, const std::string& name,
                         const std::vector<LwoMapEntry>& entries);
    LwoWriter& polygonMap(const std::string& kind, std::uint16_t dimension, const std::string& name,
                          const std::vector<LwoMapEntry>& entries);
    LwoWriter& surface(const LwoSurfaceDesc& surface);

private:
    struct Open {
        std::size_t sizeAt;
        std::size_t sizeBytes;
    };

    std::string m_bytes;
    std::vector<Open> m_open;
};

}
