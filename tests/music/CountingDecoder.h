#pragma once

#include "music/MusicDecoder.h"

#include <cstddef>
#include <cstdint>

namespace MusicTest {

// Frame f carries the value f mod 32768 in every channel, so a pulled sample
// tells which source frame it came from. Reading gives out after readable
// frames, as a cut file's decoder does.
class CountingDecoder : public Music::Decoder {
public:
    CountingDecoder(int rate, int channels, std::int64_t length, std::int64_t readable = -1)
        : m_readable(readable < 0 ? length : readable)
    {
        m_rate = rate;
        m_channels = channels;
        m_length = length;
    }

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
        for (; n < frames && m_at < m_readable; ++n, ++m_at)
            for (int c = 0; c < m_channels; ++c)
                *out++ = static_cast<std::int16_t>(m_at & 0x7FFF);
        return n;
    }

    // The frame the next read starts at.
    std::int64_t getPosition() const { return m_at; }

private:
    std::int64_t m_readable;
    std::int64_t m_at = 0;
};

}
