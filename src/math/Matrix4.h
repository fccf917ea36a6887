#pragma once

#include "math/Vector3.h"
#include "math/Vector4.h"

namespace Math {

// 4x4 single-precision matrix stored by rows: element (i, j) is m[4i + j].
// Points are columns multiplied on the right (p' = M p), so a translation
// lies in elements 3, 7 and 11; OpenGL wants the transpose. All zero by default.
class Matrix4 {
public:
    Matrix4() = default;
    Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
            float m13, float m20, float m21, float m22, float m23, float m30, float m31,
            float m32, float m33);

    void set(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
             float m13, float m20, float m21, float m22, float m23, float m30, float m31,
             float m32, float m33);

    float& at(int i, int j) { return m[4 * i + j]; }
    float get(int i, int j) const { return m[4 * i + j]; }
    const float* data() const { return m; }

    Matrix4& operator+=(const Matrix4& o);
    Matrix4& operator-=(const Matrix4& o);
    // this := this * o; o may be this.
    Matrix4& operator*=(const Matrix4& o);
    Matrix4& operator*=(float s);
    Matrix4 operator+(const Matrix4& o) const;
    Matrix4 operator-(const Matrix4& o) const;
    Matrix4 operator-() const;
    Matrix4 operator*(float s) const;
    Matrix4 operator*(const Matrix4& o) const { return multiply(o); }
    Matrix4 multiply(const Matrix4& o) const;
    Matrix4 transposed() const;
    // Gauss-Jordan with partial pivoting; all zero when a column has no pivot above 1e-6.
    Matrix4 inverse() const;
    // For rotation plus translation only.
    static void rigidInverse(Matrix4& out, const Matrix4& in);
    // (angle about Z, about Y, about X) from a matrix built like eulerZYX.
    static Vector3 toEulerZYX(const Matrix4& m);
    // (heading about Y, pitch about X, bank about Z) from a matrix built like eulerYXZ.
    static Vector3 toEulerYXZ(const Matrix4& m);

    void setZero();
    void setIdentity();
    void setTranslation(const Vector3& t);
    void setTranslation(float x, float y, float z, float w = 1.0f);
    void setTranslation(const Vector4& t);
    void setScale(const Vector3& s);
    void setScale(float x, float y, float z, float w = 1.0f);
    void setScale(const Vector4& s);
    void setInverseScale(float x, float y, float z, float w = 1.0f);
    // Radians. These turn the opposite way from the euler builders' Rx, Ry, Rz.
    void setRotationX(float angle);
    void setRotationY(float angle);
    void setRotationZ(float angle);
    // X(a) * (Y(b) * Z(c)).
    void setRotationXYZ(float a, float b, float c);
    // Y(heading) * X(pitch) * Z(bank), the scene nodes' rotation order.
    void setRotationHPB(float heading, float pitch, float bank);
    // About a unit axis.
    void setRotation(const Vector3& axis, float angle);
    void setRotation(float angle, const Vector3& axis) { setRotation(axis, angle); }
    void setRotation(float x, float y, float z, float angle) { setRotation(Vector3(x, y, z), angle); }
    void eulerXYZ(float a, float b, float c);
    void eulerYXZ(float a, float b, float c);
    void eulerYZX(float a, float b, float c);
    void eulerZYX(float a, float b, float c);

    void setFrustum(float l, float r, float b, float t, float n, float f);
    void setInverseFrustum(float l, float r, float b, float t, float n, float f);
    // fovy in degrees.
    void setPerspective(float fovy, float aspect, float n, float f);
    void setInversePerspective(float fovy, float aspect, float n, float f);
    void setInfinitePerspective(float aspect, float fovy, float n);
    void setOrtho(float l, float r, float b, float t, float n, float f);

    void setBasisColumns(const Vector3& u, const Vector3& v, const Vector3& w);
    void setBasisRows(const Vector3& u, const Vector3& v, const Vector3& w);
    void setViewBasis(const Vector3& u, const Vector3& v, const Vector3& w, const Vector3& eye);
    // The adjusted direction (p for XZ, q for YZ and XY) is replaced by its
    // orthonormalised form.
    void setFrameXZ(Vector3& p, const Vector3& q);
    void setFrameYZ(const Vector3& p, Vector3& q);
    void setFrameXY(const Vector3& p, Vector3& q);
    void setViewFrameXZ(Vector3& p, const Vector3& q, const Vector3& eye);
    void setViewFrameYZ(const Vector3& p, Vector3& q, const Vector3& eye);
    void setViewFrameXY(const Vector3& p, Vector3& q, const Vector3& eye);
    void setLookAtPoints(const Vector3& p1, const Vector3& p2, const Vector3& p3);
    // Through the quaternion that turns -Z onto the view direction and +Y
    // onto the up direction made perpendicular to it.
    void setLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    void setViewLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);

    // First three rows of M * (p, 1); no division by w.
    Vector3 transformPoint(const Vector3& p) const
    {
        return Vector3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                       m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                       m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }
    Vector4 transform(const Vector4& v) const
    {
        return Vector4(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
                       m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                       m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w,
                       m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w);
    }

    float m[16] = {};
};

inline Vector3 transformPoint(const Matrix4& m, const Vector3& p) { return m.transformPoint(p); }
inline Vector3 transformPoint(const Vector3& p, const Matrix4& m) { return m.transformPoint(p); }
inline Vector4 transform(const Matrix4& m, const Vector4& v) { return m.transform(v); }
inline Vector4 transform(const Vector4& v, const Matrix4& m) { return m.transform(v); }

}
