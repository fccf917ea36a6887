/*
 * Does two-component float arithmetic one component at a time. The plain operators and multiply
 * return new vectors, while set, the compound operators and normalize change the vector in place;
 * the last two return it so that calls chain.
 */
#pragma once

#include "math/Scalar.h"

#include <cmath>
#include <type_traits>

namespace Math {

// Plain 8-byte value, stored in streams as two raw floats.
class Vector2 {
public:
    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}

    void set(float x_, float y_)
    {
        x = x_;
        y = y_;
    }

    // Index 0 is x, 1 is y; not checked.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }

    Vector2 operator+(const Vector2& o) const { return Vector2(x + o.x, y + o.y); }
    Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
    Vector2 operator-() const { return negated(); }
    Vector2 negated() const { return Vector2(-x, -y); }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    Vector2& operator+=(const Vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }

    Vector2 multiply(const Vector2& o) const { return Vector2(x * o.x, y * o.y); }
    float dot(const Vector2& o) const { return x * o.x + y * o.y; }
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vector2& o) const { return (o - *this).length(); }
    // A zero vector stays zero.
    Vector2& normalize()
    {
        // The test is on the squared length, so a vector so short that its square underflows to 0
        // also stays as it is. (3, 4) gives q = 25 and f = 0.2, hence (0.6, 0.8).
        const float q = x * x + y * y;
        if (q != 0.0f) {
            const float f = 1.0f / std::sqrt(q);
            x *= f;
            y *= f;
        }
        return *this;
    }

    float x = 0.0f;
    float y = 0.0f;
};

// t is not clamped: from (0, 0) to (10, 20), 0.25 gives (2.5, 5) and 1.5 gives (15, 30).
inline Vector2 lerp(const Vector2& a, const Vector2& b, float t) { return a + (b - a) * t; }

// Streamed as raw floats: no padding, no vtable.
static_assert(sizeof(Vector2) == 8 && std::is_standard_layout_v<Vector2> &&
              !std::is_polymorphic_v<Vector2>);

}
