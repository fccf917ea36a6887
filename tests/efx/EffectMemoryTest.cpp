// Effects whose arrays are charged to the package's memory total: init
// charges what chargedBytes says (the writer's figure), frames charge
// nothing more, and release, re-init and an init that builds nothing give
// the bytes back.
#include "GeometryTestSupport.h"
#include "core/MemoryTotal.h"
#include "efx/geometry/BitmapExplosionEffect.h"
#include "efx/geometry/DeformerEffect.h"
#include "efx/geometry/DiffusionEffect.h"
#include "efx/geometry/DistortEffect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setInteger;
using GeometryTest::setString;

struct ChargedEffect {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    // The effect at a size that charges, initialised.
    std::function<Core::Ref<EFX::Effect>()> make;
    // Sets values that build nothing; their re-init flags run init.
    std::function<void(EFX::Effect&)> empty;
};

// gtest uses this operator to print a row; without it a failure would show the struct as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const ChargedEffect& c)
{
    return out << c.name;
}

Core::Ref<EFX::Effect> grid(EFX::Effect* effect, std::int32_t rows, std::int32_t cols)
{
    Core::Ref<EFX::Effect> held(effect);
    GeometryTest::addGridTexture("grid");
    setString(*held, "Texture", "grid");
    setInteger(*held, "Rows", rows);
    setInteger(*held, "Cols", cols);
    held->init();
    return held;
}

// Each row must charge more than 65,536 bytes, or the test stops early. Distort asks for 200 x
// 300, so 60,000 cells, where two bytes for each would be enough.
const ChargedEffect kEffects[] = {
    {"Distort", [] { return grid(new EFX::DistortEffect, 200, 300); },
     [](EFX::Effect& e) { setInteger(e, "Rows", 0); }},
    {"Diffusion",
     [] {
         Core::Ref<EFX::Effect> effect(new EFX::DiffusionEffect);
         GeometryTest::addGridTexture("grid");
         setString(*effect, "Texture", "grid");
         setInteger(*effect, "Resolution", 256);
         effect->init();
         return effect;
     },
     [](EFX::Effect& e) { setInteger(e, "Resolution", 0); }},
    // Ten deformations a second over 10 s, each touching many points.
    {"Deformer",
     [] {
         Core::Ref<EFX::Effect> effect(new EFX::DeformerEffect);
         effect->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
         setFloat(*effect, "Segments", 10.0f);
         setFloat(*effect, "Radius", 0.5f);
         setFloat(*effect, "Duration", 1.0f);
         GeometryTest::addGridTexture("grid");
         setString(*effect, "Texture", "grid");
         setInteger(*effect, "Rows", 129);
         setInteger(*effect, "Cols", 129);
         effect->init();
         return effect;
     },
     [](EFX::Effect& e) { setInteger(e, "Rows", 0); }},
    {"BitmapExplosion",
     [] {
         Core::Ref<EFX::Effect> effect(new EFX::BitmapExplosionEffect);
         // 300 x 200 pixels at three bytes each make 180,000 bytes; the vector's length must
         // follow the size and format passed before it.
         GeometryTest::addImageTexture("picture", 300, 200, Img::PixelFormat::RGB,
                                       std::vector<std::uint8_t>(300 * 200 * 3, 90));
         setString(*effect, "Texture", "picture");
         effect->init();
         return effect;
     },
     [](EFX::Effect& e) { setString(e, "Texture", ""); }},
};

class EffectMemory : public GeometryTest::Fixture, public testing::WithParamInterface<ChargedEffect> {
protected:
    void SetUp() override
    {
        GeometryTest::Fixture::SetUp();
        Core::MemoryTotal::reset();
        // Set after the reset, which would otherwise drop it. These 12,345 bytes belong to no
        // effect: a release that emptied the whole total, rather than taking off its own share,
        // would lose them and be noticed.
        m_before.set(12345, "others");
    }
    void TearDown() override
    {
        // Cleared before the reset, so that the charge does not still hold bytes the total has
        // forgotten.
        m_before.clear();
        Core::MemoryTotal::reset();
        GeometryTest::Fixture::TearDown();
    }
    Core::MemoryCharge m_before;
};

TEST_P(EffectMemory, InitChargesWhatTheWriterCountsAndReleaseAndReinitGiveItBack)
{
    Core::Ref<EFX::Effect> effect = GetParam().make();
    const std::uint64_t charged = effect->chargedBytes();
    ASSERT_GT(charged, 1u << 16);
    // The pictures a row makes for its effect hold their own charges.
    effect->release();
    // Taken with the effect released, so it holds the 12,345 bytes and the row's pictures but
    // nothing of the effect; the later totals are compared with it.
    const std::uint64_t before = Core::MemoryTotal::getHeld();
    effect->init();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), before + charged);

    // A step of 0.25 is exact in binary, so t reaches 10 and the loop runs 41 frames, the whole
    // range the Deformer row sets.
    for (float t = 0.0f; t <= 10.0f; t += 0.25f)
        effect->animate(t);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), before + charged) << "a frame charges nothing";

    effect->release();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), before);
    effect->init();
    // No release comes between the two: an init that added its share without dropping the earlier
    // one would leave before + 2 x charged.
    effect->init();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), before + charged) << "a re-init holds one share";

    GetParam().empty(*effect);
    // No release follows the emptying setter, so init itself has to give back the full share held
    // until then.
    effect->init();
    EXPECT_EQ(effect->chargedBytes(), 0u);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), before) << "an init that builds nothing keeps nothing";

    effect->init();
    effect = nullptr;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EffectMemory, testing::ValuesIn(kEffects),
                         [](const testing::TestParamInfo<ChargedEffect>& param) { return std::string(param.param.name); });

}
