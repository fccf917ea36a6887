#pragma once

// What the effect tests share: a renderer that opens nothing, an effect that
// logs what runs on it, and the registry with the Core, Math and EFX classes.

#include "StreamedObjects.h"
#include "TestRenderer.h"
#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "efx/Effect.h"
#include "math/Classes.h"
#include "rend/Renderer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace EffectTest {

// A renderer with no window: draw calls get a renderer object, nothing more.
using NullRenderer = GLTest::NullRenderer;

inline std::vector<std::string>& log()
{
    static std::vector<std::string> s_log;
    return s_log;
}

inline std::string formatTime(float t)
{
    std::ostringstream out;
    out << t;
    return out.str();
}

// Logs "init NAME", "release NAME", "animate NAME T" and "draw NAME T".
class RecordingEffect : public EFX::Effect {
public:
    static constexpr const char* kStreamName = "RecordingEffect";

    void init() override { log().push_back("init " + getName()); }
    void release() override { log().push_back("release " + getName()); }
    void animate(float t) override
    {
        log().push_back("animate " + getName() + " " + formatTime(t));
    }
    void draw(Rend::Renderer&, float t) override
    {
        log().push_back("draw " + getName() + " " + formatTime(t));
    }
};

inline Core::Ref<RecordingEffect> recording(const std::string& name, float start, float end)
{
    Core::Ref<RecordingEffect> effect(new RecordingEffect);
    effect->setName(name);
    effect->setTimeRange(EFX::TimeRange(start, end));
    return effect;
}

// The Core, Math and EFX classes and the recording effect; a fresh registry
// and an empty log afterwards.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        EFX::registerClasses();
        Core::CreatorRegistry::instance().registerClass<RecordingEffect>(
            RecordingEffect::kStreamName);
        log().clear();
    }
    void TearDown() override
    {
        log().clear();
        Core::CreatorRegistry::destroyInstance();
    }
};

using TestSupport::readStreamed;
using TestSupport::streamed;

}
