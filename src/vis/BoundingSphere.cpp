/*
 * Answers containment and overlap by comparing center distances with radii, and hands visibility
 * to the frustum.
 */
#include "vis/BoundingSphere.h"

#include "math/Scalar.h"
#include "vis/BoundingBox.h"
#include "vis/Frustum.h"

namespace Vis {

bool BoundingSphere::isVisible(const Frustum& frustum) const
{
    return frustum.containsSphere(m_center, m_radius);
}

bool BoundingSphere::containsPoint(const Math::Vector3& p) const
{
    return m_radius >= m_center.distance(p);
}

bool BoundingSphere::containsSegment(const Math::Vector3& a, const Math::Vector3& b) const
{
    // A sphere is convex, so both ends inside put the whole segment inside.
    return containsPoint(a) && containsPoint(b);
}

bool BoundingSphere::intersectsSphere(const BoundingSphere& other) const
{
    return m_radius + other.m_radius > m_center.distance(other.m_center);
}

bool BoundingSphere::intersectsBox(const BoundingBox& box) const
{
    const Math::Vector3& e = box.extents();
    // With radius 1 and half sizes 1, 2 and 3, the limit is a center distance of 4 in every
    // direction.
    const float largest = Math::max(Math::max(e.x, e.y), e.z);
    return m_radius + largest > m_center.distance(box.center());
}

}
