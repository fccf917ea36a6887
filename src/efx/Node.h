#pragma once

#include "core/Node.h"
#include "core/Ref.h"
#include "params/VariableMap.h"
#include "efx/TimeRange.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <typeinfo>
#include <vector>

namespace Rend {
class Renderer;
}

namespace EFX {

// A node of the effects track: a named node with children, a map of
// animatable parameters and the time range in which it is active. The track,
// the sequences and every effect share one Core::Node and one
// Core::VariableMap part through the virtual bases.
class Node : public virtual Core::Node, public virtual Core::VariableMap {
public:
    // update and render go no deeper than a stored tree can be; levels below
    // are not visited.
    static constexpr int kMaxTraversalDepth = Core::Node::kMaxStreamDepth;

    Node();

    // Per-frame work of this node alone; t in seconds.
    virtual void animate(float t);
    virtual void draw(Rend::Renderer& renderer, float t);

    // The node's own animate, then update on every effect-node child whose
    // range holds t, in child order; t is absolute.
    void update(float t);
    // The node's own draw, then render on every effect-node child whose
    // range holds t, in child order.
    void render(Rend::Renderer& renderer, float t);

    bool isActive(float t) const { return m_timeRange.contains(t); }
    void setTimeRange(const TimeRange& range) { m_timeRange = range; }
    TimeRange& getTimeRange() { return m_timeRange; }
    const TimeRange& getTimeRange() const { return m_timeRange; }

    // Not streamed: effects set it from "DrawMode" in init.
    void setDrawMode(std::int32_t mode) { m_drawMode = mode; }
    std::int32_t getDrawMode() const { return m_drawMode; }

    // When child is one of the children (by identity), orders all children by
    // start, stably; NaN starts come after every number and children that are
    // not effect nodes after those. Anything else changes nothing.
    void reorderChild(const Core::Ref<Core::Node>& child);
    // Moves the range, the variables' key times and the whole subtree by dt.
    void shiftTimes(float dt);
    // Scales the subtree's timing about this node's start.
    void scaleTimes(float factor);

    // The drawing-mode helpers, for modes 0 to 26; any other mode changes no
    // blend setting, and endBlend still resets blending (off, GL_ONE,
    // GL_ZERO, GL_FUNC_ADD). They need the GL context and GLEW's extension
    // flags. Where beginBlend sets a blend of premultiplied colour, it turns
    // on the premultiplying stage of the process's renderer for the
    // fixed-function draws up to endBlend. The stage changes the renderer's
    // last texture unit alone (its texture, 2-D texturing and environment,
    // left as GL starts them by endBlend); both put back the active unit
    // they found.
    static void beginBlend(std::int32_t mode);
    static bool needsSecondPass(std::int32_t mode);
    static void beginFirstPass(std::int32_t mode);
    static void beginSecondPass(std::int32_t mode);
    static void endBlend(std::int32_t mode);
    // Whether beginBlend sets a blend of premultiplied colour ("src over",
    // "multiply", "src atop", "xor"), which a straight colour and texel
    // must reach premultiplied to fade by their alpha.
    static bool blendsPremultiplied(std::int32_t mode);

    // Variables by name; the tree search is Core::Node::find.
    using Core::VariableMap::find;

    // The node part (name, children), the variable map, then the range.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // A child with the type it had when its effect-node part was looked up.
    // The same object address and dynamic type give the same part, so the
    // cast runs again only when the child at that index changed.
    struct ChildLink {
        const Core::Node* child = nullptr;
        const std::type_info* type = nullptr;
        Node* node = nullptr;
    };

    void updateAt(float t, int depth);
    void renderAt(Rend::Renderer& renderer, float t, int depth);
    // The effect-node part of child i, null when it has none.
    Node* effectChild(std::size_t i, Core::Node& child);
    // Each effect child active at t, held while it is visited.
    template <class Visit>
    void visitActiveChildren(float t, Visit visit);

    TimeRange m_timeRange;
    std::int32_t m_drawMode = 0;
    // By child index, for update and render, which visit every frame.
    std::vector<ChildLink> m_childLinks;
};

}
