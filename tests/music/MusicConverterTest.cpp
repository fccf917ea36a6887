// A piece whose converter to a consuming output cannot be made (memory
// short) keeps time by the clock, as on the dummy driver, and the device says
// why; the next piece that can be converted keeps the output's time again.
#include "music/MusicChannel.h"
#include "music/MusicDevice.h"
#include "music/MusicPlayer.h"

#include "ComputedDecoders.h"
#include "DiskOutput.h"
#include "TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Named apart from the other device tests', which share its unity source.
namespace MusicConverterTest {

using Fault = Music::Device::ConverterFault;

// A clock that only the test moves, read on the audio thread too.
std::atomic<double> s_clock{0.0};

double testClock()
{
    return s_clock.load();
}

// The samples the disk output has written so far; it goes on writing while
// they are read.
std::vector<std::int16_t> samplesWritten(const MusicTest::DiskOutput& output)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(output.framesWritten()) * 2);
    std::ifstream in(output.file(), std::ios::binary);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    samples.resize(static_cast<std::size_t>(in.gcount()) / sizeof(std::int16_t));
    return samples;
}

struct FaultCase {
    const char* name;
    Fault fault;
    int rate;
    int channels;
    const char* problem;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.rate << " Hz, channels " << c.channels << ")";
}

// 2 s of counting frames on the disk driver, under a clock the test advances.
class ConverterFailure : public testing::TestWithParam<FaultCase> {
protected:
    static constexpr double kSeconds = 2.0;

    void SetUp() override
    {
        s_clock = 1000.0;
        Music::Device::setClock(&testClock);
        m_device = Music::Device::open();
        ASSERT_TRUE(m_device);
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        ASSERT_FALSE(m_device->keepsClockTime()) << "a consuming output keeps the time it takes";
        m_player.setDevice(m_device.get());
    }
    void TearDown() override
    {
        // Every device is closed before the clock goes back to the counter.
        m_player.setDevice(nullptr);
        m_player.unload();
        m_device.reset();
        Music::Device::setConverterFault(Fault::None);
        Music::Device::setClock(nullptr);
    }

    MusicTest::CountingDecoder* load()
    {
        const FaultCase& c = GetParam();
        auto decoder = std::make_unique<MusicTest::CountingDecoder>(c.rate, c.channels,
                                                                    std::llround(kSeconds * c.rate));
        MusicTest::CountingDecoder* borrowed = decoder.get();
        EXPECT_TRUE(m_player.load(std::move(decoder)));
        return borrowed;
    }

    // A buffer each millisecond.
    const MusicTest::DiskOutput m_disk{"1"};
    std::unique_ptr<Music::Device> m_device;
    Music::Player m_player;
};

TEST_P(ConverterFailure, ThePieceKeepsTheClocksTimeAndTheNextConvertedOneTheOutputs)
{
    const FaultCase& c = GetParam();
    Music::Device::setConverterFault(c.fault);
    MusicTest::CountingDecoder* decoder = load();
    EXPECT_TRUE(m_device->keepsClockTime());
    EXPECT_EQ(m_device->converterProblem(), c.problem);

    // The output calls back all the while; only the clock moves the piece.
    struct Step {
        const char* name;
        std::function<void(Music::Player&)> action;
        double advance;  // seconds the clock moves after the action
        bool outputTakes; // then waits until the output took buffers
        double position;  // then read
        bool pastEnd;
    };
    const Step steps[] = {
        {"play", [](Music::Player& player) { player.play(); }, 0.5, false, 0.5, false},
        {"the output takes buffers", [](Music::Player&) {}, 0.25, true, 0.75, false},
        {"a seek", [](Music::Player& player) { player.seek(1.5f); }, 0.25, false, 1.75, false},
        {"across the end", [](Music::Player&) {}, 0.5, false, 2.25, true},
    };
    const auto length = std::llround(kSeconds * c.rate);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.action(m_player);
        s_clock = s_clock.load() + step.advance;
        const std::int64_t before = m_disk.framesWritten();
        if (step.outputTakes) {
            ASSERT_TRUE(MusicTest::waitUntil(
                [&] { return m_disk.framesWritten() >= before + 8 * Music::Device::kBufferFrames; }))
                << "the output takes nothing";
        }
        EXPECT_NEAR(m_player.getPosition(), step.position, 1e-5);
        EXPECT_EQ(m_player.isPastEnd(), step.pastEnd);
        const Music::DeviceLock lock(m_device.get());
        EXPECT_EQ(decoder->getPosition(), std::min(std::llround(step.position * c.rate), length))
            << "where the decoder stands";
    }
    const std::vector<std::int16_t> written = samplesWritten(m_disk);
    EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](std::int16_t s) { return s == 0; }))
        << "sound of an unconverted piece reached the output";

    // With the clock standing, only the output's taking moves this one.
    Music::Device::setConverterFault(Fault::None);
    decoder = load();
    EXPECT_FALSE(m_device->keepsClockTime());
    EXPECT_EQ(m_device->converterProblem(), "");
    m_player.play();
    EXPECT_TRUE(MusicTest::waitUntil([&] {
        const Music::DeviceLock lock(m_device.get());
        return decoder->getPosition() >= c.rate / 2;
    })) << "the output takes nothing: the decoder stands at " << decoder->getPosition();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConverterFailure,
    testing::Values(FaultCase{"ResamplerAt48k", Fault::Resampler, 48000, 2,
                              "the music's converter from 48000 Hz with 2 channels to the output's 44100 Hz stereo "
                              "cannot be made (Malloc failed.); the show keeps time by the clock, without sound"},
                    FaultCase{"StreamAt44k", Fault::Stream, 44100, 1,
                              "the music's converter from 44100 Hz with 1 channel to the output's 44100 Hz stereo "
                              "cannot be made (Out of memory); the show keeps time by the clock, without sound"},
                    FaultCase{"StreamAt48k", Fault::Stream, 48000, 2,
                              "the music's converter from 48000 Hz with 2 channels to the output's 44100 Hz stereo "
                              "cannot be made (Out of memory); the show keeps time by the clock, without sound"}),
    TestSupport::CaseName());

}
