/*
 * Holds nine floats by rows and applies them to column vectors, either as an affine map of 2D
 * points or as a linear map of 3D vectors. In a product a * b the right factor acts first. The
 * array is public and nothing is cached beside it, so elements may be edited directly between
 * transforms.
 */
#pragma once

#include "math/Vector2.h"
#include "math/Vector3.h"

namespace Math {

// 3x3 single-precision matrix stored by rows: element (i, j) is m[3i + j].
// The identity by default.
class Matrix3 {
public:
    Matrix3() = default;
    Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
            float m21, float m22);

    void set(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
             float m21, float m22);

    // There is no range check: j = 3 lands on the first element of the next row, or past the array
    // when i is 2.
    float& at(int i, int j) { return m[3 * i + j]; }
    float get(int i, int j) const { return m[3 * i + j]; }
    const float* data() const { return m; }

    Matrix3& operator+=(const Matrix3& o);
    Matrix3& operator-=(const Matrix3& o);
    // this := this * o; o may be this.
    Matrix3& operator*=(const Matrix3& o);
    Matrix3& operator*=(float s);
    Matrix3 operator+(const Matrix3& o) const;
    Matrix3 operator-(const Matrix3& o) const;
    Matrix3 operator-() const;
    Matrix3 operator*(float s) const;
    Matrix3 operator*(const Matrix3& o) const { return multiply(o); }
    Matrix3 multiply(const Matrix3& o) const;
    Matrix3 transposed() const;

    void setZero();
    void setIdentity();
    // Rows (1, 0, x), (0, 1, y), (0, 0, w).
    void setTranslation2D(float x, float y, float w = 1.0f);
    void setScale(float x, float y, float z);
    // The 3x3 blocks of the Matrix4 rotations (radians).
    void setRotationX(float angle);
    void setRotationY(float angle);
    void setRotationZ(float angle);
    // Y(heading) * (X(pitch) * Z(bank)).
    void setRotationHPB(float heading, float pitch, float bank);
    void setBasisColumns(const Vector3& u, const Vector3& v, const Vector3& w);
    // In the three frame setters the argument that is not const is replaced by its orthonormalised
    // form; pass a copy to keep the original direction.
    void setFrameXZ(Vector3& p, const Vector3& q);
    void setFrameYZ(const Vector3& p, Vector3& q);
    void setFrameXY(const Vector3& p, Vector3& q);
    void setLookAtPoints(const Vector3& p1, const Vector3& p2, const Vector3& p3);

    // (m00 x + m01 y + m02, m10 x + m11 y + m12).
    Vector2 transformPoint(const Vector2& p) const
    {
        // The bottom row is not read, so the w of setTranslation2D has no effect here. With x = 5
        // and y = 0 the point (1, 2) moves to (6, 2).
        return Vector2(m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]);
    }
    Vector3 transformVector(const Vector3& v) const
    {
        return Vector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                       m[6] * v.x + m[7] * v.y + m[8] * v.z);
    }

    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// Both argument orders give M * p; a vector written on the left is not treated as a row vector.
inline Vector2 transformPoint(const Matrix3& m, const Vector2& p) { return m.transformPoint(p); }
inline Vector2 transformPoint(const Vector2& p, const Matrix3& m) { return m.transformPoint(p); }
inline Vector3 transformVector(const Matrix3& m, const Vector3& v) { return m.transformVector(v); }
inline Vector3 transformVector(const Vector3& v, const Matrix3& m) { return m.transformVector(v); }

}
