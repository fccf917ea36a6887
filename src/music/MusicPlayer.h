#pragma once

#include "core/Spectrum.h"
#include "music/MusicChannel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Music {

class Device;
class Decoder;
class SpectrumAnalyser;

// The state behind the module's free operations: the channel, the loop, the
// remembered position and the pause. Works with or without a device; with
// one, every change of the channel is made under its lock.
class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The device (borrowed, may be null) that plays the channel from now on.
    void setDevice(Device* device);

    // Frees the channel held before, then makes one from the decoder (none
    // for null); clears the loop and the remembered position. Returns whether
    // a channel was made.
    bool load(std::unique_ptr<Decoder> decoder);
    void unload();
    // Null when nothing is loaded. Pull from it by hand only without a device.
    Channel* getChannel() { return m_channel.get(); }

    void play();
    bool stop();
    bool togglePause();
    bool seek(float seconds);
    float getPosition() const;
    float getLength() const;
    void setLoop(float start, float end);
    void clearLoop();

    // The spectrum of the heard position into out; false, leaving out as it
    // was, when nothing plays.
    bool fetchSpectrum(SpectrumArray& out);

    // Byte positions; 0 when unset.
    std::int64_t getRememberedPosition() const { return m_remembered; }
    std::int64_t getLoopStart() const { return m_loopStart; }
    std::int64_t getLoopEnd() const { return m_loopEnd; }
    bool isPaused() const { return m_paused; }

private:
    // Sets the position under the lock and drops what the device converted
    // ahead of it.
    bool setPosition(std::int64_t bytes);
    void flush();

    Device* m_device = nullptr;
    std::unique_ptr<Channel> m_channel;
    std::int64_t m_loopStart = 0;
    std::int64_t m_loopEnd = 0;
    std::int64_t m_remembered = 0;
    bool m_hasRemembered = false;
    bool m_paused = false;
    std::unique_ptr<SpectrumAnalyser> m_analyser;
    std::array<float, Channel::kWindowSize> m_window{};
};

}
