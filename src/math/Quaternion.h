#pragma once

#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"

namespace Math {

// Rotation quaternion: (x, y, z) the vector part, w the scalar part.
// The identity by default.
class Quaternion {
public:
    Quaternion() = default;
    Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Quaternion(float angle, const Vector3& axis) { setFromAxisAngle(angle, axis); }
    Quaternion(const Vector3& a, const Vector3& b) { setFromTwoVectors(a, b); }
    Quaternion(const Vector3& a1, const Vector3& b1, const Vector3& a2, const Vector3& b2)
    {
        setFromTwoPairs(a1, b1, a2, b2);
    }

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

    // A zero axis gives the identity; the axis need not be unit length.
    void setFromAxisAngle(float angle, const Vector3& axis);
    void toAxisAngle(float& angle, Vector3& axis) const;
    // The shortest turn of a onto b; opposite directions give a half turn.
    void setFromTwoVectors(const Vector3& a, const Vector3& b);
    // Turns a1 onto a2, then the turned b1 onto b2.
    void setFromTwoPairs(const Vector3& a1, const Vector3& b1, const Vector3& a2, const Vector3& b2);
    // Reads the block toMatrix4 writes.
    void setFromMatrix3(const Matrix3& m);
    // Reads the block toMatrix3 writes.
    void setFromMatrix4(const Matrix4& m);
    Matrix3 toMatrix3() const;
    // The transpose of the toMatrix3 block, completed with the identity.
    Matrix4 toMatrix4() const;

    Quaternion& operator+=(const Quaternion& o);
    Quaternion& operator-=(const Quaternion& o);
    Quaternion operator+(const Quaternion& o) const { return Quaternion(*this) += o; }
    Quaternion operator-(const Quaternion& o) const { return Quaternion(*this) -= o; }
    Quaternion& operator*=(float s);
    Quaternion operator*(float s) const { return Quaternion(*this) *= s; }
    // Hamilton product this * o.
    Quaternion multiply(const Quaternion& o) const;
    Quaternion operator*(const Quaternion& o) const { return multiply(o); }
    Quaternion& operator*=(const Quaternion& o) { return *this = multiply(o); }
    float dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }

    float length() const;
    // The zero quaternion stays zero.
    Quaternion& normalize();
    Quaternion& conjugate();
    Quaternion conjugated() const { return Quaternion(-x, -y, -z, w); }
    Quaternion log() const;
    Quaternion exp() const;

    static Vector3 rotate(const Quaternion& q, const Vector3& v);
    static Vector3 rotate(const Vector3& v, const Quaternion& q) { return rotate(q, v); }
    // Componentwise, not normalised.
    static Quaternion lerp(const Quaternion& a, const Quaternion& b, float t);
    // Along the shorter arc; plain lerp when the dot product is at least 0.95.
    static Quaternion slerp(const Quaternion& a, Quaternion b, float t);
    static Quaternion slerpNoFlip(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion slerpBilinear(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2,
                                    const Quaternion& q3, float t);
    static Quaternion slerpTriple(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2,
                                  float t);
    static Quaternion squadTangent(const Quaternion& qa, const Quaternion& q, const Quaternion& qb);

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

inline Quaternion log(const Quaternion& q) { return q.log(); }
inline Quaternion exp(const Quaternion& q) { return q.exp(); }

}
