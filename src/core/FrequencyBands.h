#pragma once

#include <array>

// The music's 512-value spectrum, kept apart from the audio code so that the
// functions of time can read it without an audio dependency.
namespace Music {

constexpr int kSpectrumSize = 512;
using SpectrumArray = std::array<float, kSpectrumSize>;

// All 0 until the music module first fills it.
const SpectrumArray& getSpectrum();
// Written by the music module once per frame (and by tests).
SpectrumArray& spectrumStorage();

}
