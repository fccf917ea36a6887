/*
 * Exercises a growing array of indices that keeps the smallest and largest index beside it. Adding
 * an index updates that range at once, whereas writing through the raw array does not, so
 * setCount() works the range out anew. Requests too large to allocate throw and leave the group as
 * it was.
 */
#include "rend/PrimitiveGroup.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>

namespace {

TEST(PrimitiveGroup, AddsIndicesKeepingTheRangeAndDoublingTheCapacity)
{
    Rend::PrimitiveGroup group(4);
    // addIndex() returns the position of the new index, not its value.
    EXPECT_EQ(group.addIndex(5), 0u);
    EXPECT_EQ(group.addIndex(2), 1u);
    EXPECT_EQ(group.addIndex(9), 2u);
    EXPECT_EQ(group.getCount(), 3u);
    EXPECT_EQ(group.getMinIndex(), 2u);
    EXPECT_EQ(group.getMaxIndex(), 9u);
    group.addIndex(0xFFFFFFFFu);
    EXPECT_EQ(group.getCapacity(), 4u);
    // The fourth index filled the capacity of 4; the fifth makes it 8 and has to keep the earlier
    // ones.
    group.addIndex(3);
    EXPECT_EQ(group.getCapacity(), 8u);
    EXPECT_EQ(group.getMaxIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(group.getIndex(0), 5u);
    EXPECT_EQ(group.getIndex(4), 3u);
}

TEST(PrimitiveGroup, GrowsFromCapacityZero)
{
    // Doubling a capacity of zero would stay at zero, so the first growth needs a size of its own.
    // The test asks for enough room, not for an exact figure.
    Rend::PrimitiveGroup group;
    EXPECT_EQ(group.getIndices(), nullptr);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(group.addIndex(10 - i), i);
    EXPECT_EQ(group.getCount(), 5u);
    EXPECT_GE(group.getCapacity(), 5u);
    EXPECT_EQ(group.getMinIndex(), 6u);
    EXPECT_EQ(group.getMaxIndex(), 10u);
}

TEST(PrimitiveGroup, SetCountClampsToTheCapacityAndRecomputesTheRange)
{
    Rend::PrimitiveGroup group(8);
    group.addIndex(1);
    std::uint32_t* indices = group.getIndices();
    // These writes go past the count of 1 but stay within the capacity of 8. The group does not
    // see them until setCount() is called.
    for (std::uint32_t i = 0; i < 8; ++i)
        indices[i] = 20 + i;
    group.setCount(100);
    EXPECT_EQ(group.getCount(), 8u);
    EXPECT_EQ(group.getMinIndex(), 20u);
    EXPECT_EQ(group.getMaxIndex(), 27u);
    // The range shrinks with the count: of 20 to 27, the values 20 and 21 remain.
    group.setCount(2);
    EXPECT_EQ(group.getMaxIndex(), 21u);
    // One index left: the range is that index alone, not the next one stored.
    group.setCount(1);
    EXPECT_EQ(group.getMinIndex(), 20u);
    EXPECT_EQ(group.getMaxIndex(), 20u);
}

TEST(PrimitiveGroup, ReserveKeepsTheIndicesAndRefusesHugeRequests)
{
    Rend::PrimitiveGroup group(2);
    group.addIndex(7);
    group.addIndex(8);
    // A request below the capacity does not shrink the array.
    group.reserve(1);
    EXPECT_EQ(group.getCapacity(), 2u);
    group.reserve(64);
    EXPECT_EQ(group.getCapacity(), 64u);
    EXPECT_EQ(group.getIndex(1), 8u);
    EXPECT_THROW(group.reserve(Rend::PrimitiveGroup::kMaxIndices), std::bad_alloc);
    EXPECT_THROW(Rend::PrimitiveGroup(0xFFFFFFFFu), std::bad_alloc);
    EXPECT_EQ(group.getCapacity(), 64u);
}

TEST(PrimitiveGroup, MovesItsArray)
{
    Rend::PrimitiveGroup group(4);
    group.addIndex(3);
    const std::uint32_t* array = group.getIndices();
    Rend::PrimitiveGroup moved(std::move(group));
    // The same address shows that the array was handed over, not copied.
    EXPECT_EQ(moved.getIndices(), array);
    EXPECT_EQ(moved.getCount(), 1u);
}

}
