// The writer's side of what effects cannot draw without: it reads every
// variable of every effect class it registers, EFX's and those above them
// (the scene graph's scene effect), as naming what its declared description
// names, the description the effects' and the scene graph's walks fill it
// by (EffectNeedsSupport.h), so that it checks the very names the effects
// need. The walk of the scene effect itself is the scene graph's
// (tests/sg/SceneEffectNeedsGLTest.cpp).
#include "EffectNeedsSupport.h"
#include "efx/Classes.h"
#include "params/Variable.h"
#include "writer/Classes.h"
#include "writer/NameCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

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
    case Writer::NamedKind::Scene: return std::string(EffectNeeds::kScene);
    }
    return std::nullopt;
}

class WriterEffectNeedsGL : public EffectNeeds::Fixture {
protected:
    void SetUp() override
    {
        EffectNeeds::Fixture::SetUp();
        Writer::registerClasses();
    }
    void TearDown() override
    {
        EffectNeeds::Fixture::TearDown();
        EFX::setSceneEffectRow(nullptr);
    }
};

TEST_F(WriterEffectNeedsGL, NameKindsAsTheEffectClassesDeclareThem)
{
    const std::vector<std::string> classes = EffectNeeds::effectClasses();
    for (const char* effectClass : {"BlurEffect", "SceneEffect"})
        ASSERT_TRUE(std::find(classes.begin(), classes.end(), effectClass) != classes.end())
            << effectClass << " is not in the registry";
    for (const std::string& effectClass : classes) {
        const Core::Ref<EFX::Effect> effect = make(effectClass, nullptr);
        for (const auto& [name, variable] : effect->variables())
            EXPECT_EQ(writerHeldName(*variable), EffectNeeds::heldByDescription(*variable))
                << effectClass << " \"" << name << "\", declared as \"" << variable->description() << "\"";
    }
}

}
