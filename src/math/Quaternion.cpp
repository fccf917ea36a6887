/*
 * Builds rotations from axes, vectors and matrices, combines and applies them, and interpolates
 * between them. Turning vectors, taking logarithms and interpolating expect unit quaternions and
 * do not check for them; the matrix outputs accept other lengths. The two matrix types hold
 * transposed blocks, so a quaternion written by toMatrix3 and read by setFromMatrix3 comes back
 * conjugated. Both slerp functions share arc and fall back to lerp where arc would divide by
 * almost zero.
 */
#include "math/Quaternion.h"

#include "math/Scalar.h"

#include <cmath>

namespace Math {

namespace {

constexpr float kPi = 3.1415927f;
// Squared length of the cross product of two unit vectors below which they
// count as parallel (an angle under 1e-6).
constexpr float kParallelCross = 1e-12f;

// acos of a rounded dot product or scalar part, which can stray past +-1.
float safeAcos(float v) { return std::acos(clamp(v, -1.0f, 1.0f)); }

// Any unit vector perpendicular to a unit vector.
Vector3 perpendicular(const Vector3& a)
{
    // The x axis serves unless a lies close to it, and then y does, so the cross product stays
    // well away from zero.
    const Vector3 other = std::fabs(a.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    return a.cross(other).normalize();
}

}

void Quaternion::setFromAxisAngle(float angle, const Vector3& axis)
{
    const float l = axis.length();
    if (l == 0.0f) {
        set(0, 0, 0, 1);
        return;
    }
    // A quaternion holds half the angle: a quarter turn about (0, 0, 2) gives (0, 0, 0.7071,
    // 0.7071).
    const float s = std::sin(angle / 2.0f);
    set(axis.x / l * s, axis.y / l * s, axis.z / l * s, std::cos(angle / 2.0f));
}

void Quaternion::toAxisAngle(float& angle, Vector3& axis) const
{
    // The angle comes out between 0 and 2 pi. At w = 1 there is no axis to recover, so z is given.
    angle = 2.0f * safeAcos(w);
    if (angle != 0.0f) {
        axis = Vector3(x, y, z).normalize();
    } else {
        angle = 0.0f;
        axis = Vector3(0, 0, 1);
    }
}

void Quaternion::setFromTwoVectors(const Vector3& a, const Vector3& b)
{
    const Vector3 an = a.normalized();
    const Vector3 bn = b.normalized();
    const float d = an.dot(bn);
    Vector3 c = an.cross(bn);
    if (d == 1.0f) {
        set(0, 0, 0, 1);
        return;
    }
    // Parallel directions: the cross product decides, since a rounded dot
    // product of opposite directions is rarely exactly -1. Of two parallel
    // unit vectors it is rounding noise only (up to about 1e-7), which gives
    // no axis at all.
    if (c.lengthSquared() <= kParallelCross) {
        if (d < 0.0f)
            setFromAxisAngle(kPi, perpendicular(an));
        else
            set(0, 0, 0, 1);
        return;
    }
    // Near a half turn, any part of the axis along a turns a far off b.
    if (d < 0.0f)
        c -= an * an.dot(c);
    setFromAxisAngle(safeAcos(d), c.normalized());
}

void Quaternion::setFromTwoPairs(const Vector3& a1, const Vector3& b1, const Vector3& a2,
                                 const Vector3& b2)
{
    // The product applies p first, so r is measured from b1 as p leaves it. b1 ends up along b2,
    // while a1 stays along a2 only if r leaves a2 in place.
    const Quaternion p(a1, a2);
    const Quaternion r(rotate(p, b1), b2);
    *this = r.multiply(p);
}

void Quaternion::setFromMatrix3(const Matrix3& m)
{
    const float tr = m.get(0, 0) + m.get(1, 1) + m.get(2, 2);
    if (tr > 0.0f) {
        // For a rotation the trace is 4 w w - 1, which makes s twice w: the identity has trace 3,
        // so s = 2 and w = 1.
        float s = std::sqrt(tr + 1.0f);
        w = s * 0.5f;
        s = 0.5f / s;
        x = (m.get(1, 2) - m.get(2, 1)) * s;
        y = (m.get(2, 0) - m.get(0, 2)) * s;
        z = (m.get(0, 1) - m.get(1, 0)) * s;
        return;
    }
    static const int kNext[3] = {1, 2, 0};
    // With w small, the largest diagonal element marks the largest of x, y and z, so the division
    // by s is not by a tiny number. The diagonal 1, -1, -1, a half turn about x, gives s = 2 and x
    // = 1.
    int i = 0;
    if (m.get(0, 0) < m.get(1, 1))
        i = 1;
    if (m.get(i, i) < m.get(2, 2))
        i = 2;
    const int j = kNext[i];
    const int k = kNext[j];
    float s = std::sqrt(m.get(i, i) - (m.get(j, j) + m.get(k, k)) + 1.0f);
    (*this)[i] = s * 0.5f;
    s = 0.5f / s;
    w = (m.get(j, k) - m.get(k, j)) * s;
    (*this)[j] = (m.get(i, j) + m.get(j, i)) * s;
    (*this)[k] = (m.get(i, k) + m.get(k, i)) * s;
}

void Quaternion::setFromMatrix4(const Matrix4& m)
{
    // The last diagonal element counts too. When it is 1, the trace is 4 w w and s is four times
    // w, so this branch covers a w of at least 0.5 in size.
    const float tr = m.get(0, 0) + m.get(1, 1) + m.get(2, 2) + m.get(3, 3);
    if (tr >= 1.0f) {
        const float s = 2.0f * std::sqrt(tr);
        x = (m.get(2, 1) - m.get(1, 2)) / s;
        y = (m.get(0, 2) - m.get(2, 0)) / s;
        z = (m.get(1, 0) - m.get(0, 1)) / s;
        w = s / 4.0f;
        return;
    }
    // A half turn also has a trace of 0; only the all-zero matrix means nothing.
    bool zero = true;
    for (float v : m.m)
        zero = zero && v == 0.0f;
    if (zero) {
        set(0, 0, 0, 1);
        return;
    }
    int i = m.get(1, 1) >= m.get(0, 0) ? 1 : 0;
    if (m.get(2, 2) > m.get(i, i))
        i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    // s is four times the chosen component, hence s / 4 for that one and division by s for the
    // rest.
    const float s = 2.0f * std::sqrt(m.get(i, i) - m.get(j, j) - m.get(k, k) + 1.0f);
    (*this)[i] = s / 4.0f;
    (*this)[j] = (m.get(j, i) + m.get(i, j)) / s;
    (*this)[k] = (m.get(k, i) + m.get(i, k)) / s;
    w = (m.get(k, j) - m.get(j, k)) / s;
}

namespace {

struct Products {
    float xx, yy, zz, xy, xz, yz, wx, wy, wz;
};

Products products(const Quaternion& q, float e)
{
    return {q.x * q.x * e, q.y * q.y * e, q.z * q.z * e, q.x * q.y * e, q.x * q.z * e,
            q.y * q.z * e, q.w * q.x * e, q.w * q.y * e, q.w * q.z * e};
}

}

Matrix3 Quaternion::toMatrix3() const
{
    const float n = dot(*this);
    // The factor 2 / n makes up for any non-zero length: (0, 0, 2, 2) has n = 8, so zz and wz are
    // both 1 and the matrix values start 0, -1, 0. The zero quaternion gives the identity matrix.
    const Products p = products(*this, n != 0.0f ? 2.0f / n : 0.0f);
    return Matrix3(1.0f - (p.yy + p.zz), p.xy - p.wz, p.xz + p.wy,
                   p.xy + p.wz, 1.0f - (p.xx + p.zz), p.yz - p.wx,
                   p.xz - p.wy, p.yz + p.wx, 1.0f - (p.xx + p.yy));
}

Matrix4 Quaternion::toMatrix4() const
{
    const float n = dot(*this);
    const Products p = products(*this, n > 0.0f ? 2.0f / n : 0.0f);
    return Matrix4(1.0f - (p.yy + p.zz), p.xy + p.wz, p.xz - p.wy, 0,
                   p.xy - p.wz, 1.0f - (p.xx + p.zz), p.yz + p.wx, 0,
                   p.xz + p.wy, p.yz - p.wx, 1.0f - (p.xx + p.yy), 0,
                   0, 0, 0, 1);
}

Quaternion& Quaternion::operator+=(const Quaternion& o)
{
    set(x + o.x, y + o.y, z + o.z, w + o.w);
    return *this;
}

Quaternion& Quaternion::operator-=(const Quaternion& o)
{
    set(x - o.x, y - o.y, z - o.z, w - o.w);
    return *this;
}

Quaternion& Quaternion::operator*=(float s)
{
    set(x * s, y * s, z * s, w * s);
    return *this;
}

// The order matters: rotating by the product turns by o first and then by this.
Quaternion Quaternion::multiply(const Quaternion& o) const
{
    return Quaternion(w * o.x + x * o.w + y * o.z - z * o.y,
                      w * o.y + y * o.w + z * o.x - x * o.z,
                      w * o.z + z * o.w + x * o.y - y * o.x,
                      w * o.w - (x * o.x + y * o.y + z * o.z));
}

float Quaternion::length() const { return std::sqrt(dot(*this)); }

Quaternion& Quaternion::normalize()
{
    const float l = length();
    if (l != 0.0f)
        *this *= 1.0f / l;
    return *this;
}

Quaternion& Quaternion::conjugate()
{
    x = -x;
    y = -y;
    z = -z;
    return *this;
}

// Gives the axis times half the angle: (0, 0, 0.7071, 0.7071) becomes (0, 0, 0.7854, 0). At w = 1
// or -1 the sine offers no usable divisor, and the result is zero.
Quaternion Quaternion::log() const
{
    const float h = safeAcos(w);
    const float s = std::sin(h);
    if (s > 0.0f)
        return Quaternion(x * h / s, y * h / s, z * h / s, 0.0f);
    return Quaternion(0, 0, 0, 0);
}

// Undoes log and ignores w. A zero vector part gives the identity, since cos(0) is 1.
Quaternion Quaternion::exp() const
{
    const float h = Vector3(x, y, z).length();
    const float c = std::cos(h);
    if (h > 0.0f) {
        const float s = std::sin(h);
        return Quaternion(x * s / h, y * s / h, z * s / h, c);
    }
    return Quaternion(0, 0, 0, c);
}

Vector3 Quaternion::rotate(const Quaternion& q, const Vector3& v)
{
    const Vector3 u(q.x, q.y, q.z);
    // The result grows with the squared length of q: a q of length 2 would make v four times as
    // long.
    return v * (q.w * q.w - u.dot(u)) + u * (2.0f * u.dot(v)) + u.cross(v) * (2.0f * q.w);
}

Quaternion Quaternion::lerp(const Quaternion& a, const Quaternion& b, float t)
{
    return a + (b - a) * t;
}

namespace {

// d must stay clear of 1 and -1, where s reaches 0; both callers send those cases to lerp. At d =
// 0 and t = 0.5 both weights are 0.7071.
Quaternion arc(const Quaternion& a, const Quaternion& b, float d, float t)
{
    const float theta = safeAcos(d);
    const float s = std::sin(theta);
    const float k0 = std::sin((1.0f - t) * theta) / s;
    const float k1 = std::sin(t * theta) / s;
    return a * k0 + b * k1;
}

}

Quaternion Quaternion::slerp(const Quaternion& a, Quaternion b, float t)
{
    float d = a.dot(b);
    // b and -b are the same rotation; the sign with the non-negative dot product gives the shorter
    // way.
    if (d < 0.0f) {
        d = -d;
        b = b * -1.0f;
    }
    // At a dot product of 0.95 the halfway point still has length 0.987, so the straight line
    // stays close to unit length.
    if (d >= 0.95f)
        return lerp(a, b, t);
    return arc(a, b, d, t);
}

// Keeps the sign of b, so the path may take the longer way round.
Quaternion Quaternion::slerpNoFlip(const Quaternion& a, const Quaternion& b, float t)
{
    const float d = a.dot(b);
    if (d <= -0.95f || d >= 0.95f)
        return lerp(a, b, t);
    return arc(a, b, d, t);
}

Quaternion Quaternion::slerpBilinear(const Quaternion& q0, const Quaternion& q1,
                                     const Quaternion& q2, const Quaternion& q3, float t)
{
    return slerpNoFlip(slerpNoFlip(q0, q1, t), slerpNoFlip(q2, q3, t), t);
}

Quaternion Quaternion::slerpTriple(const Quaternion& q0, const Quaternion& q1, const Quaternion& q2,
                                   float t)
{
    // q2 blended with itself stays q2, so the path runs from q0 at t = 0 to q2 at t = 1.
    return slerpNoFlip(slerpNoFlip(q0, q1, t), slerpNoFlip(q2, q2, t), t);
}

Quaternion Quaternion::squadTangent(const Quaternion& qa, const Quaternion& q, const Quaternion& qb)
{
    const Quaternion inverse = q.conjugated();
    // Both neighbours are measured relative to q, with the conjugate as its inverse. If they lie
    // at equal and opposite turns, the logarithms cancel and the result is q itself.
    const Quaternion sum = inverse.multiply(qa).log() + inverse.multiply(qb).log();
    return q.multiply((sum * -1.0f * 0.25f).exp());
}

}
