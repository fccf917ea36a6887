#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _SDL_AudioStream;
struct SRC_STATE_tag;

namespace Music {

class Channel;

// Platform code. The platform side of the music: an SDL2 audio output at 44.1 kHz stereo
// 16-bit that pulls source frames from the attached channel, mixes them to
// stereo with an SDL audio stream and converts their rate with libsamplerate,
// which keeps its phase from one call to the next: output frame n stands for
// source frame n times the ratio of the rates, over a piece of any length.
// Every call is made on the window's thread.
//
// SDL's dummy driver takes its buffers slower than real time, the more so the
// busier the machine, so on it the device keeps time by now() instead: the channel is pulled to
// the frame that now() has reached since the last flush, by the callback and
// whenever the lock is taken, and nothing is pulled ahead of it. A piece
// whose converter cannot be made (memory short) keeps time so on any output,
// unconverted and unheard: the output is given silence. Where not even the
// dummy driver opens, the device has no output and keeps time so too.
class Device {
public:
    static constexpr int kRate = 44100;
    static constexpr int kOutputChannels = 2;
    static constexpr int kBufferFrames = 1024;

    // The default output, or SDL's dummy driver when that cannot be opened;
    // without an output when neither opens.
    static std::unique_ptr<Device> open();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The channel (borrowed, may be null) that the device pulls from from now
    // on; it must stay alive until it is detached. Takes the lock itself.
    // When its converter cannot be made, it keeps time by the clock and
    // converterProblem says why.
    void attach(Channel* channel);
    // Drops converted audio not yet delivered, after a jump of the channel;
    // a device that keeps time by the clock counts its frames from here.
    // Call under the lock.
    void flush();

    // On a device that keeps time by the clock, lock first pulls the
    // channel to the clock's present, so what is read under it is current.
    void lock();
    void unlock();

    // Seconds of a monotonic clock (the performance counter), the clock of
    // the heard position.
    static double now();
    // A test puts a clock that it advances in the counter's place (null
    // gives the counter back). It is read on the audio thread too; close
    // every device first, as a device's count of frames jumps with the clock.
    using Clock = double (*)();
    static void setClock(Clock clock);

    // The attached piece (or, without one, the driver) keeps time by now(),
    // not by what the output takes: on SDL's dummy driver or without an
    // output, and for a piece whose converter cannot be made.
    bool keepsClockTime() const { return m_clockTime; }
    // Why the attached piece's converter cannot be made, in the system's
    // words; empty when it was made, is not needed, or no piece is attached.
    const std::string& converterProblem() const { return m_converterProblem; }
    // Why the dummy driver stands in, or no output where it does not open
    // either, with SDL's reason as it said it; empty when the output first
    // asked for opened (the dummy driver among them).
    const std::string& outputProblem() const { return m_outputProblem; }

    // For tests: the part of the converter whose making fails, as it does
    // when memory is short, at every attach from now on (None gives back the
    // real ones). The stream failing, the resampler is never made.
    enum class ConverterFault { None, Stream, Resampler };
    static void setConverterFault(ConverterFault fault);
    // For tests: every open of an output from now on fails, the dummy
    // driver's too, as when the audio thread cannot be made (false gives
    // the real opens back).
    static void setOpenFault(bool fails);

private:
    Device() = default;
    void start();
    static void callback(void* user, std::uint8_t* out, int bytes);
    void fill(std::uint8_t* out, int bytes);
    // Stereo output frames made into out, at most frames.
    int convert(std::int16_t* out, int frames);
    // The next source frames, mixed to stereo at the source's rate; false
    // when the mixer gives nothing.
    bool mixMore();
    void pullToClock(double now);
    // The stream and, when the rates differ, the resampler for channel;
    // false, with m_converterProblem said, when one cannot be made.
    bool makeConverter(const Channel& channel);

    std::uint32_t m_id = 0; // SDL_AudioDeviceID, 0 without an output
    bool m_ownsSubsystem = false;
    bool m_driverClock = false; // the dummy driver
    bool m_clockTime = false;   // the attached piece's way
    std::string m_converterProblem;
    std::string m_outputProblem;
    Channel* m_channel = nullptr;
    // Channels to stereo float at the source's rate; the resampler takes it
    // to the output's rate (none when the rates agree).
    _SDL_AudioStream* m_stream = nullptr;
    SRC_STATE_tag* m_resampler = nullptr;
    double m_ratio = 1.0; // output frames a source frame
    // The channel's timeline at the last flush, and the frames the converter
    // has delivered since, or the clock's reading then.
    std::uint64_t m_streamStart = 0;
    std::int64_t m_outputFrames = 0;
    double m_clockStart = 0.0;
    std::vector<std::int16_t> m_pullBuffer;
    // Mixed frames not yet resampled, from m_mixedOffset on.
    std::vector<float> m_mixed;
    int m_mixedOffset = 0;
    int m_mixedFrames = 0;
    std::vector<float> m_resampled;
};

// Holds the device lock for a scope; does nothing without a device.
class DeviceLock {
public:
    explicit DeviceLock(Device* device) : m_device(device)
    {
        if (m_device)
            m_device->lock();
    }
    ~DeviceLock()
    {
        if (m_device)
            m_device->unlock();
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    Device* m_device;
};

}
