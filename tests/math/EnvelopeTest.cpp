#include "math/Envelope.h"
#include "math/VectorEnvelope.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using Math::Envelope;
using Math::EnvelopeKey;

namespace {

// One row of a table of keys: the arguments of EnvelopeKey::create.
struct KeyRow {
    std::int32_t shape;
    float value, time;
    float tension = 0, continuity = 0, bias = 0;
    float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
};

Core::Ref<Envelope> makeEnvelope(const std::vector<KeyRow>& keys, int pre = 1, int post = 1)
{
    Core::Ref<Envelope> e(new Envelope);
    for (const KeyRow& k : keys)
        e->insertKey(EnvelopeKey::create(k.shape, k.value, k.time, k.tension, k.continuity,
                                         k.bias, k.p0, k.p1, k.p2, k.p3));
    e->setBehaviours(pre, post);
    return e;
}

constexpr std::int32_t kTCB = EnvelopeKey::kTCB;
constexpr std::int32_t kHermite = EnvelopeKey::kHermite;
constexpr std::int32_t kLin = EnvelopeKey::kLinear;
constexpr std::int32_t kStep = EnvelopeKey::kStepped;
constexpr std::int32_t kBez2 = EnvelopeKey::kBezier2D;

const std::vector<KeyRow> kRamp = {{kLin, 0, 0}, {kLin, 10, 1}};
const std::vector<KeyRow> kLateRamp = {{kLin, 0, 1}, {kLin, 10, 3}};

void registerEnvelopes()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerClass<Envelope>("Envelope");
    registry.registerClass<Math::Vector2Envelope>("Vector2Envelope");
    registry.registerClass<Math::Vector3Envelope>("Vector3Envelope");
    registry.registerClass<Math::Vector4Envelope>("Vector4Envelope");
}

std::string keyBytes(float value, float time, std::int32_t shape = kLin)
{
    std::string out;
    TestSupport::appendF32(out, value);
    TestSupport::appendF32(out, time);
    TestSupport::appendU32(out, static_cast<std::uint32_t>(shape));
    for (int i = 0; i < 7; ++i)
        TestSupport::appendF32(out, 0.0f);
    return out;
}

std::string envelopeBytes(std::int32_t count, const std::string& keys, int pre = 1, int post = 1)
{
    std::string out;
    TestSupport::appendString(out, "Envelope");
    TestSupport::appendU32(out, static_cast<std::uint32_t>(pre));
    TestSupport::appendU32(out, static_cast<std::uint32_t>(post));
    TestSupport::appendU32(out, 77);
    TestSupport::appendU32(out, static_cast<std::uint32_t>(count));
    return out + keys;
}

std::vector<float> times(Envelope& e)
{
    std::vector<float> out;
    for (EnvelopeKey* k = e.firstKey(); k; k = e.nextKey(k))
        out.push_back(k->time);
    return out;
}

std::vector<float> values(Envelope& e)
{
    std::vector<float> out;
    for (EnvelopeKey* k = e.firstKey(); k; k = e.nextKey(k))
        out.push_back(k->value);
    return out;
}

}

TEST(Envelope, Evaluate)
{
    struct Case {
        const char* name;
        std::vector<KeyRow> keys;
        int pre, post;
        float t, expected;
    };
    const float third = 1.0f / 3.0f;
    // Four TCB keys, values 0 4 10 6, the middle two with their own tension,
    // continuity and bias (the ends' do not reach the middle span). Rows in
    // the middle span have every tangent from both neighbours, so their
    // numbers are the published Kochanek-Bartels ones, worked out by hand:
    // with the chords d- = P(i) - P(i-1) and d+ = P(i+1) - P(i) at a key,
    //   outgoing (the span starting there) = (1-T)(1+C)(1+B)/2 d- + (1-T)(1-C)(1-B)/2 d+,
    //   incoming (the span ending there)   = (1-T)(1-C)(1+B)/2 d- + (1-T)(1+C)(1-B)/2 d+,
    // each scaled for unequal spans by 2 N / (N- + N+), N the span's own
    // length (1 for equal spans); the span is then the cubic Hermite
    //   h1 P1 + h2 P2 + h3 out(P1) + h4 in(P2), with h1 = 2u3 - 3u2 + 1,
    //   h2 = 3u2 - 2u3, h3 = u3 - 2u2 + u, h4 = u3 - u2:
    //   u = 1/4: 0.84375, 0.15625, 0.140625, -0.046875;
    //   u = 1/2: 0.5, 0.5, 0.125, -0.125;
    //   u = 3/4: 0.15625, 0.84375, 0.046875, -0.140625.
    const auto tcbKeys = [](KeyRow secondKey, KeyRow thirdKey, float secondTime = 1, float thirdTime = 2,
                            float lastTime = 3) {
        secondKey.shape = thirdKey.shape = kTCB;
        secondKey.value = 4;
        secondKey.time = secondTime;
        thirdKey.value = 10;
        thirdKey.time = thirdTime;
        return std::vector<KeyRow>{{kTCB, 0, 0}, secondKey, thirdKey, {kTCB, 6, lastTime}};
    };
    // Bias 0.5: out(P1) = 1.5/2 * 4 + 0.5/2 * 6 = 4.5; in(P2) = 1.5/2 * 6 + 0.5/2 * -4 = 3.5.
    const std::vector<KeyRow> bias = tcbKeys({0, 0, 0, 0, 0, 0.5f}, {0, 0, 0, 0, 0, 0.5f});
    // Continuity 0.5: out(P1) = 1.5/2 * 4 + 0.5/2 * 6 = 4.5; in(P2) = 0.5/2 * 6 + 1.5/2 * -4 = -1.5.
    const std::vector<KeyRow> continuity = tcbKeys({0, 0, 0, 0, 0.5f}, {0, 0, 0, 0, 0.5f});
    // Bias 0.5 at P1 only, continuity 0.5 at P2 only: each tangent is its
    // own key's, out(P1) = 4.5 and in(P2) = -1.5 as above.
    const std::vector<KeyRow> ownKeys = tcbKeys({0, 0, 0, 0, 0, 0.5f}, {0, 0, 0, 0, 0.5f});
    // Tension 0.25, continuity -0.5, bias 0.5:
    // out(P1) = 0.75 * 0.5 * 1.5/2 * 4 + 0.75 * 1.5 * 0.5/2 * 6 = 1.125 + 1.6875 = 2.8125;
    // in(P2) = 0.75 * 1.5 * 1.5/2 * 6 + 0.75 * 0.5 * 0.5/2 * -4 = 5.0625 - 0.375 = 4.6875.
    const std::vector<KeyRow> all = tcbKeys({0, 0, 0, 0.25f, -0.5f, 0.5f}, {0, 0, 0, 0.25f, -0.5f, 0.5f});
    // Times 0 1 3 4, continuity 0.25, bias -0.5; the middle span is 2 long
    // between spans of 1, so both its tangents are scaled by 2 * 2 / 3:
    // out(P1) = (1.25 * 0.5/2 * 4 + 0.75 * 1.5/2 * 6) * 4/3 = 4.625 * 4/3 = 37/6;
    // in(P2) = (0.75 * 0.5/2 * 6 + 1.25 * 1.5/2 * -4) * 4/3 = -2.625 * 4/3 = -3.5.
    const std::vector<KeyRow> unequal = tcbKeys({0, 0, 0, 0, 0.25f, -0.5f}, {0, 0, 0, 0, 0.25f, -0.5f}, 1, 3, 4);
    // The two keys of the span each with their own tension, continuity and
    // bias, so that a tangent made from the other key's shows.
    // P1 tension 0.25, continuity -0.5, bias 0.5; P2 tension -0.5, continuity 0.25, bias -0.25:
    // out(P1) = 0.75 * 0.5 * 1.5/2 * 4 + 0.75 * 1.5 * 0.5/2 * 6 = 1.125 + 1.6875 = 2.8125;
    // in(P2) = 1.5 * 0.75 * 0.75/2 * 6 + 1.5 * 1.25 * 1.25/2 * -4 = 2.53125 - 4.6875 = -2.15625.
    const std::vector<KeyRow> mixed = tcbKeys({0, 0, 0, 0.25f, -0.5f, 0.5f}, {0, 0, 0, -0.5f, 0.25f, -0.25f});
    // Times 0 1 3 4 (tangents scaled by 4/3 as above); P1 tension 0.5,
    // continuity 0.25, bias -0.5; P2 tension 0, continuity -0.5, bias 0.5:
    // out(P1) = (0.5 * 1.25 * 0.5/2 * 4 + 0.5 * 0.75 * 1.5/2 * 6) * 4/3 = 2.3125 * 4/3 = 37/12;
    // in(P2) = (1.5 * 1.5/2 * 6 + 0.5 * 0.5/2 * -4) * 4/3 = 6.25 * 4/3 = 25/3.
    const std::vector<KeyRow> mixedUnequal =
        tcbKeys({0, 0, 0, 0.5f, 0.25f, -0.5f}, {0, 0, 0, 0, -0.5f, 0.5f}, 1, 3, 4);
    // From a key of another shape at (1, 1) into a 2-D key at (4, 4) whose
    // incoming handle (-1, -2) and outgoing handle (1, 3) have slopes 2 and 3.
    // The time controls run straight, 1 2 3 4, so u = (t - 1) / 3; the value
    // controls are 1, 1 + out / 3 for the first key's outgoing tangent out,
    // 4 - 2 = 2 from the incoming handle, and 4. With the Bernstein weights
    //   u = 1/4: 27/64, 27/64, 9/64, 1/64; u = 1/2: 1/8, 3/8, 3/8, 1/8;
    //   u = 3/4: 1/64, 9/64, 27/64, 27/64,
    // out 0 gives 76/64, 14/8, 172/64 and out 3 (controls 1 2 2 4) 103/64,
    // 17/8, 181/64. Past the key a linear after-behaviour carries on along
    // the incoming slope: 4 + 2 (t - 4).
    const auto intoBezier = [](KeyRow first) {
        return std::vector<KeyRow>{first, {kBez2, 4, 4, 0, 0, 0, -1, -2, 1, 3}};
    };
    const std::vector<KeyRow> linearIntoBezier = intoBezier({kLin, 1, 1});
    const std::vector<KeyRow> tcbIntoBezier = intoBezier({kTCB, 1, 1});
    const std::vector<KeyRow> hermiteIntoBezier = intoBezier({kHermite, 1, 1, 0, 0, 0, 0, 3});
    const Case cases[] = {
        {"no keys", {}, 1, 1, 3, 0},
        {"one key before", {{kLin, 5, 2}}, 0, 0, -10, 5},
        {"one key after", {{kLin, 5, 2}}, 0, 0, 100, 5},
        {"linear span", kRamp, 1, 1, 0.25f, 2.5f},
        {"at a key", kRamp, 1, 1, 1, 10},
        {"constant after", kRamp, 1, 1, 5, 10},
        {"reset before", kRamp, 0, 1, -1, 0},
        {"constant before", kRamp, 1, 1, -1, 0},
        {"repeat", kRamp, 1, 2, 2.5f, 5},
        {"offset repeat after", kRamp, 1, 4, 2.5f, 25},
        {"offset repeat at a key", kRamp, 1, 4, 2, 20},
        {"offset repeat before", kRamp, 4, 1, -0.5f, -5},
        {"oscillate from 0, odd period", {{kLin, 0, 0}, {kLin, 10, 2}}, 1, 3, 2.5f, 7.5f},
        {"oscillate from 0, even period", {{kLin, 0, 0}, {kLin, 10, 2}}, 1, 3, 4.5f, 2.5f},
        {"oscillate late start, after", kLateRamp, 1, 3, 3.5f, 7.5f},
        {"oscillate late start, before", kLateRamp, 3, 1, 0.5f, 2.5f},
        {"oscillate late start, even before", kLateRamp, 3, 1, -1.5f, 7.5f},
        {"linear before", kRamp, 5, 1, -1, -10},
        {"linear after", kRamp, 1, 5, 3, 30},
        {"unknown post holds the last value", kRamp, 1, 9, 5, 10},
        {"unknown pre extrapolates the first span", kRamp, 9, 1, -1, -10},
        {"repeat rounding past the last key",
         {{kLin, 1, 6.45170689f}, {kLin, 3, 6.5654273f}}, 1, 2, 401.175262f, 3},
        {"stepped", {{kLin, 0, 0}, {kStep, 10, 1}}, 1, 1, 0.5f, 0},
        {"unknown shape", {{kLin, 4, 0}, {42, 10, 1}}, 1, 1, 0.5f, 0},
        {"TCB without neighbours is straight", {{kTCB, 0, 0}, {kTCB, 10, 1}}, 1, 1, 0.25f, 2.5f},
        {"TCB with a next key", {{kTCB, 0, 0}, {kTCB, 10, 1}, {kTCB, 0, 2}}, 1, 1, 0.5f, 6.25f},
        {"TCB full tension", {{kTCB, 0, 0, 1}, {kTCB, 10, 1, 1}, {kTCB, 0, 2, 1}}, 1, 1, 0.5f, 5},
        // 3.375 + 1.5625 + 0.140625 * 4.5 - 0.046875 * 3.5
        {"TCB bias, a quarter in", bias, 1, 1, 1.25f, 5.40625f},
        // 7 + 0.125 * 4.5 - 0.125 * 3.5
        {"TCB bias, halfway", bias, 1, 1, 1.5f, 7.125f},
        // 3.375 + 1.5625 + 0.140625 * 4.5 + 0.046875 * 1.5
        {"TCB continuity, a quarter in", continuity, 1, 1, 1.25f, 5.640625f},
        // 7 + 0.125 * 4.5 + 0.125 * 1.5
        {"TCB continuity, halfway", continuity, 1, 1, 1.5f, 7.75f},
        {"TCB each tangent its own key's", ownKeys, 1, 1, 1.5f, 7.75f},
        // 3.375 + 1.5625 + 0.140625 * 2.8125 - 0.046875 * 4.6875
        {"TCB tension, continuity and bias, a quarter in", all, 1, 1, 1.25f, 5.11328125f},
        // 7 + 0.125 * 2.8125 - 0.125 * 4.6875
        {"TCB tension, continuity and bias, halfway", all, 1, 1, 1.5f, 6.765625f},
        // 0.625 + 8.4375 + 0.046875 * 2.8125 - 0.140625 * 4.6875
        {"TCB tension, continuity and bias, three quarters in", all, 1, 1, 1.75f, 8.53515625f},
        // 3.375 + 1.5625 + 0.140625 * 37/6 + 0.046875 * 3.5
        {"TCB unequal spans, a quarter in", unequal, 1, 1, 1.5f, 5.96875f},
        // 7 + 0.125 * 37/6 + 0.125 * 3.5
        {"TCB unequal spans, halfway", unequal, 1, 1, 2, 8.2083333f},
        // 3.375 + 1.5625 + 0.140625 * 2.8125 + 0.046875 * 2.15625
        {"TCB keys of their own, a quarter in", mixed, 1, 1, 1.25f, 5.43408203f},
        // 7 + 0.125 * 2.8125 + 0.125 * 2.15625
        {"TCB keys of their own, halfway", mixed, 1, 1, 1.5f, 7.62109375f},
        // 0.625 + 8.4375 + 0.046875 * 2.8125 + 0.140625 * 2.15625
        {"TCB keys of their own, three quarters in", mixed, 1, 1, 1.75f, 9.49755859f},
        // 3.375 + 1.5625 + 0.140625 * 37/12 - 0.046875 * 25/3
        {"TCB keys of their own, unequal spans, a quarter in", mixedUnequal, 1, 1, 1.5f, 4.98046875f},
        // 7 + 0.125 * 37/12 - 0.125 * 25/3
        {"TCB keys of their own, unequal spans, halfway", mixedUnequal, 1, 1, 2, 6.34375f},
        // 0.625 + 8.4375 + 0.046875 * 37/12 - 0.140625 * 25/3
        {"TCB keys of their own, unequal spans, three quarters in", mixedUnequal, 1, 1, 2.5f, 8.03515625f},
        {"Hermite tangents", {{kHermite, 0, 0, 0, 0, 0, 0, 4}, {kHermite, 10, 1, 0, 0, 0, 4}},
         1, 1, 0.25f, 1.9375f},
        // A key before the span scales the outgoing tangent 4 by the span over
        // both (1 / 2): 0.15625 * 10 + 0.140625 * 2 - 0.046875 * 4.
        {"Hermite tangents, the outgoing one scaled",
         {{kHermite, 0, 0}, {kHermite, 0, 1, 0, 0, 0, 0, 4}, {kHermite, 10, 2, 0, 0, 0, 4}}, 1, 1, 1.25f, 1.65625f},
        {"2-D Bezier straight handles",
         {{kBez2, 0, 0, 0, 0, 0, 0, 0, third, 10 * third}, {kBez2, 10, 1, 0, 0, 0, -third, -10 * third}},
         1, 1, 0.5f, 5},
        // From a key of another shape at (1, 1) to a 2-D key at (4, 4) whose
        // incoming handle is (-1, 0): the outgoing time handle is a third of
        // the span, so the time controls 1 2 3 4 run straight and u = (t - 1) / 3;
        // the value controls are 1, 1 + out / 3, 4, 4 for the key's outgoing
        // tangent out, giving 1 + 9 u2 - 6 u3 + out u (1 - u)2.
        {"2-D Bezier after a linear key: u = 1/4", {{kLin, 1, 1}, {kBez2, 4, 4, 0, 0, 0, -1, 0}},
         1, 1, 1.75f, 1.46875f},
        {"2-D Bezier after a TCB key: u = 3/4", {{kTCB, 1, 1}, {kBez2, 4, 4, 0, 0, 0, -1, 0}},
         1, 1, 3.25f, 3.53125f},
        {"2-D Bezier after a stepped key: u = 1/4", {{kStep, 1, 1}, {kBez2, 4, 4, 0, 0, 0, -1, 0}},
         1, 1, 1.75f, 1.46875f},
        // 1.46875 + 3 * 1/4 * 9/16
        {"2-D Bezier after a Hermite key of outgoing tangent 3: u = 1/4",
         {{kHermite, 1, 1, 0, 0, 0, 0, 3}, {kBez2, 4, 4, 0, 0, 0, -1, 0}}, 1, 1, 1.75f, 1.890625f},
        {"into a 2-D Bezier key's incoming handle from a linear key: u = 1/4", linearIntoBezier, 1, 1, 1.75f,
         1.1875f},
        {"into a 2-D Bezier key's incoming handle from a linear key: u = 1/2", linearIntoBezier, 1, 1, 2.5f, 1.75f},
        {"into a 2-D Bezier key's incoming handle from a linear key: u = 3/4", linearIntoBezier, 1, 1, 3.25f,
         2.6875f},
        {"into a 2-D Bezier key's incoming handle from a TCB key: u = 1/4", tcbIntoBezier, 1, 1, 1.75f, 1.1875f},
        {"into a 2-D Bezier key's incoming handle from a TCB key: u = 1/2", tcbIntoBezier, 1, 1, 2.5f, 1.75f},
        {"into a 2-D Bezier key's incoming handle from a TCB key: u = 3/4", tcbIntoBezier, 1, 1, 3.25f, 2.6875f},
        {"into a 2-D Bezier key's incoming handle from a Hermite key: u = 1/4", hermiteIntoBezier, 1, 1, 1.75f,
         1.609375f},
        {"into a 2-D Bezier key's incoming handle from a Hermite key: u = 1/2", hermiteIntoBezier, 1, 1, 2.5f,
         2.125f},
        {"into a 2-D Bezier key's incoming handle from a Hermite key: u = 3/4", hermiteIntoBezier, 1, 1, 3.25f,
         2.828125f},
        {"linear after a 2-D Bezier key: its incoming slope", linearIntoBezier, 1, 5, 5, 6},
        {"linear after a 2-D Bezier key after a Hermite key: its incoming slope", hermiteIntoBezier, 1, 5, 6.5f, 9},
        {"2-D Bezier tiny handle: tangent 100000 dt p3",
         {{kBez2, 0, 0, 0, 0, 0, 0, 0, 0, 1e-5f}, {kBez2, 5, 2}}, 5, 1, -1, -1},
        {"equal times: the earlier key ends the span", {{kLin, 0, 0}, {kLin, 5, 1}, {kLin, 20, 1}, {kLin, 30, 2}},
         1, 1, 0.5f, 2.5f},
        {"equal times: exactly at them", {{kLin, 0, 0}, {kLin, 5, 1}, {kLin, 20, 1}, {kLin, 30, 2}},
         1, 1, 1, 5},
        {"equal times: the later key starts the span", {{kLin, 0, 0}, {kLin, 5, 1}, {kLin, 20, 1}, {kLin, 30, 2}},
         1, 1, 1.5f, 25},
    };
    for (const Case& c : cases) {
        const Core::Ref<Envelope> e = makeEnvelope(c.keys, c.pre, c.post);
        EXPECT_NEAR(c.expected, e->evaluate(c.t), 1e-4f) << c.name;
    }
}

TEST(Envelope, ExactlyAtTheLastKeyEveryPostBehaviourGivesItsValue)
{
    // The post behaviours act only after the last key: at it, a repeat
    // must not wrap to the first key nor a reset give 0. Keys from 1 to 3,
    // and 40 keys from 2, which the span index serves; read first, after
    // a read past the end, and after a read before the keys.
    std::vector<KeyRow> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({kLin, i % 2 == 0 ? -1.0f : 4.0f, 2.0f + 0.25f * static_cast<float>(i)});
    const struct {
        const char* name;
        std::vector<KeyRow> keys;
    } objects[] = {
        {"three keys", {{kLin, 2, 1}, {kTCB, -3, 2}, {kLin, 10, 3}}},
        {"40 keys", many},
    };
    const struct {
        const char* name;
        std::function<void(Envelope&)> before;
    } reads[] = {
        {"first read", [](Envelope&) {}},
        {"after a read past the end", [](Envelope& e) { e.evaluate(e.lastTime() + 0.5f); }},
        {"after a read before the keys", [](Envelope& e) { e.evaluate(e.firstTime() - 0.5f); }},
    };
    for (const auto& object : objects)
        for (int post = Envelope::kReset; post <= Envelope::kLinear; ++post)
            for (const auto& read : reads) {
                const Core::Ref<Envelope> e = makeEnvelope(object.keys, 1, post);
                read.before(*e);
                EXPECT_EQ(e->evaluate(e->lastTime()), e->lastKey()->value)
                    << object.name << ", post behaviour " << post << ", " << read.name;
            }
}

TEST(Envelope, ManyKeysFindTheSameSpansAsFew)
{
    // Keys at whole seconds with duplicated times, value = time * 10, except
    // the second of each duplicate pair, which jumps by 1000.
    Core::Ref<Envelope> e(new Envelope);
    for (int i = 0; i < 200; ++i) {
        e->insertKey(EnvelopeKey::createLinear(static_cast<float>(i) * 10, static_cast<float>(i)));
        if (i % 7 == 3)
            e->insertKey(EnvelopeKey::createLinear(static_cast<float>(i) * 10 + 1000, static_cast<float>(i)));
    }
    for (int i = 1; i < 199; ++i) {
        const float t = static_cast<float>(i);
        EXPECT_EQ(t * 10, e->evaluate(t)) << t;
        const float after = (i % 7 == 3) ? t * 10 + 1000 : t * 10;
        const float expected = after + (t * 10 + 10 - after) * 0.5f;
        EXPECT_FLOAT_EQ(expected, e->evaluate(t + 0.5f)) << t;
    }
}

TEST(Envelope, ManyClusteredKeys)
{
    // Most keys crowd near the start, a few spread to the end.
    Core::Ref<Envelope> e(new Envelope);
    std::vector<float> keyTimes;
    for (int i = 0; i < 300; ++i) {
        const float u = static_cast<float>(i) / 50.0f;
        keyTimes.push_back(u * u * u * u * 10.0f);
    }
    for (std::size_t i = keyTimes.size(); i-- > 0;)
        e->insertKey(EnvelopeKey::createLinear(static_cast<float>(i), keyTimes[i]));
    for (std::size_t i = 0; i + 1 < keyTimes.size(); ++i) {
        EXPECT_EQ(static_cast<float>(i), e->evaluate(keyTimes[i])) << i;
        const float mid = keyTimes[i] + (keyTimes[i + 1] - keyTimes[i]) * 0.5f;
        if (mid > keyTimes[i] && mid < keyTimes[i + 1]) {
            EXPECT_NEAR(static_cast<float>(i) + 0.5f, e->evaluate(mid), 1e-3f) << i;
        }
    }
    // Moving and reversing the keys keeps the spans right.
    e->scaleTimes(0, -1);
    EXPECT_EQ(299.0f, e->firstKey()->value);
    EXPECT_EQ(3.0f, e->evaluate(-keyTimes[3]));
    e->shiftTimes(5);
    EXPECT_EQ(7.0f, e->evaluate(5 - keyTimes[7]));
    // Repeat past the end of an indexed envelope.
    e->setPostBehaviour(Envelope::kRepeat);
    const float first = e->firstTime(), last = e->lastTime();
    EXPECT_NEAR(e->evaluate(first + 0.25f * (last - first)),
                e->evaluate(first + 1.25f * (last - first)), 1e-3f);
}

TEST(Envelope, InsertKeepsTimeOrderAndInsertionOrderOnTies)
{
    Core::Ref<Envelope> e(new Envelope);
    EXPECT_FALSE(e->insertKey(EnvelopeKey::createLinear(1, std::nanf(""))));
    for (const auto& [value, time] : std::vector<std::pair<float, float>>{{1, 3}, {2, 1}, {3, 2}, {4, 1}, {5, 3}})
        EXPECT_TRUE(e->insertKey(EnvelopeKey::createLinear(value, time)));
    EXPECT_EQ((std::vector<float>{1, 1, 2, 3, 3}), times(*e));
    EXPECT_EQ((std::vector<float>{2, 4, 3, 1, 5}), values(*e));
    EXPECT_EQ(5u, e->keyCount());
    EXPECT_EQ(2.0f, e->keyAt(0)->value);
    EXPECT_EQ(2.0f, e->keyAt(1)->value);
    EXPECT_EQ(5.0f, e->keyAt(5)->value);
    EXPECT_EQ(nullptr, e->keyAt(6));
    EXPECT_EQ(1.0f, e->firstTime());
    EXPECT_EQ(3.0f, e->lastTime());
}

TEST(Envelope, RemoveKey)
{
    Core::Ref<Envelope> single = makeEnvelope({{kLin, 5, 1}});
    EXPECT_FALSE(single->removeKey(single->firstKey()));
    EXPECT_EQ(1u, single->keyCount());

    Core::Ref<Envelope> e = makeEnvelope({{kLin, 0, 0}, {kLin, 10, 1}, {kLin, 30, 2}});
    EXPECT_FALSE(e->removeKey(nullptr));
    EXPECT_FALSE(e->removeKey(single->firstKey()));
    EXPECT_TRUE(e->removeKey(e->lastKey()));
    EXPECT_EQ(1.0f, e->lastTime());
    EXPECT_EQ(10.0f, e->evaluate(5));
    e->removeKeyAt(0.0f, 0.01f);
    EXPECT_EQ(1.0f, e->firstTime());
    e->removeKeyAt(1.0f, 0.01f);
    EXPECT_EQ(1u, e->keyCount());
}

TEST(Envelope, FindKey)
{
    Core::Ref<Envelope> e = makeEnvelope({{kLin, 0, 1}, {kLin, 10, 2}, {kLin, 20, 2.5f}});
    EXPECT_EQ(nullptr, e->findKey(0.995f, 0.01f)); // before the first key: no tolerance
    EXPECT_EQ(10.0f, e->findKey(2.004f, 0.01f)->value);
    EXPECT_EQ(10.0f, e->findKey(2.2f, 0.5f)->value); // the first in list order
    EXPECT_EQ(nullptr, e->findKey(2.2f, 0.1f));
    EXPECT_EQ(nullptr, e->findKey(9, 1));
    EXPECT_EQ(nullptr, Core::Ref<Envelope>(new Envelope)->findKey(0, 1));
}

TEST(Envelope, AddKeyAt)
{
    Core::Ref<Envelope> e = makeEnvelope({{kLin, 0, 0}, {kHermite, 10, 1}});
    EnvelopeKey* existing = e->addKeyAt(1.0000001f);
    EXPECT_EQ(10.0f, existing->value);
    EXPECT_EQ(2u, e->keyCount());

    EnvelopeKey* middle = e->addKeyAt(0.5f);
    EXPECT_EQ(3u, e->keyCount());
    EXPECT_EQ(0.5f, middle->time);
    EXPECT_EQ(kHermite, middle->shape); // the successor's shape
    // Automatic Hermite tangents: (next - prev) / 2, no key after next.
    EXPECT_EQ(5.0f, middle->param[0]);
    EXPECT_EQ(0.0f, middle->param[1]);

    EnvelopeKey* last = e->addKeyAt(3.0f);
    EXPECT_EQ(kHermite, last->shape); // the predecessor's shape
    EXPECT_EQ(10.0f, last->value);

    Core::Ref<Envelope> empty(new Envelope);
    EnvelopeKey* only = empty->addKeyAt(2.0f);
    EXPECT_EQ(kTCB, only->shape);
    EXPECT_EQ(0.0f, only->value);

    Core::Ref<Envelope> amounts = makeEnvelope(kRamp);
    amounts->addToValueAt(0.5f, 3, false, 0.01f);
    EXPECT_EQ(2u, amounts->keyCount());
    amounts->addToValueAt(0.5f, 3, true, 0.01f);
    EXPECT_EQ(3u, amounts->keyCount());
    EXPECT_EQ(8.0f, amounts->evaluate(0.5f));
    amounts->addToValueAt(1.001f, 1, false, 0.01f);
    EXPECT_EQ(11.0f, amounts->evaluate(1.0f));
}

TEST(EnvelopeKey, CreatorsAndInitialisersClearTheOtherFields)
{
    const auto dirty = [] {
        EnvelopeKey k;
        k.tension = k.continuity = k.bias = 7;
        for (float& p : k.param)
            p = 7;
        return k;
    };
    struct Case {
        const char* name;
        EnvelopeKey key;
        std::int32_t shape;
        float tension;
        float param[4];
    };
    EnvelopeKey tcb = dirty(), hermite = dirty(), bezier2D = dirty(), linear = dirty(), stepped = dirty();
    tcb.setTCB(1, 2, 0.5f, 0, 0);
    hermite.setHermite(1, 2, 3, 4, 5, 6);
    bezier2D.setBezier2D(1, 2, 3, 4, 5, 6);
    linear.setLinear(1, 2);
    stepped.setStepped(1, 2);
    const Case cases[] = {
        {"setTCB", tcb, kTCB, 0.5f, {0, 0, 0, 0}},
        {"setHermite", hermite, kHermite, 0, {3, 4, 5, 6}},
        {"setBezier2D", bezier2D, kBez2, 0, {3, 4, 5, 6}},
        {"setLinear", linear, kLin, 0, {0, 0, 0, 0}},
        {"setStepped", stepped, kStep, 0, {0, 0, 0, 0}},
        {"createTCB", EnvelopeKey::createTCB(1, 2, 0.5f, 0, 0), kTCB, 0.5f, {0, 0, 0, 0}},
        {"createHermite", EnvelopeKey::createHermite(1, 2), kHermite, 0, {0, 0, 0, 0}},
        {"createBezier", EnvelopeKey::createBezier(1, 2, 3, 4, 5, 6), EnvelopeKey::kBezier, 0, {3, 4, 5, 6}},
        {"createAutoHermite", EnvelopeKey::createAutoHermite(1, 2), EnvelopeKey::kAutoHermite, 0, {0, 0, 0, 0}},
        {"createBezier2D", EnvelopeKey::createBezier2D(1, 2, 3, 4, 5, 6), kBez2, 0, {3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shape, c.key.shape);
        EXPECT_EQ(1.0f, c.key.value);
        EXPECT_EQ(2.0f, c.key.time);
        EXPECT_EQ(c.tension, c.key.tension);
        EXPECT_EQ(0.0f, c.key.continuity);
        EXPECT_EQ(0.0f, c.key.bias);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.param[i], c.key.param[i]) << i;
    }
    EXPECT_EQ(kStep, EnvelopeKey().shape);
}

TEST(Envelope, SetAutoTangents)
{
    EnvelopeKey prev, next, nextNext;
    prev.value = 2;
    prev.time = 1;
    next.value = 8;
    next.time = 5;
    nextNext.value = 20;
    struct Case {
        std::int32_t shape;
        bool withPrev, withNext, withNextNext;
        float expected[4];
    };
    const Case cases[] = {
        {kHermite, true, true, true, {3, 8, 9, 9}},
        {kHermite, true, true, false, {3, 0, 9, 9}},
        {kHermite, false, true, true, {9, 9, 9, 9}},
        {EnvelopeKey::kAutoHermite, false, true, true, {0, 0, 9, 9}},
        {EnvelopeKey::kAutoHermite, true, true, true, {3, 8, 9, 9}},
        {kBez2, true, true, false, {-1, -1, 1, 2}},
        {kBez2, false, false, false, {0, 0, 0, 0}},
        {kTCB, true, true, true, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        EnvelopeKey key;
        key.shape = c.shape;
        key.value = 4;
        key.time = 3;
        for (float& p : key.param)
            p = 9;
        key.setAutoTangents(c.withPrev ? &prev : nullptr, c.withNext ? &next : nullptr,
                            c.withNextNext ? &nextNext : nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.expected[i], key.param[i]) << "shape " << c.shape << " param " << i;
    }
}

TEST(Envelope, TimeAndValueEdits)
{
    Core::Ref<Envelope> e = makeEnvelope({{kLin, 1, 2}, {kLin, 3, 4}});
    e->scaleTimes(0, 2);
    EXPECT_EQ((std::vector<float>{4, 8}), times(*e));
    e->scaleTimes(4, 0.5f);
    EXPECT_EQ((std::vector<float>{4, 6}), times(*e));
    e->shiftTimes(-1);
    EXPECT_EQ((std::vector<float>{3, 5}), times(*e));
    e->scaleTimes(0, -1);
    EXPECT_EQ((std::vector<float>{-5, -3}), times(*e));
    EXPECT_EQ((std::vector<float>{3, 1}), values(*e));
    e->addToValues(2);
    e->scaleValues(3);
    EXPECT_EQ((std::vector<float>{15, 9}), values(*e));

    Core::Ref<Envelope> none(new Envelope);
    none->scaleTimes(1, 2);
    EXPECT_EQ(0u, none->keyCount());
}

TEST(Envelope, CloneIsDeep)
{
    Core::Ref<Envelope> e = makeEnvelope(kRamp, 2, 4);
    e->setReserved(13);
    Core::Ref<Envelope> copy = e->clone();
    e->firstKey()->value = 100;
    EXPECT_EQ(0.0f, copy->firstKey()->value);
    EXPECT_EQ(2, copy->preBehaviour());
    EXPECT_EQ(4, copy->postBehaviour());
    EXPECT_EQ(13, copy->reserved());
    EXPECT_EQ(2u, copy->keyCount());
}

class EnvelopeStreamTest : public ::testing::Test {
protected:
    void SetUp() override { registerEnvelopes(); }
    void TearDown() override { Core::CreatorRegistry::destroyInstance(); }
};

TEST_F(EnvelopeStreamTest, WritesTheStoredLayout)
{
    Core::Ref<Envelope> e = makeEnvelope({{kLin, 10, 1}, {kLin, 0, 0}}, 2, 3);
    e->setReserved(77);
    std::ostringstream out;
    Core::writeObject(out, e);
    const std::string expected = envelopeBytes(2, keyBytes(0, 0) + keyBytes(10, 1), 2, 3);
    EXPECT_EQ(TestSupport::hex(expected), TestSupport::hex(out.str()));

    std::istringstream in(out.str());
    Core::Ref<Envelope> back = Core::readObject<Envelope>(in);
    EXPECT_EQ(2, back->preBehaviour());
    EXPECT_EQ(3, back->postBehaviour());
    EXPECT_EQ(77, back->reserved());
    EXPECT_EQ(5.0f, back->evaluate(0.5f));
}

TEST_F(EnvelopeStreamTest, ReadsUnsortedKeysInOrder)
{
    const std::string keys = keyBytes(1, 3) + keyBytes(2, 1) + keyBytes(3, 3) + keyBytes(4, 1);
    std::istringstream in(envelopeBytes(4, keys));
    Core::Ref<Envelope> e = Core::readObject<Envelope>(in);
    EXPECT_EQ((std::vector<float>{1, 1, 3, 3}), times(*e));
    EXPECT_EQ((std::vector<float>{2, 4, 1, 3}), values(*e));
}

TEST_F(EnvelopeStreamTest, ReadingKeepsKeysAlreadyHeld)
{
    Core::Ref<Envelope> e = makeEnvelope({{kLin, 100, 1}});
    std::string body = envelopeBytes(2, keyBytes(5, 1) + keyBytes(6, 0)).substr(9);
    std::istringstream in(body);
    e->read(in);
    EXPECT_EQ((std::vector<float>{6, 100, 5}), values(*e));
}

TEST_F(EnvelopeStreamTest, CountsFromTheStreamAreOutsideData)
{
    struct Case {
        const char* name;
        std::int32_t count;
        std::string keys;
        std::uint32_t expectedKeys;
    };
    const Case cases[] = {
        {"negative count", -3, keyBytes(1, 1), 0},
        {"zero count", 0, keyBytes(1, 1), 0},
        {"count beyond the stream", 0x7FFFFFFF, keyBytes(1, 1) + keyBytes(2, 2), 2},
        {"cut-off key", 2, keyBytes(1, 1) + keyBytes(2, 2).substr(0, 39), 1},
        {"NaN time dropped", 2, keyBytes(1, std::nanf("")) + keyBytes(2, 2), 1},
    };
    for (const Case& c : cases) {
        std::istringstream in(envelopeBytes(c.count, c.keys));
        Core::Ref<Envelope> e = Core::readObject<Envelope>(in);
        EXPECT_EQ(c.expectedKeys, e->keyCount()) << c.name;
    }
}

TEST_F(EnvelopeStreamTest, VectorEnvelopesRoundTrip)
{
    Core::Ref<Math::Vector3Envelope> v(new Math::Vector3Envelope(
        makeEnvelope(kRamp), makeEnvelope({{kLin, 2, 0}}), makeEnvelope(kLateRamp)));
    std::ostringstream out;
    Core::writeObject(out, v);
    std::istringstream in(out.str());
    Core::Ref<Math::Vector3Envelope> back = Core::readObject<Math::Vector3Envelope>(in);
    const Math::Vector3 value = back->evaluate(2);
    EXPECT_EQ(Math::Vector3(10, 2, 5), value);
    EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(out.str().size()));
}

TEST_F(EnvelopeStreamTest, VectorEnvelopeComponentMustBeAnEnvelope)
{
    std::string data;
    TestSupport::appendString(data, "Vector2Envelope");
    data += envelopeBytes(1, keyBytes(1, 1));
    TestSupport::appendString(data, "Vector2Envelope");
    std::istringstream in(data);
    EXPECT_THROW(Core::readObject<Math::Vector2Envelope>(in), std::runtime_error);

    std::string unknown;
    TestSupport::appendString(unknown, "Vector2Envelope");
    TestSupport::appendString(unknown, "Nothing");
    std::istringstream in2(unknown);
    EXPECT_THROW(Core::readObject<Math::Vector2Envelope>(in2), std::runtime_error);
}

TEST(VectorEnvelope, ComponentsAndEdits)
{
    Math::Vector4Envelope empty;
    const Math::Vector4 zero = empty.evaluate(1);
    EXPECT_EQ(0.0f, zero.w);

    Core::Ref<Envelope> shared = makeEnvelope(kRamp);
    Math::Vector2Envelope v(shared, nullptr);
    EXPECT_EQ(shared, v.x());
    EXPECT_TRUE(v.y());
    v.addToValueAt(0.5f, Math::Vector2(1, 2), true, 0.001f);
    EXPECT_EQ(3u, shared->keyCount());
    EXPECT_EQ(6.0f, v.evaluate(0.5f).x);
    EXPECT_EQ(2.0f, v.evaluate(0.5f).y);
    v.shiftTimes(1);
    EXPECT_EQ(1.0f, shared->firstTime());
    v.scaleTimes(1, 2);
    EXPECT_EQ(3.0f, shared->lastTime());
    v.removeKeyAt(2.0f, 0.001f);
    EXPECT_EQ(2u, shared->keyCount());

    Core::Ref<Math::Vector2Envelope> copy = v.clone();
    EXPECT_NE(shared, copy->x());
    EXPECT_EQ(2u, copy->x()->keyCount());

    // Each accessor gives its own component.
    const Core::Ref<Envelope> parts[4] = {makeEnvelope(kRamp), makeEnvelope(kRamp), makeEnvelope(kRamp),
                                          makeEnvelope(kRamp)};
    const Math::Vector2Envelope two(parts[0], parts[1]);
    EXPECT_TRUE(two.x() == parts[0] && two.y() == parts[1]);
    const Math::Vector3Envelope three(parts[0], parts[1], parts[2]);
    EXPECT_TRUE(three.x() == parts[0] && three.y() == parts[1] && three.z() == parts[2]);
    const Math::Vector4Envelope four(parts[0], parts[1], parts[2], parts[3]);
    EXPECT_TRUE(four.x() == parts[0] && four.y() == parts[1] && four.z() == parts[2] && four.w() == parts[3]);
}

TEST(Envelope, OscillationMirrorsWithinKeysAwayFromZero)
{
    // Keys at 2 and 5, values -6 and 6 (value -6 + 4 (t - 2) between them).
    // A backward period mirrors the wrapped time as first + last - t, which
    // stays inside the keys; last - first - t would leave them and
    // extrapolate far outside -6..6.
    const struct {
        int pre, post;
        float t, expected;
    } cases[] = {
        {1, 3, 6.0f, 2.0f},    // wrapped to 3, mirrored to 4
        {1, 3, 7.5f, -4.0f},   // wrapped to 4.5, mirrored to 2.5
        {1, 3, 9.0f, -2.0f},   // an even period runs forward: 3
        {3, 1, 1.0f, -2.0f},   // wrapped to 4, mirrored to 3
        {3, 1, -0.5f, 4.0f},   // wrapped to 2.5, mirrored to 4.5
        {3, 1, -2.5f, 0.0f},   // an even period runs forward: 3.5
    };
    for (const auto& c : cases) {
        const Core::Ref<Envelope> e = makeEnvelope({{kLin, -6, 2}, {kLin, 6, 5}}, c.pre, c.post);
        EXPECT_NEAR(c.expected, e->evaluate(c.t), 1e-4f) << "t " << c.t;
    }
}

namespace {

// Keys inserted one by one: their times, and after how many insertions the
// envelope is read (evaluated, then walked) before the rest go in.
struct InsertCase {
    const char* name;
    std::vector<float> times;
    std::vector<std::size_t> readsAfter;
};

void PrintTo(const InsertCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.times.size() << " keys, times";
    for (std::size_t i = 0; i < c.times.size() && i < 12; ++i)
        *os << ' ' << c.times[i];
    *os << (c.times.size() > 12 ? " ...)" : ")");
}

// Whole seconds 0 to 9 in a scrambled order, many of them repeated: enough
// keys for the span index.
std::vector<float> scrambledTimes(std::size_t count)
{
    std::vector<float> out;
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out.push_back(static_cast<float>(seed >> 28) * 0.625f);
    }
    return out;
}

// Half seconds from count / 2 down to 0.
std::vector<float> fallingTimes(std::size_t count)
{
    std::vector<float> out;
    for (std::size_t i = count; i-- > 0;)
        out.push_back(static_cast<float>(i) * 0.5f);
    return out;
}

// Key i has value i, so the key order shows in the values; the shapes vary so
// that every curve reads its neighbours.
EnvelopeKey insertedKey(std::size_t i, float time)
{
    const float value = static_cast<float>(i);
    switch (i % 4) {
    case 0:
        return EnvelopeKey::createTCB(value, time, 0.25f, -0.5f, 0.5f);
    case 1:
        return EnvelopeKey::createLinear(value, time);
    case 2:
        return EnvelopeKey::create(kHermite, value, time, 0, 0, 0, 1.5f, -2, 0, 0);
    default:
        return EnvelopeKey::createStepped(value, time);
    }
}

// The order of a list walked from its first key: each key goes after every
// key whose time is at or before its own.
std::vector<EnvelopeKey> walkOrder(const std::vector<float>& keyTimes, std::size_t count)
{
    std::vector<EnvelopeKey> list;
    for (std::size_t i = 0; i < count; ++i) {
        const EnvelopeKey key = insertedKey(i, keyTimes[i]);
        std::size_t pos = 0;
        while (pos < list.size() && list[pos].time <= key.time)
            ++pos;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), key);
    }
    return list;
}

// Times on and between the keys, and outside them.
std::vector<float> probeTimes(const std::vector<EnvelopeKey>& keys)
{
    std::vector<float> out = {-100, 100};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        out.push_back(keys[i].time);
        if (i + 1 < keys.size())
            out.push_back(keys[i].time + (keys[i + 1].time - keys[i].time) * 0.375f);
    }
    return out;
}

// Bit for bit, NaN results (spans between infinite times) included.
std::uint32_t bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

std::string stored(const Core::Ref<Envelope>& e)
{
    std::ostringstream out;
    e->write(out);
    return out.str();
}

class EnvelopeInsertOrder : public ::testing::TestWithParam<InsertCase> {};

}

TEST_P(EnvelopeInsertOrder, MatchesAListWalkedFromTheFirstKey)
{
    const InsertCase& c = GetParam();
    Core::Ref<Envelope> e(new Envelope);
    e->setBehaviours(Envelope::kOffsetRepeat, Envelope::kOscillate);
    std::vector<std::size_t> reads = c.readsAfter;
    reads.push_back(c.times.size());
    std::size_t inserted = 0;
    for (std::size_t readAfter : reads) {
        for (; inserted < readAfter; ++inserted)
            ASSERT_TRUE(e->insertKey(insertedKey(inserted, c.times[inserted])));
        SCOPED_TRACE(testing::Message() << "after " << inserted << " keys");
        const std::vector<EnvelopeKey> walked = walkOrder(c.times, inserted);
        // The same keys inserted in their final order.
        Core::Ref<Envelope> inOrder(new Envelope);
        inOrder->setBehaviours(Envelope::kOffsetRepeat, Envelope::kOscillate);
        for (const EnvelopeKey& key : walked)
            inOrder->insertKey(key);

        // Const evaluation first: it alone must sort what waits.
        const Envelope& reader = *e;
        for (float t : probeTimes(walked))
            EXPECT_EQ(bits(inOrder->evaluate(t)), bits(reader.evaluate(t))) << "t " << t;
        std::vector<float> expectedValues;
        for (const EnvelopeKey& key : walked)
            expectedValues.push_back(key.value);
        EXPECT_EQ(expectedValues, values(*e));
        EXPECT_EQ(inserted, e->keyCount());
        EXPECT_EQ(walked.front().time, e->firstTime());
        EXPECT_EQ(walked.back().time, e->lastTime());
    }

    const std::string bytes = stored(e);
    Core::Ref<Envelope> inOrder(new Envelope);
    inOrder->setBehaviours(Envelope::kOffsetRepeat, Envelope::kOscillate);
    for (const EnvelopeKey& key : walkOrder(c.times, c.times.size()))
        inOrder->insertKey(key);
    EXPECT_EQ(TestSupport::hex(stored(inOrder)), TestSupport::hex(bytes));
    // Read back and cloned, the keys keep that order and those bytes.
    Core::Ref<Envelope> back(new Envelope);
    std::istringstream in(bytes);
    back->read(in);
    EXPECT_EQ(TestSupport::hex(bytes), TestSupport::hex(stored(back)));
    EXPECT_EQ(TestSupport::hex(bytes), TestSupport::hex(stored(e->clone())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeInsertOrder,
    ::testing::Values(
        InsertCase{"rising", {0, 1, 2, 3, 4}, {}},
        InsertCase{"falling", {4, 3, 2, 1, 0}, {1, 3}},
        InsertCase{"ties_keep_insertion_order", {3, 1, 2, 1, 3, 0, 2, 2}, {2, 5}},
        InsertCase{"all_at_one_time", {5, 5, 5, 5}, {2}},
        InsertCase{"zero_and_negative_zero_tie", {0.0f, -0.0f, 1, 0.0f, -0.0f}, {3}},
        InsertCase{"infinite_times", {INFINITY, 1, -INFINITY, INFINITY, 2, -INFINITY}, {4}},
        InsertCase{"back_in_order_after_a_late_key", {0, 1, 2, 0.5f, 3, 4, 5}, {4}},
        InsertCase{"many_scrambled_with_ties", scrambledTimes(300), {}},
        InsertCase{"many_scrambled_read_in_between", scrambledTimes(300), {1, 31, 32, 33, 150, 299}},
        InsertCase{"many_falling", fallingTimes(200), {100}}),
    TestSupport::CaseName());

TEST(Envelope, TimeEditsPlaceWaitingKeysByTheirTimesBeforeTheEdit)
{
    // Keys inserted out of order, then moved onto one time: they keep the
    // order of their times before the edit (b, then a), not of insertion.
    struct Case {
        const char* name;
        std::function<void(Envelope&)> edit;
        std::vector<float> expectedValues;
    };
    const Case cases[] = {
        {"scaled to one time", [](Envelope& e) { e.scaleTimes(0, 0); }, {2, 1, 3}},
        {"shifted onto one time", [](Envelope& e) { e.shiftTimes(1e30f); }, {2, 1, 3}},
        {"reversed", [](Envelope& e) { e.scaleTimes(0, -1); }, {3, 1, 2}},
    };
    for (const Case& c : cases) {
        Core::Ref<Envelope> e(new Envelope);
        e->insertKey(EnvelopeKey::createLinear(1, 2));
        e->insertKey(EnvelopeKey::createLinear(2, 1));
        e->insertKey(EnvelopeKey::createLinear(3, 3));
        c.edit(*e);
        EXPECT_EQ(c.expectedValues, values(*e)) << c.name;
    }
}

TEST_F(EnvelopeStreamTest, ReadKeysGoAfterKeysInsertedBeforeAtEqualTimes)
{
    Core::Ref<Envelope> e(new Envelope);
    e->insertKey(EnvelopeKey::createLinear(10, 2));
    e->insertKey(EnvelopeKey::createLinear(11, 1));
    std::istringstream in(envelopeBytes(3, keyBytes(20, 1) + keyBytes(21, 0) + keyBytes(22, 2)).substr(9));
    e->read(in);
    EXPECT_EQ((std::vector<float>{21, 11, 20, 10, 22}), values(*e));
}

namespace {

// The same keys with the span index built afresh (by a time edit that moves
// nothing: insertion would drop NaN times) and a new copy for every read, so
// that nothing is remembered from an earlier one.
class FreshReader {
public:
    explicit FreshReader(const Envelope& e) : m_keys(e.clone()) { m_keys->scaleTimes(0, 1); }
    float evaluate(float t) const { return m_keys->clone()->evaluate(t); }

private:
    Core::Ref<Envelope> m_keys;
};

// Reads as a show makes them, starting where the last ones ended: rising
// frame times a few to a span, then many spans to a read, a jump back, the
// same time twice, NaN and infinite times between them, and every key's time.
std::vector<float> showReads(Envelope& e, float resume)
{
    std::vector<float> out = {resume, resume, resume + 0.01f};
    float first = e.firstTime();
    float last = e.lastTime();
    if (!std::isfinite(last - first) || !(last > first)) {
        first = -5;
        last = 50;
    }
    const float range = last - first;
    const float step = range / static_cast<float>(3 * e.keyCount());
    for (float t = first - range * 0.1f; t < last + range * 0.6f; t += step)
        out.push_back(t);
    for (float t = first + range * 0.3f; t < last; t += step * 40)
        out.push_back(t);
    const float middle = first + range * 0.5f;
    out.insert(out.end(), {middle, NAN, middle, INFINITY, -INFINITY, middle});
    for (EnvelopeKey* k = e.firstKey(); k; k = e.nextKey(k))
        out.push_back(k->time);
    // Between keys: an edit that moves the keys below it shows in the next read.
    out.push_back(first + range * 0.437f);
    return out;
}

// Every key time t becomes t * factor + offset through the key pointers:
// an increasing map, so the keys keep their order.
void moveTimesInPlace(Envelope& e, float factor, float offset)
{
    for (EnvelopeKey* k = e.firstKey(); k; k = e.nextKey(k))
        k->time = k->time * factor + offset;
}

struct FrameEdit {
    const char* name;
    // check(t) reads the envelope at t and compares; an edit may read between its steps.
    std::function<void(Envelope&, const std::function<void(float)>& check)> apply;
};

}

// The ends decide before and after: an end moved in place is found before
// they are looked at, whatever the behaviour.
TEST(Envelope, KeysReorderedInPlaceReadAsAFreshEnvelope)
{
    struct Reorder {
        const char* name;
        std::function<void(Envelope&)> apply;
    };
    const Reorder reorders[] = {
        {"the first key moved past the last", [](Envelope& env) { env.firstKey()->time = 3; }},
        {"the first key moved between the others", [](Envelope& env) { env.firstKey()->time = 1.5f; }},
        {"the last key moved before the first", [](Envelope& env) { env.lastKey()->time = -1; }},
        {"the middle key moved before the first", [](Envelope& env) { env.keyAt(2)->time = -1; }},
        {"the first and last keys swapped", [](Envelope& env) {
             env.firstKey()->time = 2;
             env.lastKey()->time = 0;
         }},
    };
    for (const Reorder& reorder : reorders)
        for (const std::int32_t behaviour : {Envelope::kConstant, Envelope::kReset, Envelope::kRepeat, Envelope::kLinear}) {
            SCOPED_TRACE(reorder.name);
            SCOPED_TRACE(behaviour);
            const Core::Ref<Envelope> e =
                makeEnvelope({{kLin, 10, 0}, {kLin, 20, 1}, {kLin, 30, 2}}, behaviour, behaviour);
            EXPECT_EQ(e->evaluate(0.5f), 15.0f);
            reorder.apply(*e);
            const FreshReader fresh(*e);
            for (const float t : {-2.0f, -0.5f, 0.5f, 1.25f, 2.5f, 4.0f})
                EXPECT_EQ(bits(fresh.evaluate(t)), bits(e->evaluate(t))) << "t " << t;
        }
}

TEST(Envelope, ReadsInFrameOrderMatchFreshReadsThroughEdits)
{
    Core::Ref<Envelope> e(new Envelope);
    e->setBehaviours(Envelope::kOffsetRepeat, Envelope::kOscillate);
    // Half seconds, every fifth time twice: enough keys for the span index.
    std::size_t made = 0;
    for (int i = 0; i < 64; ++i) {
        e->insertKey(insertedKey(made++, static_cast<float>(i) * 0.5f));
        if (i % 5 == 2)
            e->insertKey(insertedKey(made++, static_cast<float>(i) * 0.5f));
    }
    const auto append = [&made](Envelope& env, float time) {
        ASSERT_TRUE(env.insertKey(insertedKey(made++, time)));
    };
    const FrameEdit edits[] = {
        {"none", [](Envelope&, const auto&) {}},
        {"a key appended after the last", [&](Envelope& env, const auto&) { append(env, env.lastTime() + 0.5f); }},
        {"a key appended at the last key's time", [&](Envelope& env, const auto&) { append(env, env.lastTime()); }},
        {"keys appended past a rebuild of the index, each read",
         [&](Envelope& env, const auto& check) {
             for (int i = 0; i < 90; ++i) {
                 const float time = env.lastTime() + (i % 3 == 0 ? 0.0f : 0.25f);
                 append(env, time);
                 check(time - 0.1f);
                 check(time);
             }
         }},
        {"a key inserted below the remembered span", [&](Envelope& env, const auto&) { append(env, 3.25f); }},
        {"a key removed below the remembered span", [](Envelope& env, const auto&) { env.removeKey(env.keyAt(4)); }},
        {"the last key removed", [](Envelope& env, const auto&) { env.removeKey(env.lastKey()); }},
        {"a key added at a time", [](Envelope& env, const auto&) { env.addKeyAt(6.3f); }},
        {"times shifted", [](Envelope& env, const auto&) { env.shiftTimes(-1.75f); }},
        {"times reversed", [](Envelope& env, const auto&) { env.scaleTimes(10, -1); }},
        // Times edited through key pointers, in order, as the periodic waves
        // edit theirs: the envelope is not told.
        {"key times halved in place", [](Envelope& env, const auto&) { moveTimesInPlace(env, 0.5f, 0); }},
        {"key times stretched in place beyond the remembered span",
         [](Envelope& env, const auto&) { moveTimesInPlace(env, 3, 2); }},
        {"one key moved in place between its neighbours",
         [](Envelope& env, const auto&) {
             EnvelopeKey* key = env.keyAt(20);
             key->time = env.prevKey(key)->time * 0.25f + env.nextKey(key)->time * 0.75f;
         }},
        {"the first key moved in place past the middle",
         [](Envelope& env, const auto&) { env.firstKey()->time = env.keyAt(40)->time + 0.1f; }},
        {"the last key moved in place before the first",
         [](Envelope& env, const auto&) { env.lastKey()->time = env.firstTime() - 3; }},
        {"key times moved in place before each read",
         [](Envelope& env, const auto& check) {
             for (int i = 0; i < 24; ++i) {
                 moveTimesInPlace(env, i % 2 == 0 ? 1.25f : 0.75f, 0);
                 const float first = env.firstTime();
                 check(first + (env.lastTime() - first) * (0.2f + 0.03f * static_cast<float>(i)));
             }
         }},
        {"post behaviour repeat", [](Envelope& env, const auto&) { env.setPostBehaviour(Envelope::kRepeat); }},
        {"keys read from a stream",
         [](Envelope& env, const auto&) {
             std::istringstream in(
                 envelopeBytes(3, keyBytes(1, -40) + keyBytes(2, 0.3f) + keyBytes(3, 80), 3, 2).substr(9));
             env.read(in);
         }},
        {"infinite times", [&](Envelope& env, const auto&) {
             append(env, INFINITY);
             append(env, -INFINITY);
         }},
        {"times shifted by infinity: NaN times", [](Envelope& env, const auto&) { env.shiftTimes(-INFINITY); }},
    };
    float resume = 10;
    for (const FrameEdit& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.apply(*e, [&e](float t) {
            const float got = e->evaluate(t);
            EXPECT_EQ(bits(FreshReader(*e).evaluate(t)), bits(got)) << "t " << t;
        });
        const std::vector<float> reads = showReads(*e, resume);
        std::vector<float> got;
        for (float t : reads)
            got.push_back(e->evaluate(t));
        const FreshReader fresh(*e);
        int failures = 0;
        for (std::size_t i = 0; i < reads.size() && failures < 5; ++i) {
            const bool same = bits(fresh.evaluate(reads[i])) == bits(got[i]);
            EXPECT_TRUE(same) << "read " << i << " at t " << reads[i] << ": " << got[i]
                              << ", fresh " << fresh.evaluate(reads[i]);
            failures += same ? 0 : 1;
        }
        resume = reads.back();
    }
}
