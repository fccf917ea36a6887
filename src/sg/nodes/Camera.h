#pragma once

#include "core/CreatorRegistry.h"
#include "rend/SceneInterface.h"
#include "sg/Node.h"
#include "vis/Frustum.h"

#include <istream>
#include <ostream>

namespace SG {

// A scene node whose world transform is the eye; it draws nothing. The
// renderer builds its projection from the few numbers of each kind.
// The view is HPB(-heading, -pitch, -bank) of the summed world angles, with
// the negated world position: the heading first, then pitch and bank about
// the world's X and Z axes. With two angles set that is not the inverse of
// the node's own rotation (heading 90, pitch -30 looks level along +x,
// rolled, where a model of those angles points 30 degrees up); stored scenes
// were made with this view, so it is kept.
class Camera : public Node, public virtual Rend::SceneCamera {
public:
    virtual void computeFrustumPlanes(Vis::Frustum& frustum) const = 0;
};

class PerspectiveCamera : public Camera, public virtual Rend::ScenePerspectiveCamera {
public:
    // The smaller as near (at least 0.000001), the larger as far (at least near + 1).
    void setNearFar(float a, float b);
    // Degrees, clamped to 1 to 179.
    void setFieldOfView(float degrees);
    float getNear() const override { return m_near; }
    float getFar() const override { return m_far; }
    float getFieldOfView() const override { return m_fieldOfView; }

    // The six planes through the corners of the view volume, inward, in the
    // slots of the frustum the renderer extracts after setCamera of this
    // camera: from the same view (world position and summed angles) and the
    // renderer's viewport (aspect 1 without one).
    void computeFrustumPlanes(Vis::Frustum& frustum) const override;
    // Corner i: far when bit 2 is set, up when bit 1 is set, left when bit 0
    // is set; the view looks along its -Z axis.
    void computeCorners(Math::Vector3 corners[8]) const;

    // The node record, then near, far and field of view, stored as read.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_near = 1.0f;
    float m_far = 256.0f;
    float m_fieldOfView = 45.0f;
};

class OrthographicCamera : public Camera, public virtual Rend::SceneOrthographicCamera {
public:
    // Each stores max(value, 1).
    void setWidth(float width);
    void setHeight(float height);
    void setFar(float far);
    float getWidth() const override { return m_width; }
    float getHeight() const override { return m_height; }
    float getFar() const override { return m_far; }

    // Leaves the frustum as it is: the renderer extracts it from the matrices.
    void computeFrustumPlanes(Vis::Frustum&) const override {}

    // The node record, then width, height and far, stored as read.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_width = 256.0f;
    float m_height = 256.0f;
    float m_far = 256.0f;
};

using PerspectiveCameraCreator = Core::TypedCreator<PerspectiveCamera>;
using OrthographicCameraCreator = Core::TypedCreator<OrthographicCamera>;

}
