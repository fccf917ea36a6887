// Loads arbitrary bytes as music and decodes a few seconds of them, with a
// loop and seeks, as the audio callback would.
#include "music/MusicChannel.h"
#include "music/MusicDecoder.h"
#include "music/MusicAnalyser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size heap copy, so any read past the bytes is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    auto decoder = Music::Decoder::open(bytes.data(), bytes.size());
    if (!decoder)
        return 0;
    Music::Channel channel(std::move(decoder));
    const std::int64_t length = channel.getLengthBytes();
    channel.setLoopFlag(true);
    channel.setLoopSync(length / 2, length / 4);
    channel.play(true);
    std::vector<std::int16_t> buffer(1024 * static_cast<std::size_t>(channel.getChannels()));
    const std::size_t pulls = static_cast<std::size_t>(channel.getRate()) * 3 / 1024;
    for (std::size_t i = 0; i < pulls; ++i) {
        channel.pull(buffer.data(), 1024);
        if (i == pulls / 2)
            channel.setPositionBytes(length / 3);
    }
    std::vector<float> window(Music::Channel::kWindowSize);
    channel.copyHeardWindow(0.0, window.data());
    static Music::SpectrumAnalyser analyser;
    Music::SpectrumArray spectrum{};
    analyser.analyse(window.data(), spectrum);
    return 0;
}
