#include "music/Music.h"
#include "music/MusicChannel.h"
#include "music/MusicDecoder.h"
#include "music/MusicDevice.h"
#include "music/MusicPlayer.h"

#include "ComputedDecoders.h"
#include "DiskOutput.h"
#include "TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Allocations made off the test's own thread while armed, through operator
// new, SDL's allocator and the C allocator that the decoding and converting
// libraries call: with the main thread asleep, those are the audio
// callback's.
namespace {

std::atomic<bool> s_armed{false};
std::atomic<int> s_audioThreadAllocations{0};
std::thread::id s_mainThread = std::this_thread::get_id();

// Reached from malloc itself, so it allocates nothing; before the statics
// above are made it is never armed.
void countAudioThreadAllocation()
{
    if (s_armed.load() && std::this_thread::get_id() != s_mainThread)
        ++s_audioThreadAllocations;
}

SDL_malloc_func s_malloc;
SDL_calloc_func s_calloc;
SDL_realloc_func s_realloc;
SDL_free_func s_free;

void* countingMalloc(size_t size)
{
    countAudioThreadAllocation();
    return s_malloc(size);
}
void* countingCalloc(size_t count, size_t size)
{
    countAudioThreadAllocation();
    return s_calloc(count, size);
}
void* countingRealloc(void* memory, size_t size)
{
    countAudioThreadAllocation();
    return s_realloc(memory, size);
}

}

#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer owns malloc and its kin: a definition here would hand its
// free blocks it never made. Its allocator calls hooks instead, for every
// block, operator new's too. (GCC ships no header declaring them.)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void countingHook(const volatile void*, std::size_t)
{
    countAudioThreadAllocation();
}
void ignoreFree(const volatile void*) {}

// Before main, while this is the only thread, as the runtime asks.
[[maybe_unused]] const bool s_hooked = __sanitizer_install_malloc_and_free_hooks(&countingHook, &ignoreFree) > 0;

}
#else
// The program's own C allocator, on glibc's heap through the names glibc
// exports for it: a block from any of these, or from glibc's own valloc and
// the like, may be grown or freed by any other, in this program's code or in
// a library's.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* memory);

void* malloc(std::size_t size) noexcept
{
    countAudioThreadAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    countAudioThreadAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) noexcept
{
    countAudioThreadAllocation();
    return __libc_realloc(memory, size);
}
void free(void* memory) noexcept
{
    __libc_free(memory);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    countAudioThreadAllocation();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    countAudioThreadAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** memory, std::size_t alignment, std::size_t size) noexcept
{
    countAudioThreadAllocation();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (!block)
        return ENOMEM;
    *memory = block;
    return 0;
}
}
#endif

void* operator new(std::size_t size)
{
    countAudioThreadAllocation();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
// The replacement pairs with the operator new above, which takes malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

using MusicTest::DiskOutput;
using MusicTest::DiskPlayer;
using MusicTest::sleepSeconds;
using MusicTest::waitUntil;
using MusicTest::wallSeconds;

Core::Ref<Core::Resource> fixture(const char* name)
{
    const std::string bytes = TestSupport::readFile(std::string(TAVRO_TEST_DATA_DIR) + "/" + name);
    Core::Ref<Core::Resource> resource(new Core::Resource());
    auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    resource->setName(name);
    return resource;
}

// A busy machine may stop this thread for a while anywhere: a position is
// read between two readings of the clock, and what it may be is bounded by
// the time that passed between them, however late they come.
struct Reading {
    double before = 0.0;
    float position = 0.0f;
    double after = 0.0;
};

Reading readPosition()
{
    Reading reading;
    reading.before = wallSeconds();
    reading.position = Music::getPosition();
    reading.after = wallSeconds();
    return reading;
}

// The clock read around an action that sets the position.
Reading around(const std::function<void()>& action, float position)
{
    Reading reading;
    reading.before = wallSeconds();
    action();
    reading.position = position;
    reading.after = wallSeconds();
    return reading;
}

// The float position's rounding.
constexpr double kRounding = 1e-4;

// The silent clock moved on exactly as the wall clock did from one reading
// to the other.
void expectRealTime(const Reading& from, const Reading& to, const std::string& what)
{
    const double moved = static_cast<double>(to.position) - static_cast<double>(from.position);
    EXPECT_GE(moved, to.before - from.after - kRounding) << what;
    EXPECT_LE(moved, to.after - from.before + kRounding) << what;
}

// The music plays on a consuming output, as on a sound card: the device
// keeps time by what the output takes.
class ConsumingOutput : public testing::Test {
protected:
    static void startMusic()
    {
        Music::init();
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
    }

    const DiskOutput m_output;
};

// Runs first: nothing has filled the spectrum yet.
TEST(Music, SpectrumIsZeroUntilTheFirstUpdateWithMusic)
{
    const Music::SpectrumArray zeros{};
    EXPECT_EQ(Music::getSpectrum(), zeros);
    Music::update();
    EXPECT_EQ(Music::getSpectrum(), zeros);
}

TEST(Music, EveryOperationIsSafeBeforeInitAndAfterShutdown)
{
    for (int round = 0; round < 2; ++round) {
        // Without a piece these drive the silent clock.
        Music::play();
        EXPECT_FALSE(Music::stop());
        EXPECT_FALSE(Music::togglePause());
        EXPECT_FALSE(Music::seek(1.0f));
        EXPECT_EQ(Music::getPosition(), 1.0f);
        EXPECT_EQ(Music::getLength(), 0.0f);
        Music::setLoop(0.0f, 1.0f);
        Music::clearLoop();
        Music::update();
        EXPECT_FALSE(Music::load(Core::Ref<Core::Resource>()));
        EXPECT_EQ(Music::getPosition(), 0.0f) << "a load holds the clock at 0";
        Music::init();
        Music::shutdown();
        Music::shutdown();
    }
}

// A show without music plays on this clock, and ends.
TEST(Music, WithoutAPieceThePositionIsASilentClock)
{
    EXPECT_EQ(Music::getPosition(), 0.0f) << "held until play";
    sleepSeconds(0.05);
    EXPECT_EQ(Music::getPosition(), 0.0f);

    const Reading played = around([] { Music::play(); }, 0.0f);
    sleepSeconds(0.1);
    expectRealTime(played, readPosition(), "advances in real time from 0");

    const Reading sought = around([] { Music::seek(5.0f); }, 5.0f);
    sleepSeconds(0.1);
    expectRealTime(sought, readPosition(), "a seek sets it and it runs on");

    Music::togglePause();
    const float held = Music::getPosition();
    sleepSeconds(0.05);
    EXPECT_EQ(Music::getPosition(), held) << "the pause holds it";
    Music::seek(2.0f);
    EXPECT_EQ(Music::getPosition(), 2.0f) << "a seek during the pause is held too";
    const Reading resumed = around([] { Music::togglePause(); }, 2.0f);
    sleepSeconds(0.05);
    expectRealTime(resumed, readPosition(), "the resume runs on from the held time");

    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const Reading before = readPosition();
        Music::seek(bad);
        expectRealTime(before, readPosition(), "a refused seek leaves the clock running");
    }

    Music::stop();
    const float stopped = Music::getPosition();
    sleepSeconds(0.05);
    EXPECT_EQ(Music::getPosition(), stopped);
    const Reading replayed = around([] { Music::play(); }, 0.0f);
    expectRealTime(replayed, readPosition(), "play starts again from 0");

    // A piece takes over; a failed load leaves the clock, held at 0.
    Music::init();
    ASSERT_TRUE(Music::load(fixture("sine-stereo.ogg")));
    ASSERT_TRUE(Music::seek(0.5f));
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.5f);
    Core::Ref<Core::Resource> junk(new Core::Resource());
    EXPECT_FALSE(Music::load(junk));
    EXPECT_EQ(Music::getPosition(), 0.0f);
    const Reading again = around([] { Music::play(); }, 0.0f);
    sleepSeconds(0.05);
    expectRealTime(again, readPosition(), "the silent clock plays again");
    Music::shutdown();
    EXPECT_EQ(Music::getPosition(), 0.0f) << "shutdown holds it at 0";
}

TEST(Music, LoadTellsWhetherAPieceWasMade)
{
    const Core::Ref<Core::Resource> good = fixture("sine-stereo.ogg");
    EXPECT_TRUE(Music::load(good, false));
    EXPECT_EQ(Music::currentResource.get(), good.get());
    EXPECT_FLOAT_EQ(Music::getLength(), 0.8f);
    EXPECT_TRUE(Music::seek(0.5f));
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.5f);

    Core::Ref<Core::Resource> junk(new Core::Resource());
    junk->setName("junk.mp3");
    EXPECT_FALSE(Music::load(junk));
    EXPECT_EQ(Music::currentResource.get(), junk.get());
    EXPECT_EQ(Music::getLength(), 0.0f);
    EXPECT_FALSE(Music::seek(0.5f));
    Music::shutdown();
}

TEST(Music, TempoGivesBeatLengths)
{
    struct Case {
        int tempo;
        float beatsPerSecond;
        float beat;
        float half;
        float thirtySecond;
    };
    const Case cases[] = {{60, 1.0f, 1.0f, 0.5f, 1.0f / 32}, {120, 2.0f, 0.5f, 0.25f, 0.015625f}, {90, 1.5f, 2.0f / 3, 1.0f / 3, 2.0f / 96}};
    for (const Case& c : cases) {
        Music::setTempo(c.tempo);
        EXPECT_EQ(Music::getTempo(), c.tempo);
        EXPECT_FLOAT_EQ(Music::getBeatsPerSecond(), c.beatsPerSecond);
        EXPECT_FLOAT_EQ(Music::getSecondsPerBeat(), c.beat);
        EXPECT_FLOAT_EQ(Music::getSecondsPerHalfBeat(), c.half);
        EXPECT_FLOAT_EQ(Music::getSecondsPerQuarterBeat(), c.beat / 4);
        EXPECT_FLOAT_EQ(Music::getSecondsPerEighthBeat(), c.beat / 8);
        EXPECT_FLOAT_EQ(Music::getSecondsPer16thBeat(), c.beat / 16);
        EXPECT_FLOAT_EQ(Music::getSecondsPer32ndBeat(), c.thirtySecond);
    }
    Music::setTempo(60);
}

// The heard position follows the device's callbacks, which a loaded machine
// delays by any amount: the position may then lag the clock, but it never
// runs ahead of it, never steps back, and between callbacks it moves at the
// clock's rate. The run lasts until 0.4 s of the piece were heard.
TEST_F(ConsumingOutput, PositionAdvancesInRealTimeAndSmoothly)
{
    // A callback delivers 23 ms of sound at a time: the rate is measured over
    // spans shorter than that, and the fastest span must be near the clock's.
    constexpr double kRateSpan = 0.01;
    for (const char* name : {"sine-mono.mp3", "sine-stereo.ogg"}) {
        startMusic();
        ASSERT_TRUE(Music::load(fixture(name)));
        Music::play();
        bool took = false;
        const Reading sought = around([&took] { took = Music::seek(0.1f); }, 0.1f);
        ASSERT_TRUE(took) << name;
        std::vector<Reading> readings{readPosition()};
        EXPECT_GE(readings[0].position, 0.1f) << name << ": a seek is heard at once";
        EXPECT_LE(readings[0].position, 0.1 + readings[0].after - sought.before + kRounding) << name;
        ASSERT_TRUE(waitUntil([&readings] {
            readings.push_back(readPosition());
            return readings.back().position - readings.front().position >= 0.4f;
        })) << name << ": the position stays at " << readings.back().position;

        double largestLead = 0.0;
        float smallestStep = 0.0f;
        double fastest = 0.0;
        std::size_t spanStart = 0;
        for (std::size_t i = 1; i < readings.size(); ++i) {
            const Reading& from = readings[i - 1];
            const Reading& to = readings[i];
            // Between two reads the position must not move further than the
            // time that can have passed.
            largestLead = std::max(largestLead, static_cast<double>(to.position - from.position) - (to.after - from.before));
            smallestStep = std::min(smallestStep, to.position - from.position);
            while (spanStart + 1 < i && to.before - readings[spanStart + 1].after >= kRateSpan)
                ++spanStart;
            const Reading& start = readings[spanStart];
            if (to.before - start.after >= kRateSpan)
                fastest = std::max(fastest, static_cast<double>(to.position - start.position) / (to.after - start.before));
        }
        EXPECT_LT(largestLead, 0.004) << name;
        EXPECT_LT(readings.back().position - readings.front().position,
                  readings.back().after - readings.front().before + 0.004)
            << name << ": the position ran ahead of the clock";
        EXPECT_GT(smallestStep, -0.001f) << name;
        EXPECT_GT(fastest, 0.9) << name << ": the position moves slower than the clock even between callbacks";
        Music::shutdown();
    }
}

// Waits until the output has taken two buffers since the call: the file
// grows by four, as two taken before may still be on their way to it (one
// written once its callback let the lock go, one in the file's stdio
// buffer). False when they did not come within kPatience.
bool outputTakesTwoBuffers(const DiskOutput& output)
{
    const std::int64_t from = output.framesWritten();
    return waitUntil([&output, from] { return output.framesWritten() >= from + 4 * Music::Device::kBufferFrames; });
}

TEST_F(ConsumingOutput, UpdateFetchesTheSpectrumOfWhatIsHeard)
{
    startMusic();
    ASSERT_TRUE(Music::load(fixture("sine-mono.mp3")));
    Music::setLoop(0.0f, 1e9f);
    Music::play();
    // More than the transform's 1024 frames heard; the loop keeps the sine
    // going however late this thread comes back.
    ASSERT_TRUE(waitUntil([] { return Music::getPosition() >= 0.05f; })) << "nothing is heard";
    Music::update();
    const Music::SpectrumArray& spectrum = Music::getSpectrum();
    std::size_t peak = 0;
    for (std::size_t k = 1; k < spectrum.size(); ++k)
        if (spectrum[k] > spectrum[peak])
            peak = k;
    EXPECT_EQ(peak, 40u);
    EXPECT_NEAR(spectrum[40], 0.5f, 0.1f);

    EXPECT_TRUE(Music::togglePause());
    const Music::SpectrumArray kept = spectrum;
    ASSERT_TRUE(outputTakesTwoBuffers(m_output)) << "the output takes nothing";
    Music::update();
    EXPECT_EQ(Music::getSpectrum(), kept) << "nothing plays: the last values stay";
    Music::shutdown();
}

// Six seconds of music: the pause comes long before the end, however late
// this thread runs.
TEST_F(ConsumingOutput, PauseHoldsThePositionAndResumesFromIt)
{
    startMusic();
    ASSERT_TRUE(Music::load(fixture("chord-stereo.ogg")));
    Music::play();
    ASSERT_TRUE(waitUntil([] { return Music::getPosition() >= 0.1f; })) << "nothing is heard";
    Music::togglePause();
    const float paused = Music::getPosition();
    ASSERT_TRUE(outputTakesTwoBuffers(m_output)) << "the output takes nothing";
    EXPECT_EQ(Music::getPosition(), paused);
    const Reading resumed = around([] { Music::togglePause(); }, paused);
    const Reading first = readPosition();
    EXPECT_GE(first.position, paused - 0.002f);
    EXPECT_LE(first.position, static_cast<double>(paused) + (first.after - resumed.before) + 0.002);
    ASSERT_TRUE(waitUntil([paused] { return Music::getPosition() >= paused + 0.1f; })) << "it does not play on";
    const Reading later = readPosition();
    EXPECT_LE(later.position, static_cast<double>(paused) + (later.after - resumed.before) + 0.002)
        << "it runs ahead of the clock";
    Music::shutdown();
}

// A show longer than its music goes on at the music's end in real time; one
// that loops its music stays inside it. Each waits as long as a busy machine
// needs, reading the position all along.
TEST_F(ConsumingOutput, PastThePiecesEndThePositionGoesOnInRealTime)
{
    for (const char* name : {"sine-mono.mp3", "sine-stereo.ogg"}) {
        SCOPED_TRACE(name);
        startMusic();
        ASSERT_TRUE(Music::load(fixture(name)));
        const float length = Music::getLength();
        Music::play();
        const double wall0 = wallSeconds();
        float last = Music::getPosition();
        float smallestStep = 0.0f;
        while (last < length + 0.2f && wallSeconds() - wall0 < 60.0) {
            sleepSeconds(0.002);
            const float now = Music::getPosition();
            smallestStep = std::min(smallestStep, now - last);
            last = now;
        }
        ASSERT_GE(last, length + 0.2f) << "the position stopped";
        EXPECT_GT(smallestStep, -0.001f) << "it went back";

        // The readings of the wall clock around each position bound the
        // time between them.
        const double before1 = wallSeconds();
        const float first = Music::getPosition();
        const double after1 = wallSeconds();
        sleepSeconds(0.2);
        const double before2 = wallSeconds();
        const float second = Music::getPosition();
        const double after2 = wallSeconds();
        EXPECT_GE(second - first, before2 - after1 - 0.002);
        EXPECT_LE(second - first, after2 - before1 + 0.002);

        // Played again, a seek past the end goes there at once, before the
        // end is heard, as a track that starts after its music does.
        Music::play();
        bool took = false;
        const Reading sought = around([&took] { took = Music::seek(20.0f); }, 20.0f);
        EXPECT_TRUE(took);
        sleepSeconds(0.05);
        expectRealTime(sought, readPosition(), "a seek past the end runs on from there");
        Music::shutdown();
    }
}

TEST_F(ConsumingOutput, ALoopingPieceHasNoEnd)
{
    for (const char* name : {"sine-mono.mp3", "sine-stereo.ogg"}) {
        SCOPED_TRACE(name);
        startMusic();
        ASSERT_TRUE(Music::load(fixture(name)));
        const float length = Music::getLength();
        Music::setLoop(0.0f, 1e9f);
        Music::play();
        const double wall0 = wallSeconds();
        float last = Music::getPosition();
        float largest = last;
        bool wrapped = false;
        while (!wrapped && wallSeconds() - wall0 < 60.0) {
            sleepSeconds(0.002);
            const float now = Music::getPosition();
            largest = std::max(largest, now);
            wrapped = now < last - 0.5f;
            last = now;
        }
        EXPECT_TRUE(wrapped) << "never went back to the start";
        EXPECT_LE(largest, length);
        Music::shutdown();
    }
}

TEST(Music, FallsBackToTheDummyDriver)
{
    const TestSupport::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    Music::init();
    ASSERT_TRUE(Music::load(fixture("sine-mono.mp3")));
    Music::play();
    const float start = Music::getPosition();
    EXPECT_TRUE(waitUntil([start] { return Music::getPosition() - start > 0.1f; })) << "the position does not move";
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    Music::shutdown();
}

// Without a sound card the default output fails to open, and the dummy
// driver takes over; the sound library must not print its own failure.
TEST(Music, OpeningTheOutputPrintsNothing)
{
    const TestSupport::ScopedEnv driver("SDL_AUDIODRIVER");
    testing::internal::CaptureStderr();
    Music::init();
    const std::string printed = testing::internal::GetCapturedStderr();
    Music::shutdown();
    EXPECT_EQ(printed, "");
}

// A clock that only the test moves, read on the audio thread too.
std::atomic<double> s_testTime{0.0};

double testTime()
{
    return s_testTime.load();
}

// A player on SDL's dummy driver, under a clock the test advances: 4 s of
// counting frames at 8 kHz mono, so a sample tells its frame.
class DummyDriverClock : public testing::Test {
protected:
    static constexpr int kRate = 8000;
    static constexpr std::int64_t kLength = 4 * kRate;

    void SetUp() override
    {
        s_testTime = 1000.0;
        Music::Device::setClock(&testTime);
        m_device = Music::Device::open();
        ASSERT_TRUE(m_device);
        ASSERT_TRUE(m_device->keepsClockTime());
        auto decoder = std::make_unique<MusicTest::CountingDecoder>(kRate, 1, kLength);
        m_decoder = decoder.get();
        m_player.setDevice(m_device.get());
        ASSERT_TRUE(m_player.load(std::move(decoder)));
    }
    void TearDown() override
    {
        // Every device is closed before the clock goes back to the counter.
        m_player.setDevice(nullptr);
        m_player.unload();
        m_device.reset();
        Music::Device::setClock(nullptr);
    }

    const TestSupport::ScopedEnv m_driver{"SDL_AUDIODRIVER", "dummy"};
    std::unique_ptr<Music::Device> m_device;
    Music::Player m_player;
    MusicTest::CountingDecoder* m_decoder = nullptr;
};

// However the driver takes its buffers, the position is the clock's from
// where playing started, and the decoder and the heard samples are there
// too: nothing is decoded ahead of it, nothing lags.
TEST_F(DummyDriverClock, ThePositionAndTheDecoderKeepTheClocksTime)
{
    using Action = std::function<void(Music::Player&)>;
    const Action none = [](Music::Player&) {};
    const Action pause = [](Music::Player& player) { player.togglePause(); };
    const auto seek = [](float seconds) { return [seconds](Music::Player& player) { player.seek(seconds); }; };
    struct Step {
        const char* name;
        Action action;
        double advance;  // seconds the clock moves after the action
        double position; // then read
        bool playing;
        bool pastEnd;
    };
    const Step steps[] = {
        {"play", [](Music::Player& player) { player.play(); }, 0.5, 0.5, true, false},
        // Steps of a part of a frame: nothing is pulled before the clock
        // has passed the whole frame.
        {"a third of a frame more", none, 0.00004, 0.5, true, false},
        {"past the next frame", none, 0.0001, 0.500125, true, false},
        {"a seek, as to a track's start", seek(2.0f), 0.25, 2.25, true, false},
        {"pause", pause, 1.0, 2.25, false, false},
        {"a seek while paused", seek(3.0f), 0.5, 3.0, false, false},
        {"resume", pause, 0.25, 3.25, true, false},
        {"stop", [](Music::Player& player) { player.stop(); }, 0.5, 3.25, false, false},
        {"play again", [](Music::Player& player) { player.play(); }, 0.125, 0.125, true, false},
        {"across the end", seek(3.5f), 0.75, 4.25, false, true},
        {"on past the end", none, 0.5, 4.75, false, true},
        {"pause past the end", pause, 0.5, 4.75, false, true},
        {"resume past the end", pause, 0.25, 5.0, false, true},
        {"a seek back into the piece", seek(1.0f), 0.5, 1.5, true, false},
        {"a loop, once round", [](Music::Player& player) { player.setLoop(0.5f, 1.0f); }, 0.75, 0.75, true, false},
        {"twenty times round", none, 10.0, 0.75, true, false},
        // From the start, through where the loop ended, and round the whole
        // piece's end: clearing the loop leaves the piece looping whole.
        {"the loop cleared", [](Music::Player& player) { player.clearLoop(); }, 1.5, 1.5, true, false},
        {"round the piece's end", none, 3.0, 0.5, true, false},
    };
    std::vector<float> window(Music::Channel::kWindowSize);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.action(m_player);
        s_testTime = s_testTime.load() + step.advance;
        EXPECT_NEAR(m_player.getPosition(), step.position, 1e-5);
        EXPECT_EQ(m_player.isPastEnd(), step.pastEnd);
        const Music::DeviceLock lock(m_device.get());
        Music::Channel& channel = *m_player.getChannel();
        EXPECT_EQ(channel.isPlaying(), step.playing);
        const std::int64_t frame = step.pastEnd ? kLength : std::llround(step.position * kRate);
        EXPECT_EQ(m_decoder->getPosition(), frame) << "where the decoder stands";
        if (step.playing) {
            channel.copyHeardWindow(Music::Device::now(), window.data());
            EXPECT_EQ(window.back(), static_cast<float>(frame - 1) / 32768.0f) << "the last sample heard";
        }
    }
}

struct OutputCase {
    const char* name;
    const char* driver; // SDL_AUDIODRIVER
    const char* current; // the driver that plays; null for none
    // What Music::outputProblem says; empty when the output asked for opened.
    const char* problem;
    // SDL_DISKAUDIOFILE in place of one the disk driver can write.
    const char* diskFile = nullptr;
    // Every open fails, the dummy driver's too (Device::setOpenFault).
    bool openFault = false;
};

void PrintTo(const OutputCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "driver", std::string(c.driver));
}

// An output that cannot be opened gives way to the dummy driver, which keeps
// time by the clock, and the music says why, with SDL's reason as the open
// gave it, in one line; an output that opens, the dummy driver asked for
// among them, says nothing. Where not even the dummy driver opens, the
// position keeps the clock's time all the same, and the line is the same.
class OutputProblem : public testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override
    {
        s_testTime = 1000.0;
        Music::Device::setClock(&testTime);
        Music::Device::setOpenFault(GetParam().openFault);
    }
    // Every device is closed in the test's body, before the clock goes back.
    void TearDown() override
    {
        Music::Device::setOpenFault(false);
        Music::Device::setClock(nullptr);
    }

    // Where the disk driver writes, for its row.
    const DiskOutput m_disk;
    const TestSupport::ScopedEnv m_file{"SDL_DISKAUDIOFILE",
                                        GetParam().diskFile ? GetParam().diskFile : m_disk.file().c_str()};
    const TestSupport::ScopedEnv m_driver{"SDL_AUDIODRIVER", GetParam().driver};
};

TEST_P(OutputProblem, SaysWhyTheDummyDriverStandsIn)
{
    const OutputCase& c = GetParam();
    // A reason said before the open is not the open's.
    SDL_SetError("an older error");
    Music::init();
    if (c.current) {
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), c.current);
    } else {
        ASSERT_EQ(SDL_GetCurrentAudioDriver(), nullptr) << "an output opened";
    }
    EXPECT_EQ(Music::outputProblem(), c.problem);
    ASSERT_TRUE(Music::load(fixture("sine-stereo.ogg")));
    EXPECT_EQ(Music::outputProblem(), c.problem) << "a piece attached changes what the output said";
    Music::play();
    if (!c.current || std::strcmp(c.current, "dummy") == 0) {
        s_testTime = s_testTime.load() + 0.5;
        EXPECT_NEAR(Music::getPosition(), 0.5, 1e-5) << "the position does not keep the clock's time";
        // A show of 2 s over the 0.8 s piece ends on time: past the piece
        // the position goes on by the clock.
        s_testTime = s_testTime.load() + 1.5;
        EXPECT_NEAR(Music::getPosition(), 2.0, 1e-5) << "the show does not end on time";
    }
    Music::shutdown();
    EXPECT_EQ(Music::outputProblem(), "") << "without an output";
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, OutputProblem,
    testing::Values(OutputCase{"UnknownDriver", "nosuchdriver", "dummy",
                               "no audio output can be opened (Audio target 'nosuchdriver' not available); the "
                               "show keeps time by the clock, without sound"},
                    // SDL quotes the name as it is; the player's print shows it escaped.
                    OutputCase{"DriverNameOfTwoLines", "no\nsuch", "dummy",
                               "no audio output can be opened (Audio target 'no\nsuch' not available); the "
                               "show keeps time by the clock, without sound"},
                    // The audio system starts and the device does not open.
                    OutputCase{"DiskFileThatCannotBeMade", "disk", "dummy",
                               "no audio output can be opened (Couldn't open /nonexistent/output.raw); the "
                               "show keeps time by the clock, without sound",
                               "/nonexistent/output.raw"},
                    OutputCase{"NoneOpensNotEvenTheDummy", "dummy", nullptr,
                               "no audio output can be opened (Couldn't create audio thread); the show keeps "
                               "time by the clock, without sound",
                               nullptr, true},
                    OutputCase{"Dummy", "dummy", "dummy", ""}, OutputCase{"Disk", "disk", "disk", ""}),
    TestSupport::CaseName());

// Both ways of keeping time: the callback converts on a consuming output
// and pulls to the clock on the dummy driver.
class AudioCallback : public testing::TestWithParam<const char*> {};

// Allocations counted while the work runs armed on a thread of its own.
int countedOnAnotherThread(const std::function<void()>& work)
{
    s_audioThreadAllocations = 0;
    s_armed = true;
    std::thread(work).join();
    s_armed = false;
    return s_audioThreadAllocations.load();
}

TEST_P(AudioCallback, DoesNotAllocate)
{
    // The count sees the C allocator called here and from inside a shared
    // library (the C library's strdup takes malloc as any library does); the
    // pointers keep the compiler from leaving the calls out.
    void* (*volatile cMalloc)(std::size_t) = &std::malloc;
    void* (*volatile cCalloc)(std::size_t, std::size_t) = &std::calloc;
    void* (*volatile cRealloc)(void*, std::size_t) = &std::realloc;
    char* (*volatile cStrdup)(const char*) = &strdup;
    ASSERT_GE(countedOnAnotherThread([&] { std::free(cMalloc(16)); }), 1) << "malloc goes uncounted";
    ASSERT_GE(countedOnAnotherThread([&] { std::free(cCalloc(4, 4)); }), 1) << "calloc goes uncounted";
    ASSERT_GE(countedOnAnotherThread([&] { std::free(cRealloc(nullptr, 16)); }), 1) << "realloc goes uncounted";
    ASSERT_GE(countedOnAnotherThread([&] { std::free(cStrdup("library")); }), 1) << "a library's malloc goes uncounted";

    const DiskOutput disk;
    const TestSupport::ScopedEnv driver("SDL_AUDIODRIVER", GetParam());
    SDL_GetOriginalMemoryFunctions(&s_malloc, &s_calloc, &s_realloc, &s_free);
    ASSERT_EQ(SDL_SetMemoryFunctions(&countingMalloc, &countingCalloc, &countingRealloc, s_free), 0);
    // 44.1 kHz mono, mixed to stereo; 22.05 kHz stereo, resampled too.
    for (const char* name : {"sine-mono.mp3", "sine-stereo.ogg"}) {
        Music::init();
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), GetParam());
        ASSERT_TRUE(Music::load(fixture(name)));
        // A loop wrap and the converter's work are inside the window.
        Music::setLoop(0.1f, 0.3f);
        Music::play();
        // The first callbacks have run before the count starts.
        ASSERT_TRUE(waitUntil([] { return Music::getPosition() >= 0.1f; })) << name << ": nothing is heard";
        s_audioThreadAllocations = 0;
        s_armed = true;
        // The heard position steps back at each wrap; the second one was
        // decoded after the count started, whenever the callbacks came.
        int wraps = 0;
        float last = Music::getPosition();
        const bool wrapped = waitUntil([&] {
            const float now = Music::getPosition();
            wraps += now < last - 0.05f ? 1 : 0;
            last = now;
            return wraps >= 2;
        });
        s_armed = false;
        EXPECT_TRUE(wrapped) << name << ": the loop did not wrap";
        EXPECT_EQ(s_audioThreadAllocations.load(), 0) << name;
        Music::shutdown();
    }
    SDL_SetMemoryFunctions(s_malloc, s_calloc, s_realloc, s_free);
}

INSTANTIATE_TEST_SUITE_P(Drivers, AudioCallback, testing::Values("disk", "dummy"),
                         [](const testing::TestParamInfo<const char*>& driver) { return std::string(driver.param); });

struct ToneCase {
    int rate;
    int channels;
    double seconds;
    // A real file of a 1000 Hz sine, decoded as a package's music is; null
    // for a computed one.
    const char* file = nullptr;
};

std::ostream& operator<<(std::ostream& out, const ToneCase& tone)
{
    out << tone.rate << " Hz, " << tone.channels << " channels, " << tone.seconds << " s";
    if (tone.file)
        out << ", " << tone.file;
    return out;
}

class ConsumingOutputTone : public testing::TestWithParam<ToneCase> {};

// The output keeps the source's phase from one buffer to the next: a tone
// stored at any rate comes out at its own pitch over its whole length.
TEST_P(ConsumingOutputTone, ComesOutAtItsOwnPitch)
{
    const ToneCase tone = GetParam();
    constexpr double kFrequency = 1000.0;
    // The piece decodes from these bytes while it plays: they outlive it.
    std::string bytes;
    // A millisecond between buffers: about twenty times real time.
    DiskPlayer disk("1");
    ASSERT_TRUE(disk.opened());
    std::unique_ptr<Music::Decoder> decoder;
    if (tone.file) {
        bytes = TestSupport::readFile(std::string(TAVRO_TEST_DATA_DIR) + "/" + tone.file);
        std::string problem;
        decoder = Music::Decoder::open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &problem);
        ASSERT_TRUE(decoder) << problem;
        ASSERT_EQ(decoder->getRate(), tone.rate);
        ASSERT_EQ(decoder->getChannels(), tone.channels);
    } else {
        decoder = std::make_unique<MusicTest::ToneDecoder>(tone.rate, tone.channels, tone.seconds, kFrequency);
    }
    ASSERT_TRUE(disk.m_player.load(std::move(decoder)));
    ASSERT_TRUE(disk.playToTheEnd()) << "the tone does not end";

    const std::vector<std::int16_t> samples = TestSupport::readStereo16(disk.m_output.file());
    const std::int64_t start = TestSupport::firstLoudFrame(samples);
    ASSERT_GE(start, 0) << "no tone was written";
    const auto toneFrames = static_cast<std::int64_t>(tone.seconds * 44100.0);
    ASSERT_LE(2 * (start + toneFrames), static_cast<std::int64_t>(samples.size()));
    // The threshold and the converter's filter move each end by a frame or two.
    EXPECT_NEAR(static_cast<double>(TestSupport::lastLoudFrame(samples) - start + 1), static_cast<double>(toneFrames),
                0.003 * 44100.0)
        << "the tone did not last its length";
    // Clear of the filter's start and end. A file's coding noise moves its
    // zero crossings by a part of a frame.
    const std::int64_t from = start + 2048;
    const std::int64_t to = start + toneFrames - 2048;
    const double tolerance = tone.file ? 1e-4 : 2e-5;
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(TestSupport::sineFrequency(samples, channel, from, to, 44100.0) / kFrequency, 1.0, tolerance)
            << "channel " << channel;
}

INSTANTIATE_TEST_SUITE_P(Rates, ConsumingOutputTone,
                         testing::Values(ToneCase{48000, 2, 3.0}, ToneCase{48000, 1, 3.0}, ToneCase{32000, 2, 3.0},
                                         ToneCase{32000, 1, 3.0}, ToneCase{44100, 2, 3.0}, ToneCase{22050, 1, 3.0},
                                         ToneCase{96000, 2, 3.0}, ToneCase{48000, 6, 3.0}, ToneCase{8000, 2, 3.0},
                                         // The lowest and the highest rate the output converts.
                                         ToneCase{8000, 2, 1.5, "tone-8k.ogg"}, ToneCase{8000, 1, 1.5, "tone-8k.mp3"},
                                         ToneCase{192000, 1, 0.5, "tone-192k.ogg"}));

// The position is what the output has taken since the play: read under the
// device's lock, it lies within a few buffers of the frames written, at
// any pace of the output, over seconds of play. The output runs at five
// times real time, so the heard position, which moves with the clock
// between buffers, lags it at most by its smoothing's limit.
TEST(ConsumingOutputPosition, IsWhatTheOutputHasTaken)
{
    for (const int rate : {48000, 32000, 44100}) {
        SCOPED_TRACE(rate);
        DiskPlayer disk("5");
        ASSERT_TRUE(disk.opened());
        ASSERT_TRUE(disk.m_player.load(std::make_unique<MusicTest::ToneDecoder>(rate, 2, 60.0, 1000.0)));
        std::int64_t playedAt = 0;
        {
            const Music::DeviceLock lock(disk.m_device.get());
            disk.m_player.play();
            playedAt = disk.m_output.framesWritten();
        }
        // The written count lags the buffers handed out by one, and the file
        // one more; the play's first buffer may come one after.
        constexpr std::int64_t kBuffers = 3 * Music::Device::kBufferFrames;
        const double lagLimit = 0.25 * 44100.0;
        Music::Channel& channel = *disk.m_player.getChannel();
        std::int64_t taken = 0;
        double largestLead = -1e9;
        double largestLag = -1e9;
        ASSERT_TRUE(waitUntil([&] {
            const Music::DeviceLock lock(disk.m_device.get());
            taken = disk.m_output.framesWritten() - playedAt;
            const double heard = static_cast<double>(channel.getHeardFrame(Music::Device::now())) * 44100.0 / rate;
            largestLead = std::max(largestLead, heard - static_cast<double>(taken));
            largestLag = std::max(largestLag, static_cast<double>(taken) - heard);
            return taken > 6 * 44100;
        })) << "the output takes nothing";
        EXPECT_LE(largestLead, static_cast<double>(kBuffers)) << "the position runs ahead of the output";
        EXPECT_LE(largestLag, lagLimit + static_cast<double>(kBuffers)) << "the position lags the output";
    }
}

}
