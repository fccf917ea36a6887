// Loads arbitrary bytes as music and pulls a bounded number of frames as the
// audio callback would: from the start, across the loop end, and across the
// end of the stream, with a seek before each of the last two.
#include "music/MusicChannel.h"
#include "music/MusicDecoder.h"
#include "music/MusicAnalyser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// libvorbisfile leaks blocks of a failed open; scripts/lsan.supp suppresses
// them by ov_open_callbacks, which their stacks reach only with the slow
// unwinder. Set here, not for every target: it slows allocation a lot.
extern "C" const char* __lsan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

constexpr std::size_t kPull = 1024;
constexpr int kPullsPerPart = 2;

void pullSome(Music::Channel& channel, std::vector<std::int16_t>& buffer)
{
    for (int i = 0; i < kPullsPerPart; ++i)
        channel.pull(buffer.data(), kPull);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size heap copy, so any read past the bytes is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    auto decoder = Music::Decoder::open(bytes.data(), bytes.size());
    if (!decoder)
        return 0;
    Music::Channel channel(std::move(decoder));
    const std::int64_t length = channel.getLengthBytes();
    const std::int64_t part = static_cast<std::int64_t>(kPull) * kPullsPerPart / 2 * channel.getBytesPerFrame();
    channel.setLoopFlag(true);
    channel.setLoopSync(length / 2, length / 4);
    channel.play(true);
    std::vector<std::int16_t> buffer(kPull * static_cast<std::size_t>(channel.getChannels()));
    pullSome(channel, buffer);
    channel.setPositionBytes(length / 2 - part);
    pullSome(channel, buffer);
    channel.setPositionBytes(length - part);
    pullSome(channel, buffer);
    std::vector<float> window(Music::Channel::kWindowSize);
    channel.copyHeardWindow(0.0, window.data());
    static Music::SpectrumAnalyser analyser;
    Music::SpectrumArray spectrum{};
    analyser.analyse(window.data(), spectrum);
    return 0;
}
