/*
 * Checks the view frustum, the axis-aligned box and the sphere against values worked out by hand,
 * edge cases included. The frustum tests share a box-shaped frustum, so a point's signed distance
 * to a plane can be read off its coordinates. Sphere and box cases go through both the frustum's
 * own test and the volume's isVisible, and the two must agree. The later tests pin down which
 * comparisons count touching as inside and which do not.
 */
#include "vis/BoundingBox.h"
#include "vis/BoundingSphere.h"
#include "vis/Frustum.h"

#include <gtest/gtest.h>

#include <cmath>

using Math::Plane;
using Math::Vector3;
using Vis::BoundingBox;
using Vis::BoundingSphere;
using Vis::Frustum;

namespace {

// The box -4 <= x <= 4, -2 <= y <= 2, 1 <= z <= 10, with unit normals
// pointing inwards: every distance is exact.
Frustum boxFrustum()
{
    // A plane is a normal and an offset d, and a point is inside where the dot product with the
    // normal plus d is not negative. For x = -5 the left plane gives -5 + 4 = -1, so the point is
    // outside by 1.
    Frustum f;
    f.setPlane(Frustum::kLeft, Plane(Vector3(1, 0, 0), 4));
    f.setPlane(Frustum::kRight, Plane(Vector3(-1, 0, 0), 4));
    f.setPlane(Frustum::kTop, Plane(Vector3(0, -1, 0), 2));
    f.setPlane(Frustum::kBottom, Plane(Vector3(0, 1, 0), 2));
    f.setPlane(Frustum::kNear, Plane(Vector3(0, 0, 1), -1));
    f.setPlane(Frustum::kFar, Plane(Vector3(0, 0, -1), 10));
    return f;
}

}

TEST(Frustum, StartsWithZeroPlanesAndNormalizes)
{
    Frustum f;
    for (int i = 0; i < Frustum::kPlaneCount; ++i)
        EXPECT_EQ(0.0f, f.plane(i).normal().length());
    // The normal (0, 3, 4) has length 5, so the whole plane is divided by 5: b becomes 3 / 5 = 0.6
    // and d becomes 10 / 5 = 2. Scaling d along with the normal keeps the plane where it was.
    f.plane(2) = Plane(Vector3(0, 3, 4), 10);
    f.normalize();
    EXPECT_FLOAT_EQ(0.6f, f.plane(2).b);
    EXPECT_FLOAT_EQ(2.0f, f.plane(2).d);
}

TEST(Frustum, PointsAndSpheres)
{
    const Frustum f = boxFrustum();
    struct Case {
        const char* name;
        Vector3 center;
        float radius;
        bool visible;
    };
    // A sphere is out of view once its center lies further outside one plane than its radius;
    // exactly the radius still counts as visible. Center x = -5 gives distance -1 against radius 1
    // and is seen, while -5.001 gives -1.001 and is not.
    const Case cases[] = {
        {"inside", {0, 0, 5}, 1, true},
        {"center on a plane, radius 0", {-4, 0, 5}, 0, true},
        {"just beyond the radius of the left plane", {-5.001f, 0, 5}, 1, false},
        {"touching the left plane from outside", {-5, 0, 5}, 1, true},
        {"partly outside", {4.5f, 0, 5}, 1, true},
        {"behind the near plane", {0, 0, -3}, 2, false},
        {"beyond the far plane", {0, 0, 12}, 1.5f, false},
        {"reaching in past the top", {0, 3, 5}, 1.5f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.visible, f.containsSphere(c.center, c.radius)) << c.name;
        EXPECT_EQ(c.visible, BoundingSphere(c.center, c.radius).isVisible(f)) << c.name;
    }
    EXPECT_TRUE(f.containsPoint(Vector3(-4, 2, 1)));  // on three planes
    EXPECT_FALSE(f.containsPoint(Vector3(0, 0, 0.5f)));
    // Both ends have to be inside: the second segment starts in the frustum but ends at x = 5,
    // past the right plane at 4.
    EXPECT_TRUE(f.containsSegment(Vector3(0, 0, 1), Vector3(3, 1, 9)));
    EXPECT_FALSE(f.containsSegment(Vector3(0, 0, 1), Vector3(5, 1, 9)));
}

TEST(Frustum, Boxes)
{
    const Frustum f = boxFrustum();
    struct Case {
        const char* name;
        Vector3 min, max;
        bool visible;
    };
    // A box is out of view when even its innermost corner is outside some plane by the tolerance
    // of 0.1 or more. The box ending at x = -4.05 is only 0.05 outside the left plane, so it stays
    // visible. The last box crosses the right and top planes, but its corner (3, 1, 2) is inside
    // both.
    const Case cases[] = {
        {"inside", {-1, -1, 2}, {1, 1, 3}, true},
        {"holding the whole frustum", {-100, -100, -100}, {100, 100, 100}, true},
        {"straddling the right plane", {3, -1, 2}, {6, 1, 3}, true},
        {"wholly left", {-9, -1, 2}, {-5, 1, 3}, false},
        {"wholly behind", {-1, -1, -5}, {1, 1, 0.5f}, false},
        {"wholly beyond the far plane", {-1, -1, 11}, {1, 1, 12}, false},
        {"outside by less than the tolerance", {-6, -1, 2}, {-4.05f, 1, 3}, true},
        {"outside two planes but no single one", {3, 1, 2}, {6, 5, 3}, true},
    };
    for (const Case& c : cases) {
        const BoundingBox box(c.min, c.max);
        EXPECT_EQ(c.visible, box.isVisible(f)) << c.name;
        EXPECT_EQ(c.visible, f.containsBox(box.center(), box.extents())) << c.name;
    }

    // Exactly the tolerance outside a plane through the origin is outside,
    // a step less is in view: a box 1/64 wide in x whose nearest corner is at
    // -0.1 or the float next to it toward 0 (both sums exact).
    Frustum throughOrigin = boxFrustum();
    // With d = 0 the plane's offset adds no rounding, so the test can tell two neighbouring floats
    // apart right at the tolerance.
    throughOrigin.setPlane(Frustum::kLeft, Plane(Vector3(1, 0, 0), 0));
    const float half = 1.0f / 128.0f;
    EXPECT_FALSE(throughOrigin.containsBox(Vector3(-0.1f - half, 0, 5), Vector3(half, 1, 1)));
    EXPECT_TRUE(throughOrigin.containsBox(Vector3(std::nextafter(-0.1f, 0.0f) - half, 0, 5), Vector3(half, 1, 1)));
}

TEST(BoundingBox, Construction)
{
    // Extents are half sizes, so a box of 2 by 4 by 6 has extents (1, 2, 3).
    BoundingBox b(Vector3(0, 0, 0), Vector3(2, 4, 6));
    EXPECT_EQ(Vector3(1, 2, 3), b.center());
    EXPECT_EQ(Vector3(1, 2, 3), b.extents());
    EXPECT_EQ(Vector3(0, 0, 0), b.minCorner());
    EXPECT_EQ(Vector3(2, 4, 6), b.maxCorner());
    // The largest half size, 3, is taken for each axis.
    b.makeCube();
    EXPECT_EQ(Vector3(3, 3, 3), b.extents());

    // A vector and a single number mean a center and a half size, not two corners.
    const BoundingBox cube(Vector3(1, 1, 1), 0.5f);
    EXPECT_EQ(Vector3(0.5f, 0.5f, 0.5f), cube.extents());
    const BoundingBox empty;
    EXPECT_EQ(Vector3(), empty.extents());

    Vector3 corners[8];
    BoundingBox(Vector3(0, 0, 0), Vector3(1, 2, 3)).corners(corners);
    // The order matters to callers: bit 0 of the index picks the high x, bit 1 the high y and bit
    // 2 the high z, so corner 5 is (1, 0, 3).
    const Vector3 expected[8] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0},
                                 {0, 0, 3}, {1, 0, 3}, {0, 2, 3}, {1, 2, 3}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], corners[i]) << i;

    // Eight corners and nothing past them: the caller's next value is kept.
    struct {
        Vector3 corners[8];
        Vector3 next;
    } laidOut;
    laidOut.next.set(7, 7, 7);
    BoundingBox(Vector3(0, 0, 0), Vector3(1, 2, 3)).corners(laidOut.corners);
    EXPECT_EQ(Vector3(1, 2, 3), laidOut.corners[7]);
    EXPECT_EQ(Vector3(7, 7, 7), laidOut.next);
}

TEST(BoundingBox, Containment)
{
    // Containment in a box is strict, so touching a face already fails. That is why the segment
    // ending at y = 4, the box starting at x = 0 and the sphere of radius 1, which reaches both x
    // = 0 and x = 2, are rejected.
    const BoundingBox b(Vector3(0, 0, 0), Vector3(2, 4, 6));
    EXPECT_TRUE(b.containsPoint(Vector3(1, 1, 1)));
    EXPECT_FALSE(b.containsPoint(Vector3(2, 1, 1))); // on a face
    EXPECT_FALSE(b.containsPoint(Vector3(1, 1, 6.5f)));
    EXPECT_TRUE(b.containsSegment(Vector3(0.5f, 0.5f, 0.5f), Vector3(1.5f, 3.5f, 5.5f)));
    EXPECT_FALSE(b.containsSegment(Vector3(0.5f, 0.5f, 0.5f), Vector3(1.5f, 4, 5.5f)));
    EXPECT_TRUE(b.containsBox(BoundingBox(Vector3(0.5f, 1, 1), Vector3(1.5f, 3, 5))));
    EXPECT_FALSE(b.containsBox(BoundingBox(Vector3(0, 1, 1), Vector3(1.5f, 3, 5))));
    EXPECT_TRUE(b.containsSphere(BoundingSphere(Vector3(1, 2, 3), 0.5f)));
    EXPECT_FALSE(b.containsSphere(BoundingSphere(Vector3(1, 2, 3), 1.0f)));

    // A sphere of radius 0.5 or a box that leaves the box on one side only,
    // each side of each axis.
    const struct {
        const char* name;
        Vector3 center;
        bool contained;
    } sides[] = {
        {"inside near every face", {1.4f, 3.4f, 5.4f}, true},
        {"inside near the low faces", {0.6f, 0.6f, 0.6f}, true},
        {"out past x = 2", {1.7f, 2, 3}, false},
        {"out past x = 0", {0.3f, 2, 3}, false},
        {"out past y = 4", {1, 3.7f, 3}, false},
        {"out past y = 0", {1, 0.3f, 3}, false},
        {"out past z = 6", {1, 2, 5.7f}, false},
        {"out past z = 0", {1, 2, 0.3f}, false},
    };
    // A box of half size 0.5 reaches as far along each axis as a sphere of radius 0.5, so one
    // table serves both. Center x = 1.7 reaches 2.2 and is out; 1.4 reaches 1.9 and stays in.
    for (const auto& c : sides) {
        EXPECT_EQ(c.contained, b.containsSphere(BoundingSphere(c.center, 0.5f))) << c.name;
        EXPECT_EQ(c.contained, b.containsBox(BoundingBox(c.center, 0.5f))) << c.name;
    }
}

TEST(BoundingSphere, Tests)
{
    // A point on the surface counts as inside, but two spheres must truly overlap: with radii 1 +
    // 1 = 2, centers 2 apart do not intersect and centers 1.9 apart do.
    const BoundingSphere unit;
    EXPECT_EQ(1.0f, unit.radius());
    EXPECT_EQ(Vector3(), unit.center());
    EXPECT_TRUE(unit.containsPoint(Vector3(0, 1, 0))); // on the surface
    EXPECT_FALSE(unit.containsPoint(Vector3(0, 1.01f, 0)));
    EXPECT_FALSE(unit.containsSegment(Vector3(), Vector3(2, 0, 0)));
    EXPECT_FALSE(unit.intersectsSphere(BoundingSphere(Vector3(2, 0, 0), 1))); // touching
    EXPECT_TRUE(unit.intersectsSphere(BoundingSphere(Vector3(1.9f, 0, 0), 1)));

    // The box counts as the sphere of its largest half size (3 here).
    BoundingBox box;
    box.setCenter(Vector3(4, 0, 0));
    box.setExtents(Vector3(1, 3, 2));
    // The centers are 4 apart and the radii add up to 1 + 3 = 4, which is only touching. Moving
    // the sphere to x = 0.5 makes the distance 3.5, an overlap.
    EXPECT_FALSE(unit.intersectsBox(box));
    EXPECT_TRUE(BoundingSphere(Vector3(0.5f, 0, 0), 1).intersectsBox(box));

    BoundingSphere copy = unit;
    copy.set(Vector3(1, 2, 3), 4);
    EXPECT_EQ(1.0f, unit.radius());
    EXPECT_EQ(4.0f, copy.radius());
    EXPECT_EQ(Vector3(1, 2, 3), copy.center());
}
