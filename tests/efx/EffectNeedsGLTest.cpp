// What an effect declares it cannot draw without is exactly what it cannot
// draw without. Every effect class EFX registers, its variables that name
// something filled by the description they are declared with, draws with
// every need it declares met; draws nothing without any one of them (a
// program missing, a variable empty, a picture variable naming an internal
// texture); and still draws without every other variable that names
// something, and without a need of a setting it is not in. A class that
// looks up a program by a name it does not declare draws nothing with its
// needs met, and fails here. The scene effect, the scene graph's, is walked
// by the scene graph's own tests (tests/sg/SceneEffectNeedsGLTest.cpp); the
// writer's tests compare the writer's reading of the variables with the
// descriptions.
#include "EffectNeedsSupport.h"
#include "efx/Classes.h"
#include "math/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class EffectNeedsGL : public EffectNeeds::Fixture {
protected:
    void SetUp() override
    {
        EffectNeeds::Fixture::SetUp();
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        EFX::registerClasses();
    }
};

TEST_F(EffectNeedsGL, AreWhatEachEffectClassCannotDrawWithout)
{
    const std::vector<std::string> classes = EffectNeeds::effectClasses();
    ASSERT_NE(std::find(classes.begin(), classes.end(), "BlurEffect"), classes.end())
        << "the effects are not in the registry";
    for (const std::string& effectClass : classes)
        walk(effectClass, EffectNeeds::heldByDescription);
}

}
