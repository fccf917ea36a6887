#pragma once

#include "math/Plane.h"
#include "math/Vector3.h"

#include <cassert>

namespace Vis {

// Six planes whose normals point into the view volume; a point is inside a
// plane when its distance is not negative.
class Frustum {
public:
    // Plane slots.
    enum : int { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3, kNear = 4, kFar = 5, kPlaneCount = 6 };

    void setPlane(int i, const Math::Plane& plane)
    {
        assert(i >= 0 && i < kPlaneCount);
        m_planes[i] = plane;
    }
    Math::Plane& plane(int i)
    {
        assert(i >= 0 && i < kPlaneCount);
        return m_planes[i];
    }
    const Math::Plane& plane(int i) const
    {
        assert(i >= 0 && i < kPlaneCount);
        return m_planes[i];
    }
    void normalize();

    bool containsPoint(const Math::Vector3& p) const;
    bool containsSegment(const Math::Vector3& a, const Math::Vector3& b) const;
    // False at the first plane with the whole sphere on its outer side.
    bool containsSphere(const Math::Vector3& center, float radius) const
    {
        for (const Math::Plane& p : m_planes)
            if (p.distance(center) < -radius)
                return false;
        return true;
    }
    // False only when all eight corners lie more than 0.1 outside one plane.
    bool containsBox(const Math::Vector3& center, const Math::Vector3& extents) const;

private:
    Math::Plane m_planes[kPlaneCount];
};

}
