#include "core/ChargedArray.h"
#include "core/MemoryTotal.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Core::ChargedArray;
using Core::MemoryTotal;

class ChargedArrayTest : public ::testing::Test {
protected:
    void SetUp() override { MemoryTotal::reset(); }
    void TearDown() override { MemoryTotal::reset(); }
};

TEST_F(ChargedArrayTest, TheStorageIsChargedAsItGrowsAndGivenBackWhenClearedOrGone)
{
    {
        ChargedArray<std::uint32_t> array;
        array.reserve(100, "grid");
        EXPECT_EQ(MemoryTotal::getHeld(), 400u);
        for (std::uint32_t i = 0; i < 100; ++i)
            array.push_back(i);
        EXPECT_EQ(MemoryTotal::getHeld(), 400u) << "within its room it charges nothing more";
        array.push_back(100);
        EXPECT_EQ(MemoryTotal::getHeld(), array.capacity() * 4u);
        array.clear();
        EXPECT_EQ(MemoryTotal::getHeld(), 0u);
        array.assign(10, 7u, "grid");
        EXPECT_EQ(MemoryTotal::getHeld(), 40u);
    }
    EXPECT_EQ(MemoryTotal::getHeld(), 0u);
}

// An element whose destructor overwrites its value, so that a value read
// from an element already destroyed is never the one it held, whether or not
// the allocator writes into storage it got back. Moving it copies.
struct Poisoned {
    static constexpr std::uint32_t kPoison = 0xDEADDEADu;
    explicit Poisoned(std::uint32_t v) : value(v) {}
    Poisoned(const Poisoned&) = default;
    Poisoned& operator=(const Poisoned&) = default;
    // Volatile, or the store to an object whose life ends is dropped.
    ~Poisoned() { *static_cast<volatile std::uint32_t*>(&value) = kPoison; }
    std::uint32_t value;
};

// However the value comes, one past a full room of 100 elements (400 bytes)
// doubles the room to 200, charged at 800 bytes. A value that is one of the
// array's own elements must be taken before the growth moves them.
struct PushCase {
    const char* name;
    void (*push)(ChargedArray<Poisoned>& array);
    std::uint32_t pushed;
};

TEST_F(ChargedArrayTest, APushPastTheRoomDoublesItAndItsChargeHoweverTheValueComes)
{
    const PushCase cases[] = {
        {"a moved value", [](ChargedArray<Poisoned>& array) { array.push_back(Poisoned(500)); }, 500},
        {"a copied value",
         [](ChargedArray<Poisoned>& array) {
             const Poisoned value(500);
             array.push_back(value);
         },
         500},
        {"an emplaced value", [](ChargedArray<Poisoned>& array) { array.emplace_back(500u); }, 500},
        {"a copy of its own first element", [](ChargedArray<Poisoned>& array) { array.push_back(array.front()); },
         1},
        {"its own first element moved",
         [](ChargedArray<Poisoned>& array) { array.push_back(std::move(array.front())); }, 1},
        {"its own first element emplaced", [](ChargedArray<Poisoned>& array) { array.emplace_back(array.front()); },
         1},
    };
    static_assert(sizeof(Poisoned) == 4, "the charges below count four bytes an element");
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTotal::reset();
        ChargedArray<Poisoned> array;
        array.reserve(100, "grid");
        for (std::uint32_t i = 1; i <= 100; ++i)
            array.push_back(Poisoned(i));
        ASSERT_EQ(MemoryTotal::getHeld(), 400u);
        c.push(array);
        EXPECT_EQ(array.capacity(), 200u);
        EXPECT_EQ(array.getChargedBytes(), 800u);
        EXPECT_EQ(MemoryTotal::getHeld(), 800u);
        ASSERT_EQ(array.size(), 101u);
        EXPECT_EQ(array.back().value, c.pushed);
        for (std::uint32_t i = 1; i <= 100; ++i)
            ASSERT_EQ(array[i - 1].value, i);
    }
}

TEST_F(ChargedArrayTest, MovesAndCopiesKeepTheTotalTrue)
{
    ChargedArray<float> a;
    a.assign(64, 1.0f, "a");
    ChargedArray<float> moved(std::move(a));
    EXPECT_EQ(MemoryTotal::getHeld(), 256u) << "a move takes the share along";
    ChargedArray<float> copy(moved);
    EXPECT_EQ(MemoryTotal::getHeld(), 512u);
    moved = ChargedArray<float>();
    EXPECT_EQ(MemoryTotal::getHeld(), 256u);
}

TEST_F(ChargedArrayTest, PastTheTotalNothingIsAllocatedAndWhatWasHeldStays)
{
    Core::MemoryCharge most;
    most.set(MemoryTotal::kLimit - 1000, "most");
    ChargedArray<double> array;
    array.assign(100, 0.5, "deformer grid \"d\"");
    try {
        array.reserve(200, "deformer grid \"d\"");
        FAIL() << "charged past the total";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "deformer grid \"d\" needs 2 KiB, past the package's 1024 MiB of memory");
    }
    EXPECT_EQ(array.size(), 100u);
    EXPECT_EQ(array.capacity(), 100u) << "the refused size allocated nothing";
    EXPECT_EQ(MemoryTotal::getHeld(), MemoryTotal::kLimit - 200);
    // A count read from a file that overflows the byte size is refused too.
    ChargedArray<double> huge;
    EXPECT_THROW(huge.reserve(~std::size_t(0) / 4, "huge"), std::runtime_error);
    EXPECT_EQ(huge.capacity(), 0u);
}

// Values inserted past the room grow it as pushes do, to what they need or
// to twice what the array holds when that is more, charged as it grows: an
// empty array without room takes 3 (12 bytes); full, one more makes room for
// 6 (24 bytes); three more into 4 of 6 make room for 8 (32 bytes).
TEST_F(ChargedArrayTest, InsertedValuesGrowTheRoomAsPushesDo)
{
    ChargedArray<std::uint32_t> array;
    array.rename("grid");
    array.insert(array.end(), {7, 8, 9});
    EXPECT_EQ(array.capacity(), 3u);
    EXPECT_EQ(MemoryTotal::getHeld(), 12u);
    array.insert(array.begin(), {6});
    EXPECT_EQ(array.capacity(), 6u);
    EXPECT_EQ(MemoryTotal::getHeld(), 24u);
    array.insert(array.begin() + 1, {1, 2, 3});
    EXPECT_EQ(array.capacity(), 8u);
    EXPECT_EQ(MemoryTotal::getHeld(), 32u);
    EXPECT_EQ(array.items(), (std::vector<std::uint32_t>{6, 1, 2, 3, 7, 8, 9}));
}

// Room an earlier package charged counts as none in the next: setting the
// room there charges it anew, and only the new room, even while the old is
// still held during the move.
struct RoomCase {
    const char* name;
    std::size_t held;
    std::size_t reserved;
    std::size_t room;
};

TEST_F(ChargedArrayTest, SetRoomAfterAResetChargesOnlyTheNewRoom)
{
    const RoomCase cases[] = {
        {"the same room", 0, 100, 100},
        {"a shrink", 50, 10000, 100},
        {"a growth", 50, 100, 10000},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTotal::reset();
        ChargedArray<std::uint32_t> array;
        array.reserve(c.reserved, "grid");
        for (std::uint32_t i = 0; i < c.held; ++i)
            array.push_back(i);
        MemoryTotal::reset();
        // Room for the new storage and not for the old beside it.
        Core::MemoryCharge rest;
        rest.set(MemoryTotal::kLimit - c.room * 4 - 4, "rest");
        ASSERT_NO_THROW(array.setRoom(c.room, "grid"));
        EXPECT_EQ(array.capacity(), c.room);
        EXPECT_EQ(array.getChargedBytes(), c.room * 4);
        EXPECT_EQ(MemoryTotal::getHeld(), rest.getBytes() + c.room * 4) << "the room held is counted";
        ASSERT_EQ(array.size(), c.held);
        for (std::uint32_t i = 0; i < c.held; ++i)
            ASSERT_EQ(array[i], i);
    }
}

// Shrunk to what it holds, an array pays for that room alone: the room it
// gives back takes an allocation that fits only there, and not a byte more.
struct Triple {
    float a, b, c;
};

struct ShrinkCase {
    const char* name;
    std::size_t reserved;
    std::uint32_t held;
};

TEST_F(ChargedArrayTest, ShrinkToFitChargesTheRoomLeftAndGivesTheRestBack)
{
    const ShrinkCase cases[] = {
        {"a large room down to a few", 1000, 10},
        {"a large room down to nothing", 1000, 0},
        {"grown by pushes past what it holds", 0, 9},
        {"already exact", 10, 10},
    };
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTotal::reset();
        ChargedArray<Triple> array;
        array.reserve(c.reserved, "grid");
        for (std::uint32_t i = 0; i < c.held; ++i)
            array.push_back(Triple{float(i), 0, 0});
        const std::uint64_t roomBefore = array.capacity() * sizeof(Triple);
        // The total is full: only what the shrink gives back is free.
        Core::MemoryCharge rest;
        rest.set(MemoryTotal::getRoom(), "rest");
        array.shrink_to_fit();
        EXPECT_EQ(array.capacity(), c.held);
        EXPECT_EQ(array.getChargedBytes(), array.capacity() * sizeof(Triple));
        EXPECT_EQ(MemoryTotal::getHeld(), rest.getBytes() + array.capacity() * sizeof(Triple));
        ASSERT_EQ(array.size(), c.held);
        for (std::uint32_t i = 0; i < c.held; ++i)
            ASSERT_EQ(array[i].a, float(i));
        const std::uint64_t givenBack = roomBefore - c.held * sizeof(Triple);
        ChargedArray<std::uint8_t> next;
        EXPECT_THROW(next.reserve(givenBack + 1, "next"), std::runtime_error);
        EXPECT_NO_THROW(next.reserve(givenBack, "next")) << "refused though it fits in the room given back";
        EXPECT_EQ(MemoryTotal::getHeld(), MemoryTotal::kLimit);
    }
}

struct SizeCase {
    std::uint64_t bytes;
    const char* shown;
};

TEST_F(ChargedArrayTest, SizesAreShownInMiBRoundedUpAndInKiBBelowOneMiB)
{
    const SizeCase cases[] = {
        {0, "0 KiB"},
        {1, "1 KiB"},
        {1024, "1 KiB"},
        {1025, "2 KiB"},
        {256 * 1024, "256 KiB"},
        {1024 * 1024 - 1, "1024 KiB"},
        {1024 * 1024, "1 MiB"},
        {1024 * 1024 + 1, "2 MiB"},
        {std::uint64_t(512) << 20, "512 MiB"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(MemoryTotal::describeBytes(c.bytes), c.shown) << c.bytes << " bytes";
}

}
