#include "math/Plane.h"
#include "math/Quaternion.h"
#include "math/Ray.h"

#include <gtest/gtest.h>

#include <cmath>

using Math::Matrix3;
using Math::Matrix4;
using Math::Plane;
using Math::Quaternion;
using Math::Ray;
using Math::Vector3;

namespace {

constexpr float kPi = 3.1415927f;

void expectNear(const Vector3& expected, const Vector3& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// q and -q are the same rotation.
void expectSameRotation(const Quaternion& expected, const Quaternion& actual, float tolerance = 1e-5f)
{
    const float sign = expected.dot(actual) < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], sign * actual[i], tolerance) << "component " << i;
}

}

TEST(Quaternion, AxisAngle)
{
    const Quaternion id(0.7f, Vector3());
    expectSameRotation(Quaternion(), id);
    const Quaternion unit(0.7f, Vector3(0, 0, 1));
    const Quaternion scaled(0.7f, Vector3(0, 0, 5));
    expectSameRotation(unit, scaled, 0.0f);
    expectNear(Vector3(0, 1, 0), Quaternion::rotate(Quaternion(kPi / 2, Vector3(0, 0, 1)), Vector3(1, 0, 0)));
    expectNear(Vector3(3, -2, 7), Quaternion::rotate(Vector3(3, -2, 7), Quaternion()), 0.0f);

    float angle;
    Vector3 axis;
    Quaternion(1.2f, Vector3(1, 2, 2)).toAxisAngle(angle, axis);
    EXPECT_NEAR(1.2f, angle, 1e-5f);
    expectNear(Vector3(1.0f / 3, 2.0f / 3, 2.0f / 3), axis);
    Quaternion().toAxisAngle(angle, axis);
    EXPECT_EQ(0.0f, angle);
    EXPECT_EQ(Vector3(0, 0, 1), axis);
    // A scalar part rounded just past 1 must not make acos NaN.
    Quaternion(0, 0, 0, 1.0000001f).toAxisAngle(angle, axis);
    EXPECT_EQ(0.0f, angle);
}

TEST(Quaternion, TwoVectors)
{
    struct Case {
        const char* name;
        Vector3 a, b;
    };
    const Case cases[] = {
        {"equal", {1, 2, 3}, {2, 4, 6}},
        {"right angle", {1, 0, 0}, {0, 3, 0}},
        {"general", {1, 2, 3}, {-3, 0.5f, 2}},
        {"opposite on an axis", {0, 0, 1}, {0, 0, -2}},
        {"opposite, dot product not exactly -1", {0.3f, 0.7f, 0.1f}, {-0.3f, -0.7f, -0.1f}},
        {"opposite along x", {1, 0, 0}, {-1, 0, 0}},
        // The normalised forms are not exact negatives: a cross product of noise.
        {"opposite, scaled by 5", {0.3f, 0.7f, 0.1f}, {-1.5f, -3.5f, -0.5f}},
        {"opposite, scaled by 7", {0.2f, 0.5f, -0.9f}, {-1.4f, -3.5f, 6.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion q(c.a, c.b);
        EXPECT_NEAR(1.0f, q.length(), 1e-5f);
        expectNear(c.b.normalized(), Quaternion::rotate(q, c.a.normalized()));
    }
}

TEST(Quaternion, NearlyOppositeVectors)
{
    // The cross product is mostly rounding noise here; the acos of a dot
    // product this close to -1 limits the accuracy to about 1e-3.
    const Vector3 a(0.3f, 0.7f, 0.1f);
    for (const Vector3& offset : {Vector3(1e-5f, 0, -3e-5f), Vector3(0, 4e-6f, 2e-6f)}) {
        const Vector3 b = Vector3(-1.5f, -3.5f, -0.5f) + offset;
        expectNear(b.normalized(), Quaternion::rotate(Quaternion(a, b), a.normalized()), 1e-3f);
    }
}

TEST(Quaternion, TwoPairs)
{
    const Vector3 f = Vector3(1, 0, -1).normalized();
    const Vector3 u(0, 1, 0);
    const Quaternion q(Vector3(0, 0, -1), Vector3(0, 1, 0), f, u);
    expectNear(f, Quaternion::rotate(q, Vector3(0, 0, -1)));
    expectNear(u, Quaternion::rotate(q, Vector3(0, 1, 0)));
}

TEST(Quaternion, MatrixRoundTrips)
{
    const Quaternion rotations[] = {
        Quaternion(0.8f, Vector3(1, 2, 3)),
        Quaternion(2.9f, Vector3(-1, 0.5f, 0.2f)),
        Quaternion(kPi, Vector3(1, 0, 0)), // half turns: trace 0 in the 4x4 form
        Quaternion(kPi, Vector3(0, 1, 1)),
        Quaternion(),
    };
    for (const Quaternion& q : rotations) {
        // setFromMatrix4 reads the block toMatrix3 writes, and the other way round.
        const Matrix3 m3 = q.toMatrix3();
        Matrix4 m4;
        m4.setIdentity();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m4.at(i, j) = m3.get(i, j);
        Quaternion from4(0, 0, 0, 0);
        from4.setFromMatrix4(m4);
        expectSameRotation(q, from4);

        const Matrix4 t4 = q.toMatrix4();
        Matrix3 block;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                block.at(i, j) = t4.get(i, j);
        Quaternion from3;
        from3.setFromMatrix3(block);
        expectSameRotation(q, from3);

        Quaternion crossed;
        crossed.setFromMatrix3(m3);
        expectSameRotation(q.conjugated(), crossed);
    }
}

TEST(Quaternion, MatrixSpecialCases)
{
    Matrix4 id;
    id.setIdentity();
    Quaternion q(1, 2, 3, 4);
    q.setFromMatrix4(id);
    expectSameRotation(Quaternion(), q, 0.0f);
    q.set(1, 2, 3, 4);
    q.setFromMatrix4(Matrix4());
    expectSameRotation(Quaternion(), q, 0.0f);

    // The rotation the axis-angle matrix builder makes agrees with toMatrix3.
    Matrix4 r;
    r.setRotation(Vector3(0, 0.6f, 0.8f), 1.1f);
    q.setFromMatrix4(r);
    expectSameRotation(Quaternion(1.1f, Vector3(0, 0.6f, 0.8f)), q);

    const Matrix3 none = Quaternion(0, 0, 0, 0).toMatrix3();
    EXPECT_EQ(1.0f, none.get(0, 0));
    EXPECT_EQ(0.0f, none.get(0, 1));
}

// A half turn about (a, b, c) / sqrt 2 is 2 n n^T - I: two diagonal entries
// tie at 0. The first of the tied axes is the one read first, and so the
// component that comes out positive; which of q and -q comes out shows
// wherever the quaternion is read or blended without the sign flip.
TEST(Quaternion, HalfTurnFromMatrix3TakesTheFirstTiedAxisPositive)
{
    const float h = std::sqrt(0.5f);
    const struct {
        float m[9];
        Quaternion expected;
    } cases[] = {
        {{0, -1, 0, -1, 0, 0, 0, 0, -1}, Quaternion(h, -h, 0, 0)}, // x and y tie
        {{0, 0, -1, 0, -1, 0, -1, 0, 0}, Quaternion(h, 0, -h, 0)}, // x and z tie
        {{-1, 0, 0, 0, 0, -1, 0, -1, 0}, Quaternion(0, h, -h, 0)}, // y and z tie
    };
    for (const auto& c : cases) {
        Matrix3 m;
        for (int i = 0; i < 9; ++i)
            m.m[i] = c.m[i];
        Quaternion q;
        q.setFromMatrix3(m);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], q[i], 1e-6f)
                << "diagonal " << c.m[0] << ' ' << c.m[4] << ' ' << c.m[8] << ", component " << i;
    }
}

TEST(Quaternion, Arithmetic)
{
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    expectSameRotation(k, i * j, 0.0f);
    expectSameRotation(Quaternion(0, 0, 0, -1) * -1.0f, Quaternion(), 0.0f);
    EXPECT_EQ(-1.0f, (i * i).w);
    Quaternion n(0, 3, 0, 4);
    n.normalize();
    EXPECT_FLOAT_EQ(0.6f, n.y);
    Quaternion zero(0, 0, 0, 0);
    zero.normalize();
    EXPECT_EQ(0.0f, zero.w);
    Quaternion c(1, 2, 3, 4);
    c.conjugate();
    EXPECT_EQ(-2.0f, c.y);
    EXPECT_EQ(4.0f, c.w);

    const Quaternion q(1.3f, Vector3(1, 1, 0));
    const Quaternion back = Math::exp(Math::log(q));
    expectSameRotation(q, back);
    EXPECT_EQ(0.0f, Math::log(Quaternion()).x);
    EXPECT_EQ(1.0f, Math::exp(Quaternion(0, 0, 0, 0)).w);
}

TEST(Quaternion, Slerp)
{
    const Quaternion a(0.2f, Vector3(0, 0, 1));
    const Quaternion b(1.6f, Vector3(0, 0, 1));
    expectSameRotation(a, Quaternion::slerp(a, b, 0));
    expectSameRotation(b, Quaternion::slerp(a, b, 1));
    expectSameRotation(Quaternion(0.9f, Vector3(0, 0, 1)), Quaternion::slerp(a, b, 0.5f));
    // The shorter arc: -b is taken.
    const Quaternion flipped = Quaternion::slerp(a, b * -1.0f, 1);
    EXPECT_GT(flipped.dot(b), 0.0f);
    const Quaternion noFlip = Quaternion::slerpNoFlip(a, b * -1.0f, 1);
    EXPECT_LT(noFlip.dot(b), 0.0f);

    // Close rotations: plain componentwise lerp, not renormalised.
    const Quaternion c(0.25f, Vector3(0, 0, 1));
    const Quaternion mid = Quaternion::slerp(a, c, 0.5f);
    const Quaternion lerp = Quaternion::lerp(a, c, 0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lerp[i], mid[i]);

    expectSameRotation(Quaternion::slerpNoFlip(Quaternion::slerpNoFlip(a, b, 0.3f), c, 0.3f),
                       Quaternion::slerpTriple(a, b, c, 0.3f));
    expectSameRotation(a, Quaternion::slerpBilinear(a, b, a, b, 0.0f));

    // For rotations about one axis the tangent is the rotation itself.
    expectSameRotation(c, Quaternion::squadTangent(a, c, Quaternion(0.3f, Vector3(0, 0, 1))), 1e-4f);
}

TEST(Ray, SetNormalises)
{
    Ray r(Vector3(1, 2, 3), Vector3(0, 0, 5));
    EXPECT_EQ(Vector3(0, 0, 1), r.direction());
    r.fromPoints(Vector3(1, 1, 1), Vector3(1, 4, 1));
    EXPECT_EQ(Vector3(0, 1, 0), r.direction());
    EXPECT_EQ(Vector3(1, 1, 1), r.origin());
    r.set(Vector3(), Vector3());
    EXPECT_EQ(Vector3(), r.direction());
}

TEST(Ray, PlaneOperations)
{
    const Plane floor(Vector3(0, 1, 0), -1.0f);
    Vector3 hit;
    EXPECT_FALSE(floor.intersect(Ray(Vector3(0, 3, 0), Vector3(1, 0, 0)), hit));
    EXPECT_TRUE(floor.intersect(Ray(Vector3(0, 3, 0), Vector3(0, 1, 0)), hit)); // behind the origin
    expectNear(Vector3(0, 1, 0), hit);

    Ray reflected;
    EXPECT_TRUE(floor.reflectRay(Ray(Vector3(-1, 2, 0), Vector3(1, -1, 0)), reflected));
    expectNear(Vector3(0, 1, 0), reflected.origin());
    // reflect(v) = 2 (n.v) n - v.
    expectNear(Vector3(-1, -1, 0).normalized(), reflected.direction());
    EXPECT_FALSE(floor.reflectRay(Ray(Vector3(0, 3, 0), Vector3(0, 0, 1)), reflected));

    Ray line;
    EXPECT_FALSE(floor.intersectPlane(Plane(Vector3(0, 2, 0), 5.0f), line));
    const Plane others[] = {Plane(Vector3(1, 0, 0), -2.0f), Plane(Vector3(0, 0, 1), 3.0f),
                            Plane(Vector3(1, 1, 1).normalized(), -4.0f)};
    for (const Plane& other : others) {
        ASSERT_TRUE(floor.intersectPlane(other, line));
        EXPECT_NEAR(0.0f, floor.distance(line.origin()), 1e-5f);
        EXPECT_NEAR(0.0f, other.distance(line.origin()), 1e-5f);
        EXPECT_NEAR(0.0f, floor.distance(line.origin() + line.direction() * 3.0f), 1e-5f);
        EXPECT_NEAR(0.0f, other.distance(line.origin() + line.direction() * 3.0f), 1e-5f);
        EXPECT_NEAR(1.0f, line.direction().length(), 1e-6f);
    }
}

// The line's origin is the point of both planes whose coordinate is 0 on
// the axis the line runs along most (worked out by hand from the planes).
TEST(Ray, TwoPlanesMeetOnALineFromZeroOnItsLargestAxis)
{
    const struct {
        const char* name;
        Plane first, second;
        Vector3 origin;
    } cases[] = {
        {"along z", Plane(Vector3(0, 1, 0), -1.0f), Plane(Vector3(1, 0, 0), -2.0f), Vector3(2, 1, 0)},
        {"along y", Plane(Vector3(1, 0, 0), -2.0f), Plane(Vector3(0, 0, 1), 3.0f), Vector3(2, 0, -3)},
        {"along x", Plane(Vector3(0, 1, 0), -1.0f), Plane(Vector3(0, 0, 1), 3.0f), Vector3(0, 1, -3)},
        // Direction (1, 0, 0.5): x is the largest though z is larger than y.
        {"along x and a little z", Plane(Vector3(0, 1, 0), -1.0f), Plane(Vector3(-0.5f, 0, 1), 3.0f),
         Vector3(0, 1, -3)},
        // Direction (0, -1, 0.5): y is the largest though z is larger than x.
        {"along y and a little z", Plane(Vector3(1, 0, 0), -2.0f), Plane(Vector3(0, 0.5f, 1), 3.0f),
         Vector3(2, 0, -3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ray line;
        ASSERT_TRUE(c.first.intersectPlane(c.second, line));
        expectNear(c.origin, line.origin());
    }
}

TEST(Matrix, LookAtTurnsTheCameraAxes)
{
    const Vector3 eye(1, 2, 3), target(4, 2, -1), up(0, 1, 0);
    Matrix4 look;
    look.setLookAt(eye, target, up);
    expectNear(eye, look.transformPoint(Vector3()));
    // toMatrix4 is the transposed rotation: it turns the view direction onto -Z.
    const Vector3 f = (target - eye).normalized();
    Matrix4 rotation = look;
    rotation.at(0, 3) = rotation.at(1, 3) = rotation.at(2, 3) = 0;
    expectNear(Vector3(0, 0, -1), rotation.transformPoint(f));

    Matrix4 view;
    view.setViewLookAt(eye, target, up);
    expectNear(eye * -1.0f, view.transformPoint(Vector3()));
    Matrix4 viewRotation = view;
    viewRotation.at(0, 3) = viewRotation.at(1, 3) = viewRotation.at(2, 3) = 0;
    expectNear(f, viewRotation.transformPoint(Vector3(0, 0, -1)));
}
