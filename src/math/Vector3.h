/*
 * Does three-component float arithmetic, including the cross product and the building of
 * perpendicular axes. The plain operators, multiply, cross and normalized return new vectors; set,
 * the compound operators, normalize and orthonormalize change the vector in place, and
 * orthonormalize also rewrites its first argument.
 */
#pragma once

#include "math/Scalar.h"

#include <cmath>
#include <type_traits>

namespace Math {

// Plain 12-byte value, stored in streams as three raw floats.
class Vector3 {
public:
    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void set(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }

    // Index 0 is x, 1 is y, 2 is z; not checked.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    float get(int i) const { return (*this)[i]; }

    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3 operator-() const { return negated(); }
    Vector3 negated() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Exact comparison without a tolerance: 0 equals -0, and a vector holding a NaN differs even
    // from itself.
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    Vector3 multiply(const Vector3& o) const { return Vector3(x * o.x, y * o.y, z * o.z); }
    float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed order: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping the operands flips
    // the sign.
    Vector3 cross(const Vector3& o) const
    {
        return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const
    {
        const float q = lengthSquared();
        return q == 0.0f ? 0.0f : std::sqrt(q);
    }
    float distance(const Vector3& o) const { return (o - *this).length(); }
    // One reciprocal and three multiplications; a zero vector stays zero.
    Vector3& normalize()
    {
        const float q = lengthSquared();
        if (q != 0.0f) {
            const float f = 1.0f / std::sqrt(q);
            x *= f;
            y *= f;
            z *= f;
        }
        return *this;
    }
    // Works on a copy, so this vector keeps its length.
    Vector3 normalized() const { return Vector3(*this).normalize(); }
    // this := normalize(a x b), then a := normalize(b x this); b stays.
    void orthonormalize(Vector3& a, const Vector3& b)
    {
        *this = a.cross(b).normalize();
        // Uses the new value of this vector, so the order matters. With a = (1, 1, 0) and b = (0,
        // 1, 0), this becomes (0, 0, 1) and a becomes (1, 0, 0). When the first cross product is
        // zero, as for a zero a, both end up zero.
        a = b.cross(*this).normalize();
    }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Vector3 lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

// Streamed as raw floats: no padding, no vtable.
static_assert(sizeof(Vector3) == 12 && std::is_standard_layout_v<Vector3> &&
              !std::is_polymorphic_v<Vector3>);

}
