#pragma once

#include "music/MusicChannel.h"
#include "music/MusicDevice.h"
#include "music/MusicPlayer.h"

#include "TestSupport.h"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

namespace MusicTest {

// Seconds of SDL's performance counter, the clock the music's position is
// made from.
inline double wallSeconds()
{
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
}

inline void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// How long a wait for the audio thread may last: its callbacks come late on a
// loaded machine, but they come.
constexpr double kPatience = 30.0;

// Polls until the condition holds; false when it did not within kPatience.
inline bool waitUntil(const std::function<bool()>& condition)
{
    const double end = wallSeconds() + kPatience;
    while (!condition()) {
        if (wallSeconds() > end)
            return false;
        sleepSeconds(0.001);
    }
    return true;
}

// SDL's disk driver, the nearest stand-in for a sound card: it takes the
// output's buffers at its own pace (a buffer's length between them, or the
// delay given in milliseconds) and writes them to a file.
class DiskOutput {
public:
    explicit DiskOutput(const char* delay = nullptr) : m_delay("SDL_DISKAUDIODELAY", delay) {}

    const std::filesystem::path& file() const { return m_file; }
    // Output frames written so far (stereo 16-bit at 44.1 kHz).
    std::int64_t framesWritten() const
    {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(m_file, error);
        return error ? 0 : static_cast<std::int64_t>(bytes) / 4;
    }

private:
    TestSupport::TempDir m_folder;
    std::filesystem::path m_file = m_folder.file("output.raw");
    TestSupport::ScopedEnv m_driver{"SDL_AUDIODRIVER", "disk"};
    TestSupport::ScopedEnv m_path{"SDL_DISKAUDIOFILE", m_file.c_str()};
    TestSupport::ScopedEnv m_delay;
};

// A music player on SDL's disk driver.
class DiskPlayer {
public:
    explicit DiskPlayer(const char* delay) : m_output(delay)
    {
        m_device = Music::Device::open();
        if (m_device)
            m_player.setDevice(m_device.get());
    }
    ~DiskPlayer() { close(); }
    DiskPlayer(const DiskPlayer&) = delete;
    DiskPlayer& operator=(const DiskPlayer&) = delete;

    bool opened() const { return m_device && !m_device->keepsClockTime(); }
    // Closing the device writes out what the driver holds.
    void close()
    {
        m_player.setDevice(nullptr);
        m_player.unload();
        m_device.reset();
    }

    // Plays the loaded piece to its end and on until what the resampler
    // held back is written too, then closes; false when it does not end.
    bool playToTheEnd()
    {
        m_player.play();
        std::int64_t ended = -1;
        const bool wrote = waitUntil([&] {
            if (ended < 0) {
                const Music::DeviceLock lock(m_device.get());
                if (m_player.getChannel()->hasEnded())
                    ended = m_output.framesWritten();
                return false;
            }
            return m_output.framesWritten() > ended + 8 * Music::Device::kBufferFrames;
        });
        close();
        return wrote;
    }

    const DiskOutput m_output;
    std::unique_ptr<Music::Device> m_device;
    Music::Player m_player;
};

}
