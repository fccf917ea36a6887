// Platform code: SDL2 audio output for the music.
#include "music/MusicDevice.h"

#include "music/MusicChannel.h"
#include "music/MusicDecoder.h"

#include <SDL.h>
#include <dlfcn.h>
#include <samplerate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace Music {

namespace {

// Source frames handed to the converter at a time.
constexpr int kPullFrames = 1024;
constexpr int kOutputFrameBytes = Device::kOutputChannels * 2;
constexpr int kMixedFrameBytes = Device::kOutputChannels * static_cast<int>(sizeof(float));

std::atomic<Device::Clock> s_clock{nullptr};
std::atomic<Device::ConverterFault> s_converterFault{Device::ConverterFault::None};
std::atomic<bool> s_openFault{false};
// libsamplerate's code for a failed allocation, which its header keeps to
// itself (SRC_ERR_MALLOC_FAILED).
constexpr int kResamplerMallocFailed = 1;

bool isCurrentDriver(const char* name)
{
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && std::strcmp(driver, name) == 0;
}

// libasound's error handler and its setter, as its header declares them.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card, ALSA prints its failed look-ups of the card on
// standard error while SDL opens the default output, before SDL reports the
// failure and the dummy driver takes over. Its handler is quiet for that
// open only; null gives ALSA its default handler back.
class QuietAlsa {
public:
    QuietAlsa()
    {
        if (!isCurrentDriver("alsa"))
            return;
        // SDL's ALSA driver has the library loaded by now: this only finds it.
        m_library = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!m_library)
            return;
        *reinterpret_cast<void**>(&m_set) = dlsym(m_library, "snd_lib_error_set_handler");
        if (m_set)
            m_set(&ignoreAlsaError);
    }
    ~QuietAlsa()
    {
        if (m_set)
            m_set(nullptr);
        if (m_library)
            dlclose(m_library);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    void* m_library = nullptr;
    SetAlsaErrorHandler m_set = nullptr;
};

// SDL_OpenAudioDevice, or its failure to make the audio thread under the
// test's fault.
SDL_AudioDeviceID openDevice(const SDL_AudioSpec& want)
{
    if (s_openFault.load()) {
        SDL_SetError("Couldn't create audio thread");
        return 0;
    }
    return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

}

std::unique_ptr<Device> Device::open()
{
    std::unique_ptr<Device> device(new Device());
    device->start();
    return device;
}

void Device::start()
{
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kOutputChannels;
    want.samples = kBufferFrames;
    want.callback = &Device::callback;
    want.userdata = this;

    std::string reason;
    m_ownsSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (m_ownsSubsystem) {
        const QuietAlsa quiet;
        m_id = openDevice(want);
        if (m_id == 0)
            reason = SDL_GetError();
    } else {
        reason = SDL_GetError();
    }
    if (m_id == 0) {
        // No usable output: the dummy driver stands in, and the position
        // keeps time by the clock.
        if (m_ownsSubsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        m_ownsSubsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (m_ownsSubsystem)
            m_id = openDevice(want);
        if (reason.empty())
            reason = "no reason given";
        m_outputProblem =
            "no audio output can be opened (" + reason + "); the show keeps time by the clock, without sound";
    }
    m_pullBuffer.assign(static_cast<std::size_t>(kPullFrames) * Decoder::kMaxChannels, 0);
    m_mixed.assign(static_cast<std::size_t>(kPullFrames) * kOutputChannels, 0.0f);
    m_resampled.assign(static_cast<std::size_t>(kBufferFrames) * kOutputChannels, 0.0f);
    if (m_id == 0) {
        // Not even the dummy driver opened: without an audio thread the
        // position keeps time by the clock, pulled by the lock alone, or the
        // show would stand on its first frame.
        if (m_ownsSubsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_ownsSubsystem = false;
        m_driverClock = true;
        m_clockTime = true;
        return;
    }
    m_driverClock = isCurrentDriver("dummy");
    m_clockTime = m_driverClock;
    SDL_PauseAudioDevice(m_id, 0);
}

Device::~Device()
{
    if (m_id != 0)
        SDL_CloseAudioDevice(m_id);
    if (m_stream)
        SDL_FreeAudioStream(m_stream);
    if (m_resampler)
        src_delete(m_resampler);
    if (m_ownsSubsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Device::attach(Channel* channel)
{
    lock();
    if (m_stream)
        SDL_FreeAudioStream(m_stream);
    m_stream = nullptr;
    if (m_resampler)
        src_delete(m_resampler);
    m_resampler = nullptr;
    m_channel = channel;
    m_clockTime = m_driverClock;
    m_converterProblem.clear();
    if (channel && !m_clockTime) {
        if (makeConverter(*channel)) {
            // One pass of the callback's work here grows the mixer's
            // buffers, so the callback itself does not allocate; the
            // resampler made its own in src_new.
            const int put = kPullFrames * static_cast<int>(channel->getBytesPerFrame());
            const int capacity = static_cast<int>(m_mixed.size() * sizeof(float));
            for (int i = 0; i < 4; ++i) {
                SDL_AudioStreamPut(m_stream, m_pullBuffer.data(), put);
                while (SDL_AudioStreamGet(m_stream, m_mixed.data(), capacity) > 0) {
                }
            }
        } else {
            // Nothing can take the piece to the output: pulled by nothing it
            // would stand still, and the show would never end.
            m_clockTime = true;
        }
    }
    flush();
    unlock();
}

bool Device::makeConverter(const Channel& channel)
{
    const int rate = channel.getRate();
    const int channels = channel.getChannels();
    m_ratio = static_cast<double>(kRate) / rate;
    const ConverterFault fault = s_converterFault.load();
    std::string reason;
    if (fault == ConverterFault::Stream)
        SDL_OutOfMemory();
    else
        m_stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), rate, AUDIO_F32SYS,
                                      kOutputChannels, rate);
    if (!m_stream) {
        reason = SDL_GetError();
    } else if (rate != kRate) {
        int error = kResamplerMallocFailed;
        if (fault != ConverterFault::Resampler)
            m_resampler = src_new(SRC_SINC_MEDIUM_QUALITY, kOutputChannels, &error);
        if (!m_resampler) {
            const char* said = src_strerror(error);
            reason = said ? said : "";
        }
    }
    if (m_stream && (m_resampler || rate == kRate))
        return true;
    if (m_stream)
        SDL_FreeAudioStream(m_stream);
    m_stream = nullptr;
    if (reason.empty())
        reason = "no reason given";
    m_converterProblem = "the music's converter from " + std::to_string(rate) + " Hz with " +
                         std::to_string(channels) + (channels == 1 ? " channel" : " channels") +
                         " to the output's " + std::to_string(kRate) + " Hz stereo cannot be made (" + reason +
                         "); the show keeps time by the clock, without sound";
    return false;
}

void Device::flush()
{
    if (!m_channel)
        return;
    if (m_stream)
        SDL_AudioStreamClear(m_stream);
    if (m_resampler)
        src_reset(m_resampler);
    m_mixedOffset = 0;
    m_mixedFrames = 0;
    m_streamStart = m_channel->getTimeline();
    m_outputFrames = 0;
    m_clockStart = now();
}

void Device::lock()
{
    if (m_id != 0)
        SDL_LockAudioDevice(m_id);
    if (m_clockTime)
        pullToClock(now());
}

void Device::unlock()
{
    if (m_id != 0)
        SDL_UnlockAudioDevice(m_id);
}

void Device::setClock(Clock clock)
{
    s_clock = clock;
}

void Device::setConverterFault(ConverterFault fault)
{
    s_converterFault = fault;
}

void Device::setOpenFault(bool fails)
{
    s_openFault = fails;
}

double Device::now()
{
    if (const Clock clock = s_clock.load())
        return clock();
    static const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    return static_cast<double>(SDL_GetPerformanceCounter()) / frequency;
}

void Device::callback(void* user, std::uint8_t* out, int bytes)
{
    static_cast<Device*>(user)->fill(out, bytes);
}

void Device::pullToClock(double now)
{
    if (!m_channel)
        return;
    // Frames since the last flush, as a whole number the clock has passed.
    const double frames = std::floor((now - m_clockStart) * m_channel->getRate());
    if (frames > 0.0) {
        const std::uint64_t target = m_streamStart + static_cast<std::uint64_t>(frames);
        // What is pulled is heard at once: nothing goes to an output.
        while (m_channel->getTimeline() < target) {
            const std::uint64_t left = target - m_channel->getTimeline();
            m_channel->pull(m_pullBuffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kPullFrames)));
        }
    }
    m_channel->markPulledHeard(now);
}

bool Device::mixMore()
{
    const int capacity = static_cast<int>(m_mixed.size() * sizeof(float));
    int got = SDL_AudioStreamGet(m_stream, m_mixed.data(), capacity);
    if (got == 0) {
        m_channel->pull(m_pullBuffer.data(), kPullFrames);
        const int put = kPullFrames * static_cast<int>(m_channel->getBytesPerFrame());
        if (SDL_AudioStreamPut(m_stream, m_pullBuffer.data(), put) != 0)
            return false;
        got = SDL_AudioStreamGet(m_stream, m_mixed.data(), capacity);
    }
    m_mixedOffset = 0;
    m_mixedFrames = std::max(got, 0) / kMixedFrameBytes;
    return m_mixedFrames > 0;
}

int Device::convert(std::int16_t* out, int frames)
{
    int made = 0;
    while (made < frames) {
        if (m_mixedFrames == 0 && !mixMore())
            break;
        float* from = m_mixed.data() + static_cast<std::ptrdiff_t>(m_mixedOffset) * kOutputChannels;
        long used = 0;
        long gen = 0;
        if (m_resampler) {
            SRC_DATA data{};
            data.data_in = from;
            data.input_frames = m_mixedFrames;
            data.data_out = m_resampled.data();
            data.output_frames = std::min(frames - made, kBufferFrames);
            data.src_ratio = m_ratio;
            if (src_process(m_resampler, &data) != 0)
                break;
            used = data.input_frames_used;
            gen = data.output_frames_gen;
            from = m_resampled.data();
        } else {
            used = gen = std::min(frames - made, m_mixedFrames);
        }
        // A resampler that neither takes nor gives would spin here.
        if (used == 0 && gen == 0)
            break;
        src_float_to_short_array(from, out + static_cast<std::ptrdiff_t>(made) * kOutputChannels,
                                 static_cast<int>(gen) * kOutputChannels);
        m_mixedOffset += static_cast<int>(used);
        m_mixedFrames -= static_cast<int>(used);
        made += static_cast<int>(gen);
    }
    return made;
}

void Device::fill(std::uint8_t* out, int bytes)
{
    int got = 0;
    if (m_clockTime) {
        pullToClock(now());
    } else if (m_channel && m_stream) {
        const int frames = convert(reinterpret_cast<std::int16_t*>(out), bytes / kOutputFrameBytes);
        got = frames * kOutputFrameBytes;
        // The resampler keeps its phase, so output frame n since the last
        // flush stands for source frame n / ratio after it, whatever it holds
        // back for its filter.
        const double start = static_cast<double>(m_streamStart) + static_cast<double>(m_outputFrames) / m_ratio;
        m_outputFrames += frames;
        m_channel->markHeard(std::llround(start), std::llround(static_cast<double>(frames) / m_ratio), now());
    }
    if (got < bytes)
        std::memset(out + got, 0, static_cast<std::size_t>(bytes - got));
}

}
