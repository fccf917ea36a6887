/*
 * Answers containment questions about an axis-aligned box by reducing them to containsPoint, whose
 * strict comparison therefore governs them all; visibility is left to the frustum.
 */
#include "vis/BoundingBox.h"

#include "math/Scalar.h"
#include "vis/BoundingSphere.h"
#include "vis/Frustum.h"

namespace Vis {

void BoundingBox::makeCube()
{
    const float largest = Math::max(Math::max(m_extents.x, m_extents.y), m_extents.z);
    m_extents.set(largest, largest, largest);
}

bool BoundingBox::containsPoint(const Math::Vector3& p) const
{
    // The negated test also rejects a NaN coordinate.
    for (int k = 0; k < 3; ++k)
        if (!(Math::abs(p[k] - m_center[k]) < m_extents[k]))
            return false;
    return true;
}

bool BoundingBox::containsSegment(const Math::Vector3& a, const Math::Vector3& b) const
{
    return containsPoint(a) && containsPoint(b);
}

bool BoundingBox::containsBox(const BoundingBox& other) const
{
    // Two opposite corners hold the extremes on every axis, so the other six need no test.
    return containsPoint(other.minCorner()) && containsPoint(other.maxCorner());
}

bool BoundingBox::containsSphere(const BoundingSphere& sphere) const
{
    const float r = sphere.radius();
    const Math::Vector3 half(r, r, r);
    return containsPoint(sphere.center() - half) && containsPoint(sphere.center() + half);
}

void BoundingBox::corners(Math::Vector3 (&out)[8]) const
{
    const Math::Vector3 lo = minCorner();
    const Math::Vector3 hi = maxCorner();
    // Bits 0, 1 and 2 of i pick the high side of x, y and z: corner 5 is hi.x, lo.y, hi.z.
    for (int i = 0; i < 8; ++i)
        out[i].set((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
}

bool BoundingBox::isVisible(const Frustum& frustum) const
{
    return frustum.containsBox(m_center, m_extents);
}

}
