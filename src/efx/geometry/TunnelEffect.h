#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "efx/geometry/Frame.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/Texture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace EFX {

// A textured tube seen from inside: rings of vertices along z, moved every
// frame radially and around the axis by waves of time and place, drawn in
// perspective from a camera on the axis.
class TunnelEffect : public Effect {
public:
    // Every frame moves every vertex with a few sines and draws them all:
    // past this many vertices, or kMaxSide rings or columns, every 2nd
    // (3rd, ...) ring and column is built, over the whole length and round.
    static constexpr std::int32_t kMaxSide = 1024;
    static constexpr std::int64_t kMaxVertices = std::int64_t(1) << 17;

    // Handed to GL as interleaved client arrays: the layout is fixed.
    struct Vertex {
        Math::Vector3 position;
        Math::Vector3 normal;
        Math::Vector2 texCoord;
        Math::Vector4 colour;
    };
    static_assert(sizeof(Vertex) == 48 && std::is_standard_layout_v<Vertex>);

    TunnelEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void animate(float t) override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

    // Ring i, column j at i * cols + j, with the sizes init built.
    const std::vector<Vertex>& getVertices() const { return m_vertices.items(); }
    const std::vector<std::uint32_t>& getIndices() const { return m_indices.items(); }
    std::int32_t getRows() const { return m_rows; }
    std::int32_t getCols() const { return m_cols; }
    // The six phase parameters as init or the last animate set them.
    float getParam(int index) const { return index >= 1 && index <= 6 ? m_params[index - 1] : 0.0f; }

private:
    // What init builds at the present values: rings and columns, none
    // without a texture.
    struct Plan {
        Frame::GridSize tube;
        std::size_t vertices() const;
        std::size_t indices() const;
        std::uint64_t bytes() const;
    };
    Plan plan() const;

    Core::Ref<Rend::Texture> m_texture;
    Core::ChargedArray<Vertex> m_vertices;
    Core::ChargedArray<std::uint32_t> m_indices;
    float m_params[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The ring and column counts of the built vertices: "Rows" and "Cols"
    // may change afterwards without a new init.
    std::int32_t m_rows = 0;
    std::int32_t m_cols = 0;
};

using TunnelEffectCreator = Core::TypedCreator<TunnelEffect>;

}
