#pragma once

#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Vector2.h"
#include "rend/Texture.h"

#include <cstdint>
#include <vector>

namespace EFX {

// A texture over the unit square through a grid of texture coordinates
// bent by timed local deformations, precomputed at init from samples of the
// variables along the effect's range and summed every frame.
class DeformerEffect : public Effect {
public:
    // Larger "Rows" and "Cols" values are taken as this.
    static constexpr std::int32_t kMaxSide = 1024;
    // Every frame resets and draws all cells in immediate mode, twice in the
    // two-pass drawing modes: fewer columns are built when rows x cols would
    // pass this (some 25 ms).
    static constexpr std::int64_t kMaxCells = std::int64_t(1) << 16;
    // Deformations kept from the start of the range, and offsets in all:
    // init computes each offset with a few sines (2^19 of them take some
    // 25 ms), and a frame may add them all.
    static constexpr std::int64_t kMaxDeformations = 100000;
    static constexpr std::int64_t kMaxOffsets = std::int64_t(1) << 19;

    struct Deformation {
        float start = 0.0f;
        float duration = 0.0f;
        std::int32_t col0 = 0;
        std::int32_t row0 = 0;
        // Touched rows and columns minus one; -1 when it touches none.
        std::int32_t rowSpan = -1;
        std::int32_t colSpan = -1;
        // Row-major, colSpan + 1 per row: (col0 + l, row0 + k) at (colSpan + 1) * k + l.
        std::vector<Math::Vector2> offsets;
    };

    DeformerEffect();

    void init() override;
    void release() override;
    void animate(float t) override;
    void draw(Rend::Renderer& renderer, float t) override;
    void drawGrid() const;

    std::int32_t getRows() const { return m_rows; }
    std::int32_t getCols() const { return m_cols; }
    bool hasGrid() const { return !m_grid.empty(); }
    // Grid point column c, row r.
    const Math::Vector2& getPoint(std::int32_t c, std::int32_t r) const
    {
        return m_grid[static_cast<std::size_t>(r) * (static_cast<std::size_t>(m_cols) + 1) +
                      static_cast<std::size_t>(c)];
    }
    const std::vector<Deformation>& getDeformations() const { return m_deformations; }

private:
    Math::Vector2 restPoint(std::int32_t c, std::int32_t r) const;
    void resetGrid();

    std::int32_t m_rows = 0;
    std::int32_t m_cols = 0;
    Core::Ref<Rend::Texture> m_texture;
    // (rows + 1) x (cols + 1), row-major; empty for none.
    std::vector<Math::Vector2> m_grid;
    Core::MemoryCharge m_gridCharge;
    std::vector<Deformation> m_deformations;
    // Whether init ran since construction or the last release: animate
    // builds once, even when the sizes give no grid.
    bool m_built = false;
};

using DeformerEffectCreator = Core::TypedCreator<DeformerEffect>;

}
