#pragma once

#include "math/Vector3.h"
#include "vis/Bounds.h"

namespace Vis {

class BoundingSphere;

// Axis-aligned box: a center and the half sizes along x, y and z.
class BoundingBox : public Bounds {
public:
    BoundingBox() = default;
    BoundingBox(const Math::Vector3& min, const Math::Vector3& max) { setMinMax(min, max); }
    BoundingBox(const Math::Vector3& center, float extent) { setCenterAndExtent(center, extent); }

    void setMinMax(const Math::Vector3& min, const Math::Vector3& max)
    {
        m_extents = (max - min) * 0.5f;
        m_center = min + m_extents;
    }
    void setCenterAndExtent(const Math::Vector3& center, float extent)
    {
        m_center = center;
        m_extents.set(extent, extent, extent);
    }
    void setCenter(const Math::Vector3& center) { m_center = center; }
    const Math::Vector3& center() const { return m_center; }
    void setExtents(const Math::Vector3& extents) { m_extents = extents; }
    const Math::Vector3& extents() const { return m_extents; }
    Math::Vector3 minCorner() const { return m_center - m_extents; }
    Math::Vector3 maxCorner() const { return m_center + m_extents; }

    // All three extents become the largest of them.
    void makeCube();
    // Strict: a point on a face is outside.
    bool containsPoint(const Math::Vector3& p) const;
    bool containsSegment(const Math::Vector3& a, const Math::Vector3& b) const;
    bool containsBox(const BoundingBox& other) const;
    bool containsSphere(const BoundingSphere& sphere) const;
    // x changes fastest, then y, then z; - and + are center -/+ extent.
    void corners(Math::Vector3 (&out)[8]) const;

    bool isVisible(const Frustum& frustum) const override;

private:
    Math::Vector3 m_center;
    Math::Vector3 m_extents;
};

}
