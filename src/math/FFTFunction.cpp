/*
 * Turns one bin of the music spectrum into a function value, scaled and offset, and smooths it
 * with a moving average when a history length is set. The window counts calls rather than time, so
 * two evaluations in one frame push two samples.
 */
#include "math/FFTFunction.h"

#include "core/FrequencyBands.h"
#include "core/Streamable.h"

#include <algorithm>

namespace Math {

void FFTFunction::setBand(std::int32_t band)
{
    m_band = std::clamp<std::int32_t>(band, 0, Music::kSpectrumSize - 1);
}

void FFTFunction::setHistoryLength(std::int32_t length)
{
    // Setting even the same length starts again from zeros; 5000 becomes 4096, and -3 becomes 0,
    // which turns averaging off.
    m_history.reset();
    m_historyLength = std::clamp<std::int32_t>(length, 0, kMaxHistoryLength);
    if (m_historyLength > 0)
        m_history = std::make_unique<float[]>(static_cast<std::size_t>(m_historyLength));
}

float FFTFunction::evaluate(float)
{
    const float v = Music::getSpectrum()[static_cast<std::size_t>(m_band)] * m_scale + m_offset;
    if (m_historyLength <= 0 || !m_history)
        return v;
    float* history = m_history.get();
    const std::size_t n = static_cast<std::size_t>(m_historyLength);
    std::copy(history + 1, history + n, history);
    history[n - 1] = v;
    float sum = 0.0f;
    int counted = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Fresh zeros count, so with length 4 a steady 0.8 gives 0.2, then 0.4; samples at or
        // below -1 and NaN are skipped.
        if (history[i] > -1.0f) {
            sum += history[i];
            ++counted;
        }
    }
    return counted > 0 ? sum / static_cast<float>(counted) : v;
}

void FFTFunction::read(std::istream& in)
{
    Core::Function::read(in);
    std::int32_t band = m_band;
    Core::readI32(in, band);
    setBand(band);
    std::int32_t length = m_historyLength;
    Core::readI32(in, length);
    setHistoryLength(length);
    Core::readF32(in, m_scale);
    Core::readF32(in, m_offset);
}

void FFTFunction::write(std::ostream& out) const
{
    Core::Function::write(out);
    Core::writeI32(out, m_band);
    Core::writeI32(out, m_historyLength);
    Core::writeF32(out, m_scale);
    Core::writeF32(out, m_offset);
}

}
