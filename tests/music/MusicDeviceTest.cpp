#include "music/Music.h"
#include "music/MusicChannel.h"
#include "music/MusicPlayer.h"

#include "TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>

// Allocations made off the test's own thread while armed, through operator
// new and SDL's allocator: with the main thread asleep, those are the audio
// callback's.
namespace {

std::atomic<bool> s_armed{false};
std::atomic<int> s_audioThreadAllocations{0};
std::thread::id s_mainThread = std::this_thread::get_id();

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

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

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

    Music::play();
    const double wall0 = wallSeconds();
    sleepSeconds(0.1);
    EXPECT_NEAR(Music::getPosition(), wallSeconds() - wall0, 0.01) << "advances in real time from 0";

    Music::seek(5.0f);
    const double wall1 = wallSeconds();
    sleepSeconds(0.1);
    EXPECT_NEAR(Music::getPosition(), 5.0 + (wallSeconds() - wall1), 0.01) << "a seek sets it and it runs on";

    Music::togglePause();
    const float held = Music::getPosition();
    sleepSeconds(0.05);
    EXPECT_EQ(Music::getPosition(), held) << "the pause holds it";
    Music::seek(2.0f);
    EXPECT_EQ(Music::getPosition(), 2.0f) << "a seek during the pause is held too";
    Music::togglePause();
    sleepSeconds(0.05);
    EXPECT_GT(Music::getPosition(), 2.02f);

    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const float before = Music::getPosition();
        Music::seek(bad);
        EXPECT_GE(Music::getPosition(), before) << bad;
        EXPECT_LT(Music::getPosition(), before + 0.01f) << bad;
    }

    Music::stop();
    const float stopped = Music::getPosition();
    sleepSeconds(0.05);
    EXPECT_EQ(Music::getPosition(), stopped);
    Music::play();
    EXPECT_LT(Music::getPosition(), 0.01f) << "play starts again from 0";

    // A piece takes over; a failed load leaves the clock, held at 0.
    Music::init();
    ASSERT_TRUE(Music::load(fixture("sine-stereo.ogg")));
    ASSERT_TRUE(Music::seek(0.5f));
    EXPECT_FLOAT_EQ(Music::getPosition(), 0.5f);
    Core::Ref<Core::Resource> junk(new Core::Resource());
    EXPECT_FALSE(Music::load(junk));
    EXPECT_EQ(Music::getPosition(), 0.0f);
    Music::play();
    sleepSeconds(0.05);
    EXPECT_GT(Music::getPosition(), 0.04f);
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

TEST(Music, PositionAdvancesInRealTimeAndSmoothly)
{
    for (const char* name : {"sine-mono.mp3", "sine-stereo.ogg"}) {
        Music::init();
        ASSERT_TRUE(Music::load(fixture(name)));
        Music::play();
        ASSERT_TRUE(Music::seek(0.1f));
        EXPECT_FLOAT_EQ(Music::getPosition(), 0.1f) << name << ": a seek is heard at once";
        const double wall0 = wallSeconds();
        const float start = Music::getPosition();
        double lastWall = wall0;
        float last = start;
        double largestLead = 0.0;
        float smallestStep = 0.0f;
        while (lastWall - wall0 < 0.4) {
            sleepSeconds(0.0005);
            const float now = Music::getPosition();
            const double wall = wallSeconds();
            // A callback delivers 23 ms of sound at a time; between two reads
            // the position must not move further than the time that passed.
            largestLead = std::max(largestLead, static_cast<double>(now - last) - (wall - lastWall));
            smallestStep = std::min(smallestStep, now - last);
            last = now;
            lastWall = wall;
        }
        EXPECT_NEAR(last - start, lastWall - wall0, 0.06) << name;
        EXPECT_LT(largestLead, 0.004) << name;
        EXPECT_GT(smallestStep, -0.001f) << name;
        Music::shutdown();
    }
}

TEST(Music, UpdateFetchesTheSpectrumOfWhatIsHeard)
{
    Music::init();
    ASSERT_TRUE(Music::load(fixture("sine-mono.mp3")));
    Music::setLoop(0.0f, 1e9f);
    Music::play();
    sleepSeconds(0.15);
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
    sleepSeconds(0.05);
    Music::update();
    EXPECT_EQ(Music::getSpectrum(), kept) << "nothing plays: the last values stay";
    Music::shutdown();
}

TEST(Music, PauseHoldsThePositionAndResumesFromIt)
{
    Music::init();
    ASSERT_TRUE(Music::load(fixture("sine-stereo.ogg")));
    Music::play();
    sleepSeconds(0.1);
    Music::togglePause();
    const float paused = Music::getPosition();
    sleepSeconds(0.1);
    EXPECT_EQ(Music::getPosition(), paused);
    Music::togglePause();
    EXPECT_NEAR(Music::getPosition(), paused, 0.002f);
    sleepSeconds(0.1);
    EXPECT_NEAR(Music::getPosition(), paused + 0.1f, 0.05f);
    Music::shutdown();
}

// A show longer than its music goes on at the music's end in real time; one
// that loops its music stays inside it. Each waits as long as a busy machine
// needs, reading the position all along.
TEST(Music, PastThePiecesEndThePositionGoesOnInRealTime)
{
    for (const char* name : {"sine-mono.mp3", "sine-stereo.ogg"}) {
        SCOPED_TRACE(name);
        Music::init();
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
        Music::shutdown();
    }
}

TEST(Music, ALoopingPieceHasNoEnd)
{
    for (const char* name : {"sine-mono.mp3", "sine-stereo.ogg"}) {
        SCOPED_TRACE(name);
        Music::init();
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
    const char* before = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Music::init();
    ASSERT_TRUE(Music::load(fixture("sine-mono.mp3")));
    Music::play();
    const float start = Music::getPosition();
    sleepSeconds(0.2);
    EXPECT_GT(Music::getPosition() - start, 0.1f);
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    Music::shutdown();
    if (before)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST(Music, TheAudioCallbackDoesNotAllocate)
{
    SDL_GetOriginalMemoryFunctions(&s_malloc, &s_calloc, &s_realloc, &s_free);
    ASSERT_EQ(SDL_SetMemoryFunctions(&countingMalloc, &countingCalloc, &countingRealloc, s_free), 0);
    for (const char* name : {"sine-mono.mp3", "sine-stereo.ogg"}) {
        Music::init();
        ASSERT_TRUE(Music::load(fixture(name)));
        // A loop wrap and the converter's work are inside the window.
        Music::setLoop(0.1f, 0.3f);
        Music::play();
        sleepSeconds(0.1);
        s_audioThreadAllocations = 0;
        s_armed = true;
        sleepSeconds(0.4);
        s_armed = false;
        EXPECT_EQ(s_audioThreadAllocations.load(), 0) << name;
        Music::shutdown();
    }
    SDL_SetMemoryFunctions(s_malloc, s_calloc, s_realloc, s_free);
}

}
