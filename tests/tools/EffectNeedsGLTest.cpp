// The writer's side of what effects cannot draw without. The effect classes
// it registers above EFX's own (the scene effect, the scene graph's), their
// variables filled as the writer reads them, are what they declare they
// cannot draw without, by the walk the effects' own tests take EFX's classes
// through (EffectNeedsSupport.h). And the writer reads every variable of
// every EFX effect class as naming what its declared description names, so
// that it checks the very names the effects need.
#include "EffectNeedsSupport.h"
#include "efx/Classes.h"
#include "math/Classes.h"
#include "params/Variable.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "writer/Classes.h"
#include "writer/NameCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kScene = "scene";

// The value that names what the package holds of the kind the writer reads
// the variable as naming.
std::optional<std::string> writerHeldName(const Core::Variable& variable)
{
    const std::optional<Writer::NamedKind> kind = Writer::namedKind(variable);
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case Writer::NamedKind::Texture: return std::string(EffectNeeds::kPicture);
    case Writer::NamedKind::InternalTexture: return std::string(EffectNeeds::kInternal);
    case Writer::NamedKind::Program: return std::string(EffectNeeds::kProgram);
    case Writer::NamedKind::Font: return std::string(EffectNeeds::kFont);
    case Writer::NamedKind::RenderTarget: return std::string("screen");
    case Writer::NamedKind::Scene: return std::string(kScene);
    }
    return std::nullopt;
}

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

class WriterEffectNeedsGL : public EffectNeeds::Fixture {
protected:
    void SetUp() override
    {
        EffectNeeds::Fixture::SetUp();
        m_own = effectsOwnClasses();
        Writer::registerClasses();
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
        scene->setName(kScene);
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

TEST_F(WriterEffectNeedsGL, AreWhatEachClassAboveTheEffectsCannotDrawWithout)
{
    const std::vector<std::string> classes = EffectNeeds::effectClasses();
    ASSERT_NE(std::find(classes.begin(), classes.end(), "SceneEffect"), classes.end())
        << "the scene effect is not in the registry";
    for (const std::string& effectClass : classes)
        if (!ownClass(effectClass))
            walk(effectClass, writerHeldName);
}

TEST_F(WriterEffectNeedsGL, NameKindsAsTheEffectClassesDeclareThem)
{
    ASSERT_FALSE(m_own.empty());
    for (const std::string& effectClass : m_own) {
        const Core::Ref<EFX::Effect> effect = make(effectClass, nullptr);
        for (const auto& [name, variable] : effect->variables())
            EXPECT_EQ(writerHeldName(*variable), EffectNeeds::heldByDescription(*variable))
                << effectClass << " \"" << name << "\", declared as \"" << variable->description() << "\"";
    }
}

}
