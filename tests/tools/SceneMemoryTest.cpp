// A charge made when the scene is linked comes after every charge of its
// read, whatever node holds it: with room for all but its last byte, the
// package writer and the read name the same one.
#include "SceneMemoryTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "core/MemoryTotal.h"
#include "sg/controllers/LaggingControllers.h"
#include "sg/nodes/Group.h"
#include "writer/MemoryCount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using SceneMemoryTest::addArmSkinnedTo;
using SceneMemoryTest::addWeightedBone;
using SceneMemoryTest::arm;
using SceneMemoryTest::readRefusal;
using SceneTest::makeNode;

struct LastChargeCase {
    const char* name;
    std::function<void(SG::Node& root)> build;
    const char* last;
};

void PrintTo(const LastChargeCase& c, std::ostream* out)
{
    *out << c.name;
}

// The model "arm" under a controller of the kind, then a bone "wrist".
template <class Kind>
void controllerBeforeABone(SG::Node& root)
{
    auto model = arm();
    model->addController(Core::Ref<SG::Controller>(new Kind));
    root.addChild(model);
    addWeightedBone(root, "wrist");
}

const LastChargeCase kLastCharges[] = {
    // The bone after the model is read before the skin is linked.
    {"ASkinBeforeABone",
     [](SG::Node& root) {
         addArmSkinnedTo(root, addWeightedBone(root, "elbow"), true);
         addWeightedBone(root, "wrist");
     },
     "skin controller \"arm\""},
    {"AVectorSlimeBeforeABone", controllerBeforeABone<SG::VectorSlimeController>,
     "vector slime controller \"arm\""},
    {"LazyPointsBeforeABone", controllerBeforeABone<SG::LazyPointsController>, "lazy points controller \"arm\""},
};

class SceneLastCharge : public SceneMemoryTest::Fixture, public testing::WithParamInterface<LastChargeCase> {};

TEST_P(SceneLastCharge, TheWriterAndTheReadRefuseTheSameCharge)
{
    const LastChargeCase& c = GetParam();
    auto root = makeNode<SG::Group>("root");
    c.build(*root);
    std::vector<Writer::Charge> charges{{0, "the rest", 0}};
    Writer::addTreeCharges(*root, 1, charges);
    std::uint64_t needed = 0;
    for (const Writer::Charge& charge : charges)
        needed += charge.bytes;
    charges[0].bytes = Core::MemoryTotal::kLimit - needed + 1;
    std::uint64_t held = 0;
    const Writer::Charge* first = Writer::firstPastTheTotal(charges, held);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->what, c.last) << "the writer";

    const std::string stored = SceneTest::storeScene(root, "last");
    root = nullptr;
    Core::MemoryTotal::reset();
    m_rest.set(charges[0].bytes, "the rest");
    const std::string refusal = readRefusal(stored);
    EXPECT_EQ(refusal.rfind(std::string(c.last) + " needs", 0), 0u) << refusal;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SceneLastCharge, testing::ValuesIn(kLastCharges), TestSupport::CaseName());

}
