/*
 * Streams the range fields after the base function's data and draws values from the shared random
 * sequence.
 */
#include "math/RandomFunction.h"

#include "core/Streamable.h"
#include "math/Random.h"
#include "math/Scalar.h"

namespace Math {

void RangedFunction::read(std::istream& in)
{
    Core::Function::read(in);
    Core::readF32(in, m_min);
    Core::readF32(in, m_max);
    Core::readF32(in, m_frequency);
}

void RangedFunction::write(std::ostream& out) const
{
    Core::Function::write(out);
    Core::writeF32(out, m_min);
    Core::writeF32(out, m_max);
    Core::writeF32(out, m_frequency);
}

float RandomFunction::evaluate(float)
{
    // With min 0 and max 10, a draw of -1 gives 5 and 0 gives 10.
    const float s = nextRandom() * 0.5f + 1.0f;
    return lerp(m_min, m_max, s);
}

}
