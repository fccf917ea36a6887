#pragma once

#include "core/Node.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "rend/SceneInterface.h"

#include <cstdint>

namespace SG {

// Base of every scene node: a transform relative to the parent and the world
// values derived from it, plus the flags the renderer and the collectors
// read. Matrices are all zero until the first updateTransform.
class Node : public Core::Node, public virtual Rend::SceneTransform {
public:
    Node() = default;

    // Scene trees are not walked by the initialisation walk.
    void init() override {}
    void release() override {}

    // local = T(position) T(pivot) R S(scale) T(-pivot) with
    // R = RotY(heading) RotX(pitch) RotZ(bank); world values from the parent's
    // when the parent is a scene node. Setters store only: the matrices
    // change at the next update.
    void updateTransform();

    const Math::Vector3& getPivotPoint() const { return m_pivotPoint; }
    void setPivotPoint(const Math::Vector3& v) { m_pivotPoint = v; }
    const Math::Vector3& getPosition() const { return m_position; }
    void setPosition(const Math::Vector3& v) { m_position = v; }
    const Math::Vector3& getScale() const { return m_scale; }
    void setScale(const Math::Vector3& v) { m_scale = v; }
    // Heading, pitch, bank in radians.
    const Math::Vector3& getRotation() const { return m_rotation; }
    void setRotation(const Math::Vector3& v) { m_rotation = v; }
    const Math::Matrix4& getLocalMatrix() const { return m_localMatrix; }

    const Math::Vector3& getWorldPosition() const override { return m_worldPosition; }
    const Math::Vector3& getWorldScale() const { return m_worldScale; }
    // The plain sum of the angles on the path from the root.
    const Math::Vector3& getWorldRotation() const override { return m_worldRotation; }
    const Math::Matrix4& getWorldMatrix() const { return m_worldMatrix; }

    // Rows 0, 1, 2 of the local and world matrices.
    Math::Vector3 getLocalAxisX() const { return row(m_localMatrix, 0); }
    Math::Vector3 getLocalAxisY() const { return row(m_localMatrix, 1); }
    Math::Vector3 getLocalAxisZ() const { return row(m_localMatrix, 2); }
    Math::Vector3 getWorldAxisX() const { return row(m_worldMatrix, 0); }
    Math::Vector3 getWorldAxisY() const override { return row(m_worldMatrix, 1); }
    Math::Vector3 getWorldAxisZ() const override { return row(m_worldMatrix, 2); }

    float getCameraDistance() const { return m_cameraDistance; }
    void setCameraDistance(float distance) { m_cameraDistance = distance; }
    bool isLit() const override { return m_lit != 0; }
    void setLit(bool lit) { m_lit = lit ? 1 : 0; }
    bool isDrawable() const { return m_drawable != 0; }
    void setDrawable(bool drawable) { m_drawable = drawable ? 1 : 0; }
    bool isTransparent() const { return m_transparent != 0; }
    void markTransparent() { m_transparent = 1; }
    void clearTransparent() { m_transparent = 0; }
    bool castsShadows() const override { return m_shadowCaster != 0; }
    void setShadowCaster(bool caster) { m_shadowCaster = caster ? 1 : 0; }

private:
    static Math::Vector3 row(const Math::Matrix4& m, int i)
    {
        return Math::Vector3(m.get(i, 0), m.get(i, 1), m.get(i, 2));
    }

    Math::Vector3 m_pivotPoint{0, 0, 0};
    Math::Vector3 m_position{0, 0, 0};
    Math::Vector3 m_scale{1, 1, 1};
    Math::Vector3 m_rotation{0, 0, 0};
    Math::Matrix4 m_localMatrix;
    Math::Vector3 m_worldPosition{0, 0, 0};
    Math::Vector3 m_worldScale{1, 1, 1};
    Math::Vector3 m_worldRotation{0, 0, 0};
    Math::Matrix4 m_worldMatrix;
    float m_cameraDistance = 100000000.0f;
    std::uint8_t m_lit = 1;
    std::uint8_t m_drawable = 0;
    std::uint8_t m_transparent = 0;
    std::uint8_t m_shadowCaster = 0;
};

}
