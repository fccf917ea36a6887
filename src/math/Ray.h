#pragma once

#include "math/Vector3.h"

namespace Math {

// A half-line; the direction is unit length once set (a zero one stays zero).
class Ray {
public:
    Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction) { set(origin, direction); }

    void set(const Vector3& origin, const Vector3& direction)
    {
        m_origin = origin;
        m_direction = direction.normalized();
    }
    void fromPoints(const Vector3& a, const Vector3& b) { set(a, b - a); }

    const Vector3& origin() const { return m_origin; }
    const Vector3& direction() const { return m_direction; }

private:
    Vector3 m_origin;
    Vector3 m_direction;
};

}
