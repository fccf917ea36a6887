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

// A texture over the unit square cut into Rows x Cols blocks that move away
// from a centre and turn, each by its own random amount, scaled by
// "Closure": 0 shows the intact picture.
class BlocksEffect : public Effect {
public:
    // Every frame turns each block's corners and draws them from one array,
    // twice in the two-pass drawing modes: past this many blocks, or
    // kMaxSide a side, the picture is cut at every 2nd (3rd, ...) row and
    // column, in larger blocks over its whole extent.
    static constexpr std::int32_t kMaxSide = 1024;
    static constexpr std::int64_t kMaxBlocks = 4096;

    struct Block {
        Math::Vector2 center;
        std::array<Math::Vector2, 4> texCoords;
        // Full turn in degrees and full travel, at closure 1.
        float angle = 0.0f;
        float distance = 0.0f;
    };

    BlocksEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void draw(Rend::Renderer& renderer, float t) override;

    // Emits every block; outlines only for widths above 0.5. t is not used.
    void drawBlocks(float t, float closure, float outline, const Math::Vector2& centre,
                    Math::Vector4 colour) const;

    const std::vector<Block>& getBlocks() const { return m_blocks.items(); }
    float getHalfWidth() const { return m_halfWidth; }
    float getHalfHeight() const { return m_halfHeight; }

private:
    float m_halfWidth = 0.0f;
    float m_halfHeight = 0.0f;
    // The bytes of the blocks of a grid, their texture coordinates and
    // corners.
    static std::uint64_t bytesFor(std::int64_t blocks);

    Core::Ref<Rend::Texture> m_texture;
    Core::ChargedArray<Block> m_blocks;
    // Four per block, in block order: the texture coordinates, fixed at
    // init, and the corners each draw places anew (room made at init).
    Core::ChargedArray<Math::Vector2> m_texCoords;
    mutable Core::ChargedArray<Math::Vector2> m_corners;
};

using BlocksEffectCreator = Core::TypedCreator<BlocksEffect>;

}
