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

// A texture over the unit square through a grid whose texture coordinates
// are shaken at random at most "Frequency" times a second; between shakes
// the picture holds still.
class DistortEffect : public Effect {
public:
    // Every frame may shake all grid points and draws all cells (from one
    // vertex array, twice in the two-pass drawing modes): a grid past this
    // many cells, or kMaxSide a side, keeps its whole extent at every 2nd
    // (3rd, ...) row and column.
    static constexpr std::int32_t kMaxSide = 1024;
    static constexpr std::int64_t kMaxCells = std::int64_t(1) << 16;

    DistortEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    // Shakes the texture coordinates once the period since the last shake
    // has passed.
    void animate(float t) override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;
    void drawGrid() const;

    std::int32_t getRows() const { return m_rows; }
    std::int32_t getCols() const { return m_cols; }
    float getLastJitterTime() const { return m_lastJitterTime; }
    // Grid point (r, c) is entry r * (cols + 1) + c of both.
    const std::vector<Math::Vector2>& getPositions() const { return m_positions; }
    const std::vector<Math::Vector2>& getTexCoords() const { return m_texCoords; }

private:
    std::int32_t m_rows = 0;
    std::int32_t m_cols = 0;
    // Survives init: after a re-initialisation the next shake still waits.
    float m_lastJitterTime = 0.0f;
    Core::Ref<Rend::Texture> m_texture;
    Core::ChargedArray<Math::Vector2> m_positions;
    Core::ChargedArray<Math::Vector2> m_texCoords;
    Core::ChargedArray<std::uint32_t> m_quads;
};

using DistortEffectCreator = Core::TypedCreator<DistortEffect>;

}
