/*
 * Checks the scalar helpers, the vector types and the plane on small cases worked out by hand.
 * Inputs are mostly chosen so that the arithmetic is exact and can be compared for equality;
 * results that involve a division or a square root go through a tolerance instead. Several cases
 * fix what happens at the edges, such as zero lengths, ties, swapped limits and parallel lines,
 * and callers can come to depend on those answers.
 */
#include "math/Plane.h"
#include "math/Scalar.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <gtest/gtest.h>

#include <limits>

using Math::Plane;
using Math::Vector2;
using Math::Vector3;
using Math::Vector4;

namespace {

// Compares component by component with an absolute tolerance, which suits the values near 1 used
// here.
void expectNear(const Vector3& expected, const Vector3& actual, float tolerance = 1e-6f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

}

TEST(Scalar, ClampTestsLowFirst)
{
    // The limits are swapped on purpose: 5 is below the low limit 10, so 10 comes back without
    // being held to the high limit 0.
    EXPECT_EQ(10.0f, Math::clamp(5.0f, 10.0f, 0.0f));
    EXPECT_EQ(10, Math::clamp(5, 10, 0));
    EXPECT_EQ(3.0f, Math::clamp(7.0f, 0.0f, 3.0f));
    EXPECT_EQ(2, Math::clamp(2, 0, 3));
}

TEST(Scalar, MinMaxGiveTheSecondOnTies)
{
    const float negZero = -0.0f;
    // 0.0 and -0.0 compare equal, so the sign bit is what reveals which argument was returned.
    EXPECT_TRUE(std::signbit(Math::min(0.0f, negZero)));
    EXPECT_TRUE(std::signbit(Math::max(0.0f, negZero)));
    EXPECT_EQ(4, Math::max(4, -2));
}

TEST(Scalar, Wrap)
{
    struct Case {
        float low, high, v, expected;
    };
    // Above the range the excess over low is taken modulo the width: for 5 in [2, 4], 3 mod 2 = 1
    // gives 3. Below it the shortfall is taken off high: 1.5 is 0.5 short, which gives 3.5. A
    // shortfall of a whole width leaves 0 to take off, hence the result 1 in the first case.
    const Case cases[] = {
        {0, 1, -1, 1},       // below the range the result can equal high
        {0, 1, 2, 0},        // above it the result lies in [low, high)
        {0, 1, 1, 1},        // high itself is returned unchanged
        {0, 1, 0.25f, 0.25f},
        {2, 4, 5, 3},
        {2, 4, 1.5f, 3.5f},
        {-1, 1, 3.5f, -0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, Math::wrap(c.low, c.high, c.v)) << c.low << " " << c.high << " " << c.v;
}

TEST(Scalar, DegToRadUsesTheSinglePrecisionConstant)
{
    EXPECT_EQ(180.0f * 0.017453292f, Math::degToRad(180.0f));
    EXPECT_EQ(2.5f, Math::lerp(0.0f, 10.0f, 0.25f));
}

TEST(Vector, DefaultsAndIndexing)
{
    EXPECT_EQ(Vector3(0, 0, 0), Vector3());
    // A default Vector4 has w = 1, unlike its x, so it is not a zero vector.
    const Vector4 v;
    EXPECT_EQ(1.0f, v.w);
    EXPECT_EQ(0.0f, v.x);
    Vector3 p(1, 2, 3);
    p[2] = 7;
    EXPECT_EQ(Vector3(1, 2, 7), p);
    Vector4 q(1, 2, 3, 4);
    q[3] = 9;
    EXPECT_EQ(9.0f, q.w);
    Vector2 r(5, 6);
    r[1] = 8;
    EXPECT_EQ(8.0f, r.y);
}

TEST(Vector, ZeroVectorsStayZeroWhenNormalised)
{
    Vector3 v;
    // Dividing by a length of 0 would give NaN, so a zero vector has to come through unchanged.
    v.normalize();
    EXPECT_EQ(Vector3(), v);
    EXPECT_EQ(0.0f, v.length());
    Vector2 w;
    w.normalize();
    EXPECT_EQ(0.0f, w.x);
    EXPECT_EQ(0.0f, w.y);
    EXPECT_EQ(0.0f, w.length());
}

TEST(Vector, Arithmetic)
{
    // The cross product is (2*6 - 3*(-5), 3*4 - 1*6, 1*(-5) - 2*4) = (27, 6, -13).
    const Vector3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(Vector3(27, 6, -13), a.cross(b));
    EXPECT_EQ(12.0f, a.dot(b));
    EXPECT_EQ(Vector3(4, -10, 18), a.multiply(b));
    EXPECT_EQ(Vector3(-1, -2, -3), a.negated());
    EXPECT_EQ(5.0f, Vector3(0, 3, 4).length());
    EXPECT_EQ(5.0f, Vector3(1, 1, 1).distance(Vector3(1, 4, 5)));
    Vector3 n(0, 3, 4);
    n.normalize();
    expectNear(Vector3(0, 0.6f, 0.8f), n);
    EXPECT_EQ(5.0f, Vector2(3, 4).length());
    EXPECT_EQ(Vector4(2, 4, 6, 8).x, (Vector4(1, 2, 3, 4) + Vector4(1, 2, 3, 4)).x);
    const Vector4 m = Vector4(1, 2, 3, 4).multiply(Vector4(2, 2, 2, 0.5f));
    EXPECT_EQ(2.0f, m.w);
    EXPECT_EQ(6.0f, m.z);
}

TEST(Vector, OrthonormalizeKeepsTheSecondDirection)
{
    Vector3 frame;
    Vector3 a(1, 1, 0);
    const Vector3 b(0, 0, 2);
    // The object receives the unit cross product of a and b: (1, 1, 0) x (0, 0, 2) = (2, -2, 0),
    // scaled to (h, -h, 0). The first argument is made unit in place, while b keeps its length of
    // 2.
    frame.orthonormalize(a, b);
    const float h = 1.0f / std::sqrt(2.0f);
    expectNear(Vector3(h, -h, 0), frame);
    expectNear(Vector3(h, h, 0), a);
    EXPECT_EQ(Vector3(0, 0, 2), b);
}

TEST(Plane, NormalizingAZeroNormalClearsD)
{
    Plane p(Vector3(0, 0, 0), 5.0f);
    p.normalize();
    EXPECT_EQ(0.0f, p.d);
    // The constructor from four numbers normalises, dividing d by the normal's length as well, so
    // 4 becomes 2 and the plane stays where it was. The one from a vector and d stores both as
    // given.
    const Plane q(0, 0, 2, 4);
    EXPECT_EQ(1.0f, q.c);
    EXPECT_EQ(2.0f, q.d);
    const Plane raw(Vector3(0, 0, 2), 4.0f);
    EXPECT_EQ(2.0f, raw.c);
}

TEST(Plane, ThroughThreePoints)
{
    const Plane p(Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1));
    expectNear(Vector3(0, 0, 1), p.normal());
    EXPECT_FLOAT_EQ(-1.0f, p.d);
    EXPECT_FLOAT_EQ(2.0f, p.distance(Vector3(5, 5, 3)));

    // The normal is (p1 - p0) x (p2 - p0) made unit, so the points' order
    // picks its side; every one of a, b, c and d is set.
    const float r = 1.0f / std::sqrt(3.0f);
    const struct {
        const char* name;
        Vector3 p0, p1, p2;
        float a, b, c, d;
    } cases[] = {
        {"slanted", Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), r, r, r, -r},
        {"turned over", Vector3(0, 0, 2), Vector3(0, 5, 2), Vector3(3, 0, 2), 0, 0, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Plane three(c.p0, c.p1, c.p2);
        EXPECT_NEAR(c.a, three.a, 1e-6f);
        EXPECT_NEAR(c.b, three.b, 1e-6f);
        EXPECT_NEAR(c.c, three.c, 1e-6f);
        EXPECT_NEAR(c.d, three.d, 1e-6f);
    }
}

TEST(Plane, IntersectRay)
{
    const Plane floor(Vector3(0, 1, 0), 0.0f);
    struct Case {
        Vector3 origin, direction;
        bool hit;
        Vector3 point;
    };
    // The direction's sign against the normal decides a hit, not the distance along the ray. A ray
    // running with the normal is refused, while one running against it is accepted even when the
    // point lies behind its origin.
    const Case cases[] = {
        {{1, 2, 3}, {0, -1, 0}, true, {1, 0, 3}},
        {{1, 2, 3}, {0, -2, 2}, true, {1, 0, 5}},
        {{1, 2, 3}, {1, 0, 0}, false, {}},  // parallel
        {{1, 2, 3}, {0, 1, 0}, false, {}},  // along the normal
        {{1, -2, 3}, {0, -1, 0}, true, {1, 0, 3}}, // hit behind the origin
    };
    for (const Case& c : cases) {
        Vector3 out(9, 9, 9);
        EXPECT_EQ(c.hit, floor.intersectRay(c.origin, c.direction, out));
        if (c.hit)
            expectNear(c.point, out);
    }
}

TEST(Plane, IntersectLineSphereAndReflect)
{
    const Plane floor(Vector3(0, 1, 0), -1.0f);
    Vector3 out;
    // The line runs on past its second point: from y = 5 through y = 3 it reaches the plane at y =
    // 1, twice the distance between the points.
    EXPECT_TRUE(floor.intersectLine(Vector3(0, 5, 0), Vector3(0, 3, 0), out));
    expectNear(Vector3(0, 1, 0), out);
    // A line parallel to the plane also returns true and yields its first point, so the result
    // alone does not show that the planes meet there.
    EXPECT_TRUE(floor.intersectLine(Vector3(0, 5, 0), Vector3(2, 5, 0), out));
    EXPECT_EQ(Vector3(0, 5, 0), out);

    Vector3 a, b;
    EXPECT_FALSE(floor.intersectSphere(Vector3(0, 3, 0), 1.5f, a, b));
    EXPECT_TRUE(floor.intersectSphere(Vector3(0, 2, 0), 2.0f, a, b));
    // The two points lie on the normal through the centre, 0.5 to either side of it, with the one
    // on the normal's side first.
    expectNear(Vector3(0, 2.5f, 0), a);
    expectNear(Vector3(0, 1.5f, 0), b);

    // The normal's length of 2 must not affect the result: with a unit n, 2 (n.v) n - v = (-1, 1,
    // 0), which is then returned at unit length.
    EXPECT_TRUE(Plane(Vector3(0, 2, 0), 0.0f).reflect(Vector3(1, 1, 0), out));
    const float h = 1.0f / std::sqrt(2.0f);
    expectNear(Vector3(-h, h, 0), out);

    // The result matches (a x b) x b: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0). Given a plane, its
    // normal takes the place of b.
    EXPECT_TRUE(Math::doubleCross(Vector3(1, 0, 0), Vector3(0, 1, 0), out));
    EXPECT_EQ(Vector3(-1, 0, 0), out);
    EXPECT_TRUE(Math::doubleCross(Vector3(1, 0, 0), floor, out));
    EXPECT_EQ(Vector3(-1, 0, 0), out);
}
