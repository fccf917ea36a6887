#pragma once

#include "core/Node.h"
#include "core/Ref.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "rend/SceneInterface.h"
#include "sg/Controller.h"
#include "vis/BoundingSphere.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Rend {
class Renderer;
}

namespace SG {

// Base of every scene node: a transform relative to the parent and the world
// values derived from it, bounds, the flags the renderer and the collectors
// read, and the controllers that animate it. Matrices are all zero until the
// first updateTransform.
class Node : public Core::Node, public virtual Rend::SceneTransform {
public:
    // update, linkAll and renderAll go no deeper than a stored tree can be;
    // levels below are not visited.
    static constexpr int kMaxTraversalDepth = Core::Node::kMaxStreamDepth;

    Node() = default;
    // Controllers that something else keeps alive no longer reach this node.
    ~Node() override;

    // Scene trees are not walked by the initialisation walk.
    void init() override {}
    void release() override {}

    // Resolves names of other nodes once the scene is read; empty here.
    virtual void link(const Core::Ref<Node>& root);
    // Per-frame work before and after the controllers; empty here.
    virtual void preUpdate(float t);
    virtual void postUpdate(float t);
    // Draws the node in node space: the caller has pushed the world matrix.
    virtual void render(Rend::Renderer& renderer);

    // preUpdate, the controllers in list order, postUpdate, the transform,
    // the world bounds, then update on each scene-node child; t is the
    // absolute scene time.
    void update(float t);
    // link with the root here, then each controller's link, then linkAll on
    // each scene-node child.
    void linkAll(const Core::Ref<Node>& root);
    // render here, then renderAll on each scene-node child; pushes no matrix.
    void renderAll(Rend::Renderer& renderer);

    // The same object twice is kept once. Makes this node the owner; a
    // transform controller becomes the one the time getters sample.
    void addController(const Core::Ref<Controller>& controller);
    // Clears the owner; the sampled transform controller stays.
    void removeController(const Core::Ref<Controller>& controller);
    // The first of that type name, empty when none.
    Core::Ref<Controller> findController(const std::string& typeName) const;
    std::size_t getControllerCount() const { return m_controllers.size(); }
    const std::vector<Core::Ref<Controller>>& getControllers() const { return m_controllers; }
    const Core::Ref<Controller>& getTransformController() const { return m_transformController; }

    // The stored field without a transform controller, else its variable of
    // the same name at t; the node is not changed.
    Math::Vector3 getPivotPointAt(float t) const;
    Math::Vector3 getPositionAt(float t) const;
    Math::Vector3 getScaleAt(float t) const;
    Math::Vector3 getRotationAt(float t) const;

    // local = T(position) T(pivot) R S(scale) T(-pivot) with
    // R = RotY(heading) RotX(pitch) RotZ(bank); world values from the parent's
    // when the parent is a scene node. Setters store only: the matrices
    // change at the next update.
    void updateTransform();
    // Centre through the world matrix; radius times the world scale of the
    // largest magnitude, unsigned.
    void updateWorldBounds();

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
    const Vis::BoundingSphere& getLocalBounds() const { return m_localBounds; }
    void setLocalBounds(const Vis::BoundingSphere& bounds) { m_localBounds = bounds; }
    const Vis::BoundingSphere& getWorldBounds() const { return m_worldBounds; }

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

    // The Core::Node record (the whole subtree), the lit and shadow-caster
    // bytes, pivot, position, scale, rotation, then the controllers. Reading
    // adds children and controllers to those held.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void updateAt(float t, int depth);
    void linkAt(const Core::Ref<Node>& root, int depth);
    void renderAt(Rend::Renderer& renderer, int depth);

    static Math::Vector3 row(const Math::Matrix4& m, int i)
    {
        return Math::Vector3(m.get(i, 0), m.get(i, 1), m.get(i, 2));
    }

    std::vector<Core::Ref<Controller>> m_controllers;
    Core::Ref<Controller> m_transformController;
    Math::Vector3 m_pivotPoint{0, 0, 0};
    Math::Vector3 m_position{0, 0, 0};
    Math::Vector3 m_scale{1, 1, 1};
    Math::Vector3 m_rotation{0, 0, 0};
    Math::Matrix4 m_localMatrix;
    Vis::BoundingSphere m_localBounds;
    Math::Vector3 m_worldPosition{0, 0, 0};
    Math::Vector3 m_worldScale{1, 1, 1};
    Math::Vector3 m_worldRotation{0, 0, 0};
    Math::Matrix4 m_worldMatrix;
    Vis::BoundingSphere m_worldBounds;
    float m_cameraDistance = 100000000.0f;
    std::uint8_t m_lit = 1;
    std::uint8_t m_drawable = 0;
    std::uint8_t m_transparent = 0;
    std::uint8_t m_shadowCaster = 0;
};

}
