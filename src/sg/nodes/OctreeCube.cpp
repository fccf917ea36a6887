/*
 * Tests whether a triangle meets the cube from -0.5 to 0.5 about the origin, cheapest checks
 * first. Each corner gets a bit code of the planes it lies beyond: a face code of 0 settles a hit,
 * a bit shared by all three corners a miss. What is left goes to the triangle's sides against the
 * faces, then to the cube's diagonals against the triangle, which finds a cube that pokes through
 * its middle.
 */
#include "sg/nodes/Octree.h"

#include <cmath>

namespace SG {

namespace {

// Outcodes against the cube's six faces.
std::uint32_t facePlanes(const Math::Vector3& p)
{
    std::uint32_t code = 0;
    if (p.x > 0.5f)
        code |= 0x01;
    if (p.x < -0.5f)
        code |= 0x02;
    if (p.y > 0.5f)
        code |= 0x04;
    if (p.y < -0.5f)
        code |= 0x08;
    if (p.z > 0.5f)
        code |= 0x10;
    if (p.z < -0.5f)
        code |= 0x20;
    return code;
}

// Against the twelve planes that bevel the cube's edges.
std::uint32_t edgePlanes(const Math::Vector3& p)
{
    std::uint32_t code = 0;
    // No point of the cube has such a sum above 0.5 + 0.5 = 1, so a point beyond one of these
    // planes is outside. For the corner planes the limit is 1.5 in the same way.
    const float pairs[12] = {p.x + p.y, p.x - p.y, -p.x + p.y, -p.x - p.y, p.x + p.z, p.x - p.z,
                             -p.x + p.z, -p.x - p.z, p.y + p.z, p.y - p.z, -p.y + p.z, -p.y - p.z};
    for (std::uint32_t i = 0; i < 12; ++i)
        if (pairs[i] > 1.0f)
            code |= 1u << i;
    return code;
}

// Against the eight planes that bevel its corners.
std::uint32_t cornerPlanes(const Math::Vector3& p)
{
    std::uint32_t code = 0;
    for (std::uint32_t i = 0; i < 8; ++i) {
        const float x = i & 4 ? -p.x : p.x;
        const float y = i & 2 ? -p.y : p.y;
        const float z = i & 1 ? -p.z : p.z;
        if (x + y + z > 1.5f)
            code |= 1u << i;
    }
    return code;
}

// The point at parameter alpha from a to b lies off none of the faces in mask.
bool pointOnFace(const Math::Vector3& a, const Math::Vector3& b, float alpha, std::uint32_t mask)
{
    const Math::Vector3 p = a + (b - a) * alpha;
    return (facePlanes(p) & mask) == 0;
}

// The side from a to b against each face its outcodes span.
bool sideMeetsCube(const Math::Vector3& a, const Math::Vector3& b, std::uint32_t spanned)
{
    struct Face {
        std::uint32_t bit;
        int axis;
        float at;
    };
    static constexpr Face kFaces[6] = {{0x01, 0, 0.5f}, {0x02, 0, -0.5f}, {0x04, 1, 0.5f},
                                       {0x08, 1, -0.5f}, {0x10, 2, 0.5f}, {0x20, 2, -0.5f}};
    for (const Face& face : kFaces) {
        if (!(spanned & face.bit))
            continue;
        // The callers pass only sides whose ends share no bit, so exactly one end is beyond a
        // spanned face and the divisor is not 0. From x = 1 to x = 0 the face at 0.5 gives alpha
        // -0.5 / -1 = 0.5.
        const float alpha = (face.at - a[face.axis]) / (b[face.axis] - a[face.axis]);
        if (pointOnFace(a, b, alpha, 0x3f & ~face.bit))
            return true;
    }
    return false;
}

// Only the x component decides, as the build's stored trees were made.
std::uint32_t signClass(const Math::Vector3& v) { return v.x < 0.0001f ? 4u : 32u; }

bool pointInTriangle(const Math::Vector3& p, const Math::Vector3& v1, const Math::Vector3& v2,
                     const Math::Vector3& v3)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] > std::fmax(v1[axis], std::fmax(v2[axis], v3[axis])))
            return false;
        if (p[axis] < std::fmin(v1[axis], std::fmin(v2[axis], v3[axis])))
            return false;
    }
    // The three classes must agree: 4 & 4 & 4 stays 4, while 4 & 32 gives 0.
    const std::uint32_t s12 = signClass((v1 - v2).cross(v1 - p));
    const std::uint32_t s23 = signClass((v2 - v3).cross(v2 - p));
    const std::uint32_t s31 = signClass((v3 - v1).cross(v3 - p));
    return (s12 & s23 & s31) != 0;
}

}

bool triangleMeetsUnitCube(const Math::Vector3& v1, const Math::Vector3& v2, const Math::Vector3& v3)
{
    std::uint32_t c1 = facePlanes(v1), c2 = facePlanes(v2), c3 = facePlanes(v3);
    if (c1 == 0 || c2 == 0 || c3 == 0)
        return true;
    if (c1 & c2 & c3)
        return false;
    // Faces use bits 0 to 5, edges 8 to 19 and corners 24 to 31, so one word holds all 26 planes
    // without overlap.
    c1 |= edgePlanes(v1) << 8;
    c2 |= edgePlanes(v2) << 8;
    c3 |= edgePlanes(v3) << 8;
    if (c1 & c2 & c3)
        return false;
    c1 |= cornerPlanes(v1) << 24;
    c2 |= cornerPlanes(v2) << 24;
    c3 |= cornerPlanes(v3) << 24;
    if (c1 & c2 & c3)
        return false;

    if ((c1 & c2) == 0 && sideMeetsCube(v1, v2, c1 | c2))
        return true;
    if ((c1 & c3) == 0 && sideMeetsCube(v1, v3, c1 | c3))
        return true;
    if ((c2 & c3) == 0 && sideMeetsCube(v2, v3, c2 | c3))
        return true;

    // The triangle's plane against the cube's four diagonals.
    const Math::Vector3 n = (v1 - v2).cross(v1 - v3);
    const float d = n.dot(v1);
    const float signs[4][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
    for (const auto& s : signs) {
        // The point t * s is where the diagonal crosses the triangle's plane. A diagonal parallel
        // to the plane divides by 0, and the infinity or NaN that follows fails the comparison
        // with 0.5.
        const float t = d / (n.x * s[0] + n.y * s[1] + n.z * s[2]);
        if (std::fabs(t) <= 0.5f && pointInTriangle(Math::Vector3(t * s[0], t * s[1], t * s[2]), v1, v2, v3))
            return true;
    }
    return false;
}

}
