#include "vis/Frustum.h"

#include "vis/BoundingBox.h"

namespace Vis {

namespace {

constexpr float kBoxTolerance = 0.1f;

}

void Frustum::normalize()
{
    for (Math::Plane& p : m_planes)
        p.normalize();
}

bool Frustum::containsPoint(const Math::Vector3& p) const
{
    for (const Math::Plane& plane : m_planes)
        if (!(plane.distance(p) >= 0.0f))
            return false;
    return true;
}

bool Frustum::containsSegment(const Math::Vector3& a, const Math::Vector3& b) const
{
    return containsPoint(a) && containsPoint(b);
}

bool Frustum::containsBox(const Math::Vector3& center, const Math::Vector3& extents) const
{
    BoundingBox box;
    box.setCenter(center);
    box.setExtents(extents);
    Math::Vector3 corners[8];
    box.corners(corners);
    // The half-space behind a plane is convex: a box with every corner there
    // is wholly outside. Anything else may be in view.
    for (const Math::Plane& plane : m_planes) {
        bool allOutside = true;
        for (const Math::Vector3& c : corners)
            if (plane.distance(c) > -kBoxTolerance) {
                allOutside = false;
                break;
            }
        if (allOutside)
            return false;
    }
    return true;
}

}
