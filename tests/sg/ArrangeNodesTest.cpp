/*
 * Tests three node kinds that repeat, stand in for or choose between other nodes. The array is
 * observed through the offsets it hands out and through records whose counts are patched by hand.
 * The clone and the switch are observed through a node that counts its renders, so a null renderer
 * is enough. Links matter as much as drawing: a clone must find its target by name and must not
 * keep the tree alive.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Clone.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Switch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SceneTest::body;
using SceneTest::Fixture;
using SceneTest::makeNode;

// Counts its renders; draws nothing.
class CountingNode : public SG::Node {
public:
    void render(Rend::Renderer&) override { ++renders; }
    int renders = 0;
};

// Keeps the order in which the copies are handed out, because the tests compare order as well as
// positions.
std::vector<Math::Vector3> offsets(const SG::Array& array)
{
    std::vector<Math::Vector3> all;
    array.forEachCopy([&all](const Math::Vector3& offset) { all.push_back(offset); });
    return all;
}

// The record ends in three four-byte counts, x, y, z. Replacing those 12 bytes stores counts the
// setters would raise to one; a negative count goes in as its two's complement, so -5 becomes
// 0xFFFFFFFB.
std::string arrayRecord(const Core::Ref<SG::Array>& array, std::int32_t x, std::int32_t y, std::int32_t z)
{
    std::string bytes = body(*array);
    bytes.resize(bytes.size() - 12);
    for (std::int32_t count : {x, y, z})
        TestSupport::appendU32(bytes, static_cast<std::uint32_t>(count));
    return bytes;
}

Core::Ref<SG::Array> readArray(const std::string& bytes)
{
    Core::Ref<SG::Array> array(new SG::Array);
    std::istringstream in(bytes);
    array->read(in);
    return array;
}

TEST(SGArray, CopiesSitAroundTheNodeAtTheSpacing)
{
    const auto array = makeNode<SG::Array>("a");
    array->setSpacing({2, 1, 1});
    array->setCountX(3);
    // Copies start count / 2 steps below the node, rounded down. Three start at -1 step and end at
    // +1; two also start at -1 step and end at the node itself, so an even count leans to the
    // negative side.
    EXPECT_EQ(offsets(*array), (std::vector<Math::Vector3>{{-2, 0, 0}, {0, 0, 0}, {2, 0, 0}}));
    array->setCountX(2);
    EXPECT_EQ(offsets(*array), (std::vector<Math::Vector3>{{-2, 0, 0}, {0, 0, 0}}));
    // z outermost, x innermost.
    array->setCountZ(2);
    array->setSpacing({1, 1, 10});
    EXPECT_EQ(offsets(*array),
              (std::vector<Math::Vector3>{{-1, 0, -10}, {0, 0, -10}, {-1, 0, 0}, {0, 0, 0}}));
    array->setCountY(0);
    EXPECT_EQ(array->getCountY(), 1) << "the setters keep at least one";
}

TEST(SGArray, BoundsSpanTheLargestExtentAboutThePivot)
{
    const auto array = makeNode<SG::Array>("a");
    array->setPivotPoint({1, 2, 3});
    array->setCountX(2);
    array->setCountY(3);
    array->setSpacing({1, 1, 5});
    array->update(0.0f);
    // An axis spans its count times its spacing: x 2 * 1, y 3 * 1, z 1 * 5. The largest is 5, and
    // half of it is the radius.
    EXPECT_EQ(array->getLocalBounds().radius(), 2.5f);
    EXPECT_EQ(array->getLocalBounds().center(), Math::Vector3(1, 2, 3));
    array->setCountY(2);
    array->setSpacing({1, 1, 1});
    array->update(0.0f);
    // Now x and y both span 2 and z spans 1, which gives a radius of 1.
    EXPECT_EQ(array->getLocalBounds().radius(), 1.0f) << "ties keep x";
    array->setSpacing({-4, 1, 1});
    array->update(0.0f);
    // The x axis spans 2 * 4 = 8 once the sign is dropped, so the radius is 4.
    EXPECT_EQ(array->getLocalBounds().radius(), 4.0f) << "a negative spacing still spans its axis";
}

class SGArrayRecord : public Fixture {};

TEST_F(SGArrayRecord, CountsAreKeptAsReadWithinTheCopyLimit)
{
    const auto array = makeNode<SG::Array>("a");
    array->setMeshName("ring");
    array->setSpacing({1, 2, 3});
    // Reading, unlike the setters, does not raise counts to one.
    const auto read = readArray(arrayRecord(array, 0, -5, 7));
    EXPECT_EQ(read->getMeshName(), "ring");
    EXPECT_EQ(read->getSpacing(), Math::Vector3(1, 2, 3));
    EXPECT_EQ(read->getCountX(), 0);
    EXPECT_EQ(read->getCountY(), -5);
    EXPECT_EQ(read->getCountZ(), 7);
    // One count of zero or below is enough to leave no copies, although z is 7.
    EXPECT_TRUE(offsets(*read).empty());
    EXPECT_EQ(body(*read), arrayRecord(array, 0, -5, 7));

    // 1024 * 1024 is 2^20, exactly the limit, and still allowed.
    EXPECT_EQ(offsets(*readArray(arrayRecord(array, 1024, 1024, 1))).size(), std::size_t(1) << 20);
    EXPECT_EQ(readArray(arrayRecord(array, 1 << 20, 0, -1))->getCountX(), 1 << 20)
        << "only the positive counts multiply";
    // The first product is twice the limit. The third is one past it and is refused although its
    // zero count would give no copies. The last is about 2^93, more than 64 bits hold, so the
    // limit has to be caught before the product wraps round.
    for (const auto& counts : {std::array<std::int32_t, 3>{1024, 1024, 2},
                               std::array<std::int32_t, 3>{100000, 100000, 100000},
                               std::array<std::int32_t, 3>{(1 << 20) + 1, 0, -1},
                               std::array<std::int32_t, 3>{INT32_MAX, INT32_MAX, INT32_MAX}})
        TestSupport::expectRuntimeError([&] { readArray(arrayRecord(array, counts[0], counts[1], counts[2])); },
                                        "array node has too many copies");
}

class SGClone : public Fixture {};

TEST_F(SGClone, LinksItsTargetByNameAndTakesItsLook)
{
    const auto root = makeNode<SG::Group>("root");
    const auto target = makeNode<CountingNode>("target");
    target->markTransparent();
    target->setLocalBounds(Vis::BoundingSphere({1, 1, 1}, 4));
    const auto clone = makeNode<SG::Clone>("clone");
    const auto other = makeNode<SG::Clone>("other");
    root->addChild(target);
    root->addChild(clone);
    root->addChild(other);

    // Setting the name does not link by itself here; linkAll() resolves it by searching from the
    // root it is given.
    clone->setTargetName("target");
    root->linkAll(root);
    EXPECT_EQ(clone->getTarget().get(), target.get());
    EXPECT_TRUE(clone->isTransparent());
    EXPECT_EQ(clone->getLocalBounds().radius(), 4.0f);
    // A counting link from the clone back into the tree would form a cycle and keep the whole tree
    // alive.
    EXPECT_EQ(root->getRefCount(), 1) << "linking adds no counting link";
    SceneTest::NullRenderer renderer;
    clone->render(renderer);
    EXPECT_EQ(target->renders, 1);

    // A clone is refused; the target stays.
    clone->setTargetName("other");
    clone->link(root);
    EXPECT_EQ(clone->getTarget().get(), target.get());
    target->setLocalBounds(Vis::BoundingSphere({0, 0, 0}, 9));
    // update() alone brings in the target's new bounds; no new link is needed.
    clone->update(0.0f);
    EXPECT_EQ(clone->getLocalBounds().radius(), 9.0f);

    // Writing takes the target's name as it is now.
    target->setName("renamed");
    const std::string written = body(*clone);
    // Seven letters and the closing zero make eight bytes. The name last set on the clone was
    // "other", so what is written comes from the linked node.
    EXPECT_EQ(written.substr(written.size() - 8), std::string("renamed\0", 8));

    // A name that finds nothing drops the target, unlike the refused clone above, and the bounds
    // go back to a unit sphere at the origin. In the second round the node's own name is empty
    // too, so a plain comparison would match it; an empty target name must still link nothing.
    for (const std::string& name : {std::string("nothing"), std::string()}) {
        clone->setTargetName(name);
        target->setName("");
        clone->link(root);
        EXPECT_FALSE(clone->getTarget()) << "'" << name << "'";
        EXPECT_EQ(clone->getLocalBounds().radius(), 1.0f);
        EXPECT_EQ(clone->getLocalBounds().center(), Math::Vector3(0, 0, 0));
    }
    // No target writes the empty name.
    EXPECT_EQ(body(*clone), written.substr(0, written.size() - 8) + '\0');
}

TEST(SGSwitch, RendersOnlyItsActiveNode)
{
    const auto choice = makeNode<SG::Switch>("switch");
    const auto child = makeNode<CountingNode>("child");
    const auto active = makeNode<CountingNode>("active");
    choice->addChild(child);
    SceneTest::NullRenderer renderer;
    // With no active node the switch draws nothing; being a child is not enough to be drawn.
    choice->render(renderer);
    EXPECT_FALSE(choice->isDrawable());
    choice->setActive(active);
    choice->render(renderer);
    EXPECT_EQ(active->renders, 1);
    EXPECT_EQ(child->renders, 0);
    // A loop made in code ends instead of running off the stack.
    const auto clone = makeNode<SG::Clone>("clone");
    clone->setTarget(choice);
    // Closes the loop: the switch renders the clone, which renders the switch again while its
    // first render is still running. That call has to return.
    choice->setActive(clone);
    choice->render(renderer);
    // The clone's link to the switch is not counted, so the loop does not keep the two nodes
    // alive.
    EXPECT_EQ(choice->getRefCount(), 1);
}

}
