/*
 * Checks the running total of memory that a package's objects charge: that charges add up, that
 * one past the limit is refused with a message naming what asked, and that a reset cuts earlier
 * charges off. The total is shared by the whole process, while a MemoryCharge holds one object's
 * part and gives it back when cleared or destroyed. The last test covers how a class name becomes
 * the words used in those messages.
 */
#include "core/MemoryTotal.h"

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Streamable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

using Core::MemoryCharge;
using Core::MemoryTotal;

class MemoryTotalTest : public ::testing::Test {
protected:
    // Other tests in the process may have left charges, so the total is reset before a test as
    // well as after it.
    void SetUp() override { MemoryTotal::reset(); }
    void TearDown() override { MemoryTotal::reset(); }
};

TEST_F(MemoryTotalTest, ChargesAddUpAndGoBackWhenChangedOrGone)
{
    MemoryCharge a;
    a.set(100, "a");
    {
        MemoryCharge b;
        b.set(50, "b");
        EXPECT_EQ(MemoryTotal::getHeld(), 150u);
    }
    EXPECT_EQ(MemoryTotal::getHeld(), 100u);
    // set() replaces the charge's earlier bytes instead of adding to them: 100 becomes 30, not
    // 130.
    a.set(30, "a");
    EXPECT_EQ(MemoryTotal::getHeld(), 30u);
    a.clear();
    EXPECT_EQ(MemoryTotal::getHeld(), 0u);
}

TEST_F(MemoryTotalTest, PastTheLimitTheChargeIsRefusedNamingItAndKeepsWhatItHeld)
{
    MemoryCharge most;
    most.set(MemoryTotal::kLimit - 10, "most");
    MemoryCharge grid;
    grid.set(10, "grid");
    EXPECT_EQ(MemoryTotal::getRoom(), 0u);
    try {
        // The grid's own 10 bytes are given up in the sum, so this asks for limit - 10 + 11, one
        // byte past the limit. The refusal must leave the old 10 in place.
        grid.set(11, "cube grid \"balls\"");
        FAIL() << "charged past the limit";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cube grid \"balls\""), std::string::npos) << error.what();
    }
    EXPECT_EQ(grid.getBytes(), 10u);
    EXPECT_EQ(MemoryTotal::getHeld(), MemoryTotal::kLimit);
    // Its own bytes are room for itself.
    EXPECT_EQ(grid.getMostBytes(), 10u);
    grid.set(4, "grid");
    EXPECT_EQ(MemoryTotal::getRoom(), 6u);
    // Sums that would wrap round are refused as well.
    EXPECT_THROW(grid.set(~std::uint64_t(0), "huge"), std::runtime_error);
}

TEST_F(MemoryTotalTest, AResetStartsANewPackageThatEarlierChargesDoNotReach)
{
    MemoryCharge old;
    old.set(MemoryTotal::kLimit, "old");
    MemoryTotal::reset();
    MemoryCharge fresh;
    fresh.set(MemoryTotal::kLimit / 2, "fresh");
    old.clear();
    EXPECT_EQ(MemoryTotal::getHeld(), MemoryTotal::kLimit / 2) << "the old package's bytes are not taken off";
    // Changed after the reset, an old charge counts in the new package.
    old.set(MemoryTotal::kLimit / 4, "old");
    // The cleared charge starts again from nothing, so the total is the fresh half plus this
    // quarter.
    EXPECT_EQ(MemoryTotal::getHeld(), MemoryTotal::kLimit / 4 * 3);
}

// Each way of asking for memory, with 40 bytes left: 40 fit, 41 are refused
// with the message naming what asked, and the total is as it was.
struct RoomEdgeCase {
    const char* name;
    std::function<void(std::uint64_t bytes)> ask;
};

TEST_F(MemoryTotalTest, ExactlyTheRoomLeftFitsAndOneByteMoreIsRefused)
{
    MemoryCharge charge;
    Core::ChargedArray<std::uint8_t> array;
    // The lambdas refer to the charge and the array above, which live through the whole loop and
    // are therefore cleared at the end of each round.
    const RoomEdgeCase cases[] = {
        {"a charge", [&](std::uint64_t bytes) { charge.set(bytes, "grid \"g\""); }},
        {"a check", [](std::uint64_t bytes) { MemoryTotal::checkRoom("grid \"g\"", bytes); }},
        {"a charged array", [&](std::uint64_t bytes) { array.reserve(bytes, "grid \"g\""); }},
    };
    for (const RoomEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryTotal::reset();
        // Declared inside the loop, so its bytes do not carry into the next case.
        MemoryCharge rest;
        rest.set(MemoryTotal::kLimit - 40, "the rest");
        const std::uint64_t held = MemoryTotal::getHeld();
        try {
            c.ask(41);
            ADD_FAILURE() << "41 bytes taken where 40 were left";
        } catch (const std::runtime_error& error) {
            // The size in the message is rounded up: 41 bytes read as 1 KiB.
            EXPECT_EQ(std::string(error.what()), "grid \"g\" needs 1 KiB, past the package's 1024 MiB of memory");
        }
        EXPECT_EQ(MemoryTotal::getHeld(), held);
        // The same object must be able to take the 40 bytes after its refusal.
        EXPECT_NO_THROW(c.ask(40));
        charge.clear();
        array.clear();
    }
}

struct Named : Core::Streamable {
    void read(std::istream&) override {}
    void write(std::ostream&) const override {}
};

struct NameCase {
    const char* streamName;
    const char* said;
};

TEST(MemoryTotalNames, AChargeNamesTheClassInWordsAndTheNameQuoted)
{
    // A word starts where a capital follows a small letter, and before the last capital of a run
    // when a small letter comes next, so SSAOEffect splits into SSAO and Effect. Runs of capitals
    // keep their case, other words are lowered, and a digit does not split: Pole1D stays one word.
    const NameCase cases[] = {
        {"Bone", "bone \"x\""},
        {"TunnelEffect", "tunnel effect \"x\""},
        {"SSAOEffect", "SSAO effect \"x\""},
        {"ScenePPL", "scene PPL \"x\""},
        {"Pole1DController", "pole1D controller \"x\""},
        {"IKJoint", "IK joint \"x\""},
        {"QuizEffect", "quiz effect \"x\""},
    };
    const Named object;
    for (const NameCase& c : cases) {
        Core::CreatorRegistry::instance().registerClass<Named>(c.streamName);
        EXPECT_EQ(MemoryTotal::nameOf(object, "x"), c.said) << c.streamName;
        // The same class is registered under another name in the next round, so the registry has
        // to start empty.
        Core::CreatorRegistry::destroyInstance();
    }
    // The loop has just destroyed the registry, so the class has no name and the general word
    // "object" is used.
    EXPECT_EQ(MemoryTotal::nameOf(object, "x"), "object \"x\"") << "not registered";
}

}
