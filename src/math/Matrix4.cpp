/*
 * Builds 4x4 transforms, projections and camera frames, inverts them, and recovers euler angles
 * from rotations. Two families of axis rotations with opposite signs live side by side:
 * setRotationX/Y/Z and the products made from them, and the file-local euler rotations behind the
 * euler builders, which the angle extraction matches. Mixing the families flips the sense of a
 * turn. In every product the rightmost factor acts first on a column point. Frame setters take
 * their axes from MatrixOps, and perspective setters reduce to a frustum or its near rectangle.
 */
#include "math/Matrix4.h"

#include "math/MatrixOps.h"
#include "math/Quaternion.h"
#include "math/Scalar.h"

#include <cmath>
#include <functional>

namespace Math {

namespace {

// The axis rotations of the euler builders, which turn the other way from
// setRotationX/Y/Z.
Matrix4 eulerRx(float a)
{
    // Column 1 is (0, c, s), so a quarter turn takes +Y to +Z, where setRotationX takes it to -Z.
    const float c = std::cos(a), s = std::sin(a);
    return Matrix4(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}

Matrix4 eulerRy(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Matrix4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}

Matrix4 eulerRz(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return Matrix4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Matrix4 rotationX(float a)
{
    Matrix4 r;
    r.setRotationX(a);
    return r;
}

Matrix4 rotationY(float a)
{
    Matrix4 r;
    r.setRotationY(a);
    return r;
}

Matrix4 rotationZ(float a)
{
    Matrix4 r;
    r.setRotationZ(a);
    return r;
}

}

Matrix4::Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                 float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                 float m32, float m33)
{
    set(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}

void Matrix4::set(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                  float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                  float m32, float m33)
{
    const float values[16] = {m00, m01, m02, m03, m10, m11, m12, m13,
                              m20, m21, m22, m23, m30, m31, m32, m33};
    for (int i = 0; i < 16; ++i)
        m[i] = values[i];
}

Matrix4& Matrix4::operator+=(const Matrix4& o)
{
    MatrixOps::apply<4>(m, o.m, std::plus<float>());
    return *this;
}

Matrix4& Matrix4::operator-=(const Matrix4& o)
{
    MatrixOps::apply<4>(m, o.m, std::minus<float>());
    return *this;
}

Matrix4& Matrix4::operator*=(const Matrix4& o)
{
    *this = multiply(o);
    return *this;
}

Matrix4& Matrix4::operator*=(float s)
{
    MatrixOps::scale<4>(m, s);
    return *this;
}

Matrix4 Matrix4::operator+(const Matrix4& o) const { return Matrix4(*this) += o; }
Matrix4 Matrix4::operator-(const Matrix4& o) const { return Matrix4(*this) -= o; }
Matrix4 Matrix4::operator-() const { return *this * -1.0f; }
Matrix4 Matrix4::operator*(float s) const { return Matrix4(*this) *= s; }

Matrix4 Matrix4::multiply(const Matrix4& o) const
{
    Matrix4 r;
    MatrixOps::multiply<4>(m, o.m, r.m);
    return r;
}

Matrix4 Matrix4::transposed() const
{
    Matrix4 r;
    MatrixOps::transpose<4>(m, r.m);
    return r;
}

// Reduces the pair [M | I] until the left half is the identity; the right half is then the
// inverse. Rows are swapped only through perm, so the data stays in place and each logical row i
// must be read as rows[perm[i]].
Matrix4 Matrix4::inverse() const
{
    float rows[4][8];
    int perm[4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            rows[i][j] = m[4 * i + j];
            rows[i][4 + j] = i == j ? 1.0f : 0.0f;
        }
        perm[i] = i;
    }
    for (int c = 0; c < 4; ++c) {
        // The limit is absolute, not relative to the matrix: a uniform scale of 0.0000005 counts
        // as singular although its inverse exists. NaN fails the comparison and is never chosen as
        // pivot.
        float best = 0.000001f;
        int pivot = -1;
        for (int r = c; r < 4; ++r) {
            const float v = abs(rows[perm[r]][c]);
            if (v > best) {
                best = v;
                pivot = r;
            }
        }
        if (pivot < 0)
            return Matrix4();
        // Searching from c on keeps the pivot rows of earlier columns from being picked again.
        std::swap(perm[pivot], perm[c]);
        float* p = rows[perm[c]];
        const float f = 1.0f / p[c];
        for (int k = 0; k < 8; ++k)
            p[k] *= f;
        // Written exactly, since p[c] * (1 / p[c]) may round to something just beside 1.
        p[c] = 1.0f;
        for (int i = 0; i < 4; ++i) {
            if (i == c)
                continue;
            float* row = rows[perm[i]];
            // Copied first, because the loop changes row[c] itself when k reaches c.
            const float g = -row[c];
            for (int k = 0; k < 8; ++k)
                row[k] += g * p[k];
            row[c] = 0.0f;
        }
    }
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[4 * i + j] = rows[perm[i]][4 + j];
    return r;
}

// Transposes the rotation and turns the negated translation by it. This holds only for orthonormal
// axes: a scale of 2 would stay 2 instead of becoming 1/2. The result is built in a local, so out
// and in may be the same matrix.
void Matrix4::rigidInverse(Matrix4& out, const Matrix4& in)
{
    Matrix4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.at(i, j) = in.get(j, i);
    r.at(3, 3) = 1.0f;
    const Vector3 t(in.get(0, 3), in.get(1, 3), in.get(2, 3));
    for (int i = 0; i < 3; ++i)
        r.at(i, 3) = -(r.get(i, 0) * t.x + r.get(i, 1) * t.y + r.get(i, 2) * t.z);
    out = r;
}

namespace {

constexpr float kHalfPi = 3.1415927f / 2.0f;

// Angles (first, middle, last) of a three-rotation product, from the sine of
// the middle angle and the atan2 pairs of the regular and the locked case.
// The sine is clamped: a rounded rotation can hold an element just past 1.
Vector3 extractAngles(float middleSine, float firstY, float firstX, float lastY, float lastX,
                      float lockedY, float lockedX)
{
    const float middle = std::asin(clamp(middleSine, -1.0f, 1.0f));
    // Away from a quarter turn both atan2 pairs share the positive factor cos(middle), which
    // cancels. At a quarter turn that factor is 0 and the outer axes line up, so the last angle is
    // fixed at 0.
    if (middle > -kHalfPi && middle < kHalfPi)
        return Vector3(std::atan2(firstY, firstX), middle, std::atan2(lastY, lastX));
    const float first = std::atan2(lockedY, lockedX);
    return Vector3(middle >= kHalfPi ? first : -first, middle, 0.0f);
}

}

// In Rz(a) Ry(b) Rx(c) element (2, 0) is -sin b, (1, 0) and (0, 0) are sin a cos b and cos a cos
// b, and (2, 1) and (2, 2) are sin c cos b and cos c cos b.
Vector3 Matrix4::toEulerZYX(const Matrix4& m)
{
    return extractAngles(-m.get(2, 0), m.get(1, 0), m.get(0, 0), m.get(2, 1), m.get(2, 2),
                         -m.get(0, 1), m.get(0, 2));
}

// Here element (1, 2) is -sin b. A matrix from setRotationHPB turns the other way, so for pitches
// inside a quarter turn its angles come back negated.
Vector3 Matrix4::toEulerYXZ(const Matrix4& m)
{
    return extractAngles(-m.get(1, 2), m.get(0, 2), m.get(2, 2), m.get(1, 0), m.get(1, 1),
                         -m.get(0, 1), m.get(0, 0));
}

// Relies on the default matrix being all zero; a default Matrix3 is the identity instead.
void Matrix4::setZero() { *this = Matrix4(); }

void Matrix4::setIdentity()
{
    set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

void Matrix4::setTranslation(const Vector3& t) { setTranslation(t.x, t.y, t.z, 1.0f); }

void Matrix4::setTranslation(float x, float y, float z, float w)
{
    set(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, w);
}

void Matrix4::setTranslation(const Vector4& t) { setTranslation(t.x, t.y, t.z, t.w); }

void Matrix4::setScale(const Vector3& s) { setScale(s.x, s.y, s.z, 1.0f); }

void Matrix4::setScale(float x, float y, float z, float w)
{
    set(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, w);
}

void Matrix4::setScale(const Vector4& s) { setScale(s.x, s.y, s.z, s.w); }

void Matrix4::setInverseScale(float x, float y, float z, float w)
{
    setScale(1.0f / x, 1.0f / y, 1.0f / z, 1.0f / w);
}

void Matrix4::setRotationX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    set(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

void Matrix4::setRotationY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    set(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

void Matrix4::setRotationZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    set(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

void Matrix4::setRotationXYZ(float a, float b, float c)
{
    *this = rotationX(a).multiply(rotationY(b).multiply(rotationZ(c)));
}

void Matrix4::setRotationHPB(float heading, float pitch, float bank)
{
    *this = rotationY(heading).multiply(rotationX(pitch)).multiply(rotationZ(bank));
}

// Turns in the same sense as the euler rotations, opposite to setRotationX/Y/Z. The axis is not
// normalised here: (2, 0, 0) with half a turn gives 7 in element (0, 0) instead of 1.
void Matrix4::setRotation(const Vector3& axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const float C = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    set(c + C * x * x, C * x * y - s * z, C * x * z + s * y, 0,
        C * x * y + s * z, c + C * y * y, C * y * z - s * x, 0,
        C * x * z - s * y, C * y * z + s * x, c + C * z * z, 0,
        0, 0, 0, 1);
}

// a turns about Z, b about Y and c about X, as in eulerZYX, but the factors stand in the reverse
// order.
void Matrix4::eulerXYZ(float a, float b, float c)
{
    *this = eulerRx(c).multiply(eulerRy(b)).multiply(eulerRz(a));
}

void Matrix4::eulerYXZ(float a, float b, float c)
{
    *this = eulerRy(a).multiply(eulerRx(b)).multiply(eulerRz(c));
}

// The first argument turns about Z and the second about Y, unlike eulerYXZ, where the first turns
// about Y.
void Matrix4::eulerYZX(float a, float b, float c)
{
    *this = eulerRy(b).multiply(eulerRz(a)).multiply(eulerRx(c));
}

void Matrix4::eulerZYX(float a, float b, float c)
{
    *this = eulerRz(a).multiply(eulerRy(b)).multiply(eulerRx(c));
}

void Matrix4::setFrustum(float l, float r, float b, float t, float n, float f)
{
    // Clears what an earlier use left in the elements not set below. The depth terms send z = -n
    // to -1 and z = -f to 1 after the division by w = -z: with n = 1 and f = 3 they are -2 and -3,
    // so z = -3 gives (6 - 3) / 3 = 1.
    setIdentity();
    at(0, 0) = 2 * n / (r - l);
    at(0, 2) = (r + l) / (r - l);
    at(1, 1) = 2 * n / (t - b);
    at(1, 2) = (t + b) / (t - b);
    at(2, 2) = -(f + n) / (f - n);
    at(2, 3) = -2 * f * n / (f - n);
    at(3, 2) = -1;
    at(3, 3) = 0;
}

// Solves the frustum equations backwards: z is -w of the clip point, and the bottom row restores
// the divisor. With n = 1 and f = 3, clip (0, 0, -1, 1) gives z = -1 and w = 1/3 + 2/3 = 1, a
// point on the near plane.
void Matrix4::setInverseFrustum(float l, float r, float b, float t, float n, float f)
{
    setIdentity();
    at(0, 0) = (r - l) / (2 * n);
    at(0, 3) = (r + l) / (2 * n);
    at(1, 1) = (t - b) / (2 * n);
    at(1, 3) = (t + b) / (2 * n);
    at(2, 2) = 0;
    at(2, 3) = -1;
    at(3, 2) = -(f - n) / (2 * f * n);
    at(3, 3) = (f + n) / (2 * f * n);
}

namespace {

// Half extents of the near rectangle of a symmetric perspective.
void perspectiveExtents(float fovy, float aspect, float n, float& top, float& right)
{
    // For 90 degrees and n = 0.1 top is 0.1, and an aspect of 2 makes right 0.2.
    top = std::tan(degToRad(fovy / 2)) * n;
    right = aspect * top;
}

}

void Matrix4::setPerspective(float fovy, float aspect, float n, float f)
{
    float top, right;
    perspectiveExtents(fovy, aspect, n, top, right);
    setFrustum(-right, right, -top, top, n, f);
}

void Matrix4::setInversePerspective(float fovy, float aspect, float n, float f)
{
    float top, right;
    perspectiveExtents(fovy, aspect, n, top, right);
    setInverseFrustum(-right, right, -top, top, n, f);
}

// The limit of setPerspective as f grows: -(f + n) / (f - n) tends to -1 and -2fn / (f - n) to
// -2n. Note that aspect comes before fovy here.
void Matrix4::setInfinitePerspective(float aspect, float fovy, float n)
{
    float top, right;
    perspectiveExtents(fovy, aspect, n, top, right);
    set(n / right, 0, 0, 0, 0, n / top, 0, 0, 0, 0, -1, -2 * n, 0, 0, -1, 0);
}

void Matrix4::setOrtho(float l, float r, float b, float t, float n, float f)
{
    set(2 / (r - l), 0, 0, -(r + l) / (r - l),
        0, 2 / (t - b), 0, -(t + b) / (t - b),
        0, 0, -2 / (f - n), -(f + n) / (f - n),
        0, 0, 0, 1);
}

void Matrix4::setBasisColumns(const Vector3& u, const Vector3& v, const Vector3& w)
{
    set(u.x, v.x, w.x, 0, u.y, v.y, w.y, 0, u.z, v.z, w.z, 0, 0, 0, 0, 1);
}

// The transpose of setBasisColumns, and so its inverse when the three axes are orthonormal.
void Matrix4::setBasisRows(const Vector3& u, const Vector3& v, const Vector3& w)
{
    set(u.x, u.y, u.z, 0, v.x, v.y, v.z, 0, w.x, w.y, w.z, 0, 0, 0, 0, 1);
}

void Matrix4::setViewBasis(const Vector3& u, const Vector3& v, const Vector3& w, const Vector3& eye)
{
    set(u.x, v.x, w.x, 0, u.y, v.y, w.y, 0, u.z, v.z, w.z, 0,
        -u.dot(eye), -v.dot(eye), -w.dot(eye), 1);
}

void Matrix4::setFrameXZ(Vector3& p, const Vector3& q)
{
    const MatrixOps::Frame f = MatrixOps::frameXZ(p, q);
    setBasisColumns(f.u, f.v, f.w);
}

void Matrix4::setFrameYZ(const Vector3& p, Vector3& q)
{
    const MatrixOps::Frame f = MatrixOps::frameYZ(p, q);
    setBasisColumns(f.u, f.v, f.w);
}

void Matrix4::setFrameXY(const Vector3& p, Vector3& q)
{
    const MatrixOps::Frame f = MatrixOps::frameXY(p, q);
    setBasisColumns(f.u, f.v, f.w);
}

void Matrix4::setViewFrameXZ(Vector3& p, const Vector3& q, const Vector3& eye)
{
    const MatrixOps::Frame f = MatrixOps::frameXZ(p, q);
    setViewBasis(f.u, f.v, f.w, eye);
}

void Matrix4::setViewFrameYZ(const Vector3& p, Vector3& q, const Vector3& eye)
{
    const MatrixOps::Frame f = MatrixOps::frameYZ(p, q);
    setViewBasis(f.u, f.v, f.w, eye);
}

void Matrix4::setViewFrameXY(const Vector3& p, Vector3& q, const Vector3& eye)
{
    const MatrixOps::Frame f = MatrixOps::frameXY(p, q);
    setViewBasis(f.u, f.v, f.w, eye);
}

void Matrix4::setLookAtPoints(const Vector3& p1, const Vector3& p2, const Vector3& p3)
{
    const MatrixOps::Frame f = MatrixOps::lookAtFrame(p1, p2, p3);
    setBasisColumns(f.u, f.v, f.w);
}

namespace {

Quaternion lookAtRotation(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    // eye and target must differ, or there is no direction to normalise. The next step needs f at
    // unit length, since f * f.dot(up) is the projection of up only then.
    const Vector3 f = (target - eye).normalize();
    // With f = (0, 0, -1) and up = (0, 1, -1) the dot product is 1 and (0, 1, 0) remains. An up
    // parallel to f leaves a zero vector, so callers must avoid it.
    const Vector3 u = (up - f * f.dot(up)).normalize();
    return Quaternion(Vector3(0, 0, -1), Vector3(0, 1, 0), f, u);
}

}

void Matrix4::setLookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    // The rotation is the right factor, so it turns about the origin before the result is moved to
    // eye.
    Matrix4 t;
    t.setTranslation(eye);
    *this = t.multiply(lookAtRotation(eye, target, up).toMatrix4());
}

void Matrix4::setViewLookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    Matrix4 t;
    t.setTranslation(-eye);
    *this = t.multiply(lookAtRotation(eye, target, up).conjugated().toMatrix4());
}

}
