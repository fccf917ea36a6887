#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "sg/Node.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Rend {
class Renderer;
}

namespace SG {

class Collector;

// From its time on (seconds of scene time), the camera that shows the
// scene; empty when the stored name found no node.
struct CameraSwitch {
    Core::Ref<Node> camera;
    float time = 0.0f;
};

// One named 3-D scene: a root node with its tree and a list of camera
// switches kept sorted by time (equal times in the order they came; a NaN
// time sorts as +infinity).
class Scene : public Core::Streamable {
public:
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const Core::Ref<Node>& getRoot() const { return m_root; }
    void setRoot(const Core::Ref<Node>& root) { m_root = root; }
    const Core::Ref<Node>& getActiveCamera() const { return m_activeCamera; }
    const std::vector<CameraSwitch>& getCameras() const { return m_cameras; }
    // "scene \"box\"": how its charges name it.
    std::string chargeName() const;
    // Its camera switches, charged as they are read or added; its nodes
    // say their own.
    std::uint64_t chargedBytes() const { return m_cameras.getChargedBytes(); }

    // Name, the root as a streamed object (one 0 byte for none), the switch
    // count, then each switch's camera name (empty for none) and time.
    // Reading links the tree before it reads the switches, and throws
    // "unable to read scene" when the stream ends inside the scene.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Updates the whole tree at t, then picks the active camera at t.
    // Nothing without a root.
    virtual void update(float t);
    // Without a root: nothing at all. Else the collector takes the root;
    // without keepCamera the active camera (or, with none, the first
    // switch's) is set before and cleared after; a shadow pass draws the
    // collected shadow casters in collection order, a normal pass hands the
    // collected lights to the renderer and draws every collected node in
    // draw order; both end by removing all lights.
    virtual void render(Collector& collector, Rend::Renderer& renderer, bool keepCamera, bool shadowPass);

    // Empty without a root or switches; the one switch's camera whatever t
    // is; else the camera of the last switch at or before t (none before
    // them all, and none for a NaN t).
    Core::Ref<Node> pickCamera(float t) const;

    // Only SG::Camera nodes: replaces the camera of a switch of exactly that
    // time, else adds a switch in time order.
    void addCamera(float time, const Core::Ref<Node>& camera);
    // The first switch of exactly that time.
    void removeCamera(float time);

    // 3 transparent, 2 shadow caster, 1 the rest.
    static int renderClass(const Node& node);
    // Lower classes first; far to near within class 3, near to far within
    // the others; a NaN distance counts as +infinity.
    static bool isDrawnBefore(const Node& a, const Node& b);

private:
    void sortCameras();

    std::string m_name;
    Core::Ref<Node> m_root;
    Core::Ref<Node> m_activeCamera;
    Core::ChargedArray<CameraSwitch> m_cameras;
};

using SceneCreator = Core::TypedCreator<Scene>;

}
