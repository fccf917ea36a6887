#pragma once

#include "core/FrequencyBands.h"

#include <array>
#include <cstddef>

namespace Music {

// Magnitudes of a Hann-windowed 1024-sample real FFT (FFTW, single
// precision): band k is centred on k * rate / 1024, band 0 is DC. Scaled by
// 4 / 1024, the inverse of the window's coherent gain times N / 2, so a
// full-scale sine at a band centre reads 1.
class SpectrumAnalyser {
public:
    static constexpr std::size_t kSize = 1024;
    static_assert(kSize / 2 == static_cast<std::size_t>(kSpectrumSize), "one band per spectrum value");

    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // samples: kSize mono values in [-1, 1], oldest first.
    void analyse(const float* samples, SpectrumArray& out);

private:
    std::array<float, kSize> m_window{};
    float* m_input = nullptr;
    void* m_output = nullptr;
    void* m_plan = nullptr;
};

}
