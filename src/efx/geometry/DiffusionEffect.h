#pragma once

#include "core/CreatorRegistry.h"
#include "core/ChargedArray.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Vector2.h"
#include "rend/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EFX {

// A texture over the unit square through a regular grid of quads whose
// texture coordinates one of ten closed-form warps bends every frame.
class DiffusionEffect : public Effect {
public:
    // Larger "Resolution" values are taken as this: every frame warps all
    // (N + 1)^2 points and draws the N^2 quads (from one vertex array, twice
    // in the two-pass drawing modes); the grid still covers the square.
    static constexpr std::int32_t kMaxResolution = 256;

    DiffusionEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

    // Recomputes every grid point from the variables at t.
    void warp(float t);
    void drawGrid() const;

    std::int32_t getResolution() const { return m_resolution; }
    bool hasGrid() const { return !m_grid.empty(); }
    // Texture coordinate of grid point (i, j), i across and j down, 0 to N.
    const Math::Vector2& getPoint(std::int32_t i, std::int32_t j) const
    {
        return m_grid[static_cast<std::size_t>(i) * static_cast<std::size_t>(m_resolution + 1) +
                      static_cast<std::size_t>(j)];
    }

private:
    // The grid's side in cells that init builds at the present values.
    std::int32_t plannedResolution() const;

    std::int32_t m_resolution = 0;
    // (N + 1) x (N + 1) points, [i][j] at i * (N + 1) + j; empty for none.
    Core::ChargedArray<Math::Vector2> m_grid;
    // Where point (i, j) is drawn: (i / N, j / N).
    Core::ChargedArray<Math::Vector2> m_positions;
    Core::ChargedArray<std::uint32_t> m_quads;
    Core::Ref<Rend::Texture> m_texture;
};

using DiffusionEffectCreator = Core::TypedCreator<DiffusionEffect>;

}
