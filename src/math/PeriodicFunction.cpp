/*
 * Evaluates repeating waves between a minimum and a maximum. evaluate folds time into one period,
 * answers min during the pause and otherwise scales the height from 0 to 1 that the subclass's
 * shape returns. The sine computes its height directly; the other waves read it from their own
 * envelope, whose key times are rewritten on each call, so evaluating changes the object.
 */
#include "math/PeriodicFunction.h"

#include "core/Streamable.h"
#include "math/Scalar.h"

#include <cmath>

namespace Math {

namespace {

constexpr int kLinear = 3;
constexpr int kStepped = 4;
constexpr int kConstant = 1;
constexpr int kRepeat = 2;

// Values are heights from 0 to 1; a form with two keys leaves its third value unused.
constexpr EnvelopeWaveFunction::WaveForm kSawTooth = {2, {0.0f, 1.0f, 0.0f}, kLinear, kConstant};
constexpr EnvelopeWaveFunction::WaveForm kInvSawTooth = {2, {1.0f, 0.0f, 0.0f}, kLinear, kConstant};
constexpr EnvelopeWaveFunction::WaveForm kTriangle = {3, {0.0f, 1.0f, 0.0f}, kLinear, kConstant};
constexpr EnvelopeWaveFunction::WaveForm kQuad = {3, {0.0f, 1.0f, 0.0f}, kStepped, kRepeat};

}

void PeriodicFunction::setPause(float pause)
{
    m_pause = clamp(pause, 0.0f, 1.0f);
}

// With frequency 2, phase 0.5, pause 0.25 and t = 0.3 the period is 0.5 and the active part 0.375;
// 0.25 + 0.3 = 0.55 wraps to 0.05, inside the active part.
float PeriodicFunction::evaluate(float t)
{
    const float p = 1.0f / m_frequency;
    const float active = p * (1.0f - m_pause);
    // The negated test also sends NaN to min. A frequency of 0 gives an infinite period and ends
    // here too.
    if (!(p > 0.0f && std::isfinite(p) && active > 0.0f))
        return m_min;
    const float u = wrap(0.0f, p, m_phase * p + t);
    if (!(u <= active))
        return m_min;
    return lerp(m_min, m_max, shape(u, p, active));
}

void PeriodicFunction::read(std::istream& in)
{
    RangedFunction::read(in);
    Core::readF32(in, m_phase);
    Core::readF32(in, m_pause);
}

void PeriodicFunction::write(std::ostream& out) const
{
    RangedFunction::write(out);
    Core::writeF32(out, m_phase);
    Core::writeF32(out, m_pause);
}

float SinusFunction::shape(float u, float, float active)
{
    // The angle runs from -pi / 2 to 3 pi / 2, so the height is 0 at both ends and 1 in the
    // middle.
    const float q = u / active;
    const double angle = static_cast<double>(q * 6.2831855f) - static_cast<double>(3.1415927f) / 2.0;
    return static_cast<float>((std::sin(angle) + 1.0) * 0.5);
}

EnvelopeWaveFunction::EnvelopeWaveFunction(const WaveForm& form) : m_wave(new Envelope)
{
    for (int i = 0; i < form.keyCount; ++i) {
        const float time = static_cast<float>(i) / static_cast<float>(form.keyCount - 1);
        m_wave->insertKey(EnvelopeKey::create(form.shape, form.values[i], time, 0.0f, 0.0f, 0.0f,
                                              0.0f, 0.0f, 0.0f, 0.0f));
    }
    m_wave->setBehaviours(form.behaviour, form.behaviour);
}

float EnvelopeWaveFunction::shape(float u, float p, float)
{
    // Keys after the first spread evenly over one period: p, or p / 2 and p.
    // Their order stays: the times only grow along the keys.
    const int spans = static_cast<int>(m_wave->keyCount()) - 1;
    EnvelopeKey* key = m_wave->firstKey();
    for (int i = 1; i <= spans; ++i) {
        key = m_wave->nextKey(key);
        key->time = i == spans ? p : p * (static_cast<float>(i) / static_cast<float>(spans));
    }
    // Stretches the active part over all keys: with p = 2 and a pause of 0.5, u = 0.5 becomes 1,
    // the middle key of a triangle. evaluate has already turned away a pause of 1, which would
    // divide by zero.
    return m_wave->evaluate(u / (1.0f - m_pause));
}

SawToothFunction::SawToothFunction() : EnvelopeWaveFunction(kSawTooth) {}
InvSawToothFunction::InvSawToothFunction() : EnvelopeWaveFunction(kInvSawTooth) {}
TriangleFunction::TriangleFunction() : EnvelopeWaveFunction(kTriangle) {}
QuadFunction::QuadFunction() : EnvelopeWaveFunction(kQuad) {}

}
