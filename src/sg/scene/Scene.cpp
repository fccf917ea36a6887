#include "sg/scene/Scene.h"

#include "core/MemoryTotal.h"
#include "rend/Renderer.h"
#include "sg/MissingNames.h"
#include "sg/nodes/Camera.h"
#include "sg/StreamFields.h"
#include "sg/nodes/Light.h"
#include "sg/scene/Collector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace SG {

namespace {

// A NaN would break the strict weak order std::stable_sort needs.
float sortKey(float value)
{
    return std::isnan(value) ? std::numeric_limits<float>::infinity() : value;
}

// The node of that name from the root; an empty name finds none.
Core::Ref<Node> findNode(const Core::Ref<Node>& root, const std::string& name)
{
    if (!root || name.empty())
        return {};
    return Core::Ref<Node>(dynamic_cast<Node*>(root->find(name).get()));
}

}

std::string Scene::chargeName() const
{
    return Core::MemoryTotal::nameOf(*this, m_name);
}

void Scene::read(std::istream& in)
{
    m_name = Core::readString(in);
    m_activeCamera.reset();
    m_cameras.clear();
    // One 0 byte in the root's place is a scene without root; any other
    // name goes to the registry, which refuses what it does not know.
    if (in.peek() == 0) {
        in.get();
        m_root.reset();
    } else {
        m_root = Core::readObject<Node>(in);
        m_root->linkAll(m_root);
    }
    // Each switch is at least its name's 0 byte and a time, and a cut one
    // throws, so a large count ends with the stream.
    const std::uint32_t count = Core::readCount(in);
    // A name's 0 byte and a time.
    reserveStored(m_cameras, count, 5, in, chargeName());
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string name = Core::readString(in);
        CameraSwitch entry;
        if (!in || !Core::readF32(in, entry.time))
            throw std::runtime_error("unable to read scene");
        entry.camera = findNode(m_root, name);
        if (!entry.camera)
            reportMissingName(nullptr, "camera", name);
        m_cameras.push_back(entry);
    }
    if (!in)
        throw std::runtime_error("unable to read scene");
    m_cameras.shrink_to_fit();
    sortCameras();
}

void Scene::write(std::ostream& out) const
{
    Core::writeString(out, m_name);
    if (m_root)
        Core::writeObject(out, m_root);
    else
        Core::writeU8(out, 0);
    Core::writeU32(out, static_cast<std::uint32_t>(m_cameras.size()));
    for (const CameraSwitch& entry : m_cameras) {
        Core::writeString(out, entry.camera ? entry.camera->getName() : std::string());
        Core::writeF32(out, entry.time);
    }
}

void Scene::update(float t)
{
    if (!m_root)
        return;
    m_root->update(t);
    m_activeCamera = pickCamera(t);
}

void Scene::render(Collector& collector, Rend::Renderer& renderer, bool keepCamera, bool shadowPass)
{
    if (!m_root)
        return;
    // Held for the pass, whatever a node's render does to the scene.
    const Core::Ref<Node> root = m_root;
    collector.setRoot(root);
    if (!keepCamera) {
        if (!m_activeCamera && !m_cameras.empty())
            m_activeCamera = m_cameras.front().camera;
        if (m_activeCamera)
            renderer.setCamera(dynamic_cast<Camera*>(m_activeCamera.get()));
    }
    const Core::Ref<Node> camera = m_activeCamera;

    std::vector<Core::Ref<Node>> nodes;
    collector.collect(nodes);
    if (shadowPass) {
        for (const Core::Ref<Node>& node : nodes) {
            if (!node->castsShadows())
                continue;
            renderer.pushTransform(node->getWorldMatrix());
            node->render(renderer);
            renderer.popTransform();
        }
    } else {
        for (const Core::Ref<Node>& node : nodes)
            if (auto* light = dynamic_cast<Light*>(node.get()))
                renderer.addLight(light);
        std::stable_sort(nodes.begin(), nodes.end(), [](const Core::Ref<Node>& a, const Core::Ref<Node>& b) {
            return isDrawnBefore(*a, *b);
        });
        for (const Core::Ref<Node>& node : nodes) {
            renderer.pushTransform(node->getWorldMatrix());
            node->render(renderer);
            renderer.popTransform();
        }
    }
    if (!keepCamera && camera)
        renderer.setCamera(nullptr);
    renderer.removeAllLights();
}

Core::Ref<Node> Scene::pickCamera(float t) const
{
    if (!m_root || m_cameras.empty())
        return {};
    if (m_cameras.size() == 1)
        return m_cameras.front().camera;
    for (auto it = m_cameras.items().rbegin(); it != m_cameras.items().rend(); ++it)
        if (sortKey(it->time) <= t)
            return it->camera;
    return {};
}

void Scene::addCamera(float time, const Core::Ref<Node>& camera)
{
    if (!dynamic_cast<const Camera*>(camera.get()))
        return;
    for (CameraSwitch& entry : m_cameras) {
        if (entry.time == time) {
            entry.camera = camera;
            return;
        }
    }
    // Names the charge that growth makes.
    m_cameras.reserve(m_cameras.size(), chargeName());
    // The switches stay sorted: the new one goes after those of its order,
    // where a stable sort would put it, without sorting them all again.
    const float key = sortKey(time);
    const auto at = std::upper_bound(m_cameras.begin(), m_cameras.end(), key,
                                     [](float k, const CameraSwitch& entry) { return k < sortKey(entry.time); });
    m_cameras.insert(at, {CameraSwitch{camera, time}});
}

void Scene::removeCamera(float time)
{
    const auto it = std::find_if(m_cameras.begin(), m_cameras.end(),
                                 [time](const CameraSwitch& entry) { return entry.time == time; });
    if (it != m_cameras.end())
        m_cameras.erase(it);
}

void Scene::sortCameras()
{
    std::stable_sort(m_cameras.begin(), m_cameras.end(), [](const CameraSwitch& a, const CameraSwitch& b) {
        return sortKey(a.time) < sortKey(b.time);
    });
}

int Scene::renderClass(const Node& node)
{
    if (node.isTransparent())
        return 3;
    return node.castsShadows() ? 2 : 1;
}

bool Scene::isDrawnBefore(const Node& a, const Node& b)
{
    const int classA = renderClass(a);
    const int classB = renderClass(b);
    if (classA != classB)
        return classA < classB;
    const float distanceA = sortKey(a.getCameraDistance());
    const float distanceB = sortKey(b.getCameraDistance());
    return classA == 3 ? distanceA > distanceB : distanceA < distanceB;
}

}
