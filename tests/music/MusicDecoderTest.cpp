#include "music/MusicChannel.h"
#include "music/MusicDecoder.h"
#include "music/MusicAnalyser.h"

#include "HeapBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Fixture {
    const char* file;
    int rate;
    int channels;
    std::int64_t length;
    double frequency; // of the sine in the first channel
};

// The MP3s' lengths are the sources' exactly: the encoder delay and padding
// recorded in their LAME tags are trimmed. The output converts music from
// 8 kHz to 192 kHz: the lowest rate in both formats (MPEG-2.5 for the MP3),
// the highest in Vorbis (no MP3 goes past 48 kHz).
const Fixture kFixtures[] = {
    {"sine-mono.mp3", 44100, 1, 35280, 1722.65625},
    {"sine-stereo.ogg", 22050, 2, 17640, 1000.0},
    {"tone-8k.ogg", 8000, 2, 12000, 1000.0},
    {"tone-8k.mp3", 8000, 1, 12000, 1000.0},
    {"tone-192k.ogg", 192000, 1, 96000, 1000.0},
};

std::string fixtureBytes(const char* name)
{
    return TestSupport::readFile(std::string(TAVRO_TEST_DATA_DIR) + "/" + name);
}

std::unique_ptr<Music::Decoder> openBytes(const std::string& bytes)
{
    return Music::Decoder::open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::vector<std::int16_t> readAll(Music::Decoder& decoder, std::size_t frames)
{
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(decoder.getChannels()));
    samples.resize(decoder.read(samples.data(), frames) * static_cast<std::size_t>(decoder.getChannels()));
    return samples;
}

// The first channel of interleaved frames, as the left of stereo ones.
std::vector<std::int16_t> firstChannelAsStereo(const std::vector<std::int16_t>& samples, int channels)
{
    std::vector<std::int16_t> stereo;
    for (std::size_t i = 0; i + static_cast<std::size_t>(channels) <= samples.size(); i += static_cast<std::size_t>(channels)) {
        stereo.push_back(samples[i]);
        stereo.push_back(samples[i]);
    }
    return stereo;
}

TEST(MusicDecoder, FixturesHaveTheirExactFormatLengthAndPitch)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        const std::string bytes = fixtureBytes(f.file);
        std::string problem;
        auto decoder = Music::Decoder::open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &problem);
        ASSERT_TRUE(decoder) << problem;
        EXPECT_EQ(decoder->getRate(), f.rate);
        EXPECT_EQ(decoder->getChannels(), f.channels);
        EXPECT_EQ(decoder->getLength(), f.length);
        const std::vector<std::int16_t> samples = readAll(*decoder, static_cast<std::size_t>(f.length) + 100);
        EXPECT_EQ(samples.size(), static_cast<std::size_t>(f.length * f.channels))
            << "decoding delivers the length and stops";
        // Clear of the codec's first and last blocks; a rate read wrong, or
        // samples decoded at another rate, move the pitch.
        const std::int64_t margin = f.rate / 20;
        EXPECT_NEAR(TestSupport::sineFrequency(firstChannelAsStereo(samples, f.channels), 0, margin,
                                               f.length - margin, decoder->getRate()) / f.frequency,
                    1.0, 1e-4);
    }
}

// Music just past the rates the output converts, in real files: Vorbis
// takes any rate.
TEST(MusicDecoder, RatesPastTheOutputsAreRefused)
{
    for (const char* file : {"tone-7999.ogg", "tone-192001.ogg"}) {
        SCOPED_TRACE(file);
        const std::string bytes = fixtureBytes(file);
        std::string problem;
        EXPECT_FALSE(Music::Decoder::open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &problem));
        EXPECT_EQ(problem, "a rate or channel count that the output cannot convert");
    }
}

// clicks-mono.mp3: 22 050 samples of silence at 44.1 kHz but for a click (one
// sample at 0.75 of full scale) at the first sample, the middle one and the
// last, encoded with the encoder's delay and padding in its LAME tag. Trimmed
// right, every click decodes where the source had it.
TEST(MusicDecoder, Mp3TrimPutsTheSamplesWhereTheSourceHadThem)
{
    constexpr std::int64_t kSourceLength = 22050;
    // The codec spreads a click over its neighbours, but the largest
    // sample near it stays this close to it.
    constexpr std::int64_t kTolerance = 2;
    constexpr std::int64_t kNear = 400;
    const std::string bytes = fixtureBytes("clicks-mono.mp3");
    auto decoder = openBytes(bytes);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->getLength(), kSourceLength);
    const std::vector<std::int16_t> samples = readAll(*decoder, kSourceLength + 5000);
    const auto decoded = static_cast<std::int64_t>(samples.size());
    EXPECT_EQ(decoded, kSourceLength) << "the padding is trimmed";
    for (std::int64_t click : {std::int64_t{0}, kSourceLength / 2, kSourceLength - 1}) {
        std::int64_t peak = -1;
        int largest = 0;
        for (std::int64_t i = std::max<std::int64_t>(0, click - kNear); i < std::min(decoded, click + kNear); ++i) {
            if (std::abs(samples[static_cast<std::size_t>(i)]) > largest) {
                largest = std::abs(samples[static_cast<std::size_t>(i)]);
                peak = i;
            }
        }
        EXPECT_NEAR(peak, click, kTolerance) << "the click at source sample " << click;
        EXPECT_GT(largest, 8000) << "the click at source sample " << click;
    }
}

// libmpg123's synthesis rounds a sample either way by where its decoding
// began, so an MP3 may differ from the decode from the start by one step
// here and there; a frame off moves a sine far more than that.
int largestDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST(MusicDecoder, SeekingGivesWhatDecodingFromTheStartGives)
{
    for (const Fixture& f : kFixtures) {
        const std::string bytes = fixtureBytes(f.file);
        const int rounding = Music::Decoder::sniff(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) ==
                                     Music::Decoder::Format::Mp3
                                 ? 1
                                 : 0;
        auto decoder = openBytes(bytes);
        ASSERT_TRUE(decoder) << f.file;
        const std::vector<std::int16_t> all = readAll(*decoder, static_cast<std::size_t>(f.length));
        // Either side of the first frame's end, of 576 and of 1152 samples.
        for (std::int64_t frame : {std::int64_t{0}, std::int64_t{1}, std::int64_t{575}, std::int64_t{576},
                                   std::int64_t{1151}, std::int64_t{1152}, std::int64_t{9999}, f.length / 2 + 3,
                                   f.length - 200, f.length}) {
            ASSERT_TRUE(decoder->seek(frame)) << f.file << " frame " << frame;
            const std::vector<std::int16_t> part = readAll(*decoder, 200);
            const auto from = all.begin() + frame * f.channels;
            const std::vector<std::int16_t> expected(from, from + static_cast<std::ptrdiff_t>(part.size()));
            EXPECT_EQ(part.size(), static_cast<std::size_t>(std::min<std::int64_t>(200, f.length - frame) * f.channels))
                << f.file << " frame " << frame;
            EXPECT_LE(largestDifference(part, expected), rounding) << f.file << " frame " << frame;
        }
        EXPECT_FALSE(decoder->seek(-1)) << f.file;
        EXPECT_FALSE(decoder->seek(f.length + 1)) << f.file;
    }
}

// Bytes that are no music give no decoder, and say why as the player's line
// says it. An MPEG frame header without its eleven sync bits, or with a
// reserved version, layer, bit rate or sample rate, is no MPEG audio at all.
TEST(MusicDecoder, BadBytesGiveNoDecoder)
{
    const std::string mp3 = fixtureBytes("sine-mono.mp3");
    const std::string ogg = fixtureBytes("sine-stereo.ogg");
    std::string noise;
    std::uint32_t state = 1;
    for (int i = 0; i < 4096; ++i) {
        state = state * 214013u + 2531011u;
        noise.push_back(static_cast<char>(state >> 16));
    }
    const std::string neither = "neither Ogg nor MP3 audio";
    const std::string noFrame = "MPEG audio without a frame that decodes";
    const std::string notWhole = "Ogg pages that do not form whole streams";
    // MPEG-1 layer III at 128 kbps and 44.1 kHz: "\xff\xfb\x90\xc4".
    const std::string zeros(64, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {"empty", "", neither},
        {"text", "this is not music at all, only words", neither},
        {"png", std::string("\x89PNG\r\n\x1a\n", 8) + noise, neither},
        {"noise", noise, neither},
        {"ogg magic then noise", "OggS" + noise, notWhole},
        {"id3 header then noise", std::string("ID3\x03\0\0\0\0\0\x10", 10) + noise, noFrame},
        {"frame sync then zeros", std::string("\xff\xfb\x90\xc4", 4) + zeros, noFrame},
        {"a first byte one short of the sync", std::string("\xfe\xfb\x90\xc4", 4) + zeros, neither},
        {"a second byte without the sync's bits", std::string("\xff\x1b\x90\xc4", 4) + zeros, neither},
        {"a reserved version", std::string("\xff\xeb\x90\xc4", 4) + zeros, neither},
        {"a reserved layer", std::string("\xff\xf9\x90\xc4", 4) + zeros, neither},
        {"a reserved bit rate", std::string("\xff\xfb\xf0\xc4", 4) + zeros, neither},
        {"a reserved sample rate", std::string("\xff\xfb\x9c\xc4", 4) + zeros, neither},
        {"ogg cut inside its headers", ogg.substr(0, 200), "an Ogg stream that holds no Vorbis audio that opens"},
        {"mp3 cut inside its first frame", mp3.substr(0, 60), noFrame},
        {"ogg renamed as mp3 but cut to 4 bytes", ogg.substr(0, 4), notWhole},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_FALSE(Music::Decoder::open(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(),
                                          &problem))
            << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
    }
    EXPECT_FALSE(Music::Decoder::open(nullptr, 10));
}

// Where each MPEG-1 layer III frame of the bytes starts, from the first frame
// header on, up to the last that ends inside them.
std::vector<std::size_t> mp3FrameStarts(const std::string& bytes)
{
    static const int kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
        if (byte(0) != 0xFF || (byte(1) & 0xFE) != 0xFA)
            break;
        const int kbps = kKbps[byte(2) >> 4];
        const int rate = kRates[(byte(2) >> 2) & 3];
        if (kbps == 0 || rate == 0)
            break;
        const std::size_t size = static_cast<std::size_t>(144000 * kbps / rate + ((byte(2) >> 1) & 1));
        if (at + size > bytes.size())
            break;
        starts.push_back(at);
        at += size;
    }
    return starts;
}

std::vector<std::int16_t> decodeWhole(const std::string& bytes)
{
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    auto decoder = Music::Decoder::open(exact.data(), exact.size());
    if (!decoder)
        return {};
    return readAll(*decoder, static_cast<std::size_t>(decoder->getLength()) + 5000);
}

void expectPrefix(const std::vector<std::int16_t>& part, const std::vector<std::int16_t>& whole, const std::string& name)
{
    ASSERT_FALSE(part.empty()) << name;
    ASSERT_LE(part.size(), whole.size()) << name;
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << name << ": not a prefix of the whole decode";
}

TEST(MusicDecoder, CutMp3StartsWhereTheWholeOneDoes)
{
    // The encoder delay is trimmed whether or not the file is whole, so a cut
    // file decodes to an exact prefix of the whole file's decode, and the
    // padding is trimmed only where the whole file ends.
    const std::string whole = fixtureBytes("sine-mono.mp3");
    const std::vector<std::int16_t> all = decodeWhole(whole);
    ASSERT_EQ(all.size(), 35280u);
    const std::string committed = fixtureBytes("sine-mono-cut.mp3");
    ASSERT_EQ(whole.compare(0, committed.size(), committed), 0);
    expectPrefix(decodeWhole(committed), all, "sine-mono-cut.mp3");
    for (std::size_t size : {whole.size() / 2 + 1, whole.size() * 3 / 4, whole.size() - 1})
        expectPrefix(decodeWhole(whole.substr(0, size)), all, "cut to " + std::to_string(size) + " bytes");
}

TEST(MusicDecoder, FrameOfAnotherRateEndsTheStreamSilently)
{
    // 44.1 kHz frames, then the frames of a 22.05 kHz file: the stream ends
    // where the rate changes, and libmpg123 prints nothing about it.
    const std::string whole = fixtureBytes("sine-mono.mp3");
    const std::vector<std::size_t> starts = mp3FrameStarts(whole);
    ASSERT_GT(starts.size(), 20u);
    const std::string head = whole.substr(0, starts[starts.size() / 2]);
    const std::vector<std::int16_t> headAlone = decodeWhole(head);
    testing::internal::CaptureStderr();
    const std::vector<std::int16_t> spliced = decodeWhole(head + fixtureBytes("sine-22k.mp3"));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(spliced, headAlone);
    expectPrefix(spliced, decodeWhole(whole), "spliced");
}

// The page checksum of Ogg: CRC-32, polynomial 0x04C11DB7, no reflection,
// computed with the checksum field zero.
void resealOggPage(std::string& bytes, std::size_t page)
{
    const std::size_t segments = static_cast<std::uint8_t>(bytes[page + 26]);
    std::size_t size = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i)
        size += static_cast<std::uint8_t>(bytes[page + 27 + i]);
    for (std::size_t i = 22; i < 26; ++i)
        bytes[page + i] = 0;
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[page + i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (std::size_t i = 0; i < 4; ++i)
        bytes[page + 22 + i] = static_cast<char>(crc >> (8 * i));
}

TEST(MusicDecoder, ClaimedLengthsStayWithinByteRange)
{
    // A last page that claims a huge end position, with a valid checksum.
    for (std::uint64_t granule : {std::uint64_t{1} << 40, std::uint64_t{1} << 62, ~std::uint64_t{0} >> 1}) {
        std::string bytes = fixtureBytes("sine-stereo.ogg");
        const std::size_t last = bytes.rfind("OggS");
        ASSERT_NE(last, std::string::npos);
        for (std::size_t i = 0; i < 8; ++i)
            bytes[last + 6 + i] = static_cast<char>(granule >> (8 * i));
        resealOggPage(bytes, last);
        auto decoder = openBytes(bytes);
        if (!decoder)
            continue;
        EXPECT_LE(decoder->getLength(), Music::Decoder::kMaxLength) << granule;
        Music::Channel channel(std::move(decoder));
        EXPECT_GT(channel.getLengthBytes(), 0) << granule;
        // Where the claim runs past the data, play ends when decoding does.
        channel.play(true);
        std::vector<std::int16_t> pulled(2 * 30000);
        channel.pull(pulled.data(), 30000);
        EXPECT_FALSE(channel.isPlaying()) << granule;
    }
}

TEST(MusicDecoder, CutOrDamagedPiecesDecodeWithinTheirBytes)
{
    // Whatever a damaged piece yields, it is read from its own bytes only
    // (the sanitizer build checks that) and decoding ends.
    for (const Fixture& f : kFixtures) {
        const std::string whole = fixtureBytes(f.file);
        std::string damaged = whole;
        for (std::size_t i = 300; i < damaged.size(); i += 97)
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        for (const std::string& bytes : {whole.substr(0, whole.size() / 2), damaged}) {
            // A copy on the heap of exactly that size.
            std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
            auto decoder = Music::Decoder::open(exact.data(), exact.size());
            if (!decoder)
                continue;
            EXPECT_LE(readAll(*decoder, 200000).size(), static_cast<std::size_t>(decoder->getLength() * f.channels))
                << f.file;
            decoder->seek(decoder->getLength() / 2);
            readAll(*decoder, 1000);
        }
    }
}

// The pages of an Ogg file, each with its header.
std::vector<std::string> oggPages(const std::string& bytes)
{
    std::vector<std::string> pages;
    std::size_t at = 0;
    while (at + 27 <= bytes.size()) {
        const std::size_t segments = static_cast<std::uint8_t>(bytes[at + 26]);
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i)
            size += static_cast<std::uint8_t>(bytes[at + 27 + i]);
        pages.push_back(bytes.substr(at, size));
        at += size;
    }
    return pages;
}

std::string joined(const std::vector<std::string>& pages, std::initializer_list<std::size_t> order)
{
    std::string out;
    for (std::size_t i : order)
        out += pages.at(i);
    return out;
}

TEST(MusicDecoder, OggOfMixedStreamsIsRefused)
{
    // a: 6 s in five pages (two of headers, three of audio); b: another
    // stream of the same format in three. Both 22.05 kHz stereo.
    const std::string a = fixtureBytes("chord-stereo.ogg");
    const std::string b = fixtureBytes("sine-stereo.ogg");
    const std::vector<std::string> pa = oggPages(a);
    const std::vector<std::string> pb = oggPages(b);
    ASSERT_EQ(pa.size(), 5u);
    ASSERT_EQ(pb.size(), 3u);

    // b's audio page laid over the body of a's second audio page, resealed:
    // a valid page inside another.
    std::string nested = joined(pa, {0, 1, 2, 3, 4});
    const std::size_t third = pa[0].size() + pa[1].size() + pa[2].size();
    nested.replace(third + 200, pb[2].size(), pb[2]);
    resealOggPage(nested, third);
    std::string version = a;
    version[third + 4] = 1;
    resealOggPage(version, third);

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"another stream's page inside", joined(pa, {0, 1, 2}) + pb[2] + joined(pa, {3, 4})},
        {"another stream begins inside", joined(pa, {0, 1, 2}) + b + joined(pa, {3, 4})},
        {"next stream before the end page", joined(pa, {0, 1, 2, 3}) + b},
        {"page numbers going back", joined(pa, {0, 1, 3, 2, 4})},
        {"a page twice", joined(pa, {0, 1, 2, 2, 3, 4})},
        {"no beginning page", joined(pa, {1, 2, 3, 4})},
        {"a page inside a page", nested},
        {"a page of version 1", version},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> exact(c.bytes.begin(), c.bytes.end());
        EXPECT_FALSE(Music::Decoder::open(exact.data(), exact.size())) << c.name;
    }
}

TEST(MusicDecoder, OggOfWholeStreamsOneAfterAnotherPlays)
{
    const std::string a = fixtureBytes("chord-stereo.ogg");
    const std::string b = fixtureBytes("sine-stereo.ogg");
    // A few damaged bytes in the middle audio page: its checksum fails and
    // libogg skips it, the rest still plays.
    std::string damaged = a;
    const std::vector<std::string> pa = oggPages(a);
    const std::size_t middle = pa[0].size() + pa[1].size() + pa[2].size() + pa[3].size() / 2;
    for (std::size_t i = 0; i < 5; ++i)
        damaged[middle + 7 * i] = static_cast<char>(damaged[middle + 7 * i] ^ 0x55);
    const struct {
        const char* name;
        std::string bytes;
        std::int64_t length;
    } cases[] = {
        {"one stream", a, 132300},
        {"two chained", a + b, 132300 + 17640},
        {"the last one cut", a + b.substr(0, b.size() - 500), -1},
        {"damaged in the middle", damaged, -1},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> exact(c.bytes.begin(), c.bytes.end());
        auto decoder = Music::Decoder::open(exact.data(), exact.size());
        ASSERT_TRUE(decoder) << c.name;
        if (c.length >= 0) {
            EXPECT_EQ(decoder->getLength(), c.length) << c.name;
        }
        const std::size_t frames = readAll(*decoder, 400000).size() / 2;
        EXPECT_GT(frames, 40000u) << c.name;
        EXPECT_LE(frames, static_cast<std::size_t>(decoder->getLength())) << c.name;
    }
}

// Chained streams play one after another while every link has the first
// one's rate and channel count; otherwise the piece is refused.
TEST(MusicDecoder, ChainedOggPlaysOnlyLinksOfOneFormat)
{
    const std::string stereo = fixtureBytes("chord-stereo.ogg"); // 22.05 kHz stereo
    const std::string other = fixtureBytes("sine-stereo.ogg");   // 22.05 kHz stereo
    const std::string mono = fixtureBytes("tone-mono.ogg");      // 22.05 kHz mono
    const std::string fast = fixtureBytes("tone-44k.ogg");       // 44.1 kHz stereo
    const char* const refused = "chained Ogg streams of different rates or channel counts";
    const struct {
        const char* name;
        std::string bytes;
        std::int64_t length; // 0: refused
    } cases[] = {
        {"one format", other + stereo, 17640 + 132300},
        {"a mono link after stereo ones", stereo + other + mono, 0},
        {"a stereo link after a mono one", mono + stereo, 0},
        {"a link of another rate", stereo + fast, 0},
        {"a link of another rate first", fast + stereo, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> exact(c.bytes.begin(), c.bytes.end());
        std::string problem;
        auto decoder = Music::Decoder::open(exact.data(), exact.size(), &problem);
        if (c.length == 0) {
            EXPECT_FALSE(decoder);
            EXPECT_EQ(problem, refused);
            continue;
        }
        ASSERT_TRUE(decoder) << problem;
        EXPECT_EQ(decoder->getLength(), c.length);
        EXPECT_EQ(readAll(*decoder, static_cast<std::size_t>(c.length) + 100).size(),
                  static_cast<std::size_t>(c.length) * 2)
            << "every link plays";
    }
}

// A piece freed gives back all its decoder took, after a decode and a seek
// too: a process that reads packages one after another holds only the
// current one's music.
TEST(MusicDecoder, GivesItsMemoryBackWhenFreed)
{
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.file);
        const std::string bytes = fixtureBytes(fixture.file);
        const auto once = [&] {
            auto decoder = openBytes(bytes);
            ASSERT_TRUE(decoder);
            std::vector<std::int16_t> samples(4096 * static_cast<std::size_t>(decoder->getChannels()));
            decoder->read(samples.data(), 4096);
            decoder->seek(decoder->getLength() / 2);
        };
        // The libraries' first use keeps what they keep for the process.
        once();
        const std::optional<std::uint64_t> before = liveHeapBytes();
        if (!before)
            GTEST_SKIP() << "the sanitizer's allocator counts no bytes";
        for (int i = 0; i < 8; ++i)
            once();
        // The libraries settle caches of their own by a few KiB; one piece's
        // decoder holds more than 100 KiB.
        EXPECT_LE(*liveHeapBytes(), *before + 64 * 1024) << "bytes kept of 8 pieces freed";
    }
}

TEST(MusicMemoryReader, SeeksAreClampedToTheBytes)
{
    const std::uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        std::int64_t offset;
        int whence;
        std::int64_t result;
    };
    const Case cases[] = {
        {4, SEEK_SET, 4},   {-2, SEEK_CUR, 1},  {-3, SEEK_END, 7},         {20, SEEK_SET, 10},
        {-20, SEEK_SET, 0}, {-30, SEEK_CUR, 0}, {INT64_MAX, SEEK_CUR, 10}, {INT64_MIN, SEEK_END, 0},
        {5, 99, -1},
    };
    Music::MemoryReader reader(data, sizeof data);
    for (const Case& c : cases) {
        reader.seek(3, SEEK_SET);
        EXPECT_EQ(reader.seek(c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    }
    std::uint8_t out[8] = {};
    reader.seek(7, SEEK_SET);
    EXPECT_EQ(reader.read(out, sizeof out), 3u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(reader.read(out, sizeof out), 0u);
    EXPECT_EQ(reader.tell(), 10);
}

TEST(MusicSpectrum, FullScaleSineAtABandCentreReadsOne)
{
    const double pi = std::acos(-1.0);
    struct Case {
        int band;
        float amplitude;
    };
    const Case cases[] = {{40, 1.0f}, {3, 0.5f}, {300, 0.25f}};
    Music::SpectrumAnalyser analyser;
    for (const Case& c : cases) {
        std::vector<float> samples(Music::SpectrumAnalyser::kSize);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = c.amplitude * static_cast<float>(std::sin(2.0 * pi * c.band * static_cast<double>(i) / 1024.0));
        Music::SpectrumArray out{};
        analyser.analyse(samples.data(), out);
        EXPECT_NEAR(out[c.band], c.amplitude, 1e-4) << c.band;
        // The Hann window spreads a centred sine over the two neighbours only.
        EXPECT_NEAR(out[c.band - 1], c.amplitude / 2, 1e-4) << c.band;
        EXPECT_NEAR(out[c.band + 1], c.amplitude / 2, 1e-4) << c.band;
        EXPECT_LT(out[c.band + 3], 1e-4f) << c.band;
        EXPECT_LT(out[0], 1e-4f) << c.band;
    }
}

TEST(MusicSpectrum, DecodedSinePeaksAtItsBand)
{
    // The MP3 fixture is a half-scale sine at the centre of band 40.
    const std::string bytes = fixtureBytes("sine-mono.mp3");
    Music::Channel channel(openBytes(bytes));
    channel.play(true);
    std::vector<std::int16_t> pulled(20000);
    channel.pull(pulled.data(), pulled.size());
    std::vector<float> window(Music::Channel::kWindowSize);
    channel.copyHeardWindow(0.0, window.data());
    Music::SpectrumAnalyser analyser;
    Music::SpectrumArray out{};
    analyser.analyse(window.data(), out);
    std::size_t peak = 0;
    for (std::size_t k = 1; k < out.size(); ++k)
        if (out[k] > out[peak])
            peak = k;
    EXPECT_EQ(peak, 40u);
    EXPECT_NEAR(out[40], 0.5f, 0.1f) << "half scale, give or take the coding";
}

}
