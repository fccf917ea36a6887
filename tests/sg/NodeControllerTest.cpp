/*
 * Checks that controllers carry their variables into the nodes they are attached to. Each test
 * sets variables by name or leaves the defaults, adds the controller to a node, calls update and
 * reads the node's properties back. Two rules recur: a variable that was not set still overrides
 * the node's value with its declared default, and a controller on a node of the wrong kind changes
 * nothing. Limits are tested through the node as well, since a value may be clamped or ignored on
 * its way there.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "math/Envelope.h"
#include "sg/controllers/CameraLightControllers.h"
#include "sg/controllers/NodeParameterControllers.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/nodes/SplineOutline.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

template <class T>
Core::Ref<T> make()
{
    return Core::Ref<T>(new T);
}

// The name must be one the controller declares, and V its exact variable type or a base of it; the
// cast to a reference throws std::bad_cast for another type.
template <class V, class T>
void set(SG::Controller& c, const char* name, const T& value)
{
    dynamic_cast<V&>(*c.find(name)).setValue(value);
}

class SGNodeController : public SceneTest::Fixture {};

struct FieldOfViewCase {
    std::string name;
    float value;
    float expected;
};

void PrintTo(const FieldOfViewCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "value", c.value); }

class SGFieldOfView : public SceneTest::Fixture, public testing::WithParamInterface<FieldOfViewCase> {};

// The field of view ends up between 1 and 179 degrees, so 200 becomes 179 and both 0.5 and -10
// become 1. The limits are exact floats, so plain equality is enough.
TEST_P(SGFieldOfView, ClampsIntoOneTo179)
{
    const auto camera = make<SG::PerspectiveCamera>();
    const auto controller = make<SG::FieldOfViewController>();
    set<Core::FloatVariable>(*controller, "Field Of View", GetParam().value);
    camera->addController(controller);
    camera->update(0.0f);
    EXPECT_EQ(camera->getFieldOfView(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, SGFieldOfView,
                         testing::Values(FieldOfViewCase{"Above180", 200.0f, 179.0f},
                                         FieldOfViewCase{"BelowOne", 0.5f, 1.0f},
                                         FieldOfViewCase{"Negative", -10.0f, 1.0f},
                                         FieldOfViewCase{"InRange", 60.0f, 60.0f}),
                         TestSupport::CaseName());

TEST_F(SGNodeController, FieldOfViewDefaultsTo45AndLeavesOtherCamerasAlone)
{
    const auto camera = make<SG::PerspectiveCamera>();
    // Set away from 45 first, so the result must come from the controller's default and not from
    // the camera.
    camera->setFieldOfView(90.0f);
    camera->addController(make<SG::FieldOfViewController>());
    camera->update(0.0f);
    EXPECT_EQ(camera->getFieldOfView(), 45.0f);

    // An orthographic camera has no field of view to drive; its width is compared with its own
    // earlier value to show that it is untouched.
    const auto orthographic = make<SG::OrthographicCamera>();
    const float width = orthographic->getWidth();
    orthographic->addController(make<SG::FieldOfViewController>());
    orthographic->update(0.0f);
    EXPECT_EQ(orthographic->getWidth(), width);
}

// The controller has to go on running while its node is hidden, or the key at time 1 could never
// bring the node back.
TEST_F(SGNodeController, DrawableZeroHidesFromTheFirstFrameAndKeysSwitch)
{
    const auto node = make<SceneTest::QuadNode>();
    const auto controller = make<SG::DrawableController>();
    node->addController(controller);
    node->update(0.0f);
    EXPECT_FALSE(node->isDrawable()) << "the default 0 hides";

    Core::Ref<Math::Envelope> keys(new Math::Envelope);
    // The linear keys run from 0 to 1, so the value at time 0.5 is 0.5. The integer variable drops
    // the fraction, and the node stays hidden until the value reaches 1.
    keys->insertKey(Math::EnvelopeKey::createLinear(0.0f, 0.0f));
    keys->insertKey(Math::EnvelopeKey::createLinear(1.0f, 1.0f));
    dynamic_cast<Core::IntegerVariable&>(*controller->find("Drawable")).setEnvelope(keys);
    node->update(0.5f);
    EXPECT_FALSE(node->isDrawable()) << "0.5 rounds down";
    node->update(1.0f);
    EXPECT_TRUE(node->isDrawable());
    EXPECT_FALSE(controller->find("Drawable")->isConstant());
}

// Specular is left unset in the controller, so the light's own (1, 1, 1, 1) gives way to the
// default with red 0 and alpha 1. Attenuation has no variable here and keeps the values set on the
// light.
TEST_F(SGNodeController, LightControllerSetsTheColoursOfAnyLightButNotAttenuation)
{
    const auto light = make<SG::PointLight>();
    light->setAttenuation(2.0f, 3.0f, 4.0f);
    light->setSpecular({1, 1, 1, 1});
    const auto controller = make<SG::LightController>();
    set<Core::Vector4Variable>(*controller, "Ambient", Math::Vector4(0.1f, 0.2f, 0.3f, 1));
    set<Core::Vector4Variable>(*controller, "Diffuse", Math::Vector4(0.4f, 0.5f, 0.6f, 0.5f));
    light->addController(controller);
    light->update(0.0f);
    EXPECT_EQ(light->getAmbient().y, 0.2f);
    EXPECT_EQ(light->getDiffuse().w, 0.5f);
    EXPECT_EQ(light->getSpecular().x, 0.0f) << "the declared default overrides the light's own";
    EXPECT_EQ(light->getSpecular().w, 1.0f);
    float c = 0, l = 0, q = 0;
    light->getAttenuation(c, l, q);
    EXPECT_EQ(c, 2.0f);
    EXPECT_EQ(q, 4.0f);

    // The same controller works on a spot light, whose white diffuse is replaced by the default
    // black even though it was set after the controller was added.
    const auto spot = make<SG::SpotLight>();
    spot->addController(make<SG::LightController>());
    spot->setDiffuse({1, 1, 1, 1});
    spot->update(0.0f);
    EXPECT_EQ(spot->getDiffuse().x, 0.0f);
}

// GL divides by c + l * d + q * d * d, so an attenuation of all zeros is turned into (1, 0, 0).
TEST_F(SGNodeController, PointLightControllerPassesAttenuationAndNeverAllZero)
{
    const auto light = make<SG::PointLight>();
    const auto controller = make<SG::PointLightController>();
    light->addController(controller);
    light->update(0.0f);
    float c = 0, l = 0, q = 0;
    light->getAttenuation(c, l, q);
    EXPECT_EQ(c, 1.0f) << "the default (0, 0, 0) would make GL divide by 0";
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(q, 0.0f);

    // The constant term may be 0 as long as another term is not, so (0, 0.5, 0.25) passes through
    // unchanged.
    set<Core::Vector3Variable>(*controller, "Attenuation", Math::Vector3(0, 0.5f, 0.25f));
    light->update(0.0f);
    light->getAttenuation(c, l, q);
    EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(q, 0.25f);

    const auto spot = make<SG::SpotLight>();
    spot->setAttenuation(2.0f, 3.0f, 4.0f);
    // The diffuse colour is set as well, to show that the controller leaves the whole spot light
    // alone and not just its attenuation.
    spot->setDiffuse({1, 1, 1, 1});
    spot->addController(make<SG::PointLightController>());
    spot->update(0.0f);
    spot->getAttenuation(c, l, q);
    EXPECT_EQ(c, 2.0f) << "a spot light is not a point light";
    EXPECT_EQ(spot->getDiffuse().x, 1.0f);
}

TEST_F(SGNodeController, SplineMeshControllerDrivesSpacingOfSplineMeshesOnly)
{
    const auto spline = make<SG::SplineMesh>();
    // Both values differ from the controller's defaults of 1 and 0, so the first update shows that
    // the defaults are applied.
    spline->setDistance(7.0f);
    spline->setOffset(3.0f);
    const auto controller = make<SG::SplineMeshController>();
    EXPECT_EQ(controller->getTypeName(), "S.Mesh.Ctrl");
    spline->addController(controller);
    spline->update(0.0f);
    EXPECT_EQ(spline->getDistance(), 1.0f);
    EXPECT_EQ(spline->getOffset(), 0.0f);

    set<Core::FloatVariable>(*controller, "Offset", 0.25f);
    spline->update(0.0f);
    EXPECT_EQ(spline->getOffset(), 0.25f);

    const auto group = make<SG::Group>();
    // Taken off the spline first, so the controller has one owner at a time. The update of the
    // group has no expectation after it; it just has to run through with an owner that is no
    // spline mesh.
    spline->removeController(controller);
    group->addController(controller);
    group->update(0.0f);
}

// The same morph factor of 5 is cut to 2 by the outline but kept by the shaft, so the limit
// belongs to each node's setter and not to the controller.
TEST_F(SGNodeController, OutlineAndShaftControllersGoThroughTheSettersLimits)
{
    const auto outline = make<SG::SplineOutline>();
    const auto outlineController = make<SG::SplineOutlineController>();
    outline->addController(outlineController);
    outline->update(0.0f);
    EXPECT_EQ(outline->getMorphFactor(), 0.5f);
    EXPECT_EQ(outline->getEdgeAngle(), 60.0f);
    set<Core::FloatVariable>(*outlineController, "MorphFactor", 5.0f);
    // Half a degree away from the current 60, which is too small a step for the setter to take
    // over.
    set<Core::FloatVariable>(*outlineController, "EdgeAngle", 60.5f);
    set<Core::Vector3Variable>(*outlineController, "Origin", Math::Vector3(1, 2, 3));
    outline->update(0.0f);
    EXPECT_EQ(outline->getMorphFactor(), 2.0f);
    EXPECT_EQ(outline->getEdgeAngle(), 60.0f) << "changes only by more than a degree";
    EXPECT_EQ(outline->getOrigin(), Math::Vector3(1, 2, 3));

    const auto shaft = make<SG::LightShaft>();
    const auto shaftController = make<SG::LightShaftController>();
    EXPECT_EQ(shaftController->getTypeName(), "LightShaft");
    set<Core::FloatVariable>(*shaftController, "MorphFactor", 5.0f);
    shaft->addController(shaftController);
    shaft->update(0.0f);
    EXPECT_EQ(shaft->getMorphFactor(), 5.0f) << "the shaft only keeps it at 0 or above";

    // Each on the other's kind does nothing.
    const auto other = make<SG::LightShaft>();
    other->addController(make<SG::SplineOutlineController>());
    other->update(0.0f);
    // Compared with a newly made shaft, so the test does not depend on the value of the default.
    EXPECT_EQ(other->getMorphFactor(), make<SG::LightShaft>()->getMorphFactor());
}

// Reading must fill in the variables that the record holds and keep the others as declared.
// Ambient comes back as 0.5, while the missing specular still has its default and overrides the
// light's 1 with 0.
TEST_F(SGNodeController, ReadWithoutAVariableKeepsTheDeclaredDefault)
{
    // A light controller record whose map holds only "Ambient".
    Core::VariableMap stored;
    Core::Ref<Core::Vector4Variable> ambient(new Core::Vector4Variable);
    ambient->setValue({0.5f, 0.5f, 0.5f, 1});
    stored.add("Ambient", ambient, "color");
    std::ostringstream out;
    // The record is put together by hand in the order the reader expects: type name, variable map,
    // then a closing string.
    Core::writeString(out, "LightController");
    stored.write(out);
    Core::writeString(out, "Light");
    const auto controller = SceneTest::readStreamed<SG::LightController>(out.str());
    ASSERT_TRUE(controller);
    const auto light = make<SG::DirectionalLight>();
    light->setSpecular({1, 1, 1, 1});
    light->addController(controller);
    light->update(0.0f);
    EXPECT_EQ(light->getAmbient().x, 0.5f);
    EXPECT_EQ(light->getSpecular().x, 0.0f);
}

}
