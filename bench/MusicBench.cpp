// Loading five-minute pieces and fetching one spectrum.
//   build/release/bench/MusicBench --benchmark_repetitions=5
// The pieces are made at start with sox, lame and oggenc (scripts/install-deps
// installs them) in a temporary folder; without those tools the load
// benchmarks report an error.
#include "music/MusicChannel.h"
#include "music/MusicDecoder.h"
#include "music/MusicPlayer.h"
#include "music/MusicAnalyser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A five-minute stereo piece with a changing tone, so the encoders do real
// work on every frame.
std::vector<std::uint8_t> makePiece(const std::string& extension)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavro-music-bench";
    std::filesystem::create_directories(dir);
    const std::filesystem::path wav = dir / "piece.wav";
    const std::filesystem::path out = dir / ("piece" + extension);
    if (!std::filesystem::exists(out)) {
        const std::string synth = "sox -n -r 44100 -c 2 -b 16 '" + wav.string() +
                                  "' synth 300 sine 200-2000 sine 300-3000 tremolo 3 40 vol 0.5";
        const std::string encode = extension == ".mp3"
                                       ? "lame --quiet -b 192 '" + wav.string() + "' '" + out.string() + "'"
                                       : "oggenc --quiet -q 5 -o '" + out.string() + "' '" + wav.string() + "'";
        const bool made = std::system((synth + " && " + encode).c_str()) == 0;
        std::filesystem::remove(wav);
        if (!made)
            return {};
    }
    std::ifstream in(out, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void loadPiece(benchmark::State& state, const char* extension)
{
    const std::vector<std::uint8_t> bytes = makePiece(extension);
    if (bytes.empty()) {
        state.SkipWithError("could not make the piece (sox, lame, oggenc)");
        return;
    }
    for (auto _ : state) {
        Music::Player player;
        const bool made = player.load(Music::Decoder::open(bytes.data(), bytes.size()));
        benchmark::DoNotOptimize(made);
        if (!made || player.getLength() < 299.0f)
            state.SkipWithError("the piece did not load whole");
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_LoadMp3FiveMinutes(benchmark::State& state)
{
    loadPiece(state, ".mp3");
}
BENCHMARK(BM_LoadMp3FiveMinutes)->Unit(benchmark::kMillisecond);

void BM_LoadOggFiveMinutes(benchmark::State& state)
{
    loadPiece(state, ".ogg");
}
BENCHMARK(BM_LoadOggFiveMinutes)->Unit(benchmark::kMillisecond);

// What Music::update does each frame: the heard window under the lock, then
// the transform.
void BM_SpectrumFetch(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = makePiece(".ogg");
    if (bytes.empty()) {
        state.SkipWithError("could not make the piece (sox, lame, oggenc)");
        return;
    }
    Music::Player player;
    player.load(Music::Decoder::open(bytes.data(), bytes.size()));
    player.play();
    std::vector<std::int16_t> buffer(4096 * 2);
    player.getChannel()->pull(buffer.data(), 4096);
    Music::SpectrumArray spectrum{};
    for (auto _ : state) {
        player.fetchSpectrum(spectrum);
        benchmark::DoNotOptimize(spectrum.data());
    }
}
BENCHMARK(BM_SpectrumFetch)->Unit(benchmark::kMicrosecond);

}
