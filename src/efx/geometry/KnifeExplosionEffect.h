#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Plane.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "rend/Texture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace EFX {

// A textured square cut into convex pieces by random straight knives; the
// pieces fly apart, spin and fall as "Explode" grows. All pieces lie in the
// plane z = -5; the square spans -0.5 to 0.5.
class KnifeExplosionEffect : public Effect {
public:
    // Larger "Knives" values are taken as this.
    static constexpr std::int32_t kMaxKnives = 256;
    // Pieces grow with knives^2, and every frame draws each with a matrix of
    // its own, a polygon and an outline, twice in the two-pass drawing
    // modes, some 10 us a piece: the knives stop once there are more than
    // half this many pieces, as a cut at most doubles them.
    static constexpr std::size_t kMaxPieces = 1024;

    struct PieceVertex {
        Math::Vector3 position;
        Math::Vector2 texCoord;
    };

    struct Piece {
        // The pivot: the mean of the vertices, moved at random in x and y.
        Math::Vector3 center;
        // Unit flight direction.
        Math::Vector3 axis;
        // Degrees about x, y and z per unit of explode.
        Math::Vector3 spin;
        // Through the first, second and last vertex; its normal lights it.
        Math::Plane plane;
        // Its convex polygon in order: `count` of the effect's vertices from
        // `first` on (verticesOf).
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    // A piece's vertices, read in place until the pieces change.
    struct Vertices {
        const PieceVertex* first = nullptr;
        std::size_t count = 0;
        const PieceVertex* begin() const { return first; }
        const PieceVertex* end() const { return first + count; }
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const PieceVertex& operator[](std::size_t i) const { return first[i]; }
        const PieceVertex& back() const { return first[count - 1]; }
    };

    KnifeExplosionEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void draw(Rend::Renderer& renderer, float t) override;
    std::vector<Need> needs() const override;

    // Slices every piece of the list by the plane.
    void cut(const Math::Plane& plane);
    // Puts the piece's negative and then its positive half, those of more
    // than two vertices, at the front of the list; true when it put any.
    bool split(const Piece& piece, const Math::Plane& plane);
    // 0 within epsilon of the plane, 1 behind it, 2 in front.
    static int classify(float distance, float epsilon = 1e-6f);
    void drawPieces(const Math::Vector4& colour, float explode, float gravity, float outline) const;

    const std::vector<Piece>& getPieces() const { return m_pieces.items(); }
    Vertices verticesOf(const Piece& piece) const { return {m_vertices.data() + piece.first, piece.count}; }

private:
    // The room init makes at the present values: the knives at most double
    // the pieces, up to kMaxPieces, and a cut through a convex piece adds
    // one piece and four vertices in all (two crossings, each in both
    // halves), so the pieces hold four vertices each on average; none
    // without a texture.
    struct Plan {
        std::size_t pieces = 0;
        std::size_t vertices = 0;
        std::uint64_t bytes() const;
    };
    Plan plan() const;

    // The two halves split makes: behind the plane, and in front of it.
    static void halve(Vertices piece, const Math::Plane& plane, std::vector<PieceVertex>& negative,
                      std::vector<PieceVertex>& positive);
    // Whether split would give back only a copy of the piece.
    static bool keepsWhole(Vertices piece, const Math::Plane& plane);
    // Every piece replaced in place by what split makes of it, its negative
    // half first. The pieces the plane leaves whole stay where they are, so
    // a cut costs a classification of their vertices; read backwards, the
    // list is what cut makes of it. Every piece has three or more vertices,
    // so none is ever left as it was. A piece whose halves would take the
    // vertices past `mostVertices` is left whole, as a fresh piece.
    void slice(const Math::Plane& plane, std::size_t mostVertices);
    // slice, then the list read backwards.
    void cutWithin(const Math::Plane& plane, std::size_t mostVertices);

    Core::Ref<Rend::Texture> m_texture;
    Core::ChargedArray<Piece> m_pieces;
    // The pieces' vertices, each piece's in a run of its own.
    Core::ChargedArray<PieceVertex> m_vertices;
};

using KnifeExplosionEffectCreator = Core::TypedCreator<KnifeExplosionEffect>;

}
