/*
 * Checks the lists of rays and quads that the creation effects build, without drawing them: how
 * many there are, when each spawns, which random values shape it and what the limits do to large
 * or invalid input. Each test makes an effect with a time range, changes variables by name and
 * reads the list. Setting a variable with setFloat rebuilds the list, so only tests that keep the
 * defaults call init themselves. The random generator is shared state, so the test that predicts
 * its values seeds it first.
 */
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/CreationEffects.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setVector2;

class Creation : public GeometryTest::Fixture {
protected:
    // Sets the time range but does not init, so a test can still change variables first. The range
    // has to be in place before the list is built, because the count comes from its length.
    template <class E>
    Core::Ref<E> make(float start, float end)
    {
        Core::Ref<E> effect(new E);
        effect->setTimeRange(EFX::TimeRange(start, end));
        return effect;
    }
};

TEST_F(Creation, DefaultsOverTwoSecondsSpawnTenEvenly)
{
    // Five spawns a second over 2 s make 10, spaced 2 / 10 = 0.2 s apart. The last comes at 4.8,
    // so nothing spawns on the range's end.
    auto rays = make<EFX::CreationRaysEffect>(3.0f, 5.0f);
    rays->init();
    ASSERT_EQ(rays->getRays().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(rays->getRays()[i].time, 3.0f + 0.2f * static_cast<float>(i)) << i;
    auto quads = make<EFX::CreationQuadsEffect>(3.0f, 5.0f);
    quads->init();
    EXPECT_EQ(quads->getQuads().size(), 10u);
}

TEST_F(Creation, CountIsRoundedUp)
{
    // 1.01 s x 5 = 5.05, which becomes 6. The spacing is then the range over the count, 1.01 / 6 =
    // 0.168 s and not 0.2, which puts the last spawn at about 0.842.
    auto rays = make<EFX::CreationRaysEffect>(0.0f, 1.01f);
    rays->init();
    ASSERT_EQ(rays->getRays().size(), 6u);
    EXPECT_FLOAT_EQ(rays->getRays()[5].time, 1.01f * 5.0f / 6.0f);
}

// The angle, then the jitters of x, y, size, duration and radius.
TEST_F(Creation, EachRayDrawsSixRandomValuesInOrder)
{
    Math::setRandomSeed(1234);
    auto rays = make<EFX::CreationRaysEffect>(0.0f, 1.0f);
    rays->init();
    ASSERT_EQ(rays->getRays().size(), 5u);
    // Kept for the last check: replaying six values a ray must end at the same seed, which shows
    // that no more and no fewer were drawn.
    const std::uint32_t after = Math::randomSeed();

    // The same seed again makes the generator repeat the values that the init used, ray by ray.
    Math::setRandomSeed(1234);
    for (const EFX::CreationRaysEffect::Ray& ray : rays->getRays()) {
        float r[6];
        for (float& v : r)
            v = Math::nextRandom();
        // Spreads a random value from 0..1 evenly around zero by the default "Randomness" of 0.4:
        // 0.75 gives 0.25 x 0.4 = 0.1.
        auto jitter = [&](int k) { return (-0.5f + r[k]) * 0.4f; };
        const float a = r[0] * 6.2831855f;
        const float px = 0.5f + jitter(1), py = 0.5f + jitter(2);
        const float size = 0.2f + jitter(3);
        // The duration gets a tenth of the usual jitter, at most 0.02 s either way.
        const float duration = 0.4f + jitter(4) * 0.1f;
        const float radius = 0.6f + jitter(5);
        EXPECT_NEAR(ray.size, size, 1e-6f);
        EXPECT_NEAR(ray.duration, duration, 1e-6f);
        EXPECT_NEAR(ray.end.x - ray.start.x, std::cos(a) * radius, 1e-5f);
        // The sine is negated, so y falls while the angle grows from 0. The path has the jittered
        // position at its middle, which the next two checks confirm.
        EXPECT_NEAR(ray.end.y - ray.start.y, -std::sin(a) * radius, 1e-5f);
        EXPECT_NEAR((ray.start.x + ray.end.x) * 0.5f, px, 1e-5f);
        EXPECT_NEAR((ray.start.y + ray.end.y) * 0.5f, py, 1e-5f);
        EXPECT_EQ(ray.texCoords[0].x, ray.start.x);
        EXPECT_EQ(ray.texCoords[1].y, ray.end.y);
    }
    EXPECT_EQ(Math::randomSeed(), after);
}

TEST_F(Creation, QuadsAreSquaresOfTheSizeOverTheirStartingPlace)
{
    auto quads = make<EFX::CreationQuadsEffect>(0.0f, 1.0f);
    setFloat(*quads, "Randomness", 0.0f);
    ASSERT_EQ(quads->getQuads().size(), 5u);
    for (const EFX::CreationQuadsEffect::Quad& quad : quads->getQuads()) {
        for (std::size_t k = 0; k < 4; ++k) {
            // The remainder closes the outline: after corner 3 comes corner 0.
            const Math::Vector2 side = quad.corners[(k + 1) % 4] - quad.corners[k];
            EXPECT_NEAR(side.length(), 0.2f, 1e-6f);
            // Corners are offsets from the quad's centre, so the start has to be added to get a
            // place in the texture.
            EXPECT_FLOAT_EQ(quad.texCoords[k].x, quad.start.x + quad.corners[k].x);
        }
        // Without jitter the path runs through "Position" with length "Radius".
        EXPECT_NEAR((quad.end - quad.start).length(), 0.6f, 1e-6f);
        EXPECT_NEAR((quad.start.x + quad.end.x) * 0.5f, 0.5f, 1e-6f);
        EXPECT_FLOAT_EQ(quad.duration, 0.4f);
    }
}

TEST_F(Creation, ShortDurationsAreRaisedBeforeTheJitter)
{
    auto rays = make<EFX::CreationRaysEffect>(0.0f, 1.0f);
    // With no jitter the lower limit itself shows in the result: the -3 becomes 0.01.
    setFloat(*rays, "Randomness", 0.0f);
    setFloat(*rays, "Duration", -3.0f);
    for (const auto& ray : rays->getRays())
        EXPECT_FLOAT_EQ(ray.duration, 0.01f);
}

TEST_F(Creation, VariablesAreSampledAtEachSpawnTime)
{
    auto rays = make<EFX::CreationRaysEffect>(0.0f, 1.0f);
    setFloat(*rays, "Randomness", 0.0f);
    // The five spawns fall at 0, 0.2, 0.4, 0.6 and 0.8. The step at 0.5 lies between the third and
    // the fourth, so ray 2 still has the old size and ray 3 the new one.
    GeometryTest::variable<Core::FloatVariable>(*rays, "Size")
        .setEnvelope(GeometryTest::steps({{0.0f, 0.1f}, {0.5f, 0.3f}}));
    ASSERT_EQ(rays->getRays().size(), 5u);
    EXPECT_FLOAT_EQ(rays->getRays()[2].size, 0.1f);
    EXPECT_FLOAT_EQ(rays->getRays()[3].size, 0.3f);
}

struct CountCase {
    const char* name;
    float start;
    float end;
    float frequency;
    std::size_t count;
};

void PrintTo(const CountCase& c, std::ostream* out)
{
    *out << c.name;
}

class CreationCounts : public Creation, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CreationCounts, AreBoundedAndChecked)
{
    const CountCase& c = GetParam();
    auto rays = make<EFX::CreationRaysEffect>(c.start, c.end);
    setFloat(*rays, "Frequency", c.frequency);
    EXPECT_EQ(rays->getRays().size(), c.count);
    auto quads = make<EFX::CreationQuadsEffect>(c.start, c.end);
    setFloat(*quads, "Frequency", c.frequency);
    EXPECT_EQ(quads->getQuads().size(), c.count);
    // Past the budget they are spread over the whole range.
    if (c.count == static_cast<std::size_t>(EFX::kMaxCreationElements)) {
        // A list merely cut off at the limit would fail here: at 1e9 spawns a second, the 16,384th
        // comes after about 0.000016 s.
        EXPECT_GT(rays->getRays().back().time, c.end - 0.01f);
        EXPECT_GT(quads->getQuads().back().time, c.end - 0.01f);
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A frequency or range that is not positive, or is NaN, gives no elements, and an infinite
// frequency gives none either instead of the most allowed. In "Fraction", 0.1 s x 1 = 0.1 is
// rounded up to a single element.
const CountCase kCounts[] = {
    {"ZeroFrequency", 0.0f, 2.0f, 0.0f, 0},
    {"NegativeFrequency", 0.0f, 2.0f, -5.0f, 0},
    {"NaNFrequency", 0.0f, 2.0f, kNaN, 0},
    {"InfiniteFrequency", 0.0f, 2.0f, kInf, 0},
    {"EmptyRange", 1.0f, 1.0f, 5.0f, 0},
    {"EndBeforeStart", 2.0f, 1.0f, 5.0f, 0},
    {"NaNRange", kNaN, 1.0f, 5.0f, 0},
    {"Fraction", 0.0f, 0.1f, 1.0f, 1},
    {"Huge", 0.0f, 1.0f, 1e9f, static_cast<std::size_t>(EFX::kMaxCreationElements)},
};

INSTANTIATE_TEST_SUITE_P(Frequency, CreationCounts, ::testing::ValuesIn(kCounts),
                         TestSupport::CaseName());

// What the writer warns of at the effect's line, over a range of 1 s: the
// spawns past the most made, and the most alive at once past what a frame
// draws (their lives without jitter); each limit itself lowers nothing.
struct LoweredCase {
    const char* name;
    float frequency;
    float duration;
    // The exact messages expected, in order; empty when no limit is passed.
    std::vector<std::string> lowered;
};

void PrintTo(const LoweredCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "frequency", c.frequency, "duration", c.duration);
}

class CreationLowered : public Creation, public ::testing::WithParamInterface<LoweredCase> {};

TEST_P(CreationLowered, SaysWhatTheBudgetsLower)
{
    const LoweredCase& c = GetParam();
    auto rays = make<EFX::CreationRaysEffect>(0.0f, 1.0f);
    auto quads = make<EFX::CreationQuadsEffect>(0.0f, 1.0f);
    // Both effects go through the loop as nodes, since the limits and the wording are the same for
    // rays and quads.
    for (const auto& [kind, effect] :
         {std::pair<const char*, EFX::Node*>{"rays", rays.get()}, {"quads", quads.get()}}) {
        setFloat(*effect, "Duration", c.duration);
        setFloat(*effect, "Frequency", c.frequency);
        std::vector<std::string> lowered;
        effect->describeLowered(lowered);
        EXPECT_EQ(lowered, c.lowered) << kind;
    }
}

// A duration of 0.01 keeps only about 164 of 16,384 alive at once, so those rows test the spawn
// limit alone. A duration of 2 outlasts the range, so all that spawned are alive together. In the
// last two rows 16,384 x 0.49996 = 8,191.3 and 16,384 x 0.5 = 8,192 decide on which side of the
// frame's limit they fall.
const LoweredCase kLowered[] = {
    {"Defaults", 5.0f, 0.4f, {}},
    {"TheMostSpawned", 16384.0f, 0.01f, {}},
    {"OneSpawnPastTheMost", 16385.0f, 0.01f, {"the elements spawned 16384 times, evenly over the whole range"}},
    {"AFrameOfAlive", 8192.0f, 2.0f, {}},
    {"OneAlivePastAFrame", 8193.0f, 2.0f,
     {"where more than 8192 elements are alive, every 2nd (3rd, ...) of them drawn"}},
    // 16,384 born 1 / 16,384 s apart: each lives while 8,191 more are born,
    // or 8,192 (one dies as the next is born, both counted).
    {"AFrameAliveAtOnce", 16384.0f, 0.49996f, {}},
    {"OneMorePastAFrameAtOnce", 16384.0f, 0.5f,
     {"where more than 8192 elements are alive, every 2nd (3rd, ...) of them drawn"}},
};

INSTANTIATE_TEST_SUITE_P(Budgets, CreationLowered, ::testing::ValuesIn(kLowered), TestSupport::CaseName());

TEST_F(Creation, InitDiscardsWhatTheLastInitBuilt)
{
    auto rays = make<EFX::CreationRaysEffect>(0.0f, 2.0f);
    rays->init();
    // An init that added to the old list would leave 20 rays.
    rays->init();
    EXPECT_EQ(rays->getRays().size(), 10u);
}

}
