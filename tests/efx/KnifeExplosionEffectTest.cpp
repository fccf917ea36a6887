/*
 * Checks how the effect cuts its unit square into pieces, on the piece list and corner vertices
 * alone, without drawing. Pieces come into being when the variables of a textured effect are set,
 * so a test that depends on the random generator seeds it before building the effect. Some tests
 * then pass planes to cut directly and look at the new list; others compare areas, piece counts or
 * the state of the generator, which tests and effect share.
 */
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/KnifeExplosionEffect.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using GeometryTest::setInteger;
using GeometryTest::setString;
using Piece = EFX::KnifeExplosionEffect::Piece;
using Vertices = EFX::KnifeExplosionEffect::Vertices;

// Shoelace sum over the outline in the x-y plane, ignoring z. The modulo closes the polygon from
// the last corner to the first, and fabs makes either winding give a positive area. The triangle
// (0, 0), (1, 0), (0, 1) sums to 1 and yields 0.5.
float area(const Vertices& v)
{
    float twice = 0.0f;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto& a = v[i].position;
        const auto& b = v[(i + 1) % v.size()].position;
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) * 0.5f;
}

class Knife : public GeometryTest::Fixture {
protected:
    // The texture is set last because an effect without one makes no pieces and takes no random
    // values, so the square is first cut with the knife count already in place.
    Core::Ref<EFX::KnifeExplosionEffect> make(std::int32_t knives)
    {
        GeometryTest::addGridTexture("grid");
        Core::Ref<EFX::KnifeExplosionEffect> effect(new EFX::KnifeExplosionEffect);
        setInteger(*effect, "Knives", knives);
        setString(*effect, "Texture", "grid");
        return effect;
    }
};

TEST_F(Knife, NoKnivesLeaveTheSquare)
{
    auto effect = make(0);
    ASSERT_EQ(effect->getPieces().size(), 1u);
    const Piece& square = effect->getPieces().front();
    const Vertices corners = effect->verticesOf(square);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners[0].position, Math::Vector3(0.5f, 0.5f, -5.0f));
    EXPECT_EQ(corners[2].position, Math::Vector3(-0.5f, -0.5f, -5.0f));
    EXPECT_EQ(corners[1].texCoord.x, 0.0f);
    EXPECT_EQ(corners[1].texCoord.y, 1.0f);
    EXPECT_FLOAT_EQ(area(corners), 1.0f);
    EXPECT_NEAR(std::fabs(square.plane.c), 1.0f, 1e-6f);
    EXPECT_NEAR(square.axis.length(), 1.0f, 1e-5f);
}

TEST_F(Knife, PiecesTileTheSquareForAnySeed)
{
    for (std::uint32_t seed : {1u, 7u, 12345u, 99999u, 2024u}) {
        Math::setRandomSeed(seed);
        auto effect = make(8);
        float sum = 0.0f;
        for (const Piece& piece : effect->getPieces()) {
            const Vertices corners = effect->verticesOf(piece);
            EXPECT_GE(corners.size(), 3u);
            sum += area(corners);
            for (const auto& vertex : corners) {
                // Texture coordinates follow the positions across cuts.
                EXPECT_NEAR(vertex.texCoord.x, vertex.position.x + 0.5f, 1e-5f);
                EXPECT_NEAR(vertex.texCoord.y, vertex.position.y + 0.5f, 1e-5f);
                EXPECT_EQ(vertex.position.z, -5.0f);
            }
        }
        EXPECT_NEAR(sum, 1.0f, 1e-4f) << "seed " << seed;
        EXPECT_GT(effect->getPieces().size(), 1u) << "seed " << seed;
    }
}

// A piece wholly on one side comes back as a new piece at the front, so a
// knife that misses reverses the list and keeps its length.
TEST_F(Knife, AKnifeThatMissesReversesTheList)
{
    auto effect = make(0);
    const Math::Vector3 across(1.0f, 0.0f, 0.0f);
    effect->cut(Math::Plane(across, 0.0f));
    ASSERT_EQ(effect->getPieces().size(), 2u);
    const auto firstCorner = [&effect](const Piece& piece) { return effect->verticesOf(piece)[0].position; };
    // The positive half first.
    EXPECT_GT(firstCorner(effect->getPieces().front()).x, 0.0f);
    const Math::Vector3 before[2] = {firstCorner(effect->getPieces().front()), firstCorner(effect->getPieces().back())};
    // The plane lies two units from the origin, beyond the square's x range of -0.5 to 0.5, so
    // neither half is cut.
    effect->cut(Math::Plane(across, -2.0f));
    ASSERT_EQ(effect->getPieces().size(), 2u);
    EXPECT_EQ(firstCorner(effect->getPieces().front()), before[1]);
    EXPECT_EQ(firstCorner(effect->getPieces().back()), before[0]);
}

TEST_F(Knife, VerticesOnThePlaneGoToBothHalvesWithoutCrossings)
{
    auto effect = make(0);
    // Through two opposite corners: two triangles, no new vertex.
    const Math::Vector3 normal = Math::Vector3(1.0f, -1.0f, 0.0f).normalize();
    effect->cut(Math::Plane(normal, 0.0f));
    ASSERT_EQ(effect->getPieces().size(), 2u);
    for (const Piece& piece : effect->getPieces()) {
        EXPECT_EQ(effect->verticesOf(piece).size(), 3u);
        EXPECT_FLOAT_EQ(area(effect->verticesOf(piece)), 0.5f);
    }
}

// 0 means on the plane, 1 on its negative side and 2 on its positive side. The band counted as on
// the plane ends somewhere between 5e-7 and 2e-6.
TEST_F(Knife, Classifies)
{
    EXPECT_EQ(EFX::KnifeExplosionEffect::classify(5e-7f), 0);
    EXPECT_EQ(EFX::KnifeExplosionEffect::classify(-5e-7f), 0);
    EXPECT_EQ(EFX::KnifeExplosionEffect::classify(-2e-6f), 1);
    EXPECT_EQ(EFX::KnifeExplosionEffect::classify(2e-6f), 2);
}

TEST_F(Knife, RandomValuesFollowTheKnivesThenThePieces)
{
    Math::setRandomSeed(77);
    auto effect = make(3);
    const std::uint32_t after = Math::randomSeed();
    Math::setRandomSeed(77);
    // Two values for each knife and eight for each final piece: with five pieces, 6 + 40 = 46
    // draws must bring the generator to the same state.
    for (std::size_t i = 0; i < 2 * 3 + 8 * effect->getPieces().size(); ++i)
        Math::nextRandom();
    EXPECT_EQ(Math::randomSeed(), after);
}

// Every knife can double the pieces: counts above the limit cut as many
// knives as the limit.
TEST_F(Knife, KnivesAreBounded)
{
    Math::setRandomSeed(5);
    auto limit = make(EFX::KnifeExplosionEffect::kMaxKnives);
    Math::setRandomSeed(5);
    auto huge = make(1 << 30);
    EXPECT_EQ(huge->getPieces().size(), limit->getPieces().size());
    // Equal centres show that both squares were cut in the same places, not just into equally many
    // pieces.
    EXPECT_EQ(huge->getPieces().front().center, limit->getPieces().front().center);
    Math::setRandomSeed(5);
    // A negative count acts as zero knives.
    EXPECT_EQ(make(-4)->getPieces().size(), 1u);
}

TEST_F(Knife, WithoutTextureThereAreNoPiecesAndNoRandomValues)
{
    Core::Ref<EFX::KnifeExplosionEffect> effect(new EFX::KnifeExplosionEffect);
    const std::uint32_t seed = Math::randomSeed();
    effect->init();
    EXPECT_TRUE(effect->getPieces().empty());
    EXPECT_EQ(Math::randomSeed(), seed);
}

}
