#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Music {

// Decodes MP3 (libmpg123) or Ogg Vorbis (libvorbisfile) from bytes in memory
// into interleaved signed 16-bit frames, on demand. The bytes are borrowed:
// they must outlive the decoder. Positions and lengths count frames (one
// sample of every channel).
class Decoder {
public:
    enum class Format { None, Ogg, Mp3 };

    // The format the content starts as: an Ogg page, or an ID3 tag or an
    // MPEG audio frame header.
    static Format sniff(const std::uint8_t* data, std::size_t size);
    // The format is sniffed from the content. Null when the bytes are neither
    // format, cannot be read, or give a rate or channel count outside what the
    // output can convert; problem, when given, then says which.
    static std::unique_ptr<Decoder> open(const std::uint8_t* data, std::size_t size,
                                         std::string* problem = nullptr);

    virtual ~Decoder() = default;

    int getRate() const { return m_rate; }
    int getChannels() const { return m_channels; }
    // Exact, from a scan of the whole stream at open.
    std::int64_t getLength() const { return m_length; }

    // Sample-accurate; false when frame is outside [0, length] or the decoder
    // fails there.
    virtual bool seek(std::int64_t frame) = 0;
    // Fills up to frames frames; fewer only at the end of the stream or on a
    // decoding error.
    virtual std::size_t read(std::int16_t* out, std::size_t frames) = 0;

    static constexpr int kMinRate = 8000;
    static constexpr int kMaxRate = 192000;
    static constexpr int kMaxChannels = 8;
    // A length claimed past this (three years at 192 kHz) is taken as
    // damage: byte positions of 8 channels must stay far inside 64 bits.
    static constexpr std::int64_t kMaxLength = std::int64_t{1} << 44;

protected:
    int m_rate = 0;
    int m_channels = 0;
    std::int64_t m_length = 0;
};

// The bytes seen through the read, seek and tell that the decoding libraries
// call back; every seek is clamped to the bytes, no read goes past them.
class MemoryReader {
public:
    MemoryReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t read(void* out, std::size_t bytes);
    // whence is SEEK_SET, SEEK_CUR or SEEK_END; returns the new offset, or -1
    // (offset unchanged) for an unknown whence.
    std::int64_t seek(std::int64_t offset, int whence);
    std::int64_t tell() const { return static_cast<std::int64_t>(m_offset); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
};

}
