#pragma once

#include "efx/image/ScreenPass.h"
#include "rend/InternalTexture.h"

#include <array>

namespace EFX {

// How the feedback blurs set up and leave the state of their passes.
struct FeedbackStyle {
    // false: nothing is pushed, and the end leaves the scissor test and
    // lighting off and the depth test and culling on.
    bool saveEnables = true;
    bool whiteColour = true;
    // The passes' space: one unit per destination pixel, y up or down.
    bool yDown = false;
};

// The passes of a feedback blur draw into the destination's area at the
// viewport origin and copy it back. While the object lives: lighting, the
// depth test, culling and depth writes off, viewport and scissor on that
// area, the pass's projection and an identity model-view. The viewport and
// scissor rectangle read at the start come back at the end.
class FeedbackArea {
public:
    FeedbackArea(const FeedbackStyle& style, Rend::InternalTexture& destination);
    ~FeedbackArea();
    FeedbackArea(const FeedbackArea&) = delete;
    FeedbackArea& operator=(const FeedbackArea&) = delete;

    // The area into the destination.
    void copyBack();
    float width() const { return static_cast<float>(m_destination.getWidth()); }
    float height() const { return static_cast<float>(m_destination.getHeight()); }

private:
    FeedbackStyle m_style;
    Rend::InternalTexture& m_destination;
    std::array<int, 4> m_viewport{};
    std::array<int, 4> m_scissor{};
};

// The destination of a feedback effect, or null when it is not an internal texture.
Rend::InternalTexture* asInternalTexture(const Core::Ref<Rend::Texture>& texture);

// The most iterations a frame runs, whatever a package stores.
constexpr std::int32_t kMaxIterationsPerFrame = 64;

}
