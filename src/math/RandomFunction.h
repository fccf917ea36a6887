#pragma once

#include "core/CreatorRegistry.h"
#include "core/Function.h"

#include <istream>
#include <ostream>

namespace Math {

// The fields that the random and the periodic functions share, in stream
// order: min, max, frequency (cycles per second).
class RangedFunction : public Core::Function {
public:
    float min() const { return m_min; }
    void setMin(float min) { m_min = min; }
    float max() const { return m_max; }
    void setMax(float max) { m_max = max; }
    float frequency() const { return m_frequency; }
    // A frequency of 0 or less becomes 0.001. Reading stores what it reads.
    void setFrequency(float frequency) { m_frequency = frequency <= 0.0f ? 0.001f : frequency; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_frequency = 1.0f;
};

// A random factor between min and max drawn from the process-wide sequence
// at each evaluation; t and the frequency are not used. The draw lies in
// [0.5, 1.5) of the range, not [0, 1).
class RandomFunction : public RangedFunction {
public:
    float evaluate(float t) override;
};

using RandomFunctionCreator = Core::TypedCreator<RandomFunction>;

}
