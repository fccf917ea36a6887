/*
 * Holds one spectrum, shared by its writer and all readers.
 */
#include "core/FrequencyBands.h"

namespace Music {

namespace {

SpectrumArray s_spectrum{};

}

const SpectrumArray& getSpectrum()
{
    return s_spectrum;
}

SpectrumArray& spectrumStorage()
{
    return s_spectrum;
}

}
