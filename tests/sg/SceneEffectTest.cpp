/*
 * Drives the scene effect through its named variables and checks which library scene it binds, and
 * what name it writes when streamed. A scene is put in the shared library first, then the "Scene"
 * variable is set, and getScene shows the result. Setting that variable is enough to bind, because
 * it is declared to reinitialise the effect on change. The write tests stream the effect, read a
 * second one back and compare the names in both.
 */
#include "SceneTestSupport.h"
#include "params/Variable.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneEffect.h"
#include "sg/scene/SceneLibrary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using SceneTest::Fixture;

// Throws both when the name is missing and when the variable is of another kind, since the cast
// gives null for either. The reference points into the variable the effect holds.
template <class T>
T& variable(EFX::SceneEffect& effect, const std::string& name)
{
    auto* found = dynamic_cast<T*>(effect.find(name).get());
    if (!found)
        throw std::runtime_error("no variable " + name + " of that kind");
    return *found;
}

// Does not look for a scene already of that name, so a test can add duplicates. The returned scene
// is the one in the library, so tests can compare by identity.
Core::Ref<SG::Scene> addScene(const std::string& name)
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName(name);
    scene->setRoot(SceneTest::makeNode<SG::Group>("root"));
    SG::SceneLibrary::instance().add(scene);
    return scene;
}

// The effect read back from what it wrote.
Core::Ref<EFX::SceneEffect> writtenAndRead(const Core::Ref<EFX::SceneEffect>& effect)
{
    return SceneTest::readStreamed<EFX::SceneEffect>(SceneTest::streamed(effect));
}

class SceneEffect : public Fixture {};

TEST_F(SceneEffect, DeclaresItsVariables)
{
    Core::Ref<EFX::SceneEffect> effect(new EFX::SceneEffect);
    const auto& scene = variable<Core::StringVariable>(*effect, "Scene");
    EXPECT_EQ(scene.description(), "3d scene");
    EXPECT_EQ(scene.value(), "");
    EXPECT_TRUE(scene.isConstant());
    EXPECT_TRUE(scene.reinitOnChange());
    const auto& offset = variable<Core::FloatVariable>(*effect, "Time Offset");
    EXPECT_EQ(offset.description(), "offset time in seconds");
    EXPECT_EQ(offset.value(), 0.0f);
    EXPECT_FALSE(offset.reinitOnChange());
    const auto& shadows = variable<Core::EnumVariable>(*effect, "Shadows");
    EXPECT_EQ(shadows.description(), "");
    ASSERT_EQ(shadows.items().size(), 2u);
    EXPECT_EQ(shadows.items()[1].name, "enabled");
    EXPECT_EQ(shadows.items()[1].value, 1);
    EXPECT_EQ(shadows.currentItem()->name, "disabled");
    EXPECT_TRUE(variable<Core::EnumVariable>(*effect, "DrawMode").isHidden());
}

TEST_F(SceneEffect, BindsTheFirstSceneOfItsNameAndRebindsWhenTheNameChanges)
{
    const auto first = addScene("box");
    // A second scene of the same name: binding it instead of the first would fail the identity
    // check below.
    addScene("box");
    const auto other = addScene("other");
    Core::Ref<EFX::SceneEffect> effect(new EFX::SceneEffect);
    effect->init();
    EXPECT_FALSE(effect->getScene()) << "the empty name finds none";
    // No second init call: the change of value alone has to rebind.
    variable<Core::StringVariable>(*effect, "Scene").setValue("box");
    EXPECT_EQ(effect->getScene(), first);
    variable<Core::StringVariable>(*effect, "Scene").setValue("other");
    EXPECT_EQ(effect->getScene(), other);
    effect->release();
    EXPECT_FALSE(effect->getScene());
}

TEST_F(SceneEffect, WritesTheBoundScenesNameOrNone)
{
    addScene("box");
    Core::Ref<EFX::SceneEffect> effect(new EFX::SceneEffect);
    variable<Core::StringVariable>(*effect, "Scene").setValue("box");
    auto read = writtenAndRead(effect);
    EXPECT_EQ(variable<Core::StringVariable>(*read, "Scene").value(), "box");

    // Writing clears a name that bound no scene, in the effect itself as well as in the stream.
    variable<Core::StringVariable>(*effect, "Scene").setValue("nothing by this name");
    ASSERT_FALSE(effect->getScene());
    read = writtenAndRead(effect);
    EXPECT_EQ(variable<Core::StringVariable>(*read, "Scene").value(), "");
    EXPECT_EQ(variable<Core::StringVariable>(*effect, "Scene").value(), "");
    EXPECT_TRUE(variable<Core::StringVariable>(*effect, "Scene").reinitOnChange()) << "kept as declared";
}

TEST_F(SceneEffect, WithoutInitTheNameIsWrittenAsItStands)
{
    Core::Ref<EFX::SceneEffect> effect(new EFX::SceneEffect);
    auto& scene = variable<Core::StringVariable>(*effect, "Scene");
    // Must come before setValue, which would otherwise initialise the effect. No "box" is added
    // here, so an initialised effect would write an empty name.
    scene.setReinitOnChange(false);
    scene.setValue("box");
    EXPECT_EQ(variable<Core::StringVariable>(*writtenAndRead(effect), "Scene").value(), "box");
}

TEST_F(SceneEffect, ASceneVariableOfAnotherKindBindsNone)
{
    addScene("box");
    Core::Ref<EFX::SceneEffect> effect(new EFX::SceneEffect);
    // Takes the place of the declared string variable, so init finds "Scene" but no string in it.
    effect->add("Scene", Core::Ref<Core::Variable>(new Core::FloatVariable), "3d scene");
    effect->init();
    EXPECT_FALSE(effect->getScene());
    // Written as it stands: no string to store a name in.
    const auto read = writtenAndRead(effect);
    EXPECT_NE(dynamic_cast<Core::FloatVariable*>(read->find("Scene").get()), nullptr);
}

}
