#pragma once

#include <type_traits>

namespace Math {

// Plain 16-byte value (colours as r, g, b, a; homogeneous points), stored in
// streams as four raw floats. w is 1 by default.
class Vector4 {
public:
    Vector4() = default;
    Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    void set(float x_, float y_, float z_, float w_)
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }

    // Index 0 is x ... 3 is w; not checked.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    Vector4 operator+(const Vector4& o) const { return Vector4(x + o.x, y + o.y, z + o.z, w + o.w); }
    Vector4 multiply(const Vector4& o) const { return Vector4(x * o.x, y * o.y, z * o.z, w * o.w); }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// Streamed as raw floats: no padding, no vtable.
static_assert(sizeof(Vector4) == 16 && std::is_standard_layout_v<Vector4> &&
              !std::is_polymorphic_v<Vector4>);

}
