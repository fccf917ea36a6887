#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Vector2.h"
#include "math/Vector4.h"
#include "rend/Texture.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace EFX {

// Most elements one effect generates: init reads five variables for each
// (and the player initialises every effect twice), over five minutes at 50
// a second. More are spawned as this many, evenly over the whole range.
constexpr std::int64_t kMaxCreationElements = 16384;
// Most elements one frame draws: each is a few immediate-mode vertices,
// twice in the two-pass drawing modes, whatever the frequency and duration
// make alive at once. With more alive, every 2nd (3rd, ...) of them is
// drawn.
constexpr std::int64_t kMaxDrawnCreationElements = 8192;

// Short-lived textured dashes emitted at a fixed rate over the effect's
// range, each sliding along a straight path and fading out. Generated once
// at init from the variables at each spawn time.
class CreationRaysEffect : public Effect {
public:
    struct Ray {
        Math::Vector2 start;
        Math::Vector2 end;
        std::array<Math::Vector2, 2> texCoords;
        float size = 0.0f;
        float time = 0.0f;
        float duration = 0.0f;
    };

    CreationRaysEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

    const std::vector<Ray>& getRays() const { return m_rays.items(); }

private:
    Core::Ref<Rend::Texture> m_texture;
    Core::ChargedArray<Ray> m_rays;
};

// The twin of the rays: small turned squares cut from the texture that fly
// along the same kind of path.
class CreationQuadsEffect : public Effect {
public:
    struct Quad {
        Math::Vector2 start;
        Math::Vector2 end;
        // Offsets of the corners from the centre, in order along the edges.
        std::array<Math::Vector2, 4> corners;
        std::array<Math::Vector2, 4> texCoords;
        float size = 0.0f;
        float time = 0.0f;
        float duration = 0.0f;
    };

    CreationQuadsEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

    // Emits the quads alive at t, fading from alpha to 0 over their lives.
    void drawQuads(float t, float alpha, Math::Vector4 colour) const;

    const std::vector<Quad>& getQuads() const { return m_quads.items(); }

private:
    Core::Ref<Rend::Texture> m_texture;
    Core::ChargedArray<Quad> m_quads;
};

using CreationRaysEffectCreator = Core::TypedCreator<CreationRaysEffect>;
using CreationQuadsEffectCreator = Core::TypedCreator<CreationQuadsEffect>;

}
