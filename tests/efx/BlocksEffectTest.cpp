/*
 * Checks the list of blocks the effect builds, without drawing it: how many there are, where they
 * lie and how the random generator scatters them. The expected values follow from the grid size
 * and from a closure of 0.1. One test seeds the generator again to replay the draws, so it depends
 * on their number and order.
 */
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/BlocksEffect.h"
#include "math/Random.h"

#include <gtest/gtest.h>

namespace {

using GeometryTest::setInteger;

class Blocks : public GeometryTest::Fixture {};

TEST_F(Blocks, DefaultsScatterWithinTheirRanges)
{
    Core::Ref<EFX::BlocksEffect> effect(new EFX::BlocksEffect);
    effect->init();
    // A second init must replace the blocks, not append to them: the count stays 16 * 16 = 256.
    effect->init();
    const auto& blocks = effect->getBlocks();
    ASSERT_EQ(blocks.size(), 256u);
    EXPECT_FLOAT_EQ(effect->getHalfWidth(), 0.5f / 16.0f);
    for (const auto& block : blocks) {
        // Closure 0.1 of: distance D [1 - q, 1 + q), angle A (1 - q) [-1, 1).
        EXPECT_GE(block.distance, 0.9f);
        EXPECT_LT(block.distance, 1.1f);
        EXPECT_GE(block.angle, -324.0f);
        EXPECT_LT(block.angle, 324.0f);
    }
    // Row by row: block (row 1, column 2).
    const auto& b = blocks[16 + 2];
    EXPECT_FLOAT_EQ(b.center.x, 2.5f / 16.0f);
    EXPECT_FLOAT_EQ(b.center.y, 1.5f / 16.0f);
    EXPECT_FLOAT_EQ(b.texCoords[0].x, 3.0f / 16.0f);
    EXPECT_FLOAT_EQ(b.texCoords[2].y, 2.0f / 16.0f);
}

TEST_F(Blocks, EachBlockDrawsTwoRandomValuesDistanceFirst)
{
    Core::Ref<EFX::BlocksEffect> effect(new EFX::BlocksEffect);
    setInteger(*effect, "Cols", 3);
    Math::setRandomSeed(42);
    effect->init();
    // The same seed replays what init drew. Each block takes two values, in separate statements
    // since one expression would not fix the order of the calls.
    Math::setRandomSeed(42);
    for (const auto& block : effect->getBlocks()) {
        const float r = Math::nextRandom();
        const float r2 = Math::nextRandom();
        EXPECT_FLOAT_EQ(block.distance, (r * 0.1f + 1.0f) * 1.0f);
        EXPECT_FLOAT_EQ(block.angle, r2 * 360.0f * 0.9f);
    }
}

struct SizeCase {
    const char* name;
    std::int32_t rows;
    std::int32_t cols;
    std::size_t blocks;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class BlocksSizes : public Blocks, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BlocksSizes, AreBounded)
{
    const SizeCase& c = GetParam();
    Core::Ref<EFX::BlocksEffect> effect(new EFX::BlocksEffect);
    setInteger(*effect, "Cols", c.cols);
    setInteger(*effect, "Rows", c.rows);
    EXPECT_EQ(effect->getBlocks().size(), c.blocks);
}

// BothNegative has a positive product, 2^40, so a test of the product alone would let it through.
const SizeCase kSizes[] = {
    {"NoRows", 0, 16, 0},
    {"NegativeCols", 16, -1, 0},
    {"BothNegative", -(1 << 20), -(1 << 20), 0},
    // Every 2^20th row and column: 1024 blocks the whole width.
    {"HugeRows", 1 << 30, 2, 1024},
};

INSTANTIATE_TEST_SUITE_P(Rows, BlocksSizes, ::testing::ValuesIn(kSizes), TestSupport::CaseName());

}
