// The writer refuses a scene at the charge the read refuses: with the room
// the writer's count leaves for all but the last byte, the writer's first
// charge past the total and the read's refusal are the same charge, named
// and sized alike. The scene graph's own tests check which charge that is.
#include "SceneMemoryTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/nodes/Group.h"
#include "writer/MemoryCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using SceneTest::makeNode;

class WriterSceneLastCharge : public SceneMemoryTest::Fixture,
                              public testing::WithParamInterface<SceneMemoryTest::LastChargeCase> {};

TEST_P(WriterSceneLastCharge, TheWriterAndTheReadRefuseTheSameCharge)
{
    auto root = makeNode<SG::Group>("root");
    GetParam().build(*root);
    std::vector<Writer::Charge> charges{{0, "the rest", 0}};
    Writer::addTreeCharges(*root, 1, charges);
    std::uint64_t needed = 0;
    for (const Writer::Charge& charge : charges)
        needed += charge.bytes;
    charges[0].bytes = Core::MemoryTotal::kLimit - needed + 1;
    std::uint64_t held = 0;
    const Writer::Charge* first = Writer::firstPastTheTotal(charges, held);
    ASSERT_TRUE(first) << "the writer";

    const std::string stored = SceneTest::storeScene(root, "last");
    root = nullptr;
    Core::MemoryTotal::reset();
    m_rest.set(charges[0].bytes, "the rest");
    EXPECT_EQ(SceneMemoryTest::readRefusal(stored), Core::MemoryTotal::pastTheTotal(first->what, first->bytes));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriterSceneLastCharge, testing::ValuesIn(SceneMemoryTest::kLastCharges),
                         TestSupport::CaseName());

}
