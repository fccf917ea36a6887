#pragma once

#include "math/Vector3.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace SG {

// The records of a LightWave object as the reader returns them: plain data,
// linked by indices into the lists that hold them.

// A four-character identifier, packed as it stands in the file (first
// character in the highest byte).
using LwoId = std::uint32_t;

constexpr LwoId lwoId(const char (&text)[5])
{
    return LwoId(static_cast<unsigned char>(text[0])) << 24 |
           LwoId(static_cast<unsigned char>(text[1])) << 16 |
           LwoId(static_cast<unsigned char>(text[2])) << 8 | LwoId(static_cast<unsigned char>(text[3]));
}

// A missing link: no map entry, no map, no surface.
constexpr std::uint32_t kLwoNone = 0xFFFFFFFFu;

// Kinds of the point list's map slots, in slot order.
inline constexpr std::array<LwoId, 8> kLwoPointMapKinds = {
    lwoId("PICK"), lwoId("WGHT"), lwoId("MNVW"), lwoId("TXUV"),
    lwoId("RGB "), lwoId("RGBA"), lwoId("MORF"), lwoId("SPOT"),
};

// A value with the index of the envelope that animates it (0: none).
struct LwoValueEnvelope {
    float value = 0.0f;
    std::uint32_t envelope = 0;
};

struct LwoVectorEnvelope {
    Math::Vector3 value;
    std::uint32_t envelope = 0;
};

// TMAP.
struct LwoTextureMapping {
    LwoVectorEnvelope centre;   // CNTR
    LwoVectorEnvelope size;     // SIZE
    LwoVectorEnvelope rotation; // ROTA
    std::string referenceObject; // OREF
    std::uint16_t falloffType = 0; // FALL
    LwoVectorEnvelope falloff;
    std::uint16_t coordinateSystem = 0; // CSYS
};

struct LwoImageMap {
    // PROJ and AXIS in the map generator's codes, not the file's: 1 planar,
    // 2 cubic, 3 cylindrical, 4 spherical, 0 none (front projection, UV);
    // axis 1 X, 2 Y, 3 Z, 0 none.
    std::uint16_t projection = 0;
    std::uint16_t axis = 0;
    std::uint32_t image = 0; // IMAG, a clip index
    std::uint16_t widthWrap = 0; // WRAP
    std::uint16_t heightWrap = 0;
    LwoValueEnvelope wrapWidth;  // WRPW
    LwoValueEnvelope wrapHeight; // WRPH
    // VMAP; after post-processing the generated map's name where one was made.
    std::string vertexMap;
    std::uint16_t antialiasingFlags = 0; // AAST
    float antialiasingStrength = 0.0f;
    std::uint16_t pixelBlending = 0; // PIXB
    std::uint16_t stickyFlags = 0;   // STCK
    float stickyTime = 0.0f;
    LwoValueEnvelope amplitude; // TAMP
};

struct LwoProcedural {
    std::uint16_t axis = 0;        // AXIS
    std::array<float, 3> values{}; // VALU, one to three of them
    std::string function;          // FUNC: the name, then its data
    std::vector<std::uint8_t> data;
};

struct LwoGradientKey {
    float input = 0.0f;
    std::array<float, 4> output{};
};

struct LwoGradient {
    std::string parameter; // FNAM
    std::string item;      // INAM
    float start = 0.0f;    // GRST
    float end = 0.0f;      // GREN
    std::uint16_t repeat = 0; // GRPT
    std::vector<LwoGradientKey> keys; // FKEY
    std::vector<std::uint16_t> interpolations; // IKEY
};

// BLOK: its header sub-chunk, then the sub-chunks of its kind.
struct LwoTextureBlock {
    LwoId kind = 0; // the header's identifier: IMAP, PROC or GRAD
    std::string ordinal;
    LwoId channel = 0;        // CHAN
    std::uint16_t enable = 0; // ENAB
    std::uint16_t opacityType = 0; // OPAC
    LwoValueEnvelope opacity;
    std::uint16_t displacementAxis = 0; // the header's AXIS
    LwoTextureMapping mapping;
    LwoImageMap imageMap;
    LwoProcedural procedural;
    LwoGradient gradient;
};

struct LwoSurface {
    std::string name; // the material name
    std::string source;
    LwoVectorEnvelope colour; // COLR
    LwoValueEnvelope diffuse; // DIFF
    LwoValueEnvelope luminosity; // LUMI
    LwoValueEnvelope specular;   // SPEC
    LwoValueEnvelope transparency; // TRAN
    LwoValueEnvelope glossiness;   // GLOS
    LwoValueEnvelope sharpness;    // SHRP
    LwoValueEnvelope bump;         // BUMP
    LwoValueEnvelope reflectionSeamAngle; // RSAN
    LwoValueEnvelope reflectionBlur;      // RBLR
    LwoValueEnvelope refractiveIndex;     // RIND
    LwoValueEnvelope transparencyBlur;    // TBLR
    LwoValueEnvelope colourHighlights;    // CLRH
    LwoValueEnvelope colourFilter;        // CLRF
    LwoValueEnvelope additiveTransparency; // ADTR
    std::uint16_t sidedness = 0;           // SIDE
    std::uint16_t reflectionOptions = 0;   // RFOP
    std::uint16_t transparencyOptions = 0; // TROP
    float smoothingAngle = 0.0f;           // SMAN
    std::uint32_t reflectionImage = 0;     // RIMG
    std::uint32_t refractionImage = 0;     // TIMG
    std::uint16_t glowType = 0;            // GLOW
    LwoValueEnvelope glowIntensity;
    LwoValueEnvelope glowSize;
    std::uint16_t alphaMode = 0; // ALPH
    float alphaValue = 0.0f;
    LwoValueEnvelope vertexColourIntensity; // VCOL
    LwoId vertexColourKind = 0;
    std::string vertexColourMap;
    std::vector<LwoTextureBlock> blocks;
};

// VMAP, and the maps the reader generates: entry i holds point points[i]
// and the dimension values from values[i * dimension].
struct LwoVertexMap {
    LwoId kind = 0;
    std::uint16_t dimension = 0;
    std::string name;
    std::vector<std::uint32_t> points;
    std::vector<float> values;

    std::size_t count() const { return points.size(); }
    const float* entry(std::size_t i) const { return values.data() + i * dimension; }
};

// One VMAD entry: a value of a point as one polygon sees it.
struct LwoPolygonMapEntry {
    std::uint32_t point = 0;
    std::uint32_t polygon = 0;
    // The first four values; the rest of a longer entry is skipped.
    std::array<float, 4> values{};
};

// VMAD.
struct LwoPolygonMap {
    LwoId kind = 0;
    std::uint16_t dimension = 0;
    std::string name;
    std::vector<LwoPolygonMapEntry> entries;
};

// One vertex of a polygon, in the layer's corner list.
struct LwoCorner {
    std::uint32_t point = 0;
    // Entry in the polygon's texture map; none when the map lacks the point.
    std::uint32_t mapEntry = kLwoNone;
    // Discontinuous entry: map in the layer's polygon maps and entry in it.
    std::uint32_t polygonMap = kLwoNone;
    std::uint32_t polygonMapEntry = kLwoNone;
};

struct LwoPolygon {
    LwoId type = 0; // FACE or BONE
    std::uint16_t count = 0;
    // Its corners are corners[first] .. corners[first + count - 1] of the layer.
    std::uint32_t first = 0;
    // normal · p + d = 0 on the polygon.
    Math::Vector3 normal;
    float d = 0.0f;
    std::uint32_t part = 0;           // PTAG PART tag index
    std::uint32_t smoothingGroup = 0; // PTAG SMGP tag index
    // Length of the cross product the normal came from.
    float weight = 0.0f;
    // Index into the first layer's surfaces; every FACE polygon has one.
    std::uint32_t surface = kLwoNone;
    // Index into the layer's vertex maps.
    std::uint32_t textureMap = kLwoNone;
};

struct LwoPolygonTag {
    LwoId kind = 0; // SURF, PART, SMGP, ...
    std::uint32_t polygon = 0;
    std::uint32_t tag = 0;
};

struct LwoPointList {
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector3> normals;
    // Per kind of kLwoPointMapKinds, the last vertex map of that kind.
    std::array<std::uint32_t, kLwoPointMapKinds.size()> maps{kLwoNone, kLwoNone, kLwoNone, kLwoNone,
                                                             kLwoNone, kLwoNone, kLwoNone, kLwoNone};

    std::size_t count() const { return positions.size(); }
};

// CLIP with a still image.
struct LwoClip {
    std::uint32_t index = 0;
    // The file name without its directory.
    std::string image;
};

struct LwoKey {
    float time = 0.0f;
    float value = 0.0f;
    LwoId span = 0; // curve kind of the SPAN that follows the key, 0 without one
    std::array<float, 4> parameters{};
};

// ENVL.
struct LwoEnvelope {
    std::uint32_t index = 0;
    std::array<std::uint8_t, 2> type{};
    std::uint16_t pre = 0;
    std::uint16_t post = 0;
    std::vector<LwoKey> keys;
};

// One layer; layers form a list in file order. Tags and surfaces belong to
// the whole file and are held by the first layer only.
struct LwoLayer {
    LwoLayer() = default;
    LwoLayer(const LwoLayer&) = delete;
    LwoLayer& operator=(const LwoLayer&) = delete;
    // Unlinks the rest of the list one layer at a time: a long list must not
    // recurse.
    ~LwoLayer();

    // "<name passed to the reader>:<position>", the first layer 0.
    std::string name;
    // The name LAYR gives, empty when it gives none.
    std::string layerName;
    std::uint16_t number = 0;
    std::uint16_t flags = 0;
    std::uint16_t parent = 0xFFFF;
    Math::Vector3 pivot;
    Math::Vector3 boundsMin;
    Math::Vector3 boundsMax;
    LwoPointList points;
    // File order, then the generated maps.
    std::vector<LwoVertexMap> vertexMaps;
    // Newest first.
    std::vector<LwoPolygonMap> polygonMaps;
    // Triangulated, opaque surfaces first.
    std::vector<LwoPolygon> polygons;
    std::vector<LwoCorner> corners;
    std::vector<LwoPolygonTag> polygonTags;
    std::vector<std::string> tags;
    std::vector<LwoSurface> surfaces;
    std::vector<LwoClip> clips;
    std::vector<LwoEnvelope> envelopes;
    std::unique_ptr<LwoLayer> next;

    const LwoCorner& corner(const LwoPolygon& polygon, std::size_t k) const
    {
        return corners[polygon.first + k];
    }
};

}
