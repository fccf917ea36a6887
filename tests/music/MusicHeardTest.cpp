#include "music/MusicChannel.h"
#include "music/MusicDevice.h"
#include "music/MusicPlayer.h"

#include "ComputedDecoders.h"
#include "DiskOutput.h"
#include "TestSupport.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using MusicTest::DiskPlayer;
using MusicTest::TriangleDecoder;
using MusicTest::waitUntil;

constexpr double kOutputRate = Music::Device::kRate;
constexpr std::int64_t kBufferFrames = Music::Device::kBufferFrames;

// The heard position's clock, which only the test moves, and its reads on
// the audio thread: a consuming output reads it once a callback, as it marks
// the buffer heard, so the count numbers the buffers the output has taken
// since the channel was attached.
std::atomic<double> s_heardTime{0.0};
std::atomic<std::int64_t> s_callbacks{0};
std::thread::id s_testThread;

double heardTime()
{
    if (std::this_thread::get_id() != s_testThread)
        ++s_callbacks;
    return s_heardTime.load();
}

// Source frames on either side of a jump in the sound that the resampler's
// filter reaches: libsamplerate's medium sinc rings for about 40 after a
// jump from silence to the wave.
constexpr double kFilterReach = 48.0;
// The wave moves a step a frame: a difference of this many steps is this
// many frames.
constexpr double kTolerance = 2.0;

constexpr double kLoopStart = 1.0;
constexpr double kLoopEnd = 1.5;

struct HeardStep {
    const char* name;
    std::function<void(Music::Player&)> action;
    // Seconds where the position goes, or (negative) it holds where the
    // output had got to.
    double from;
    bool sounds;
    bool loops;
    // Of output before the next step, at least.
    double seconds;
};

constexpr double kHeld = -1.0;

// What the output took after a step: from the callback after `callbacks`,
// output frame n of it stands for source frame start + n x rate / 44100,
// round the loop when it loops.
struct HeardSpan {
    const HeardStep* step;
    std::int64_t callbacks;
    std::int64_t start;
};

class HeardArithmetic {
public:
    explicit HeardArithmetic(int rate)
        : m_rate(rate), m_loopStart(std::llround(kLoopStart * rate)), m_loopEnd(std::llround(kLoopEnd * rate))
    {
    }

    double perOutputFrame() const { return m_rate / kOutputRate; }
    // Output frames the filter reaches after a jump of the source.
    double reach() const { return std::ceil(kFilterReach / perOutputFrame()); }
    std::int64_t loopEnd() const { return m_loopEnd; }

    // Source frames since the span's start, not yet taken round the loop.
    double sourceInto(double outputInto) const { return outputInto * perOutputFrame(); }
    double named(const HeardSpan& span, double outputInto) const
    {
        const double into = sourceInto(outputInto);
        if (!span.step->loops)
            return static_cast<double>(span.start) + into;
        return static_cast<double>(m_loopStart) + std::fmod(into, loopLength());
    }
    // A loop's jump lies within the filter's reach of the frame.
    bool nearJump(const HeardSpan& span, double outputInto) const
    {
        if (!span.step->loops)
            return false;
        const double into = sourceInto(outputInto);
        const double rounds = std::round(into / loopLength());
        return rounds >= 1.0 && std::abs(into - rounds * loopLength()) < kFilterReach;
    }
    double loopLength() const { return static_cast<double>(m_loopEnd - m_loopStart); }

private:
    int m_rate;
    std::int64_t m_loopStart;
    std::int64_t m_loopEnd;
};

struct HeardCase {
    const char* name;
    int rate;
};

void PrintTo(const HeardCase& heard, std::ostream* out)
{
    TestSupport::describe(out, heard.name, "rate", heard.rate);
}

class ConsumingOutputHeard : public testing::TestWithParam<HeardCase> {
protected:
    void SetUp() override
    {
        s_testThread = std::this_thread::get_id();
        s_callbacks = 0;
        s_heardTime = 1000.0;
        Music::Device::setClock(&heardTime);
    }
    // Every device is closed in the test's body, before the clock goes back.
    void TearDown() override { Music::Device::setClock(nullptr); }

    // Under the lock: the clock passes everything handed out, so the
    // position reads the end of the last buffer the output took.
    static std::int64_t heardToTheEnd(Music::Channel& channel)
    {
        s_heardTime = s_heardTime.load() + 1000.0;
        return channel.getHeardFrame(Music::Device::now());
    }
};

// The position a span ends at, with all its buffers heard, is the source frame
// the arithmetic names after its last output frame.
void expectHeardEnd(const HeardArithmetic& arithmetic, const HeardSpan& span, std::int64_t callbacks,
                    std::int64_t heard)
{
    SCOPED_TRACE(span.step->name);
    if (!span.step->sounds) {
        EXPECT_EQ(heard, span.start) << "the position holds";
        return;
    }
    const double taken = static_cast<double>((callbacks - span.callbacks) * kBufferFrames);
    const double end = arithmetic.named(span, taken);
    if (!span.step->loops) {
        EXPECT_NEAR(static_cast<double>(heard), end, 1.0) << "after " << taken << " output frames";
        return;
    }
    // Round the loop: the loop's start and end are one place. A last buffer
    // across the jump holds the position at the loop's end until the next.
    const double length = arithmetic.loopLength();
    const double before = arithmetic.sourceInto(taken - static_cast<double>(kBufferFrames));
    const bool across = std::floor(arithmetic.sourceInto(taken) / length) != std::floor(before / length);
    if (across && heard == arithmetic.loopEnd())
        return;
    double off = std::fmod(static_cast<double>(heard) - end, length);
    off = off > length / 2 ? off - length : (off < -length / 2 ? off + length : off);
    EXPECT_LE(std::abs(off), 1.0) << "position " << heard << ", named " << end << " after " << taken
                                  << " output frames";
}

// The file's sound over one span against the wave at the frames the position
// names for it; a pause's span is silence.
void expectSpanHeard(const HeardArithmetic& arithmetic, const std::vector<std::int16_t>& samples,
                     const HeardSpan& span, std::int64_t first, std::int64_t end)
{
    SCOPED_TRACE(span.step->name);
    if (!span.step->sounds) {
        int loudest = 0;
        std::int64_t at = -1;
        for (std::int64_t n = first; n < end; ++n)
            for (int c = 0; c < 2; ++c)
                if (std::abs(samples[static_cast<std::size_t>(2 * n + c)]) > loudest) {
                    loudest = std::abs(samples[static_cast<std::size_t>(2 * n + c)]);
                    at = n - first;
                }
        EXPECT_EQ(loudest, 0) << "sound " << at << " output frames into the silence";
        return;
    }
    double worst = 0.0;
    std::int64_t worstAt = -1;
    int held = 0;
    std::int64_t checked = 0;
    for (std::int64_t n = first; n < end; ++n) {
        const auto into = static_cast<double>(n - first);
        if (into < arithmetic.reach() || arithmetic.nearJump(span, into))
            continue;
        const double expected = TriangleDecoder::valueAt(arithmetic.named(span, into));
        ++checked;
        for (int c = 0; c < 2; ++c) {
            const std::int16_t sample = samples[static_cast<std::size_t>(2 * n + c)];
            if (std::abs(sample - expected) > worst) {
                worst = std::abs(sample - expected);
                worstAt = n - first;
                held = sample;
            }
        }
    }
    EXPECT_GT(checked, 0) << "the span is all filter";
    if (worstAt < 0)
        return;
    const double named = arithmetic.named(span, static_cast<double>(worstAt));
    const double expected = TriangleDecoder::valueAt(named);
    EXPECT_LE(worst, kTolerance) << "output frame " << worstAt << " of " << end - first << " holds " << held
                                 << " where the wave at the named source frame " << named << " is " << expected
                                 << " (a step a frame: " << (expected - held) * TriangleDecoder::slopeAt(named)
                                 << " frames behind)";
}

// Through the disk driver, after a play, a seek, a pause and its resume, a
// seek past the piece's end and a loop's jumps, each output frame in the
// file holds the source frame the heard position's arithmetic names for it,
// within the filter's reach of each jump: the position is what is heard, not
// what the converter held or what its drift makes of it. The output's pace and the test thread's lateness
// only change how long each step lasts: the callbacks are counted and the
// file is read after the fact.
TEST_P(ConsumingOutputHeard, EachOutputFrameHoldsTheFrameThePositionNames)
{
    const int rate = GetParam().rate;
    const HeardArithmetic arithmetic(rate);
    const auto seek = [](float seconds) { return [seconds](Music::Player& player) { player.seek(seconds); }; };
    const auto pause = [](Music::Player& player) { player.togglePause(); };
    const HeardStep steps[] = {
        {"play", [](Music::Player& player) { player.play(); }, 0.0, true, false, 1.5},
        {"a seek", seek(4.0f), 4.0, true, false, 1.5},
        {"pause", pause, kHeld, false, false, 0.25},
        {"resume", pause, kHeld, true, false, 1.5},
        // The piece falls silent at once, with nothing the converter held.
        {"a seek past the end", seek(7200.0f), kHeld, false, false, 0.25},
        {"a loop and its jumps",
         [](Music::Player& player) { player.setLoop(static_cast<float>(kLoopStart), static_cast<float>(kLoopEnd)); },
         kLoopStart, true, true, 1.5},
    };

    DiskPlayer disk("1");
    ASSERT_TRUE(disk.opened());
    // An hour: a test thread however late finds the piece still playing.
    ASSERT_TRUE(disk.m_player.load(std::make_unique<TriangleDecoder>(rate, 2, 3600.0)));
    Music::Channel& channel = *disk.m_player.getChannel();

    std::vector<HeardSpan> spans;
    std::int64_t lastCallbacks = 0;
    for (const HeardStep& step : steps) {
        {
            const Music::DeviceLock lock(disk.m_device.get());
            const std::int64_t heard = heardToTheEnd(channel);
            const std::int64_t callbacks = s_callbacks.load();
            if (!spans.empty())
                expectHeardEnd(arithmetic, spans.back(), callbacks, heard);
            step.action(disk.m_player);
            const std::int64_t start = channel.getHeardFrame(Music::Device::now());
            EXPECT_EQ(start, step.from < 0.0 ? heard : std::llround(step.from * rate)) << step.name;
            spans.push_back({&step, callbacks, start});
        }
        const std::int64_t until =
            spans.back().callbacks + static_cast<std::int64_t>(std::ceil(step.seconds * kOutputRate / kBufferFrames));
        ASSERT_TRUE(waitUntil([until] { return s_callbacks.load() >= until; })) << step.name << ": the output takes nothing";
    }
    {
        // Taken off the device in the same lock: from the next buffer on the
        // output is silence, which marks where the last buffer counted ends.
        const Music::DeviceLock lock(disk.m_device.get());
        const std::int64_t heard = heardToTheEnd(channel);
        lastCallbacks = s_callbacks.load();
        expectHeardEnd(arithmetic, spans.back(), lastCallbacks, heard);
        disk.m_player.setDevice(nullptr);
    }
    disk.close();

    const std::vector<std::int16_t> samples = TestSupport::readStereo16(disk.m_output.file());
    std::int64_t lastSound = -1;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0)
            lastSound = static_cast<std::int64_t>(i / 2);
    ASSERT_GE(lastSound, 0) << "nothing was written";
    // The driver writes whole buffers, from the file's start.
    const std::int64_t endFrame = (lastSound / kBufferFrames + 1) * kBufferFrames;
    const std::int64_t before = endFrame / kBufferFrames - lastCallbacks;
    ASSERT_GE(before, 0) << "more buffers counted than written";
    const auto frameAfter = [before](std::int64_t callbacks) { return (before + callbacks) * kBufferFrames; };

    const std::int64_t played = frameAfter(spans.front().callbacks);
    EXPECT_EQ(std::count_if(samples.begin(), samples.begin() + 2 * played, [](std::int16_t s) { return s != 0; }), 0)
        << "sound before the play";
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const std::int64_t end = k + 1 < spans.size() ? frameAfter(spans[k + 1].callbacks) : endFrame;
        expectSpanHeard(arithmetic, samples, spans[k], frameAfter(spans[k].callbacks), end);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ConsumingOutputHeard,
                         testing::Values(HeardCase{"Rate8000", 8000}, HeardCase{"Rate44100", 44100},
                                         HeardCase{"Rate48000", 48000}),
                         TestSupport::CaseName());

struct ConversionCase {
    const char* name;
    int rate;
};

void PrintTo(const ConversionCase& conversion, std::ostream* out)
{
    TestSupport::describe(out, conversion.name, "rate", conversion.rate);
}

// The power spectrum of frames [from, from + size) of one channel under a
// Blackman-Harris window, whose leakage lies past 90 dB down four bins away.
std::vector<double> powerSpectrum(const std::vector<std::int16_t>& stereo, int channel, std::int64_t from, int size)
{
    float* input = fftwf_alloc_real(static_cast<std::size_t>(size));
    fftwf_complex* output = fftwf_alloc_complex(static_cast<std::size_t>(size / 2 + 1));
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, input, output, FFTW_ESTIMATE);
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < size; ++i) {
        const double x = 2.0 * kPi * i / size;
        const double window = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        input[i] = static_cast<float>(window * stereo[static_cast<std::size_t>(2 * (from + i) + channel)]);
    }
    fftwf_execute(plan);
    std::vector<double> power(static_cast<std::size_t>(size / 2 + 1));
    for (std::size_t k = 0; k < power.size(); ++k) {
        const auto re = static_cast<double>(output[k][0]);
        const auto im = static_cast<double>(output[k][1]);
        power[k] = re * re + im * im;
    }
    fftwf_destroy_plan(plan);
    fftwf_free(output);
    fftwf_free(input);
    return power;
}

class ConsumingOutputConversion : public testing::TestWithParam<ConversionCase> {};

// A tone through the converter comes out alone: whatever it adds away from
// the tone (images, aliases, the converter's noise) is at least 60 dB below
// it. A converter that holds each sample leaves its images 17 to 33 dB down.
TEST_P(ConsumingOutputConversion, AddsNothingAwayFromTheTone)
{
    constexpr double kFrequency = 1000.0;
    constexpr int kSize = 16384;
    // The window's main lobe is four bins on either side.
    constexpr int kToneBins = 8;
    DiskPlayer disk("1");
    ASSERT_TRUE(disk.opened());
    ASSERT_TRUE(disk.m_player.load(std::make_unique<MusicTest::ToneDecoder>(GetParam().rate, 2, 1.0, kFrequency)));
    ASSERT_TRUE(disk.playToTheEnd()) << "the tone does not end";

    const std::vector<std::int16_t> samples = TestSupport::readStereo16(disk.m_output.file());
    const std::int64_t start = TestSupport::firstLoudFrame(samples);
    ASSERT_GE(start, 0) << "no tone was written";
    // Clear of the filter's start, and of the tone's end a second later.
    const std::int64_t from = start + 8192;
    ASSERT_LE(2 * (from + kSize), static_cast<std::int64_t>(samples.size()));
    const auto toneBin = static_cast<int>(std::lround(kFrequency * kSize / kOutputRate));
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        const std::vector<double> power = powerSpectrum(samples, channel, from, kSize);
        double tone = 0.0;
        double other = 0.0;
        std::size_t otherBin = 0;
        for (std::size_t k = 0; k < power.size(); ++k) {
            if (std::abs(static_cast<int>(k) - toneBin) <= kToneBins) {
                tone = std::max(tone, power[k]);
            } else if (power[k] > other) {
                other = power[k];
                otherBin = k;
            }
        }
        ASSERT_GT(tone, 0.0) << "no tone";
        EXPECT_LE(10.0 * std::log10(std::max(other, 1e-30) / tone), -60.0)
            << "at " << static_cast<double>(otherBin) * kOutputRate / kSize << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ConsumingOutputConversion,
                         testing::Values(ConversionCase{"Rate8000", 8000}, ConversionCase{"Rate22050", 22050},
                                         ConversionCase{"Rate48000", 48000}),
                         TestSupport::CaseName());

}
