/*
 * Holds the few numbers a projection is built from and, for the perspective kind, works out the
 * view volume on the CPU. The corners come from the world position, the summed angles and the
 * viewport's aspect, and the frustum planes are then laid through those corners. The setters clamp
 * what they are given, while the stream functions pass the numbers through unchanged.
 */
#include "sg/nodes/Camera.h"

#include "core/Streamable.h"
#include "math/Matrix4.h"
#include "math/Plane.h"
#include "rend/Renderer.h"

#include <algorithm>
#include <cmath>

namespace SG {

namespace {

float degToRad(float degrees)
{
    return degrees * 3.14159265f / 180.0f;
}

}

void PerspectiveCamera::setNearFar(float a, float b)
{
    // The arguments may come in either order: (10, 2) gives near 2 and far 10, and (0, 0) gives
    // near 0.000001 and far just above 1.
    m_near = std::max(std::min(a, b), 0.000001f);
    m_far = std::max(std::max(a, b), m_near + 1.0f);
}

void PerspectiveCamera::setFieldOfView(float degrees)
{
    m_fieldOfView = std::clamp(degrees, 1.0f, 179.0f);
}

// The axes are the rows of the rotation the renderer loads as the view: the
// rows of the world matrix would mirror a turned camera and carry its scale.
void PerspectiveCamera::computeCorners(Math::Vector3 corners[8]) const
{
    const Math::Vector3& p = getWorldPosition();
    const Math::Vector3& angles = getWorldRotation();
    Math::Matrix4 view;
    view.setRotationHPB(-angles.x, -angles.y, -angles.z);
    const auto row = [&view](int i) { return Math::Vector3(view.get(i, 0), view.get(i, 1), view.get(i, 2)); };
    const Math::Vector3 x = row(0), y = row(1), back = row(2);
    float aspect = 1.0f;
    if (const Rend::Renderer* renderer = Rend::Renderer::instance) {
        const int width = renderer->getViewportWidth(), height = renderer->getViewportHeight();
        // A viewport with no width or height keeps the aspect at 1, which also avoids a division
        // by zero.
        if (width >= 1 && height >= 1)
            aspect = static_cast<float>(width) / static_cast<float>(height);
    }
    // The horizontal half extent is the vertical one times the aspect, as in
    // the projection the renderer loads.
    const float v = std::tan(degToRad(m_fieldOfView / 2.0f));
    const float h = v * aspect;
    for (int i = 0; i < 8; ++i) {
        // Corner 5 has bits 2 and 0 set and bit 1 clear, so it is the far, lower, left one.
        const float d = (i & 4) ? m_far : m_near;
        const float s1 = (i & 2) ? 1.0f : -1.0f;
        const float s2 = (i & 1) ? -1.0f : 1.0f;
        corners[i] = p - back * d + y * (d * v * s1) + x * (d * h * s2);
    }
}

void PerspectiveCamera::computeFrustumPlanes(Vis::Frustum& frustum) const
{
    Math::Vector3 c[8];
    computeCorners(c);
    // Each row names three corners that share one bit value, giving left, right, top, bottom, near
    // and far. Their order sets which way the normal points, so swapping two would turn that plane
    // outward.
    const int order[6][3] = {{5, 3, 1}, {2, 4, 0}, {3, 6, 2}, {4, 1, 0}, {1, 2, 0}, {6, 5, 4}};
    for (int plane = 0; plane < 6; ++plane) {
        Math::Plane p;
        p.set(c[order[plane][0]], c[order[plane][1]], c[order[plane][2]]);
        frustum.setPlane(plane, p);
    }
}

void PerspectiveCamera::read(std::istream& in)
{
    Node::read(in);
    Core::readF32(in, m_near);
    Core::readF32(in, m_far);
    Core::readF32(in, m_fieldOfView);
}

void PerspectiveCamera::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_near);
    Core::writeF32(out, m_far);
    Core::writeF32(out, m_fieldOfView);
}

void OrthographicCamera::read(std::istream& in)
{
    Node::read(in);
    Core::readF32(in, m_width);
    Core::readF32(in, m_height);
    Core::readF32(in, m_far);
}

void OrthographicCamera::write(std::ostream& out) const
{
    Node::write(out);
    Core::writeF32(out, m_width);
    Core::writeF32(out, m_height);
    Core::writeF32(out, m_far);
}

void OrthographicCamera::setWidth(float width)
{
    m_width = std::max(width, 1.0f);
}

void OrthographicCamera::setHeight(float height)
{
    m_height = std::max(height, 1.0f);
}

void OrthographicCamera::setFar(float far)
{
    m_far = std::max(far, 1.0f);
}

}
