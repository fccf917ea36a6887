#pragma once

#include "core/FrequencyBands.h"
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
//
// While no channel is loaded the position is a silent clock instead, so that
// a show without music still runs: play starts it at 0, stop and the pause
// hold it, seek sets it, and it advances in real time (the performance
// counter). Loading and unloading leave it held at 0. Once a loaded piece
// has been heard to an end it came to by itself, the position goes on from
// there on the same clock, so a show longer than its music still ends;
// stop, the pause and seeks past the piece act on the clock then, while a
// seek (or a loop) into the piece plays it again from there. A seek past the
// end of a piece that does not loop goes to the clock at once, heard end or
// not, so a track may start after its music.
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
    float getPosition();
    float getLength() const;
    void setLoop(float start, float end);
    void clearLoop();

    // The spectrum of the heard position into out; false, leaving out as it
    // was, when nothing plays.
    bool fetchSpectrum(SpectrumArray& out);

    // The silent clock's reading in seconds, whether or not a channel is loaded.
    double getClockPosition() const;
    bool isClockRunning() const { return m_clockRunning; }
    // The position is the silent clock's, past the end of the loaded piece.
    bool isPastEnd() const { return m_pastEnd; }

    // Byte positions; 0 when unset.
    std::int64_t getRememberedPosition() const { return m_remembered; }
    std::int64_t getLoopStart() const { return m_loopStart; }
    std::int64_t getLoopEnd() const { return m_loopEnd; }
    bool isPaused() const { return m_paused; }

private:
    // Sets the position under the lock and drops what the device converted
    // ahead of it.
    bool setPosition(std::int64_t bytes);
    // setPosition, and a piece that stopped by itself plays on from there
    // unless paused.
    bool moveTo(std::int64_t bytes);
    void flush();
    // Under the lock: once the piece is heard to its end, the clock takes
    // over from there.
    void catchEnd();

    // Under the lock: the piece falls silent and the clock reads seconds
    // from now on, running if the show was playing.
    void passEnd(double seconds);

    void resetClock();
    // Starts or holds the clock at its current reading.
    void runClock(bool run);
    // Starts or holds the clock at seconds.
    void setClock(double seconds, bool run);

    Device* m_device = nullptr;
    std::unique_ptr<Channel> m_channel;
    std::int64_t m_loopStart = 0;
    std::int64_t m_loopEnd = 0;
    std::int64_t m_remembered = 0;
    bool m_hasRemembered = false;
    bool m_paused = false;
    bool m_pastEnd = false;
    // The clock reads m_clockBase, plus the time since m_clockSince while it runs.
    double m_clockBase = 0.0;
    double m_clockSince = 0.0;
    bool m_clockRunning = false;
    std::unique_ptr<SpectrumAnalyser> m_analyser;
    std::array<float, Channel::kWindowSize> m_window{};
};

}
