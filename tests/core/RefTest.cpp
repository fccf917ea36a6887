/*
 * Checks that reference-counted handles keep an object alive exactly as long as one of them holds
 * it. The count lives in the object, so handles made from other handles, raw pointers or casts
 * share it. The typed tests run for two pointee classes with different inheritance, and a tracker
 * outside the object records its destruction.
 */
#include "core/Ref.h"
#include "core/Streamable.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions so a test can tell when an object died.
struct Tracker {
    int destroyed = 0;
};

class Direct : public Core::Countable {
public:
    // The tracker is held by reference and must outlive the object. The tests declare it before
    // their handles, which are therefore destroyed first.
    explicit Direct(Tracker& tracker) : m_tracker(tracker) {}
    ~Direct() override { ++m_tracker.destroyed; }

private:
    Tracker& m_tracker;
};

// Reaches the count through the virtual base, as every streamable does.
class Streamed : public Core::Streamable {
public:
    explicit Streamed(Tracker& tracker) : m_tracker(tracker) {}
    ~Streamed() override { ++m_tracker.destroyed; }
    void read(std::istream&) override {}
    void write(std::ostream&) const override {}

private:
    Tracker& m_tracker;
};

template <class T>
class RefTest : public ::testing::Test {};

// ctest names each case after its type: RefTest.CountsFollowHandles<(anonymous namespace)::Direct>.
using Pointees = ::testing::Types<Direct, Streamed>;
TYPED_TEST_SUITE(RefTest, Pointees);

TYPED_TEST(RefTest, CountsFollowHandles)
{
    Tracker tracker;
    auto* object = new TypeParam(tracker);
    // A new object starts at zero; the first handle brings it to one.
    EXPECT_EQ(object->getRefCount(), 0);
    Core::Ref<TypeParam> first(object);
    EXPECT_EQ(object->getRefCount(), 1);
    {
        Core::Ref<TypeParam> copy(first);
        EXPECT_EQ(object->getRefCount(), 2);
        EXPECT_TRUE(copy == first);
    }
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_EQ(tracker.destroyed, 0);
    first.reset();
    EXPECT_EQ(tracker.destroyed, 1);
    EXPECT_TRUE(first == nullptr);
}

TYPED_TEST(RefTest, ReassigningTheHeldObjectKeepsItAlive)
{
    Tracker tracker;
    Core::Ref<TypeParam> only(new TypeParam(tracker));
    TypeParam* object = only.get();

    Core::Ref<TypeParam>& alias = only;
    // Self-assignment through a second name. Releasing first would take the count from 1 to 0 and
    // delete the object still in use.
    only = alias;
    EXPECT_EQ(tracker.destroyed, 0);
    EXPECT_EQ(object->getRefCount(), 1);

    // The same hazard with a raw pointer to the object already held.
    only = object;
    EXPECT_EQ(tracker.destroyed, 0);
    EXPECT_EQ(object->getRefCount(), 1);

    only = nullptr;
    EXPECT_EQ(tracker.destroyed, 1);
    EXPECT_TRUE(!only);
}

TYPED_TEST(RefTest, AssignmentTakesTheNewBeforeReleasingTheOld)
{
    Tracker tracker;
    Core::Ref<TypeParam> a(new TypeParam(tracker));
    Core::Ref<TypeParam> b(new TypeParam(tracker));
    // The object a held loses its only handle and dies, while the other goes from one handle to
    // two.
    a = b;
    EXPECT_EQ(tracker.destroyed, 1);
    EXPECT_EQ(b->getRefCount(), 2);
    EXPECT_TRUE(a == b);
}

TEST(Ref, EmptyHandles)
{
    Core::Ref<Direct> empty(static_cast<Direct*>(nullptr));
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_TRUE(!empty);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_TRUE(empty == Core::Ref<Direct>());
    empty.reset();
    // A second reset of an empty handle must do no harm.
    empty.reset();
    EXPECT_TRUE(!empty);
}

TEST(Ref, UpcastAndDowncastShareOneCount)
{
    Tracker tracker;
    Core::Ref<Streamed> derived(new Streamed(tracker));
    Core::Ref<Core::Streamable> base(derived);
    EXPECT_EQ(derived->getRefCount(), 2);
    // A new handle may be made from a raw pointer, since it finds the count in the object and
    // raises it from 2 to 3.
    Core::Ref<Streamed> back(dynamic_cast<Streamed*>(base.get()));
    EXPECT_EQ(back->getRefCount(), 3);
    derived.reset();
    back.reset();
    // The base handle alone still keeps the object alive.
    EXPECT_EQ(tracker.destroyed, 0);
    base.reset();
    // The last release goes through the base type, yet must run the destructor of Streamed.
    EXPECT_EQ(tracker.destroyed, 1);
}

}
