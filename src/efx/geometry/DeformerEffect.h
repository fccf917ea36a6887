#pragma once

#include "core/CreatorRegistry.h"
#include "core/ChargedArray.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "efx/geometry/Frame.h"
#include "math/Vector2.h"
#include "rend/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EFX {

// A texture over the unit square through a grid of texture coordinates
// bent by timed local deformations, laid out at init from samples of the
// variables along the effect's range and summed every frame. A
// deformation's offsets are computed the first time a frame needs them.
class DeformerEffect : public Effect {
public:
    // Every frame resets and draws all cells (from one vertex array, twice
    // in the two-pass drawing modes): a grid past this many cells, or past
    // kMaxSide a side, keeps its whole extent at every 2nd (3rd, ...) row
    // and column.
    static constexpr std::int32_t kMaxSide = 1024;
    static constexpr std::int64_t kMaxCells = std::int64_t(1) << 16;
    // Samples taken over the range: more are taken as this many, evenly
    // spaced over the whole range.
    static constexpr std::int64_t kMaxDeformations = 100000;
    // Offsets in all: each is computed once with a few sines, and a frame
    // may add them all. Past it every 2nd (3rd, ...) sample is kept, over
    // the whole range; a grid of 129 x 129 cells keeps 124 deformations that
    // touch every point.
    static constexpr std::int64_t kMaxOffsets = std::int64_t(1) << 21;
    // Offsets one frame computes for deformations that became active: ten
    // at once over every point of 129 x 129 cells fit. When more begin
    // together (a seek, or many within a frame) an even share of them acts
    // at once and the rest join in the frames that follow.
    static constexpr std::int64_t kMaxFrameOffsets = std::int64_t(1) << 18;

    struct Deformation {
        float start = 0.0f;
        float duration = 0.0f;
        std::int32_t col0 = 0;
        std::int32_t row0 = 0;
        // Touched rows and columns minus one; -1 when it touches none.
        std::int32_t rowSpan = -1;
        std::int32_t colSpan = -1;
        // What the offsets are made of, read at the start time.
        Math::Vector2 position;
        float radius = 0.0f;
        float pressure = 0.0f;
        std::int32_t op = 0;
        // Its offsets in the effect's offset list from here on, row-major,
        // colSpan + 1 per row: (col0 + l, row0 + k) at (colSpan + 1) * k + l.
        // Their room is reserved and charged at init; a frame computes them
        // when it first needs them.
        std::size_t firstOffset = 0;
        bool computed = false;
        std::int64_t points() const
        {
            return rowSpan < 0 ? 0 : (std::int64_t(rowSpan) + 1) * (std::int64_t(colSpan) + 1);
        }
    };

    DeformerEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void animate(float t) override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;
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
    const std::vector<Deformation>& getDeformations() const { return m_deformations.items(); }
    // The offsets of one of this grid's deformations, as a frame stores them.
    std::vector<Math::Vector2> computeOffsets(const Deformation& deformation) const;

private:
    // Where a sample of the range acts: the bounding cells of its circle.
    struct Sample {
        float time = 0.0f;
        float radius = 0.0f;
        Math::Vector2 position;
        bool touches = false;
        std::int32_t x0 = 0;
        std::int32_t y0 = 0;
        std::int32_t x1 = 0;
        std::int32_t y1 = 0;
        std::int64_t cells() const { return touches ? (std::int64_t(y1) - y0 + 1) * (std::int64_t(x1) - x0 + 1) : 0; }
    };
    // What init builds at the present values, before the offsets.
    struct Plan {
        Frame::GridSize grid;
        // trunc(span x segments), and the samples taken for it.
        float asked = 0.0f;
        std::vector<Sample> samples;
        // Every stride-th sample is kept.
        std::int64_t stride = 1;
        std::int64_t kept = 0;
        // The points the kept ones touch, an offset each.
        std::uint64_t offsets = 0;
        std::uint64_t bytes() const;
    };
    Plan plan() const;
    void layOut(const Sample& sample, float jitter, Deformation& deformation) const;
    // The deformation's points() offsets, from `out` on.
    void writeOffsets(const Deformation& deformation, Math::Vector2* out) const;
    void computeActiveOffsets(float t);
    Math::Vector2 restPoint(std::int32_t c, std::int32_t r) const;
    void resetGrid();

    std::int32_t m_rows = 0;
    std::int32_t m_cols = 0;
    Core::Ref<Rend::Texture> m_texture;
    // (rows + 1) x (cols + 1), row-major; empty for none. The points at rest
    // are also where the cells are drawn.
    Core::ChargedArray<Math::Vector2> m_grid;
    Core::ChargedArray<Math::Vector2> m_rest;
    Core::ChargedArray<std::uint32_t> m_quads;
    Core::ChargedArray<Deformation> m_deformations;
    // Every deformation's offsets, in the order of the deformations.
    Core::ChargedArray<Math::Vector2> m_offsets;
    // Active ones without offsets yet, refilled every frame within the room
    // init gives it, one a deformation.
    Core::ChargedArray<std::size_t> m_waiting;
    // Whether init ran since construction or the last release: animate
    // builds once, even when the sizes give no grid.
    bool m_built = false;
};

using DeformerEffectCreator = Core::TypedCreator<DeformerEffect>;

}
