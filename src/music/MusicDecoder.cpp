#include "music/MusicDecoder.h"

#include "music/OggPages.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace Music {

std::size_t MemoryReader::read(void* out, std::size_t bytes)
{
    const std::size_t n = bytes < m_size - m_offset ? bytes : m_size - m_offset;
    if (n > 0) {
        std::memcpy(out, m_data + m_offset, n);
        m_offset += n;
    }
    return n;
}

std::int64_t MemoryReader::seek(std::int64_t offset, int whence)
{
    std::int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(m_offset); break;
    case SEEK_END: base = static_cast<std::int64_t>(m_size); break;
    default: return -1;
    }
    const auto size = static_cast<std::int64_t>(m_size);
    // base is within [0, size], so neither sum can overflow once offset is clamped.
    if (offset < -size) offset = -size;
    if (offset > size) offset = size;
    std::int64_t target = base + offset;
    if (target < 0) target = 0;
    if (target > size) target = size;
    m_offset = static_cast<std::size_t>(target);
    return target;
}

namespace {

constexpr const char* kFormatRefused = "a rate or channel count that the output cannot convert";
constexpr const char* kNoSamples = "audio without samples, or with more than it can hold";
constexpr const char* kNoStart = "audio that does not seek to its start";

bool acceptsFormat(long rate, int channels)
{
    return rate >= Decoder::kMinRate && rate <= Decoder::kMaxRate && channels >= 1 &&
           channels <= Decoder::kMaxChannels;
}

// An ID3v2 tag or an MPEG audio frame header (valid version, layer, bit rate
// and sample rate fields) at the start of the bytes.
bool looksLikeMpegAudio(const std::uint8_t* data, std::size_t size)
{
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0)
        return true;
    if (size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0)
        return false;
    const int version = (data[1] >> 3) & 3;
    const int layer = (data[1] >> 1) & 3;
    const int bitrate = data[2] >> 4;
    const int rate = (data[2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

bool looksLikeOgg(const std::uint8_t* data, std::size_t size)
{
    return size >= 4 && std::memcmp(data, "OggS", 4) == 0;
}

class Mp3Decoder : public Decoder {
public:
    Mp3Decoder(const std::uint8_t* data, std::size_t size) : m_reader(data, size) {}

    ~Mp3Decoder() override
    {
        if (m_handle) {
            mpg123_close(m_handle);
            mpg123_delete(m_handle);
        }
    }

    // Null when the piece opened, else why not.
    const char* open()
    {
        int error = MPG123_OK;
        m_handle = mpg123_new(nullptr, &error);
        if (!m_handle)
            return "the MP3 decoder did not start";
        // The encoder delay and padding that a LAME info tag records are
        // trimmed here rather than by libmpg123's gapless mode, which drops
        // the trim for good once its scan finds fewer frames than the tag
        // announces: a cut file would start late. A frame whose rate, layer or
        // version differs from the first ends the stream (libmpg123 prints an
        // error for each one it cannot set up, quiet or not).
        mpg123_param(m_handle, MPG123_FLAGS, MPG123_QUIET | MPG123_NO_FRANKENSTEIN, 0.0);
        mpg123_param(m_handle, MPG123_RESYNC_LIMIT, 4096, 0.0);
        // A seek decodes this many frames ahead of the target, so that the bit
        // reservoir and the filter state are those of a decode from the start
        // (fewer give other samples after a seek in low-rate VBR files).
        mpg123_param(m_handle, MPG123_PREFRAMES, 10, 0.0);
        mpg123_format_none(m_handle);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_replace_reader_handle(m_handle, &readCallback, &seekCallback, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_handle, &m_reader) != MPG123_OK)
            return "the MP3 decoder did not start";
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK)
            return "MPEG audio without a frame that decodes";
        if (encoding != MPG123_ENC_SIGNED_16 || !acceptsFormat(rate, channels))
            return kFormatRefused;
        // What the tag announces, read before the scan counts the frames.
        const Trim trim = announcedTrim();
        // Fixed from here on: a later change of format ends the stream.
        mpg123_format_none(m_handle);
        mpg123_format(m_handle, rate, channels, MPG123_ENC_SIGNED_16);
        if (mpg123_scan(m_handle) != MPG123_OK)
            return "MPEG audio that does not scan to its end";
        const off_t decoded = mpg123_length(m_handle);
        if (decoded <= 0)
            return kNoSamples;
        // A cut file ends early but starts where the whole one does, so it
        // decodes to an exact prefix of the whole.
        const std::int64_t end = trim.end >= 0 && trim.end < decoded ? trim.end : decoded;
        const std::int64_t length = end - trim.begin;
        if (length <= 0 || length > kMaxLength)
            return kNoSamples;
        m_skip = trim.begin;
        m_rate = static_cast<int>(rate);
        m_channels = channels;
        m_length = length;
        return seek(0) ? nullptr : kNoStart;
    }

    bool seek(std::int64_t frame) override
    {
        if (frame < 0 || frame > m_length)
            return false;
        const auto target = static_cast<off_t>(frame + m_skip);
        if (mpg123_seek(m_handle, target, SEEK_SET) != target)
            return false;
        m_position = frame;
        return true;
    }

    std::size_t read(std::int16_t* out, std::size_t frames) override
    {
        const std::size_t frameBytes = static_cast<std::size_t>(m_channels) * sizeof(std::int16_t);
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        const auto left = static_cast<std::size_t>(m_length - m_position);
        const std::size_t wanted = (frames < left ? frames : left) * frameBytes;
        std::size_t filled = 0;
        while (filled < wanted) {
            std::size_t done = 0;
            const int result = mpg123_read(m_handle, bytes + filled, wanted - filled, &done);
            filled += done;
            if (result != MPG123_OK)
                break;
            if (done == 0)
                break;
        }
        const std::size_t got = filled / frameBytes;
        m_position += static_cast<std::int64_t>(got);
        return got;
    }

private:
    // Decoded samples to drop at the start and where the source ends, in
    // libmpg123's untrimmed count; end is -1 where no tag tells.
    struct Trim {
        std::int64_t begin = 0;
        std::int64_t end = -1;
    };

    // The trim of libmpg123's gapless mode: the encoder delay plus the
    // decoder's own at the start, the padding at the end of the announced
    // frames.
    Trim announcedTrim() const
    {
        long delay = -1;
        long padding = -1;
        long decoderDelay = -1;
        double unused = 0.0;
        mpg123_getstate(m_handle, MPG123_ENC_DELAY, &delay, &unused);
        mpg123_getstate(m_handle, MPG123_ENC_PADDING, &padding, &unused);
        mpg123_getstate(m_handle, MPG123_DEC_DELAY, &decoderDelay, &unused);
        const off_t frames = mpg123_framelength(m_handle);
        const int samplesPerFrame = mpg123_spf(m_handle);
        Trim trim;
        if (delay < 0 || padding < 0 || frames <= 0 || samplesPerFrame <= 0)
            return trim;
        const std::int64_t lag = decoderDelay > 0 ? decoderDelay : 0;
        trim.begin = delay + lag;
        trim.end = static_cast<std::int64_t>(frames) * samplesPerFrame - padding + lag;
        return trim;
    }

    static mpg123_ssize_t readCallback(void* handle, void* out, std::size_t bytes)
    {
        return static_cast<mpg123_ssize_t>(static_cast<MemoryReader*>(handle)->read(out, bytes));
    }

    static off_t seekCallback(void* handle, off_t offset, int whence)
    {
        return static_cast<off_t>(static_cast<MemoryReader*>(handle)->seek(offset, whence));
    }

    MemoryReader m_reader;
    mpg123_handle* m_handle = nullptr;
    std::int64_t m_skip = 0;
    std::int64_t m_position = 0;
};

class VorbisDecoder : public Decoder {
public:
    VorbisDecoder(const std::uint8_t* data, std::size_t size) : m_reader(data, size) {}

    ~VorbisDecoder() override
    {
        if (m_opened)
            ov_clear(&m_file);
    }

    // Null when the piece opened, else why not.
    const char* open()
    {
        const ov_callbacks callbacks = {&readCallback, &seekCallback, nullptr, &tellCallback};
        if (ov_open_callbacks(&m_reader, &m_file, nullptr, 0, callbacks) != 0)
            return "an Ogg stream that holds no Vorbis audio that opens";
        m_opened = true;
        const vorbis_info* info = ov_info(&m_file, 0);
        if (!info || !acceptsFormat(info->rate, info->channels))
            return kFormatRefused;
        // Every link of a chained stream must share the first one's format.
        const long links = ov_streams(&m_file);
        for (long i = 1; i < links; ++i) {
            const vorbis_info* link = ov_info(&m_file, static_cast<int>(i));
            if (!link || link->rate != info->rate || link->channels != info->channels)
                return "chained Ogg streams of different rates or channel counts";
        }
        const ogg_int64_t length = ov_pcm_total(&m_file, -1);
        if (length <= 0 || length > kMaxLength)
            return kNoSamples;
        m_rate = static_cast<int>(info->rate);
        m_channels = info->channels;
        m_length = length;
        return seek(0) ? nullptr : kNoStart;
    }

    bool seek(std::int64_t frame) override
    {
        if (frame < 0 || frame > m_length)
            return false;
        return ov_pcm_seek(&m_file, frame) == 0;
    }

    std::size_t read(std::int16_t* out, std::size_t frames) override
    {
        const std::size_t frameBytes = static_cast<std::size_t>(m_channels) * sizeof(std::int16_t);
        char* bytes = reinterpret_cast<char*>(out);
        const std::size_t wanted = frames * frameBytes;
        std::size_t filled = 0;
        int holes = 0;
        while (filled < wanted) {
            const std::size_t left = wanted - filled;
            const int ask = left > 1 << 20 ? 1 << 20 : static_cast<int>(left);
            int link = 0;
            const long got = ov_read(&m_file, bytes + filled, ask, 0, 2, 1, &link);
            if (got == OV_HOLE && ++holes < 8)
                continue;
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        return filled / frameBytes;
    }

private:
    static std::size_t readCallback(void* out, std::size_t size, std::size_t count, void* source)
    {
        if (size == 0 || count > std::numeric_limits<std::size_t>::max() / size)
            return 0;
        return static_cast<MemoryReader*>(source)->read(out, size * count) / size;
    }

    static int seekCallback(void* source, ogg_int64_t offset, int whence)
    {
        return static_cast<MemoryReader*>(source)->seek(offset, whence) < 0 ? -1 : 0;
    }

    static long tellCallback(void* source)
    {
        return static_cast<long>(static_cast<MemoryReader*>(source)->tell());
    }

    MemoryReader m_reader;
    OggVorbis_File m_file{};
    bool m_opened = false;
};

template <typename T>
std::unique_ptr<Decoder> openAs(const std::uint8_t* data, std::size_t size, std::string* problem)
{
    auto decoder = std::make_unique<T>(data, size);
    if (const char* reason = decoder->open()) {
        if (problem)
            *problem = reason;
        return nullptr;
    }
    return decoder;
}

}

Decoder::Format Decoder::sniff(const std::uint8_t* data, std::size_t size)
{
    if (!data)
        return Format::None;
    if (looksLikeOgg(data, size))
        return Format::Ogg;
    if (looksLikeMpegAudio(data, size))
        return Format::Mp3;
    return Format::None;
}

std::unique_ptr<Decoder> Decoder::open(const std::uint8_t* data, std::size_t size, std::string* problem)
{
    switch (sniff(data, size)) {
    case Format::Ogg:
        if (oggPagesFormWholeStreams(data, size))
            return openAs<VorbisDecoder>(data, size, problem);
        if (problem)
            *problem = "Ogg pages that do not form whole streams";
        return nullptr;
    case Format::Mp3:
        return openAs<Mp3Decoder>(data, size, problem);
    case Format::None:
        break;
    }
    if (problem)
        *problem = "neither Ogg nor MP3 audio";
    return nullptr;
}

}
