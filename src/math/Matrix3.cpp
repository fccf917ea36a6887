/*
 * Builds and combines 3x3 matrices for 2D transforms and 3D rotations. The arithmetic goes to the
 * size-templated MatrixOps functions, which the 4x4 matrix uses too; compound operators change
 * this matrix, while binary ones work on a copy of it. The setters replace all nine elements, so
 * nothing of the previous value survives them.
 */
#include "math/Matrix3.h"

#include "math/MatrixOps.h"

#include <cmath>
#include <functional>

namespace Math {

Matrix3::Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                 float m21, float m22)
{
    set(m00, m01, m02, m10, m11, m12, m20, m21, m22);
}

void Matrix3::set(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                  float m21, float m22)
{
    // The arguments are copies, so a caller may pass this matrix's own elements in another order.
    const float values[9] = {m00, m01, m02, m10, m11, m12, m20, m21, m22};
    for (int i = 0; i < 9; ++i)
        m[i] = values[i];
}

Matrix3& Matrix3::operator+=(const Matrix3& o)
{
    MatrixOps::apply<3>(m, o.m, std::plus<float>());
    return *this;
}

Matrix3& Matrix3::operator-=(const Matrix3& o)
{
    MatrixOps::apply<3>(m, o.m, std::minus<float>());
    return *this;
}

Matrix3& Matrix3::operator*=(const Matrix3& o)
{
    *this = multiply(o);
    return *this;
}

Matrix3& Matrix3::operator*=(float s)
{
    MatrixOps::scale<3>(m, s);
    return *this;
}

// The compound operator returns a reference to the temporary; returning by value copies it out
// before the temporary dies.
Matrix3 Matrix3::operator+(const Matrix3& o) const { return Matrix3(*this) += o; }
Matrix3 Matrix3::operator-(const Matrix3& o) const { return Matrix3(*this) -= o; }
Matrix3 Matrix3::operator-() const { return *this * -1.0f; }
Matrix3 Matrix3::operator*(float s) const { return Matrix3(*this) *= s; }

Matrix3 Matrix3::multiply(const Matrix3& o) const
{
    // A separate result keeps both operands intact during the product, which is what lets
    // operator*= take this matrix as o.
    Matrix3 r;
    MatrixOps::multiply<3>(m, o.m, r.m);
    return r;
}

Matrix3 Matrix3::transposed() const
{
    Matrix3 r;
    MatrixOps::transpose<3>(m, r.m);
    return r;
}

void Matrix3::setZero() { set(0, 0, 0, 0, 0, 0, 0, 0, 0); }
void Matrix3::setIdentity() { set(1, 0, 0, 0, 1, 0, 0, 0, 1); }
void Matrix3::setTranslation2D(float x, float y, float w) { set(1, 0, x, 0, 1, y, 0, 0, w); }
void Matrix3::setScale(float x, float y, float z) { set(x, 0, 0, 0, y, 0, 0, 0, z); }

void Matrix3::setRotationX(float angle)
{
    // Column 1 becomes (0, c, -s), so a quarter turn takes +Y to -Z.
    const float c = std::cos(angle), s = std::sin(angle);
    set(1, 0, 0, 0, c, s, 0, -s, c);
}

void Matrix3::setRotationY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    set(c, 0, -s, 0, 1, 0, s, 0, c);
}

void Matrix3::setRotationZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    set(c, s, 0, -s, c, 0, 0, 0, 1);
}

void Matrix3::setRotationHPB(float heading, float pitch, float bank)
{
    // On a column vector z acts first, then x, then y. Matrix4 groups the same product as (Y X) Z,
    // so the last bits of the two may differ.
    Matrix3 y, x, z;
    y.setRotationY(heading);
    x.setRotationX(pitch);
    z.setRotationZ(bank);
    *this = y.multiply(x.multiply(z));
}

void Matrix3::setBasisColumns(const Vector3& u, const Vector3& v, const Vector3& w)
{
    set(u.x, v.x, w.x, u.y, v.y, w.y, u.z, v.z, w.z);
}

void Matrix3::setFrameXZ(Vector3& p, const Vector3& q)
{
    const MatrixOps::Frame f = MatrixOps::frameXZ(p, q);
    setBasisColumns(f.u, f.v, f.w);
}

void Matrix3::setFrameYZ(const Vector3& p, Vector3& q)
{
    const MatrixOps::Frame f = MatrixOps::frameYZ(p, q);
    setBasisColumns(f.u, f.v, f.w);
}

void Matrix3::setFrameXY(const Vector3& p, Vector3& q)
{
    const MatrixOps::Frame f = MatrixOps::frameXY(p, q);
    setBasisColumns(f.u, f.v, f.w);
}

void Matrix3::setLookAtPoints(const Vector3& p1, const Vector3& p2, const Vector3& p3)
{
    const MatrixOps::Frame f = MatrixOps::lookAtFrame(p1, p2, p3);
    setBasisColumns(f.u, f.v, f.w);
}

}
