/*
 * Turns a block of kSize samples into spectrum magnitudes: the constructor prepares the window,
 * buffers and plan once, and analyse reuses them, so calls on one object must not overlap.
 */
#include "music/MusicAnalyser.h"

#include <fftw3.h>

#include <cmath>
#include <new>

namespace Music {

SpectrumAnalyser::SpectrumAnalyser()
{
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < kSize; ++i)
        m_window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / kSize));
    m_input = fftwf_alloc_real(kSize);
    auto* output = fftwf_alloc_complex(kSize / 2 + 1);
    m_output = output;
    if (m_input && output)
        m_plan = fftwf_plan_dft_r2c_1d(static_cast<int>(kSize), m_input, output, FFTW_ESTIMATE);
    // Freed by hand because the destructor does not run when a constructor throws.
    if (!m_plan) {
        fftwf_free(m_input);
        fftwf_free(output);
        throw std::bad_alloc();
    }
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    fftwf_destroy_plan(static_cast<fftwf_plan>(m_plan));
    fftwf_free(m_input);
    fftwf_free(m_output);
}

void SpectrumAnalyser::analyse(const float* samples, SpectrumArray& out)
{
    for (std::size_t i = 0; i < kSize; ++i)
        m_input[i] = samples[i] * m_window[i];
    fftwf_execute(static_cast<fftwf_plan>(m_plan));
    const auto* bins = static_cast<const fftwf_complex*>(m_output);
    // A sine of amplitude 1 centred on a bin reaches about kSize / 4 after the window, so this
    // brings it back to 1.
    constexpr float scale = 4.0f / kSize;
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = std::sqrt(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]) * scale;
}

}
