#pragma once

#include "math/Vector3.h"
#include "vis/Bounds.h"

namespace Vis {

class BoundingBox;

class BoundingSphere : public Bounds {
public:
    BoundingSphere() = default;
    BoundingSphere(const Math::Vector3& center, float radius) : m_center(center), m_radius(radius) {}

    void set(const Math::Vector3& center, float radius)
    {
        m_center = center;
        m_radius = radius;
    }
    void setCenter(const Math::Vector3& center) { m_center = center; }
    const Math::Vector3& center() const { return m_center; }
    void setRadius(float radius) { m_radius = radius; }
    float radius() const { return m_radius; }

    bool isVisible(const Frustum& frustum) const override;
    // A point on the surface is contained.
    bool containsPoint(const Math::Vector3& p) const;
    bool containsSegment(const Math::Vector3& a, const Math::Vector3& b) const;
    // Spheres that only touch do not intersect.
    bool intersectsSphere(const BoundingSphere& other) const;
    // The box counts as the sphere of its largest half size.
    bool intersectsBox(const BoundingBox& box) const;

private:
    Math::Vector3 m_center;
    float m_radius = 1.0f;
};

}
