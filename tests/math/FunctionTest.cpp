/*
 * Checks time-driven functions against values worked out by hand: the periodic waves, the random
 * function and the function that reads one spectrum band. Waves are built through a base pointer,
 * set up, then evaluated, so one table can cover the different shapes. Stream tests build a body
 * field by field, read it into an object and, for the round trips, compare what the object writes
 * back. Three pieces of state are shared between objects: the random sequence, the spectrum
 * storage and the creator registry. Tests that depend on one of them seed, clear or destroy it
 * themselves.
 */
#include "core/CreatorRegistry.h"
#include "core/FrequencyBands.h"
#include "math/Classes.h"
#include "math/Envelope.h"
#include "math/FFTFunction.h"
#include "math/PeriodicFunction.h"
#include "math/Random.h"
#include "math/RandomFunction.h"
#include "math/VectorEnvelope.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>

namespace {

using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::hex;

// The order matters: waveName uses the enumerator's value as an index into its own list of names,
// so a new wave has to be added at the same place in both.
enum class Wave { Sinus, SawTooth, InvSawTooth, Triangle, Quad };

// Each call gives a new object with its default settings, which lets a test compare a used wave
// with an untouched one.
std::unique_ptr<Math::PeriodicFunction> makeWave(Wave wave)
{
    switch (wave) {
    case Wave::Sinus:
        return std::make_unique<Math::SinusFunction>();
    case Wave::SawTooth:
        return std::make_unique<Math::SawToothFunction>();
    case Wave::InvSawTooth:
        return std::make_unique<Math::InvSawToothFunction>();
    case Wave::Triangle:
        return std::make_unique<Math::TriangleFunction>();
    case Wave::Quad:
        return std::make_unique<Math::QuadFunction>();
    }
    // Reached only for a value outside the enumerators. Callers dereference the result without a
    // check, so a new enumerator needs its own case.
    return nullptr;
}

// The table fills this by position, so changing the field order would silently change what each
// row means. Min and max have no field because the table test leaves them at their defaults.
struct WaveCase {
    Wave wave;
    float frequency;
    float pause;
    float phase;
    float t;
    float expected;
};

// min 0 and max 1 throughout; 1e-6 tolerance covers
// the single-precision sine.
const WaveCase kWaveCases[] = {
    {Wave::Sinus, 1, 0, 0, 0.0f, 0.0f},
    {Wave::Sinus, 1, 0, 0, 0.25f, 0.5f},
    {Wave::Sinus, 1, 0, 0, 0.5f, 1.0f},
    {Wave::Sinus, 1, 0, 0, 0.75f, 0.5f},
    {Wave::Sinus, 1, 0, 0, 1.0f, 0.0f},
    {Wave::Sinus, 1, 0, 0.25f, 0.0f, 0.5f},
    {Wave::Sinus, 1, 0, 0.25f, 0.25f, 1.0f},
    {Wave::Sinus, 1, 0.5f, 0, 0.25f, 1.0f},
    {Wave::Sinus, 1, 0.5f, 0, 0.5f, 0.0f},
    {Wave::Sinus, 1, 0.5f, 0, 0.75f, 0.0f},
    {Wave::Sinus, 1, 0.5f, 0, 0.125f, 0.5f},
    {Wave::Sinus, 1, 0, 0, -0.25f, 0.5f},
    {Wave::Sinus, 2, 0, 0, 0.25f, 1.0f},
    {Wave::Sinus, 1, 1, 0, 0.0f, 0.0f},
    {Wave::Sinus, 1, 1, 0, 0.5f, 0.0f},
    {Wave::SawTooth, 2, 0, 0, 0.125f, 0.25f},
    {Wave::SawTooth, 2, 0, 0, 0.25f, 0.5f},
    {Wave::SawTooth, 2, 0, 0, 0.5f, 1.0f},
    {Wave::SawTooth, 2, 0, 0, 0.5625f, 0.125f},
    {Wave::SawTooth, 2, 0, 0, 1.0f, 0.0f},
    {Wave::SawTooth, 1, 0.5f, 0, 0.25f, 0.5f},
    {Wave::SawTooth, 1, 0.5f, 0, 0.5f, 1.0f},
    {Wave::SawTooth, 1, 0.5f, 0, 0.75f, 0.0f},
    {Wave::SawTooth, 1, 0, 0.5f, 0.0f, 0.5f},
    {Wave::SawTooth, 1, 0, 0, -0.25f, 0.75f},
    {Wave::SawTooth, 1, 1, 0, 0.0f, 0.0f},
    {Wave::InvSawTooth, 2, 0, 0, 0.0f, 1.0f},
    {Wave::InvSawTooth, 2, 0, 0, 0.125f, 0.75f},
    {Wave::InvSawTooth, 2, 0, 0, 0.5f, 0.0f},
    {Wave::Triangle, 1, 0, 0, 0.25f, 0.5f},
    {Wave::Triangle, 1, 0, 0, 0.5f, 1.0f},
    {Wave::Triangle, 1, 0, 0, 0.75f, 0.5f},
    {Wave::Triangle, 1, 0, 0, 1.0f, 0.0f},
    {Wave::Triangle, 1, 0.5f, 0, 0.25f, 1.0f},
    {Wave::Triangle, 2, 0, 0, 0.125f, 0.5f},
    {Wave::Quad, 1, 0, 0, 0.25f, 0.0f},
    {Wave::Quad, 1, 0, 0, 0.5f, 1.0f},
    {Wave::Quad, 1, 0, 0, 0.75f, 1.0f},
    {Wave::Quad, 1, 0, 0, 1.0f, 0.0f},
    {Wave::Quad, 1, 0.5f, 0, 0.25f, 1.0f},
    {Wave::Quad, 1, 0.5f, 0, 0.125f, 0.0f},
    {Wave::Quad, 1, 0.5f, 0, 0.5f, 0.0f},
};

class PeriodicTable : public testing::TestWithParam<WaveCase> {};

// A row with frequency 2 and t = 0.5625 is 1.125 periods in, so a sawtooth reads 0.125. With
// frequency 1 and pause 0.5, only the first half of the period is active: t = 0.125 is a quarter
// of that half, and the sine gives 0.5.
TEST_P(PeriodicTable, Evaluates)
{
    const WaveCase& c = GetParam();
    auto wave = makeWave(c.wave);
    wave->setFrequency(c.frequency);
    wave->setPause(c.pause);
    wave->setPhase(c.phase);
    // Dereferencing inside typeid names the concrete wave class, not the base class, in the
    // failure text.
    EXPECT_NEAR(wave->evaluate(c.t), c.expected, 1e-6f)
        << typeid(*wave).name() << " t=" << c.t;
}

// "Sinus_f1_pause0p5_t0p125": the wave, then every setting that is not 0.
std::string waveName(const WaveCase& c)
{
    // GoogleTest accepts only letters, digits and underscores in the name of a parameterised test,
    // so the point and the minus sign are spelled out: -0.25 becomes "minus0p25".
    const auto number = [](float value) {
        std::ostringstream out;
        out << value;
        std::string text;
        for (char ch : out.str())
            text += ch == '.' ? "p" : ch == '-' ? "minus" : std::string(1, ch);
        return text;
    };
    // Must stay in the order of the Wave enumerators, which index it.
    const char* const waves[] = {"Sinus", "SawTooth", "InvSawTooth", "Triangle", "Quad"};
    std::string name = waves[static_cast<int>(c.wave)];
    name += "_f" + number(c.frequency);
    // Leaving out zero settings keeps names short without making two rows collide, since a missing
    // part always means 0. GoogleTest rejects duplicate names.
    if (c.pause != 0)
        name += "_pause" + number(c.pause);
    if (c.phase != 0)
        name += "_phase" + number(c.phase);
    return name + "_t" + number(c.t);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// WaveCase.
void PrintTo(const WaveCase& c, std::ostream* out)
{
    TestSupport::describe(out, waveName(c), "expected", c.expected);
}

// A wave whose frequency changes between reads (a show may animate it) moves
// its keys under the span the last read found: every read matches a new
// wave's. The second read is a triangle at 0.65 of a period of 1.4, rising
// at 0.65 / 0.7, where the span of the first read would give 1.071.
TEST(PeriodicWave, AFrequencyChangedBetweenReadsReadsAsANewWave)
{
    // Times only go forward while the frequency goes both up and down, so a period can end before
    // or after the one found by the previous read.
    const struct {
        float frequency, t;
    } reads[] = {{1, 0.6f}, {1 / 1.4f, 0.65f}, {1, 0.9f}, {0.5f, 1.2f}, {4, 1.3f}, {0.25f, 1.4f}, {2, 1.45f}};
    for (Wave kind : {Wave::SawTooth, Wave::InvSawTooth, Wave::Triangle, Wave::Quad}) {
        auto wave = makeWave(kind);
        for (const auto& read : reads) {
            // The reference wave is created anew for each read and so carries nothing over, while
            // the outer wave lives through the whole list. The comparison is exact, with no
            // tolerance.
            auto fresh = makeWave(kind);
            fresh->setFrequency(read.frequency);
            wave->setFrequency(read.frequency);
            EXPECT_EQ(fresh->evaluate(read.t), wave->evaluate(read.t))
                << typeid(*wave).name() << " frequency " << read.frequency << " t " << read.t;
        }
    }
    // The loop above would also pass if both waves were wrong in the same way, so two reads are
    // pinned to numbers. At 0.6 of a period of 1 the triangle is falling: (1 - 0.6) / 0.5 = 0.8.
    auto triangle = makeWave(Wave::Triangle);
    triangle->setFrequency(1);
    EXPECT_NEAR(triangle->evaluate(0.6f), 0.8f, 1e-6f);
    triangle->setFrequency(1 / 1.4f);
    EXPECT_NEAR(triangle->evaluate(0.65f), 0.65f / 0.7f, 1e-6f);
}

std::string waveCaseName(const testing::TestParamInfo<WaveCase>& info)
{
    return waveName(info.param);
}

// Each row becomes its own test, named by waveCaseName, such as
// Waves/PeriodicTable.Evaluates/Sinus_f1_t0.
INSTANTIATE_TEST_SUITE_P(Waves, PeriodicTable, testing::ValuesIn(kWaveCases), waveCaseName);

// The result is min + (max - min) * unit value. A triangle at t = 0.3 has a unit value of 0.6, so
// the scaled one gives 10 + 20 * 0.6 = 22. The tolerance is wider than the table's because floats
// near 30 are spaced about 2e-6 apart.
TEST(Periodic, MinAndMaxScaleEveryWave)
{
    for (Wave w : {Wave::Sinus, Wave::SawTooth, Wave::InvSawTooth, Wave::Triangle, Wave::Quad}) {
        auto unit = makeWave(w);
        auto scaled = makeWave(w);
        scaled->setMin(10.0f);
        scaled->setMax(30.0f);
        for (float t : {0.1f, 0.3f, 0.6f, 0.9f})
            EXPECT_NEAR(scaled->evaluate(t), 10.0f + 20.0f * unit->evaluate(t), 1e-5f);
    }
}

// The same time is read twice, so the change from 0.25 to 0.5 can come only from the new
// frequency, not from time moving on.
TEST(Periodic, NewFrequencyTakesEffectAtNextEvaluation)
{
    Math::SawToothFunction saw;
    EXPECT_FLOAT_EQ(saw.evaluate(0.25f), 0.25f);
    saw.setFrequency(2.0f);
    EXPECT_FLOAT_EQ(saw.evaluate(0.25f), 0.5f);
}

// The setters raise a frequency of zero or below to 0.001, which keeps the period finite, and hold
// the pause within 0 to 1. Reading from a stream does not apply these limits.
TEST(Periodic, SettersCorrectFrequencyAndPause)
{
    Math::SinusFunction sine;
    sine.setFrequency(0.0f);
    EXPECT_EQ(sine.frequency(), 0.001f);
    sine.setFrequency(-3.0f);
    EXPECT_EQ(sine.frequency(), 0.001f);
    sine.setPause(2.0f);
    EXPECT_EQ(sine.pause(), 1.0f);
    sine.setPause(-1.0f);
    EXPECT_EQ(sine.pause(), 0.0f);
    Math::RandomFunction random;
    random.setFrequency(0.0f);
    EXPECT_EQ(random.frequency(), 0.001f);
}

// Builds the stored form of a wave: the combine mode as a 32-bit integer, fixed at 1 here, then
// five floats in parameter order.
std::string periodicBody(float min, float max, float frequency, float phase, float pause)
{
    std::string body;
    appendU32(body, 1);
    appendF32(body, min);
    appendF32(body, max);
    appendF32(body, frequency);
    appendF32(body, phase);
    appendF32(body, pause);
    return body;
}

TEST(PeriodicStream, FrequencyComesBeforePhase)
{
    Math::TriangleFunction wave;
    // Frequency 2 and phase 0.5 differ from each other, so swapping the two fields in read would
    // show. Comparing the written bytes catches the same swap in write.
    std::istringstream in(periodicBody(0, 1, 2, 0.5f, 0));
    wave.read(in);
    EXPECT_EQ(wave.combineMode(), 1);
    EXPECT_EQ(wave.frequency(), 2.0f);
    EXPECT_EQ(wave.phase(), 0.5f);
    std::ostringstream out;
    wave.write(out);
    EXPECT_EQ(hex(out.str()), hex(periodicBody(0, 1, 2, 0.5f, 0)));
}

TEST(PeriodicStream, StoredValuesAreNotCorrected)
{
    // A stored frequency of 0 has no period: the wave rests at min; a
    // negative pause has no active part's end and reads as stored.
    for (Wave w : {Wave::Sinus, Wave::SawTooth, Wave::Quad}) {
        auto wave = makeWave(w);
        // Min 3 and max 4 make resting at min distinguishable from a plain 0. The pause of 2 would
        // become 1 through setPause but has to survive read.
        std::istringstream in(periodicBody(3, 4, 0, 0, 2));
        wave->read(in);
        EXPECT_EQ(wave->frequency(), 0.0f);
        EXPECT_EQ(wave->pause(), 2.0f);
        for (float t : {0.0f, 0.5f, -2.0f})
            EXPECT_EQ(wave->evaluate(t), 3.0f);
    }
}

TEST(PeriodicStream, CutStreamKeepsDefaults)
{
    Math::SinusFunction sine;
    std::string body;
    appendU32(body, 2);
    appendF32(body, 5.0f);
    // Two bytes are too few for a float, so max has to keep its default of 1 instead of taking a
    // partial value. The fields after it keep their defaults too.
    body += "\x01\x02";
    std::istringstream in(body);
    sine.read(in);
    EXPECT_EQ(sine.combineMode(), 2);
    EXPECT_EQ(sine.min(), 5.0f);
    EXPECT_EQ(sine.max(), 1.0f);
    EXPECT_EQ(sine.frequency(), 1.0f);
}

// With min 10 and max 20 the result is 10 + 10 * (r * 0.5 + 1), which is 20 + 5r. For r from -1 up
// to but not including 1 that spans 15 to 25, so values above max are expected.
TEST(Random, DrawsFromTheSharedSequenceIntoTheUpperRange)
{
    Math::RandomFunction random;
    random.setMin(10.0f);
    random.setMax(20.0f);
    Math::setRandomSeed(1);
    float previous = random.evaluate(0.0f);
    for (int i = 0; i < 1000; ++i) {
        const float v = random.evaluate(0.0f);
        EXPECT_GE(v, 15.0f);
        EXPECT_LT(v, 25.0f);
        EXPECT_NE(v, previous);
        previous = v;
    }
    Math::setRandomSeed(1);
    const float r = Math::nextRandom();
    // The direct draw moved the shared sequence on, so it is seeded again to make evaluate draw
    // the same r. The time passed to evaluate plays no part in the result.
    Math::setRandomSeed(1);
    EXPECT_EQ(random.evaluate(7.0f), 10.0f + 10.0f * (r * 0.5f + 1.0f));
}

// The spectrum storage outlives each test, so it is zeroed before and after. A band set in one
// test then cannot change another's result.
class SpectrumFunction : public testing::Test {
protected:
    void SetUp() override { Music::spectrumStorage().fill(0.0f); }
    void TearDown() override { Music::spectrumStorage().fill(0.0f); }
};

// 0.25 * 2 + 1 = 1.5, at either time: the value follows the spectrum and not t.
TEST_F(SpectrumFunction, ScalesAndOffsetsOneBand)
{
    Music::spectrumStorage()[3] = 0.25f;
    Math::FFTFunction fft;
    fft.setBand(3);
    fft.setScale(2.0f);
    fft.setOffset(1.0f);
    EXPECT_EQ(fft.evaluate(0.0f), 1.5f);
    EXPECT_EQ(fft.evaluate(9.0f), 1.5f);
}

TEST_F(SpectrumFunction, HistoryAveragesTheLastEvaluations)
{
    Music::spectrumStorage()[3] = 0.5f;
    Math::FFTFunction fft;
    fft.setBand(3);
    fft.setScale(2.0f);
    fft.setOffset(1.0f);
    fft.setHistoryLength(4);
    // The band gives 0.5 * 2 + 1 = 2. The four history entries start at zero and count in the
    // average, so the result climbs 0.5, 1, 1.5, 2 and then stays, as the fifth value replaces one
    // that is also 2.
    const float v = 2.0f;
    const float expected[] = {v / 4, v / 2, 3 * v / 4, v, v};
    for (float e : expected)
        EXPECT_FLOAT_EQ(fft.evaluate(0.0f), e);
}

TEST_F(SpectrumFunction, HistoryIgnoresEntriesAtOrBelowMinusOne)
{
    // The fixture has zeroed the spectrum, so with this offset each evaluation produces exactly -1
    // whatever the scale.
    Math::FFTFunction fft;
    fft.setOffset(-1.0f);
    fft.setHistoryLength(2);
    // (0 + -1): -1 is not above -1, so only the zero left from the start counts.
    EXPECT_EQ(fft.evaluate(0.0f), 0.0f);
    // Both entries are -1: nothing counts, the current value comes back.
    EXPECT_EQ(fft.evaluate(0.0f), -1.0f);
}

// Bands are limited to 0 to 511 and history lengths to 0 to kMaxHistoryLength. The lists include
// the last accepted value, the first one past it and extremes far outside.
TEST_F(SpectrumFunction, SettersLimitBandAndHistory)
{
    Math::FFTFunction fft;
    const struct {
        int band;
        int expected;
    } bands[] = {{-4, 0}, {0, 0}, {511, 511}, {512, 511}, {1 << 30, 511}};
    for (const auto& b : bands) {
        fft.setBand(b.band);
        EXPECT_EQ(fft.band(), b.expected);
    }
    const struct {
        int length;
        int expected;
    } lengths[] = {{-5, 0}, {0, 0}, {7, 7}, {Math::FFTFunction::kMaxHistoryLength + 1,
                                             Math::FFTFunction::kMaxHistoryLength},
                   {0x7FFFFFFF, Math::FFTFunction::kMaxHistoryLength}};
    for (const auto& l : lengths) {
        fft.setHistoryLength(l.length);
        EXPECT_EQ(fft.historyLength(), l.expected);
    }
}

// The casts keep the bit pattern of negative numbers: -5 is stored as 0xFFFFFFFB and turns
// negative again when read as a signed integer.
std::string fftBody(int mode, int band, int history, float scale, float offset)
{
    std::string body;
    appendU32(body, static_cast<std::uint32_t>(mode));
    appendU32(body, static_cast<std::uint32_t>(band));
    appendU32(body, static_cast<std::uint32_t>(history));
    appendF32(body, scale);
    appendF32(body, offset);
    return body;
}

// Unlike the periodic waves, this class applies its limits while reading, so what it writes back
// holds the limited band and history, not the stored ones.
TEST_F(SpectrumFunction, ReadLimitsBandAndHistory)
{
    Music::spectrumStorage()[511] = 0.5f;
    const struct {
        int band;
        int history;
        int expectedBand;
        int expectedHistory;
    } cases[] = {
        {900, -5, 511, 0},
        {-1, 0, 0, 0},
        {511, 3, 511, 3},
        {20, 0x40000000, 20, Math::FFTFunction::kMaxHistoryLength},
    };
    for (const auto& c : cases) {
        Math::FFTFunction fft;
        std::istringstream in(fftBody(2, c.band, c.history, 3.0f, 0.5f));
        fft.read(in);
        EXPECT_EQ(fft.combineMode(), 2);
        EXPECT_EQ(fft.band(), c.expectedBand);
        EXPECT_EQ(fft.historyLength(), c.expectedHistory);
        EXPECT_EQ(fft.scale(), 3.0f);
        EXPECT_EQ(fft.offset(), 0.5f);
        std::ostringstream out;
        fft.write(out);
        EXPECT_EQ(hex(out.str()), hex(fftBody(2, c.expectedBand, c.expectedHistory, 3.0f, 0.5f)));
    }
    // A stored history of -5 becomes 0, which means no averaging: the first evaluation gives the
    // full 0.5 of band 511, not a mean with starting zeros.
    Math::FFTFunction unaveraged;
    std::istringstream in(fftBody(0, 511, -5, 1.0f, 0.0f));
    unaveraged.read(in);
    EXPECT_EQ(unaveraged.evaluate(0.0f), 0.5f);
}

TEST(MathClasses, EveryStreamNameMakesItsClass)
{
    // The names have to be registered before createByName can find them.
    Math::registerClasses();
    const struct {
        const char* name;
        // The envelope checks use dynamic_cast, which would also accept a derived class. The
        // typeid checks demand the exact class.
        std::function<bool(Core::Streamable*)> is;
    } classes[] = {
        {"Envelope", [](Core::Streamable* s) { return dynamic_cast<Math::Envelope*>(s) != nullptr; }},
        {"Vector2Envelope", [](Core::Streamable* s) { return dynamic_cast<Math::Vector2Envelope*>(s) != nullptr; }},
        {"Vector3Envelope", [](Core::Streamable* s) { return dynamic_cast<Math::Vector3Envelope*>(s) != nullptr; }},
        {"Vector4Envelope", [](Core::Streamable* s) { return dynamic_cast<Math::Vector4Envelope*>(s) != nullptr; }},
        {"RandomFunction", [](Core::Streamable* s) { return typeid(*s) == typeid(Math::RandomFunction); }},
        {"SinusFunction", [](Core::Streamable* s) { return typeid(*s) == typeid(Math::SinusFunction); }},
        {"SawToothFunction", [](Core::Streamable* s) { return typeid(*s) == typeid(Math::SawToothFunction); }},
        {"InvSawToothFunction", [](Core::Streamable* s) { return typeid(*s) == typeid(Math::InvSawToothFunction); }},
        {"TriangleFunction", [](Core::Streamable* s) { return typeid(*s) == typeid(Math::TriangleFunction); }},
        {"QuadFunction", [](Core::Streamable* s) { return typeid(*s) == typeid(Math::QuadFunction); }},
        {"FFTFunction", [](Core::Streamable* s) { return typeid(*s) == typeid(Math::FFTFunction); }},
    };
    for (const auto& c : classes) {
        Core::Ref<Core::Streamable> object = Core::CreatorRegistry::instance().createByName(c.name);
        // Stops the test here on an empty reference, since the next lines dereference it.
        ASSERT_TRUE(object) << c.name;
        EXPECT_TRUE(c.is(object.get())) << c.name;
        // The lookup has to work in reverse as well: the object's runtime type leads back to the
        // name it was created by.
        EXPECT_EQ(Core::CreatorRegistry::instance().findStreamName(typeid(*object)), c.name);
    }
    // Drops the shared registry so the names registered here do not carry over into later tests.
    Core::CreatorRegistry::destroyInstance();
}

}
