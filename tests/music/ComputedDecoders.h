#pragma once

#include "music/MusicDecoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace MusicTest {

// A decoder whose frames are computed from their index, the same sample in
// every channel. Reading gives out after readable frames, as a cut file's
// decoder does.
class ComputedDecoder : public Music::Decoder {
public:
    bool seek(std::int64_t frame) override
    {
        if (frame < 0 || frame > m_length)
            return false;
        m_at = frame;
        return true;
    }

    std::size_t read(std::int16_t* out, std::size_t frames) override
    {
        std::size_t n = 0;
        for (; n < frames && m_at < m_readable; ++n, ++m_at) {
            const std::int16_t value = sample(m_at);
            for (int c = 0; c < m_channels; ++c)
                *out++ = value;
        }
        return n;
    }

    // The frame the next read starts at.
    std::int64_t getPosition() const { return m_at; }

protected:
    ComputedDecoder(int rate, int channels, std::int64_t length, std::int64_t readable)
        : m_readable(readable < 0 ? length : readable)
    {
        m_rate = rate;
        m_channels = channels;
        m_length = length;
    }

    virtual std::int16_t sample(std::int64_t frame) const = 0;

private:
    std::int64_t m_readable;
    std::int64_t m_at = 0;
};

// Frame f carries the value f mod 32768, so a pulled sample tells which
// source frame it came from.
class CountingDecoder : public ComputedDecoder {
public:
    CountingDecoder(int rate, int channels, std::int64_t length, std::int64_t readable = -1)
        : ComputedDecoder(rate, channels, length, readable)
    {
    }

private:
    std::int16_t sample(std::int64_t frame) const override { return static_cast<std::int16_t>(frame & 0x7FFF); }
};

// A sine of the given frequency at half scale, computed for each frame, so
// its pitch is exact at any rate.
class ToneDecoder : public ComputedDecoder {
public:
    ToneDecoder(int rate, int channels, double seconds, double frequency)
        : ComputedDecoder(rate, channels, std::llround(seconds * rate), -1), m_frequency(frequency)
    {
    }

private:
    std::int16_t sample(std::int64_t frame) const override
    {
        constexpr double kPi = 3.14159265358979323846;
        const double phase = 2.0 * kPi * m_frequency * static_cast<double>(frame) / m_rate;
        return static_cast<std::int16_t>(std::lround(16384.0 * std::sin(phase)));
    }

    double m_frequency;
};

// A triangle wave that moves one step a frame between kLow and kLow + kSpan:
// away from its turns a sample says which frame it is, and a straight line
// comes through a resampler's filter as it went in, between frames too. It
// never comes near zero, so silence shows where its sound ends.
class TriangleDecoder : public ComputedDecoder {
public:
    static constexpr int kLow = 2048;
    static constexpr int kSpan = 28672;

    TriangleDecoder(int rate, int channels, double seconds)
        : ComputedDecoder(rate, channels, std::llround(seconds * rate), -1)
    {
    }

    // The wave at a source frame, whole or not.
    static double valueAt(double frame)
    {
        constexpr double kPeriod = 2.0 * kSpan;
        const double into = frame - kPeriod * std::floor(frame / kPeriod);
        return kLow + (into < kSpan ? into : kPeriod - into);
    }
    // +1 where the wave rises at the frame, -1 where it falls.
    static double slopeAt(double frame)
    {
        constexpr double kPeriod = 2.0 * kSpan;
        return frame - kPeriod * std::floor(frame / kPeriod) < kSpan ? 1.0 : -1.0;
    }

private:
    std::int16_t sample(std::int64_t frame) const override
    {
        return static_cast<std::int16_t>(valueAt(static_cast<double>(frame)));
    }
};

}
