#pragma once

#include "math/Vector3.h"

namespace Math {

class Ray;

// The points p with a px + b py + c pz + d = 0; (a, b, c) is the normal.
// With a unit normal, distance() is signed, positive on the normal's side.
class Plane {
public:
    Plane() = default;
    // Not normalised.
    Plane(const Vector3& n, float d_) : a(n.x), b(n.y), c(n.z), d(d_) {}
    // Normalised.
    Plane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) { normalize(); }
    Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2) { set(p0, p1, p2); }

    // Through three points, normal (p1 - p0) x (p2 - p0) made unit length.
    void set(const Vector3& p0, const Vector3& p1, const Vector3& p2);
    // Not normalised.
    void set(float a_, float b_, float c_, float d_)
    {
        a = a_;
        b = b_;
        c = c_;
        d = d_;
    }

    // Index 0 is a ... 3 is d; not checked.
    float& operator[](int i) { return i == 0 ? a : (i == 1 ? b : (i == 2 ? c : d)); }
    float operator[](int i) const { return i == 0 ? a : (i == 1 ? b : (i == 2 ? c : d)); }

    // A zero normal makes all four values 0.
    Plane& normalize();
    Vector3 normal() const { return Vector3(a, b, c); }
    float distance(const Vector3& p) const { return a * p.x + b * p.y + c * p.z + d; }
    Vector3 crossNormal(const Vector3& v) const { return normal().cross(v); }

    // Always true; out = p0 when the line is parallel.
    bool intersectLine(const Vector3& p0, const Vector3& p1, Vector3& out) const;
    // False unless the ray runs against the normal.
    bool intersectRay(const Vector3& origin, const Vector3& direction, Vector3& out) const;
    bool intersectSphere(const Vector3& center, float radius, Vector3& out1, Vector3& out2) const;
    bool reflect(const Vector3& v, Vector3& out) const;

    // False only for a ray parallel to the plane; a hit behind the origin counts.
    bool intersect(const Ray& ray, Vector3& out) const;
    // The ray reflected at its hit point.
    bool reflectRay(const Ray& ray, Ray& out) const;
    // The line both planes share; false for parallel planes.
    bool intersectPlane(const Plane& other, Ray& out) const;

    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

// (a x b) x b; always true.
bool doubleCross(const Vector3& a, const Vector3& b, Vector3& out);
bool doubleCross(const Vector3& a, const Plane& plane, Vector3& out);

}
