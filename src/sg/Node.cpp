/*
 * Runs the scene tree: per-frame update, linking, drawing and streaming, each going from a node
 * down to its children. In a frame the controllers change the node's fields first, then the
 * matrices and bounds are derived from those fields, and only then do the children run, since they
 * build on this node's world values. A controller's owner is a plain back link, so adding,
 * removing and destruction have to keep it in step with the list.
 */
#include "sg/Node.h"

#include "core/CreatorRegistry.h"
#include "core/Streamable.h"
#include "sg/StreamFields.h"
#include "sg/controllers/TransformController.h"

#include <algorithm>
#include <cmath>

namespace SG {

namespace {

Node* asSceneNode(const Core::Ref<Core::Node>& node)
{
    return dynamic_cast<Node*>(node.get());
}

TransformController* asTransform(const Core::Ref<Controller>& controller)
{
    return dynamic_cast<TransformController*>(controller.get());
}

// Each child is held while it is visited; the list may change meanwhile.
template <typename Visit>
void visitSceneChildren(const Core::Node& parent, Visit visit)
{
    const auto& children = parent.getChildren();
    // The size is read again at each step, so a child appended during the walk is still visited.
    // Children that are not scene nodes are skipped along with their subtrees.
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Core::Ref<Core::Node> child = children[i];
        if (Node* node = asSceneNode(child))
            visit(*node);
    }
}

template <typename Visit>
void visitControllers(const std::vector<Core::Ref<Controller>>& controllers, Visit visit)
{
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        const Core::Ref<Controller> controller = controllers[i];
        // No null test is needed: addController, the only way into the list, turns null handles
        // away.
        visit(*controller);
    }
}

}

Node::~Node()
{
    for (const Core::Ref<Controller>& controller : m_controllers) {
        // A controller since added to another node has that node as its owner, and its link must
        // stay.
        if (controller->owner() != this)
            continue;
        // Variables carry back links of their own, so those pointing here are cleared as well.
        for (const auto& entry : controller->variables())
            if (entry.second->owner() == this)
                entry.second->setOwner(nullptr);
        controller->setOwner(nullptr);
    }
}

void Node::link(const Core::Ref<Node>&)
{
}

void Node::preUpdate(float)
{
}

void Node::postUpdate(float)
{
}

void Node::render(Rend::Renderer&)
{
}

void Node::update(float t)
{
    updateAt(t, 1);
}

// Controllers and children are taken by index and held while they run, so
// one that changes a list neither invalidates the walk nor frees itself.
void Node::updateAt(float t, int depth)
{
    preUpdate(t);
    visitControllers(m_controllers, [t](Controller& controller) { controller.apply(t); });
    postUpdate(t);
    updateTransform();
    updateWorldBounds();
    // Depth starts at 1, so a node at the limit is itself updated and only its children are left
    // out.
    if (depth >= kMaxTraversalDepth)
        return;
    visitSceneChildren(*this, [t, depth](Node& node) { node.updateAt(t, depth + 1); });
}

void Node::linkAll(const Core::Ref<Node>& root)
{
    linkAt(root, 1);
}

void Node::linkAt(const Core::Ref<Node>& root, int depth)
{
    link(root);
    visitControllers(m_controllers, [&root](Controller& controller) { controller.link(root); });
    if (depth >= kMaxTraversalDepth)
        return;
    visitSceneChildren(*this, [&root, depth](Node& node) { node.linkAt(root, depth + 1); });
}

void Node::renderAll(Rend::Renderer& renderer)
{
    renderAt(renderer, 1);
}

void Node::renderAt(Rend::Renderer& renderer, int depth)
{
    render(renderer);
    if (depth >= kMaxTraversalDepth)
        return;
    visitSceneChildren(*this, [&renderer, depth](Node& node) { node.renderAt(renderer, depth + 1); });
}

void Node::addController(const Core::Ref<Controller>& controller)
{
    if (!controller)
        return;
    // A second entry would apply the controller twice in each frame.
    if (std::find(m_controllers.begin(), m_controllers.end(), controller) != m_controllers.end())
        return;
    // A back link: the node holds the controller, not the other way round.
    controller->setOwner(this);
    m_controllers.push_back(controller);
    // With several transform controllers the last one added is sampled by the time getters, though
    // each of them is still applied.
    if (asTransform(controller))
        m_transformController = controller;
}

void Node::removeController(const Core::Ref<Controller>& controller)
{
    const auto it = std::find(m_controllers.begin(), m_controllers.end(), controller);
    if (it == m_controllers.end())
        return;
    // The argument may refer to the very list element being erased, and the list may hold the last
    // reference. This copy keeps the controller alive until its owner is cleared.
    const Core::Ref<Controller> held = *it;
    m_controllers.erase(it);
    held->setOwner(nullptr);
}

Core::Ref<Controller> Node::findController(const std::string& typeName) const
{
    for (const Core::Ref<Controller>& controller : m_controllers)
        if (controller->getTypeName() == typeName)
            return controller;
    return {};
}

Math::Vector3 Node::getPivotPointAt(float t) const
{
    // Without a transform controller the cast yields null, which selects the stored field.
    TransformController* transform = asTransform(m_transformController);
    return transform ? transform->evaluatePivotPoint(t) : m_pivotPoint;
}

Math::Vector3 Node::getPositionAt(float t) const
{
    TransformController* transform = asTransform(m_transformController);
    return transform ? transform->evaluatePosition(t) : m_position;
}

Math::Vector3 Node::getScaleAt(float t) const
{
    TransformController* transform = asTransform(m_transformController);
    return transform ? transform->evaluateScale(t) : m_scale;
}

Math::Vector3 Node::getRotationAt(float t) const
{
    TransformController* transform = asTransform(m_transformController);
    return transform ? transform->evaluateRotation(t) : m_rotation;
}

void Node::updateTransform()
{
    Math::Matrix4 position, pivot, rotation, scale, unpivot;
    position.setTranslation(m_position);
    pivot.setTranslation(m_pivotPoint);
    rotation.setRotationHPB(m_rotation.x, m_rotation.y, m_rotation.z);
    scale.setScale(m_scale);
    unpivot.setTranslation(m_pivotPoint.negated());
    // Read from the right: move the pivot to the origin, scale, rotate, move back, then apply the
    // position. With pivot (1,0,0), scale 2 and no rotation or position, the point (1,0,0) stays
    // put while (2,0,0) goes to (3,0,0).
    m_localMatrix = position * pivot * rotation * scale * unpivot;

    // The parent link is a back pointer; the parent outlives this call.
    const auto* parent = dynamic_cast<const Node*>(getParent().get());
    if (parent) {
        // Uses the parent's matrix as last computed, so the parent has to be updated first;
        // updateAt keeps that order.
        m_worldMatrix = parent->m_worldMatrix * m_localMatrix;
        m_worldScale = parent->m_worldScale.multiply(m_scale);
        m_worldRotation = parent->m_worldRotation + m_rotation;
    } else {
        m_worldMatrix = m_localMatrix;
        m_worldScale = m_scale;
        m_worldRotation = m_rotation;
    }
    // This is where the node's origin lands, which can differ from the position: with pivot
    // (1,0,0) and scale 2 the origin goes to -1, then -2, then back to -1 on x.
    m_worldPosition = m_worldMatrix.transformPoint(Math::Vector3(0, 0, 0));
}

// A mirrored axis still spans the bounds: the signed component would give a
// negative radius, which culls a node in view.
void Node::updateWorldBounds()
{
    // Finds the axis with the largest magnitude. A world scale of (1,-3,2) selects axis 1, so a
    // local radius of 2 becomes 6.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(m_worldScale[k]) > std::fabs(m_worldScale[axis]))
            axis = k;
    m_worldBounds.set(m_worldMatrix.transformPoint(m_localBounds.center()),
                      m_localBounds.radius() * std::fabs(m_worldScale[axis]));
}

void Node::read(std::istream& in)
{
    // Reads the whole subtree first, so the children are complete before this node's own fields
    // and controllers arrive.
    Core::Node::read(in);
    readFlag(in, m_lit);
    readFlag(in, m_shadowCaster);
    readVector3(in, m_pivotPoint);
    readVector3(in, m_position);
    readVector3(in, m_scale);
    readVector3(in, m_rotation);
    // Each controller is at least its stream name's 0 byte, and a failed
    // read throws, so a large count ends with the stream.
    const std::uint32_t count = Core::readCount(in);
    const ControllerReadScope reading(*this);
    // A null controller in the stream uses up one count and is dropped by addController.
    for (std::uint32_t i = 0; i < count; ++i)
        addController(Core::readObject<Controller>(in));
}

void Node::write(std::ostream& out) const
{
    Core::Node::write(out);
    Core::writeU8(out, m_lit);
    Core::writeU8(out, m_shadowCaster);
    writeVector3(out, m_pivotPoint);
    writeVector3(out, m_position);
    writeVector3(out, m_scale);
    writeVector3(out, m_rotation);
    // The fields above and this count must keep the order read expects, as the record holds no
    // field names.
    Core::writeU32(out, static_cast<std::uint32_t>(m_controllers.size()));
    for (const Core::Ref<Controller>& controller : m_controllers)
        Core::writeObject(out, controller);
}

}
