#include "math/Matrix3.h"
#include "math/Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using Math::Matrix3;
using Math::Matrix4;
using Math::Vector2;
using Math::Vector3;
using Math::Vector4;

namespace {

constexpr float kHalfPi = 3.1415927f / 2.0f;

Matrix4 identity4()
{
    Matrix4 m;
    m.setIdentity();
    return m;
}

void expectNear(const Matrix4& expected, const Matrix4& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m[i], actual.m[i], tolerance) << "element " << i;
}

void expectNear(const Vector3& expected, const Vector3& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

}

TEST(Matrix, Defaults)
{
    const Matrix4 zero;
    for (float v : zero.m)
        EXPECT_EQ(0.0f, v);
    const Matrix3 id;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(i == j ? 1.0f : 0.0f, id.get(i, j));
}

TEST(Matrix, ProductAppliesTheRightOperandFirst)
{
    Matrix4 t, s;
    t.setTranslation(Vector3(10, 0, 0));
    s.setScale(Vector3(2, 2, 2));
    EXPECT_EQ(Vector3(12, 2, 2), (t * s).transformPoint(Vector3(1, 1, 1)));
    EXPECT_EQ(Vector3(22, 2, 2), (s * t).transformPoint(Vector3(1, 1, 1)));
    Matrix4 self = t;
    self *= self;
    EXPECT_EQ(Vector3(20, 0, 0), self.transformPoint(Vector3()));
}

TEST(Matrix, TransposeGivesTheOpenGLLayout)
{
    Matrix4 t;
    t.setTranslation(1, 2, 3);
    const Matrix4 transposed = t.transposed();
    const float* gl = transposed.data();
    EXPECT_EQ(1.0f, gl[12]);
    EXPECT_EQ(2.0f, gl[13]);
    EXPECT_EQ(3.0f, gl[14]);
    EXPECT_EQ(1.0f, gl[15]);
    EXPECT_EQ(0.0f, gl[3]);
    const Vector4 moved = t.transform(Vector4(0, 0, 0, 2));
    EXPECT_EQ(2.0f, moved.x);
    EXPECT_EQ(2.0f, moved.w);
}

// Every element in its place: row r of M (p, w) is the sum over c of
// m[4r + c] times component c; with m[i] = i + 1 and (1, 2, 3, 4) by hand
// 1 + 4 + 9 + 16 = 30, 5 + 12 + 21 + 32 = 70, 110 and 150, and for the
// point (1, 2, 3) with w = 1: 18, 46 and 74.
TEST(Matrix, TransformsUseEveryElementInItsPlace)
{
    const Matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Vector4 v(1, 2, 3, 4);
    for (const Vector4& moved : {m.transform(v), Math::transform(m, v), Math::transform(v, m)}) {
        EXPECT_EQ(30.0f, moved.x);
        EXPECT_EQ(70.0f, moved.y);
        EXPECT_EQ(110.0f, moved.z);
        EXPECT_EQ(150.0f, moved.w);
    }
    for (const Vector3& moved : {m.transformPoint(Vector3(1, 2, 3)), Math::transformPoint(m, Vector3(1, 2, 3)),
                                 Math::transformPoint(Vector3(1, 2, 3), m)})
        EXPECT_EQ(Vector3(18, 46, 74), moved);
}

TEST(Matrix, InverseTimesMatrixIsIdentity)
{
    Matrix4 rotation, translation, scale, general;
    rotation.setRotationHPB(0.3f, -1.1f, 2.0f);
    translation.setTranslation(Vector3(4, -5, 6));
    scale.setScale(Vector3(2, 0.5f, 3));
    general.set(2, 1, 0, 3, 0, 4, 1, -1, 5, 0, 1, 2, 1, 1, 1, 1);
    const Matrix4 cases[] = {rotation, translation * rotation * scale, general};
    for (const Matrix4& m : cases) {
        expectNear(identity4(), m * m.inverse(), 1e-5f);
        expectNear(identity4(), m.inverse() * m, 1e-5f);
    }
}

TEST(Matrix, InverseOfAPermutationIsItsTranspose)
{
    const Matrix4 p(0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0);
    const Matrix4 inv = p.inverse();
    const Matrix4 t = p.transposed();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.m[i], inv.m[i]) << i;
}

TEST(Matrix, InverseWithoutAPivotIsZero)
{
    Matrix4 tiny;
    tiny.setScale(1, 1e-7f, 1, 1);
    const Matrix4 singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    for (const Matrix4& m : {tiny, singular, Matrix4()})
        for (float v : m.inverse().m)
            EXPECT_EQ(0.0f, v);
}

TEST(Matrix, RigidInverse)
{
    Matrix4 r, t;
    r.setRotationHPB(0.5f, 0.25f, -0.75f);
    t.setTranslation(Vector3(1, 2, 3));
    const Matrix4 m = t * r;
    Matrix4 inv;
    Matrix4::rigidInverse(inv, m);
    expectNear(identity4(), inv * m, 1e-5f);
}

TEST(Matrix, RotationBuildersAgainstHandWorkedValues)
{
    struct Case {
        const char* name;
        Matrix4 m;
        Vector3 in, out;
    };
    Matrix4 x, xEuler, z, axis, hpb, xyz, hpbBank;
    x.setRotationX(kHalfPi);
    xEuler.eulerXYZ(0, 0, kHalfPi);
    z.setRotationZ(kHalfPi);
    axis.setRotation(Vector3(0, 0, 1), kHalfPi);
    hpb.setRotationHPB(kHalfPi, kHalfPi, 0);   // pitch first, then heading
    xyz.setRotationXYZ(kHalfPi, kHalfPi, 0);   // Y first, then X
    hpbBank.setRotationHPB(0, kHalfPi, kHalfPi); // bank first, then pitch
    const Case cases[] = {
        {"setRotationX", x, {0, 1, 0}, {0, 0, -1}},
        {"euler Rx", xEuler, {0, 1, 0}, {0, 0, 1}},
        {"setRotationZ", z, {1, 0, 0}, {0, -1, 0}},
        {"axis-angle", axis, {1, 0, 0}, {0, 1, 0}},
        {"HPB", hpb, {0, 1, 0}, {1, 0, 0}},
        {"XYZ", xyz, {1, 0, 0}, {0, 1, 0}},
        {"HPB bank", hpbBank, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.out, c.m.transformPoint(c.in));
    }
}

namespace {

struct Axis {
    const char* name;
    double x, y, z;
};

// v turned by `angle` about the unit axis k, right-handed (Rodrigues).
void rodrigues(const double k[3], double angle, const double v[3], double out[3])
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double along = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * c + cross[i] * s + k[i] * along * (1.0 - c);
}

}

// The builder takes a unit axis: every element off the three unit axes, and
// the sense of the turn, against the turn worked out in double precision.
TEST(Matrix, AxisAngleRotationAboutObliqueAxes)
{
    const Axis axes[] = {
        {"(1, 1, 0)", 1, 1, 0},
        {"(1, 2, 3)", 1, 2, 3},
        {"(0, -1, 1)", 0, -1, 1},
        {"(-2, 1, -2)", -2, 1, -2},
        {"(-3, -4, 12)", -3, -4, 12},
    };
    const double angles[] = {0.3, -1.1, 2.5, 3.1415927};
    for (const Axis& axis : axes) {
        const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        const double k[3] = {axis.x / length, axis.y / length, axis.z / length};
        const Vector3 unitAxis{float(k[0]), float(k[1]), float(k[2])};
        for (const double angle : angles) {
            SCOPED_TRACE(std::string("axis ") + axis.name + " angle " + std::to_string(angle));
            Matrix4 m;
            m.setRotation(unitAxis, float(angle));
            // Column j is where the unit vector along j goes.
            for (int j = 0; j < 3; ++j) {
                double unit[3] = {0, 0, 0}, turned[3];
                unit[j] = 1;
                rodrigues(k, angle, unit, turned);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(turned[i], double(m.get(i, j)), 1e-6) << "element (" << i << ", " << j << ")";
                EXPECT_EQ(0.0f, m.get(3, j));
                EXPECT_EQ(0.0f, m.get(j, 3));
            }
            EXPECT_EQ(1.0f, m.get(3, 3));

            expectNear(unitAxis * 2.0f, m.transformPoint(unitAxis * 2.0f), 1e-6f);
            // A vector across the axis keeps its length and turns by the
            // angle, counter-clockwise seen from the axis' tip.
            const Vector3 across =
                unitAxis.cross(std::fabs(k[0]) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0)).normalized();
            const Vector3 turned = m.transformPoint(across);
            EXPECT_NEAR(1.0f, turned.length(), 1e-6f);
            EXPECT_NEAR(std::cos(angle), double(across.dot(turned)), 1e-6);
            EXPECT_NEAR(std::sin(angle), double(across.cross(turned).dot(unitAxis)), 1e-6);
        }
    }
}

// About the unit axes the builder turns the other way from setRotationX, Y
// and Z: it is their transpose.
TEST(Matrix, AxisAngleRotationAboutTheUnitAxesIsTheTransposeOfTheOneAxisBuilders)
{
    for (const float angle : {0.4f, -2.0f}) {
        Matrix4 one[3];
        one[0].setRotationX(angle);
        one[1].setRotationY(angle);
        one[2].setRotationZ(angle);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE("axis " + std::to_string(k) + " angle " + std::to_string(angle));
            Vector3 unit(0, 0, 0);
            unit[k] = 1.0f;
            Matrix4 m;
            m.setRotation(unit, angle);
            expectNear(one[k].transposed(), m, 1e-7f);
        }
    }
}

TEST(Matrix, Matrix3RotationsMatchTheMatrix4Blocks)
{
    Matrix4 m4;
    m4.setRotationHPB(0.7f, -0.2f, 1.3f);
    Matrix3 m3;
    m3.setRotationHPB(0.7f, -0.2f, 1.3f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m4.get(i, j), m3.get(i, j), 1e-6f);
    m3.setRotationZ(kHalfPi);
    expectNear(Vector3(0, -1, 0), Math::transformVector(m3, Vector3(1, 0, 0)));
    expectNear(Vector3(0, -1, 0), Math::transformVector(Vector3(1, 0, 0), m3));

    Matrix3 t;
    t.setTranslation2D(3, 4, 1);
    const Vector2 p = Math::transformPoint(t, Vector2(1, 1));
    EXPECT_EQ(4.0f, p.x);
    EXPECT_EQ(5.0f, p.y);
}

TEST(Matrix, EulerAnglesRoundTrip)
{
    Matrix4 zyx, yxz;
    zyx.eulerZYX(0.4f, -0.6f, 1.2f);
    expectNear(Vector3(0.4f, -0.6f, 1.2f), Matrix4::toEulerZYX(zyx), 1e-5f);
    yxz.eulerYXZ(-0.9f, 0.3f, 2.1f);
    expectNear(Vector3(-0.9f, 0.3f, 2.1f), Matrix4::toEulerYXZ(yxz), 1e-5f);

    // Locked middle angle, with the element rounded just past -1.
    Matrix4 locked;
    locked.eulerZYX(0.0f, kHalfPi, 0.0f);
    locked.at(2, 0) = -1.0000001f;
    const Vector3 angles = Matrix4::toEulerZYX(locked);
    EXPECT_FLOAT_EQ(kHalfPi, angles.y);
    EXPECT_EQ(0.0f, angles.z);
    EXPECT_TRUE(std::isfinite(angles.x));
}

TEST(Matrix, Projections)
{
    Matrix4 p;
    p.setPerspective(90, 1, 1, 100);
    EXPECT_NEAR(1.0f, p.get(0, 0), 1e-6f);
    EXPECT_NEAR(1.0f, p.get(1, 1), 1e-6f);
    EXPECT_FLOAT_EQ(-101.0f / 99.0f, p.get(2, 2));
    EXPECT_FLOAT_EQ(-200.0f / 99.0f, p.get(2, 3));
    EXPECT_EQ(-1.0f, p.get(3, 2));
    EXPECT_EQ(0.0f, p.get(3, 3));

    Matrix4 inv;
    inv.setInversePerspective(90, 1, 1, 100);
    expectNear(identity4(), inv * p, 1e-5f);

    // Off centre and with the near plane not at 1, where 2n and 2/n differ.
    Matrix4 frustum, inverse;
    frustum.setFrustum(-1, 3, -2, 1, 2, 10);
    inverse.setInverseFrustum(-1, 3, -2, 1, 2, 10);
    expectNear(identity4(), inverse * frustum, 1e-5f);
    expectNear(identity4(), frustum * inverse, 1e-5f);

    Matrix4 inf;
    inf.setInfinitePerspective(2, 90, 1);
    EXPECT_NEAR(0.5f, inf.get(0, 0), 1e-6f);
    EXPECT_NEAR(1.0f, inf.get(1, 1), 1e-6f);
    EXPECT_EQ(-2.0f, inf.get(2, 3));
    EXPECT_EQ(-1.0f, inf.get(3, 2));

    Matrix4 o;
    o.setOrtho(0, 4, 0, 2, -1, 1);
    expectNear(Vector3(-1, -1, 0), o.transformPoint(Vector3(0, 0, 0)));
    expectNear(Vector3(1, 1, -1), o.transformPoint(Vector3(4, 2, 1)));
}

// A camera's matrix is rebuilt in place each frame: every element the
// frustum leaves at 0 is cleared of what the matrix held.
TEST(Matrix, FrustumsOverwriteEveryElement)
{
    const struct {
        const char* name;
        void (Matrix4::*build)(float, float, float, float, float, float);
        float expected[16];
    } cases[] = {
        // 2n/(r-l), (r+l)/(r-l), 2n/(t-b), (t+b)/(t-b), -(f+n)/(f-n), -2fn/(f-n).
        {"frustum", &Matrix4::setFrustum,
         {1, 0, 0.5f, 0, 0, 4.0f / 3, -1.0f / 3, 0, 0, 0, -1.5f, -5, 0, 0, -1, 0}},
        // (r-l)/2n, (r+l)/2n, (t-b)/2n, (t+b)/2n, -(f-n)/2fn, (f+n)/2fn.
        {"inverse frustum", &Matrix4::setInverseFrustum,
         {1, 0, 0, 0.5f, 0, 0.75f, 0, -0.25f, 0, 0, 0, -1, 0, 0, -0.2f, 0.3f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4 m;
        m.set(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
        (m.*c.build)(-1, 3, -2, 1, 2, 10);
        Matrix4 expected;
        for (int i = 0; i < 16; ++i)
            expected.m[i] = c.expected[i];
        expectNear(expected, m, 1e-6f);
    }
}

TEST(Matrix, FramesAndViewBasis)
{
    Vector3 p(1, 1, 0);
    const Vector3 q(0, 0, 1);
    Matrix4 frame;
    frame.setFrameXZ(p, q);
    const float h = 1.0f / std::sqrt(2.0f);
    expectNear(Vector3(h, h, 0), p);
    // Columns p, C = normalize(p x q), q.
    expectNear(Vector3(h, h, 0), frame.transformPoint(Vector3(1, 0, 0)));
    expectNear(Vector3(h, -h, 0), frame.transformPoint(Vector3(0, 1, 0)));
    expectNear(Vector3(0, 0, 1), frame.transformPoint(Vector3(0, 0, 1)));

    Matrix4 view;
    view.setViewBasis(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3));
    EXPECT_EQ(-1.0f, view.get(3, 0));
    EXPECT_EQ(-2.0f, view.get(3, 1));
    EXPECT_EQ(-3.0f, view.get(3, 2));
    EXPECT_EQ(0.0f, view.get(0, 3));

    Matrix3 look;
    look.setLookAtPoints(Vector3(0, 0, 0), Vector3(0, 0, 5), Vector3(0, -3, 0));
    // d = +Z, e = +Y: columns e', C = e x d, d.
    EXPECT_EQ(1.0f, look.get(1, 0));
    EXPECT_EQ(1.0f, look.get(0, 1));
    EXPECT_EQ(1.0f, look.get(2, 2));
}

namespace {

// A frame on either matrix size, through the same arguments; the argument the
// frame straightens is changed in place.
struct FrameKind {
    const char* name;
    void (*frame3)(Matrix3& m, Vector3& p, Vector3& q);
    void (*frame4)(Matrix4& m, Vector3& p, Vector3& q);
    // An input worked out by hand: its matrix by rows, and both arguments
    // after the frame.
    Vector3 p, q;
    float rows[9];
    Vector3 pAfter, qAfter;
};

}

// a = (2, 2, 1) / 3, b = (2, -1, -2) / 3 and c = a x b = (-1, 2, -2) / 3 are
// a right-handed orthonormal basis (b x c = a, c x a = b). Each kind's
// worked input gives one axis as it is and 3a + 3b = (4, 1, -1) for the one
// the frame straightens:
//   XZ, p = 3a + 3b, q = b: C = norm(p x q) = c, p := norm(q x C) = a; columns p C q = a c b.
//   YZ, p = a, q = 3a + 3b: C = norm(q x p) = -c, q := norm(p x C) = b; columns C p q = -c a b.
//   XY, p = a, q = 3a + 3b: C = -c, q := b; columns p q C = a b -c.
// No element of these is 0, and the 3x3 starts from 9s, so an element a frame
// leaves unset shows.
TEST(Matrix, Matrix3FramesMatchTheMatrix4Blocks)
{
    const float t = 1.0f / 3.0f;
    const Vector3 a(2 * t, 2 * t, t), b(2 * t, -t, -2 * t), leaning(4, 1, -1);
    const FrameKind kinds[] = {
        {"XZ", [](Matrix3& m, Vector3& p, Vector3& q) { m.setFrameXZ(p, q); },
         [](Matrix4& m, Vector3& p, Vector3& q) { m.setFrameXZ(p, q); }, leaning, b,
         {2 * t, -t, 2 * t, 2 * t, 2 * t, -t, t, -2 * t, -2 * t}, a, b},
        {"YZ", [](Matrix3& m, Vector3& p, Vector3& q) { m.setFrameYZ(p, q); },
         [](Matrix4& m, Vector3& p, Vector3& q) { m.setFrameYZ(p, q); }, a, leaning,
         {t, 2 * t, 2 * t, -2 * t, 2 * t, -t, 2 * t, t, -2 * t}, a, b},
        {"XY", [](Matrix3& m, Vector3& p, Vector3& q) { m.setFrameXY(p, q); },
         [](Matrix4& m, Vector3& p, Vector3& q) { m.setFrameXY(p, q); }, a, leaning,
         {2 * t, 2 * t, t, 2 * t, -t, -2 * t, t, -2 * t, 2 * t}, a, b},
    };
    // Oblique axes of other lengths, neither unit nor perpendicular.
    const struct {
        Vector3 p, q;
    } others[] = {
        {Vector3(1, -2, 0.5f), Vector3(0.3f, 0.4f, -1.2f)},
        {Vector3(-0.7f, 0.2f, 0.9f), Vector3(1.5f, -0.5f, 0.25f)},
    };
    for (const FrameKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::vector<std::pair<Vector3, Vector3>> inputs = {{kind.p, kind.q}};
        for (const auto& other : others)
            inputs.emplace_back(other.p, other.q);
        for (std::size_t n = 0; n < inputs.size(); ++n) {
            SCOPED_TRACE("input " + std::to_string(n));
            Matrix3 m3(9, 9, 9, 9, 9, 9, 9, 9, 9);
            Matrix4 m4;
            m4.set(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
            Vector3 p3 = inputs[n].first, q3 = inputs[n].second;
            Vector3 p4 = p3, q4 = q3;
            kind.frame3(m3, p3, q3);
            kind.frame4(m4, p4, q4);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_FLOAT_EQ(m4.get(i, j), m3.get(i, j)) << "element (" << i << ", " << j << ")";
            expectNear(p4, p3);
            expectNear(q4, q3);
            if (n == 0) {
                for (int i = 0; i < 9; ++i)
                    EXPECT_NEAR(kind.rows[i], m3.m[i], 1e-6f) << "element " << i << " by hand";
                expectNear(kind.pAfter, p3);
                expectNear(kind.qAfter, q3);
            }
        }
    }
}
