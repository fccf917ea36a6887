/*
 * Builds two LightWave objects as the bytes of their files: a box whose six quads share eight
 * points, and a globe of quads closed by a triangle fan at each pole. Both collect points and
 * index lists first, then feed them to the writer, points before the polygons that index them and
 * the surface last. The surface name is the only tag, so every polygon refers to tag 0.
 */
#include "LwoObjects.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace LwoObjects {

namespace {

// Every polygon of the object takes the first tag, the surface.
std::vector<std::pair<std::uint32_t, std::uint16_t>> allOfSurface(std::size_t polygons)
{
    std::vector<std::pair<std::uint32_t, std::uint16_t>> tags;
    for (std::size_t p = 0; p < polygons; ++p)
        tags.emplace_back(static_cast<std::uint32_t>(p), 0);
    return tags;
}

}

Lwo::LwoPoint onFace(const BoxFace& face, float a, float b)
{
    return {face.normal.x + a * face.right.x + b * face.up.x, face.normal.y + a * face.right.y + b * face.up.y,
            face.normal.z + a * face.right.z + b * face.up.z};
}

std::string boxObject(const std::string& surface)
{
    using Lwo::LwoPoint;
    std::vector<LwoPoint> points;
    // Bits 0, 1 and 2 of the index choose the signs of x, y and z: point 5 is (1, -1, 1).
    for (std::uint32_t i = 0; i < 8; ++i)
        points.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    const auto indexOf = [](const LwoPoint& p) {
        // The inverse of the numbering above, so a computed corner finds its shared point: the
        // front face's top right, (1, 1, -1), gives 1 + 2 = 3.
        return static_cast<std::uint32_t>((p.x > 0 ? 1 : 0) | (p.y > 0 ? 2 : 0) | (p.z > 0 ? 4 : 0));
    };
    // Bottom left, top left, top right, bottom right, as (right, up) signs.
    constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    std::vector<std::vector<std::uint32_t>> quads;
    std::vector<Lwo::LwoMapEntry> corners;
    std::vector<Lwo::LwoMapEntry> shared;
    for (std::uint32_t f = 0; f < kBoxFaces.size(); ++f) {
        std::vector<std::uint32_t> quad;
        for (const auto& [a, b] : kCorners) {
            const std::uint32_t point = indexOf(onFace(kBoxFaces[f], a, b));
            quad.push_back(point);
            // Signs -1 and 1 become 0 and 1 within the face's part: for the front, f = 4, u runs
            // from 4 / 8 = 0.5 to 5 / 8 = 0.625.
            corners.push_back({point, f, {(static_cast<float>(f) + (a + 1) / 2) / kBoxAtlasParts, (b + 1) / 2}});
        }
        quads.push_back(quad);
    }
    // Placeholder coordinates for the shared points. Each point lies on three faces with different
    // atlas parts, so the real values are given per corner under the same map name.
    for (std::uint32_t i = 0; i < 8; ++i)
        shared.push_back({i, 0, {0.0f, 0.0f}});
    Lwo::LwoWriter w;
    w.tags({surface}).layer();
    w.points(points);
    w.vertexMap("TXUV", 2, "UV", shared);
    w.polygons("FACE", quads);
    w.polygonTags("SURF", allOfSurface(quads.size()));
    w.polygonMap("TXUV", 2, "UV", corners);
    Lwo::LwoImageBlock block;
    block.vertexMap = "UV";
    w.surface({surface, 0.0f, 0.0f, {block}});
    return w.form();
}

std::string globe(const std::string& surface, const Lwo::LwoImageBlock& block, int segments, int rings)
{
    const double pi = std::acos(-1.0);
    // Point 0 the north pole, 1 the south pole, then ring after ring from
    // the north, each from just east of -z round by +x.
    std::vector<Lwo::LwoPoint> points{{0, 1, 0}, {0, -1, 0}};
    // Rings count from 1, after the two poles. The modulo closes the ring: with 32 segments, (2,
    // 32) gives point 34, the same as (2, 0).
    const auto ringPoint = [segments](int ring, int segment) {
        return static_cast<std::uint32_t>(2 + (ring - 1) * segments + (segment % segments));
    };
    // Rings 0 and `rings` would be the poles, so 16 rings of 32 segments make 15 * 32 + 2 = 482
    // points.
    for (int ring = 1; ring < rings; ++ring) {
        const double polar = pi * ring / rings;
        for (int segment = 0; segment < segments; ++segment) {
            // Half a segment off the seams.
            const double around = 2.0 * pi * (segment + 0.5) / segments;
            points.push_back({static_cast<float>(std::sin(polar) * std::sin(around)),
                              static_cast<float>(std::cos(polar)),
                              static_cast<float>(-std::sin(polar) * std::cos(around))});
        }
    }
    // Corners clockwise seen from outside: a quad from its north-west
    // corner eastwards.
    std::vector<std::vector<std::uint32_t>> faces;
    for (int segment = 0; segment < segments; ++segment) {
        // The north fan names its eastern point first and the south fan its western one, which
        // keeps both clockwise from outside.
        faces.push_back({0, ringPoint(1, segment + 1), ringPoint(1, segment)});
        // Needs a ring below, so two rings leave only the fans; 16 give 14 quads a segment.
        for (int ring = 1; ring + 1 < rings; ++ring)
            faces.push_back({ringPoint(ring, segment), ringPoint(ring, segment + 1), ringPoint(ring + 1, segment + 1),
                             ringPoint(ring + 1, segment)});
        faces.push_back({1, ringPoint(rings - 1, segment), ringPoint(rings - 1, segment + 1)});
    }
    Lwo::LwoWriter w;
    w.tags({surface}).layer();
    w.points(points);
    w.polygons("FACE", faces);
    w.polygonTags("SURF", allOfSurface(faces.size()));
    w.surface({surface, 0.0f, 0.0f, {block}});
    return w.form();
}

}
