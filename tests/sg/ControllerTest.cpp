/*
 * Exercises how a TransformController drives its node: update() runs the node's controllers at a
 * time and they write position, rotation, scale and pivot, while the getters that take a time only
 * sample. The helpers build the variables that are added to a controller under its declared names,
 * such as "Position". The tests cover default values, list order, removal, variables of the wrong
 * kind and the link from controller to owner, which must be cleared when the node goes away.
 */
#include "SceneTestSupport.h"
#include "params/Variable.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "sg/controllers/TransformController.h"
#include "sg/nodes/Group.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using SceneTest::Fixture;

// Takes two values and an end time: createLinear is given the value first and the time second. So
// line(0, 10, 10) climbs from 0 to 10 over times 0 to 10 and reads 5 at time 5, while line(0, 0,
// 10) stays at 0.
Core::Ref<Math::Envelope> line(float from, float to, float end)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::createLinear(from, 0.0f));
    envelope->insertKey(Math::EnvelopeKey::createLinear(to, end));
    return envelope;
}

Core::Ref<Core::Vector3Variable> constant(const Math::Vector3& value)
{
    Core::Ref<Core::Vector3Variable> variable(new Core::Vector3Variable);
    variable->setValue(value);
    return variable;
}

Core::Ref<SG::TransformController> transform()
{
    return Core::Ref<SG::TransformController>(new SG::TransformController);
}

class SGController : public Fixture {};

TEST_F(SGController, ReadWithOnlyAPositionKeepsTheOtherDefaults)
{
    // A controller record holding one variable: the map, then the type name.
    Core::VariableMap stored;
    stored.add("Position", constant({1, 2, 3}), "position");
    std::ostringstream out;
    // The class name leads the record so that the reader knows which object to create.
    Core::writeString(out, "TransformController");
    stored.write(out);
    Core::writeString(out, "Transform");

    const auto controller = SceneTest::readStreamed<SG::TransformController>(out.str());
    EXPECT_EQ(controller->getTypeName(), "Transform");
    const auto node = SceneTest::makeNode<SG::Group>("n");
    // A scale unlike the default shows that the controller writes its own: 7 becomes 1 although
    // the record stores no scale.
    node->setScale({7, 7, 7});
    node->addController(controller);
    node->update(0.0f);
    EXPECT_EQ(node->getPosition(), Math::Vector3(1, 2, 3));
    EXPECT_EQ(node->getScale(), Math::Vector3(1, 1, 1));
    EXPECT_EQ(node->getRotation(), Math::Vector3(0, 0, 0));
    EXPECT_EQ(node->getPivotPoint(), Math::Vector3(0, 0, 0));
}

TEST_F(SGController, TimeGettersSampleWithoutMovingTheNode)
{
    const auto node = SceneTest::makeNode<SG::Group>("n", {9, 9, 9});
    EXPECT_EQ(node->getPositionAt(3.0f), Math::Vector3(9, 9, 9)) << "the field without a controller";
    const auto controller = transform();
    Core::Ref<Core::Vector3Variable> position(new Core::Vector3Variable);
    // One envelope per axis: x equals the time from 0 to 10, y and z stay at 0.
    position->setEnvelope(Core::Ref<Math::Vector3Envelope>(
        new Math::Vector3Envelope(line(0, 10, 10), line(0, 0, 10), line(0, 0, 10))));
    controller->add("Position", position, "position");
    node->addController(controller);
    node->update(5.0f);
    EXPECT_EQ(node->getPosition(), Math::Vector3(5, 0, 0));
    // Sampling at 8 gives x = 8, but the node keeps the 5 that update(5) wrote, in its local and
    // its world position alike.
    EXPECT_EQ(node->getPositionAt(8.0f), Math::Vector3(8, 0, 0));
    EXPECT_EQ(node->getScaleAt(8.0f), Math::Vector3(1, 1, 1));
    EXPECT_EQ(node->getPosition(), Math::Vector3(5, 0, 0));
    EXPECT_EQ(node->getWorldPosition(), Math::Vector3(5, 0, 0));
}

TEST_F(SGController, TheSameObjectTwiceIsKeptOnce)
{
    const auto node = SceneTest::makeNode<SG::Group>("n");
    const auto controller = transform();
    node->addController(controller);
    node->addController(controller);
    EXPECT_EQ(node->getControllerCount(), 1u);
    EXPECT_EQ(controller->owner(), node.get());
    // The lookup goes by type name, not class name, and gives an empty reference when nothing
    // matches.
    EXPECT_EQ(node->findController("Transform"), controller);
    EXPECT_FALSE(node->findController("FOV"));
}

// Each controller writes every field it declares, even those left at their defaults, so a later
// one in the list overrides an earlier one completely.
TEST_F(SGController, TwoTransformControllersRunInListOrderAndTheLastIsSampled)
{
    const auto node = SceneTest::makeNode<SG::Group>("n");
    const auto first = transform(), second = transform();
    first->add("Position", constant({1, 0, 0}), "position");
    first->add("Rotation", constant({0.5f, 0, 0}), "rotation");
    second->add("Position", constant({2, 0, 0}), "position");
    node->addController(first);
    node->addController(second);
    EXPECT_EQ(node->getTransformController(), second);
    node->update(0.0f);
    EXPECT_EQ(node->getPosition(), Math::Vector3(2, 0, 0));
    // The second keeps its declared rotation (0, 0, 0) and writes it last.
    EXPECT_EQ(node->getRotation(), Math::Vector3(0, 0, 0));

    node->removeController(second);
    EXPECT_EQ(second->owner(), nullptr);
    EXPECT_EQ(node->getTransformController(), second) << "kept after removal";
    // With the second out of the list, the first one's values are no longer overwritten: x returns
    // to 1 and the heading to 0.5.
    node->update(0.0f);
    EXPECT_EQ(node->getPosition(), Math::Vector3(1, 0, 0));
    EXPECT_EQ(node->getRotation(), Math::Vector3(0.5f, 0, 0));
}

// A stored variable of another kind under a declared name writes nothing:
// the field keeps what the node holds instead of taking the value the
// evaluation before it left.
TEST_F(SGController, AVariableOfAnotherKindLeavesItsFieldAlone)
{
    const auto node = SceneTest::makeNode<SG::Group>("n");
    // Differs from the default scale of 1, so a default written by mistake would show.
    node->setScale({2, 2, 2});
    const auto controller = transform();
    controller->add("Rotation", constant({0.5f, 0.25f, 0}), "rotation");
    // A float takes the place of the vector declared under this name.
    controller->add("Scale", Core::Ref<Core::Variable>(new Core::FloatVariable), "scale");
    node->addController(controller);
    node->update(0.0f);
    EXPECT_EQ(node->getRotation(), Math::Vector3(0.5f, 0.25f, 0));
    EXPECT_EQ(node->getScale(), Math::Vector3(2, 2, 2));
    EXPECT_EQ(node->getScaleAt(1.0f), Math::Vector3(2, 2, 2));
}

TEST_F(SGController, ControllerWithoutAnOwnerDoesNothing)
{
    // With no node to write to, apply() has no effect, and evaluating falls back on the declared
    // default scale.
    const auto controller = transform();
    controller->apply(0.0f);
    EXPECT_EQ(controller->evaluateScale(0.0f), Math::Vector3(1, 1, 1));
    // A controller that outlives its node forgets it.
    Core::Ref<SG::Node> node = SceneTest::makeNode<SG::Group>("n");
    node->addController(controller);
    // Drops the test's reference to the node while the controller lives on through its own; the
    // apply() below must not reach the destroyed node.
    node.reset();
    EXPECT_EQ(controller->owner(), nullptr) << "cleared when the node went";
    controller->apply(0.0f);
}

}
