#pragma once

#include "music/MusicDecoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Music {

// One playing stream: the decoder, the play state, the loop, and the record of
// what was handed to the output, from which the heard position and the heard
// samples are found. Positions count source frames; byte positions are those
// of 16-bit PCM at the stream's rate and channels.
//
// Not locked itself: when a device pulls from it, every call is made under
// the device lock. Without a device, pull by hand.
class Channel {
public:
    explicit Channel(std::unique_ptr<Decoder> decoder);

    int getRate() const { return m_rate; }
    int getChannels() const { return m_channels; }
    std::int64_t getLength() const { return m_length; }
    std::int64_t getBytesPerFrame() const { return 2 * static_cast<std::int64_t>(m_channels); }

    // Whole frames, truncated; -1 for a negative, non-finite or huge value.
    std::int64_t secondsToBytes(double seconds) const;
    double bytesToSeconds(std::int64_t bytes) const;

    // Restart plays from frame 0; otherwise from where it stands.
    void play(bool restart);
    // Holds at the heard position.
    void stop(double now);
    bool isPlaying() const { return m_playing; }
    // Once a play that stopped by itself (at the stream's end, or where the
    // decoder gave out) has been heard to its last frame: the time (of
    // markHeard's clock) the silence after it began to be heard, and the
    // frame it holds at. False before, and again after play, stop or a
    // position change.
    bool getHeardEnd(double& time, std::int64_t& frame) const;
    // The play stopped by itself, heard to its end or not yet.
    bool hasEnded() const { return m_ended; }

    // Rounds down to a whole frame; false outside [0, length] or when the
    // decoder cannot seek there (the position is then unchanged).
    bool setPositionBytes(std::int64_t bytes);
    std::int64_t getPositionBytes(double now) const { return getHeardFrame(now) * getBytesPerFrame(); }
    std::int64_t getLengthBytes() const { return m_length * getBytesPerFrame(); }

    // On reaching end, the position goes to loop start (to 0 when that fails),
    // seamlessly inside pull. end is a byte position.
    void setLoopSync(std::int64_t endBytes, std::int64_t startBytes);
    void removeLoopSync() { m_loopSync = false; }
    // At the end of the stream, go on from 0 instead of stopping.
    void setLoopFlag(bool loop) { m_loopFlag = loop; }
    bool isLooping() const { return m_loopFlag; }

    // Fills frames interleaved frames at the stream's rate and channels:
    // decoded while playing, silence otherwise. Never allocates.
    void pull(std::int16_t* out, std::size_t frames);
    // Frames handed out by pull so far.
    std::uint64_t getTimeline() const { return m_timeline; }

    // From the device: the pulled frame at timeline index start begins to be
    // heard at time now (seconds), and span frames follow it.
    void markHeard(std::int64_t start, std::int64_t span, double now);
    // From a device that keeps time by a clock: every frame pulled so far has
    // been heard by now, and none waits after them.
    void markPulledHeard(double now);
    // The frame heard at time now: interpolated from the last markHeard, or,
    // while no device has marked anything, the next frame to pull.
    std::int64_t getHeardFrame(double now) const;

    static constexpr std::size_t kWindowSize = 1024;
    // The mono mix (-1 to 1) of the kWindowSize frames that end at the heard
    // position; frames never pulled count as 0.
    void copyHeardWindow(double now, float* out) const;

private:
    struct Segment {
        std::uint64_t timeline;
        std::int64_t position;
        bool advancing;
    };

    void resetOutput(std::int64_t position);
    void addSegment(std::int64_t position, bool advancing);
    // smooth: the device's buffers come at its own pace, and the clock goes
    // on from the interpolated position rather than step.
    void mark(std::int64_t start, std::int64_t span, double now, bool smooth);
    std::size_t decodeSome(std::int16_t* out, std::size_t frames);
    std::int64_t heardOffset(double now) const;

    std::unique_ptr<Decoder> m_decoder;
    int m_rate;
    int m_channels;
    std::int64_t m_length;

    std::int64_t m_position = 0;
    bool m_playing = false;
    // The play stopped by itself; its end is heard once m_endHeard is set.
    bool m_ended = false;
    bool m_endHeard = false;
    double m_endTime = 0.0;
    std::int64_t m_endFrame = 0;
    bool m_loopSync = false;
    bool m_loopFlag = false;
    std::int64_t m_loopStart = 0;
    std::int64_t m_loopEnd = 0;

    std::uint64_t m_timeline = 0;
    static constexpr std::size_t kSegments = 64;
    std::array<Segment, kSegments> m_segments{};
    std::size_t m_segmentCount = 0;
    std::size_t m_segmentNext = 0;

    static constexpr std::size_t kHistory = 16384;
    std::vector<float> m_history;

    bool m_deviceClock = false;
    std::uint64_t m_anchorTimeline = 0;
    std::int64_t m_anchorPosition = 0;
    std::int64_t m_anchorSpan = 0;
    double m_anchorTime = 0.0;
};

}
