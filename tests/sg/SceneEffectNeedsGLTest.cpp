// What the effect classes the scene graph registers above EFX's own (the
// scene effect) declare they cannot draw without is exactly what they cannot
// draw without, by the walk the effects' own tests take EFX's classes
// through (EffectNeedsSupport.h): their variables that name something filled
// by the description they are declared with, a scene among them, against a
// scene of the library made here.
#include "EffectNeedsSupport.h"
#include "efx/Classes.h"
#include "math/Classes.h"
#include "sg/Classes.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The effect classes EFX registers alone, its scene effect row left empty;
// the registry is fresh and empty afterwards.
std::vector<std::string> effectsOwnClasses()
{
    Core::CreatorRegistry::destroyInstance();
    EFX::setSceneEffectRow(nullptr);
    Core::CreatorRegistry::instance().registerCoreClasses();
    Math::registerClasses();
    EFX::registerClasses();
    const std::vector<std::string> own = EffectNeeds::effectClasses();
    Core::CreatorRegistry::destroyInstance();
    return own;
}

class SceneEffectNeedsGL : public EffectNeeds::Fixture {
protected:
    void SetUp() override
    {
        EffectNeeds::Fixture::SetUp();
        m_own = effectsOwnClasses();
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        SG::registerClasses();
        EFX::registerClasses();
        addScene();
    }
    void TearDown() override
    {
        SG::SceneLibrary::destroyInstance();
        EffectNeeds::Fixture::TearDown();
        EFX::setSceneEffectRow(nullptr);
    }

    // A camera six units before a billboard at the origin.
    static void addScene()
    {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName(EffectNeeds::kScene);
        Core::Ref<SG::Group> root(new SG::Group);
        root->setName("root");
        Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
        camera->setName("camera");
        camera->setPosition(Math::Vector3(0.0f, 0.0f, 6.0f));
        camera->setFieldOfView(45.0f);
        Core::Ref<SG::Billboard> board(new SG::Billboard);
        board->setName("board");
        board->setSize(Math::Vector2(2.0f, 2.0f));
        root->addChild(camera);
        root->addChild(board);
        scene->setRoot(root);
        scene->addCamera(0.0f, camera);
        SG::SceneLibrary::instance().add(scene);
    }

    bool ownClass(const std::string& name) const
    {
        return std::find(m_own.begin(), m_own.end(), name) != m_own.end();
    }

    std::vector<std::string> m_own;
};

TEST_F(SceneEffectNeedsGL, AreWhatEachClassAboveTheEffectsCannotDrawWithout)
{
    ASSERT_TRUE(ownClass("BlurEffect"))
        << "EFX's own effects are not in the registry";
    const std::vector<std::string> classes = EffectNeeds::effectClasses();
    ASSERT_TRUE(std::find(classes.begin(), classes.end(), "SceneEffect") != classes.end())
        << "the scene effect is not in the registry";
    ASSERT_FALSE(ownClass("SceneEffect")) << "EFX registers the scene effect without the scene graph";
    for (const std::string& effectClass : classes)
        if (!ownClass(effectClass))
            walk(effectClass, EffectNeeds::heldByDescription);
}

}
