/*
 * Builds planes and intersects them with lines, rays, spheres and other planes. Line and ray hits
 * divide the start point's distance by the dot product of normal and direction, so the normal's
 * length cancels out and need not be 1. Functions that return false leave their outputs unwritten.
 */
#include "math/Plane.h"

#include "math/Ray.h"

#include <cmath>

namespace Math {

void Plane::set(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    // The three points must not lie on one line, as their cross product is then zero and gives no
    // normal.
    const Vector3 n = (p1 - p0).cross(p2 - p0).normalize();
    a = n.x;
    b = n.y;
    c = n.z;
    d = -n.dot(p0);
}

Plane& Plane::normalize()
{
    // d is scaled along with the normal so that the plane keeps its points: (0, 0, 2, -4) becomes
    // (0, 0, 1, -2), still z = 2.
    const float q = a * a + b * b + c * c;
    const float f = q != 0.0f ? 1.0f / std::sqrt(q) : 0.0f;
    a *= f;
    b *= f;
    c *= f;
    d *= f;
    return *this;
}

bool Plane::intersectLine(const Vector3& p0, const Vector3& p1, Vector3& out) const
{
    const Vector3 dir = (p1 - p0).normalize();
    const float k = normal().dot(dir);
    // The line has no ends, so the hit may lie before p0 or beyond p1.
    out = k != 0.0f ? p0 + dir * (-distance(p0) / k) : p0;
    return true;
}

bool Plane::intersectRay(const Vector3& origin, const Vector3& direction, Vector3& out) const
{
    const float k = normal().dot(direction);
    if (k >= 0.0f)
        return false;
    out = origin + direction * (-distance(origin) / k);
    return true;
}

bool Plane::intersectSphere(const Vector3& center, float radius, Vector3& out1, Vector3& out2) const
{
    const float e = distance(center);
    if (std::fabs(e) > radius)
        return false;
    const Vector3 n = normal();
    out1 = center + n * (e / radius);
    out2 = center - n * (e / radius);
    return true;
}

bool Plane::reflect(const Vector3& v, Vector3& out) const
{
    const Vector3 n = normal().normalize();
    out = (n * (2.0f * n.dot(v)) - v).normalize();
    return true;
}

bool Plane::intersect(const Ray& ray, Vector3& out) const
{
    const float k = normal().dot(ray.direction());
    if (k == 0.0f)
        return false;
    out = ray.origin() + ray.direction() * (-distance(ray.origin()) / k);
    return true;
}

bool Plane::reflectRay(const Ray& ray, Ray& out) const
{
    Vector3 hit, direction;
    if (!intersect(ray, hit))
        return false;
    reflect(ray.direction(), direction);
    out.set(hit, direction);
    return true;
}

bool Plane::intersectPlane(const Plane& o, Ray& out) const
{
    const Vector3 q = normal().cross(o.normal());
    // Squares compare the components of the line's direction regardless of sign. The coordinate
    // with the largest one is set to 0 and the other two are solved from both plane equations,
    // which keeps the divisor as large as possible. For the planes z = 2 and x = 3, q is (0, 1, 0)
    // and the origin (3, 0, 2).
    const Vector3 r = q.multiply(q);
    Vector3 origin;
    if (r.z > r.y && r.z > r.x && r.z > 1e-8f) {
        origin.set((b * o.d - o.b * d) / q.z, (o.a * d - a * o.d) / q.z, 0.0f);
    } else if (r.y > r.x && r.y > 1e-8f) {
        origin.set((o.c * d - c * o.d) / q.y, 0.0f, (a * o.d - o.a * d) / q.y);
    } else if (r.x > 1e-8f) {
        origin.set(0.0f, (c * o.d - o.c * d) / q.x, (o.b * d - b * o.d) / q.x);
    } else {
        return false;
    }
    out.set(origin, q * (1.0f / std::sqrt(r.x + r.y + r.z)));
    return true;
}

bool doubleCross(const Vector3& a, const Vector3& b, Vector3& out)
{
    // For a unit b this is minus the part of a perpendicular to b: a = (1, 0, 1) and b = (0, 0, 1)
    // give (-1, 0, 0).
    out = a.cross(b).cross(b);
    return true;
}

bool doubleCross(const Vector3& a, const Plane& plane, Vector3& out)
{
    return doubleCross(a, plane.normal(), out);
}

}
