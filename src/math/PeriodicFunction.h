#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Envelope.h"
#include "math/RandomFunction.h"

#include <istream>
#include <ostream>

namespace Math {

// A wave between min and max with period 1 / frequency, shifted by phase
// (a fraction of the period), resting at min for the last pause fraction of
// every period.
class PeriodicFunction : public RangedFunction {
public:
    float phase() const { return m_phase; }
    void setPhase(float phase) { m_phase = phase; }
    float pause() const { return m_pause; }
    // Limited to [0, 1]. Reading stores what it reads.
    void setPause(float pause);

    // A period or an active part that is not positive (a stored frequency
    // of 0 or less, a pause of 1 or more) yields min.
    float evaluate(float t) override;

    // Frequency is stored before phase.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    // The wave's height in [0, 1] at u, 0 <= u <= active; period p.
    virtual float shape(float u, float p, float active) = 0;

    float m_phase = 0.0f;
    float m_pause = 0.0f;
};

class SinusFunction : public PeriodicFunction {
protected:
    float shape(float u, float p, float active) override;
};

// A wave drawn by a small envelope of its own (never streamed) whose key
// times follow the period at every evaluation.
class EnvelopeWaveFunction : public PeriodicFunction {
public:
    struct WaveForm {
        int keyCount;
        float values[3];
        int shape;
        int behaviour;
    };

protected:
    explicit EnvelopeWaveFunction(const WaveForm& form);
    float shape(float u, float p, float active) override;

private:
    Core::Ref<Envelope> m_wave;
};

// Rises from min to max over the active part.
class SawToothFunction : public EnvelopeWaveFunction {
public:
    SawToothFunction();
};

// Falls from max to min over the active part.
class InvSawToothFunction : public EnvelopeWaveFunction {
public:
    InvSawToothFunction();
};

// Rises to max at the middle of the active part and falls back.
class TriangleFunction : public EnvelopeWaveFunction {
public:
    TriangleFunction();
};

// Square wave: min over the first half of the active part, max over the
// second.
class QuadFunction : public EnvelopeWaveFunction {
public:
    QuadFunction();
};

using SinusFunctionCreator = Core::TypedCreator<SinusFunction>;
using SawToothFunctionCreator = Core::TypedCreator<SawToothFunction>;
using InvSawToothFunctionCreator = Core::TypedCreator<InvSawToothFunction>;
using TriangleFunctionCreator = Core::TypedCreator<TriangleFunction>;
using QuadFunctionCreator = Core::TypedCreator<QuadFunction>;

}
