// Start-up of the sample show. Under one X server with a 1024x768 screen
// that does not reset when its last client leaves (without -noreset, a
// forked program that exits while no other client is connected resets the
// server, and the next one fails with "Unable to create window: x11 not
// available"):
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24 -noreset" build/release/bench/PlayerStartupBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line). A forked run that fails is run again, at most twice,
// after a second's wait; the "retries" counter says how many were, and a
// run that fails three times is an error.
//   Process/Player: from the fork of the real Player binary in a folder
//   with the show's package to its first presented track frame (after the
//   load screen's n frames), timed by the swap shim, which ends the process
//   there.
//   Process/Baseline: the same for StartupBaseline, which opens the same
//   window and context, reads the same package file into memory and
//   presents one cleared frame.
//   Parts: the Player in this process through run, with the parts as
//   counters in seconds: window (run to onInit: SDL, window, context,
//   GLEW), package (onInit to the last load frame: classes, libraries, the
//   package read with the first init walk), walk (one more init walk of
//   the track, timed alone), frame (from there to the first track frame).

#include "BenchShow.h"
#include "Player/Player.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

double now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

const std::filesystem::path& showFolder()
{
    return BenchShow::showFolder("tavro-startup-");
}

// The resource count from the package header (magic, version, flags, u32).
std::uint32_t resourceCount()
{
    std::ifstream in(showFolder() / "demo.qbc", std::ios::binary);
    char header[10] = {};
    in.read(header, sizeof header);
    return static_cast<std::uint32_t>(static_cast<unsigned char>(header[6]))
        | static_cast<std::uint32_t>(static_cast<unsigned char>(header[7])) << 8
        | static_cast<std::uint32_t>(static_cast<unsigned char>(header[8])) << 16
        | static_cast<std::uint32_t>(static_cast<unsigned char>(header[9])) << 24;
}

// Runs the program in the show's folder under the swap shim until its
// frames-th swap; returns the seconds from the fork to that swap.
double timeToFrameOnce(const char* program, long frames)
{
    const std::filesystem::path log = showFolder() / "swaps.log";
    std::filesystem::remove(log);
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(showFolder().c_str()) != 0)
            _exit(126);
        setenv("LD_PRELOAD", TAVRO_SWAP_SHIM, 1);
        setenv("TAVRO_SWAP_LOG", log.c_str(), 1);
        setenv("TAVRO_SWAP_EXIT_AFTER", std::to_string(frames).c_str(), 1);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(program) + " failed");
    std::ifstream in(log);
    long index = -1;
    double time = 0.0;
    std::string rest;
    while (in >> index >> time) {
        std::getline(in, rest);
        if (index == frames - 1)
            return time - start;
    }
    throw std::runtime_error(std::string(program) + " presented too few frames");
}

double timeToFrame(benchmark::State& state, const char* program, long frames)
{
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            return timeToFrameOnce(program, frames);
        } catch (const std::runtime_error& error) {
            if (attempt == kTries) {
                state.SkipWithError(error.what());
                return 0.0;
            }
            state.counters["retries"] += 1;
            sleep(1);
        }
    }
}

void processPlayer(benchmark::State& state)
{
    const long frames = static_cast<long>(resourceCount()) + 1;
    for (auto _ : state)
        state.SetIterationTime(timeToFrame(state, TAVRO_PLAYER, frames));
}
BENCHMARK(processPlayer)->Name("Process/Player")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void processBaseline(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(timeToFrame(state, TAVRO_STARTUP_BASELINE, 1));
}
BENCHMARK(processBaseline)->Name("Process/Baseline")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Ends itself at its first track frame, noting when each part ended.
class TimedPlayer : public Player {
public:
    std::size_t resources = 0;
    double initStart = 0.0;
    double packageRead = 0.0;
    double walk = 0.0;
    double walkEnd = 0.0;
    double firstFrame = 0.0;

    void onInit() override
    {
        initStart = now();
        Player::onInit();
        const double walkStart = now();
        if (getTrack())
            getTrack()->initTree();
        walkEnd = now();
        walk = walkEnd - walkStart;
    }
    void present() override
    {
        Player::present();
        ++m_presents;
        if (m_presents == resources)
            packageRead = now();
        if (m_presents == resources + 1) {
            firstFrame = now();
            requestClose();
        }
    }

private:
    std::size_t m_presents = 0;
};

void parts(benchmark::State& state)
{
    const std::size_t resources = resourceCount();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(showFolder());
    double window = 0.0, package = 0.0, walk = 0.0, frame = 0.0;
    for (auto _ : state) {
        TimedPlayer player;
        player.resources = resources;
        const double start = now();
        player.run();
        window += player.initStart - start;
        package += player.packageRead - player.initStart;
        walk += player.walk;
        frame += player.firstFrame - player.walkEnd;
        state.SetIterationTime(player.firstFrame - start);
    }
    std::filesystem::current_path(previous);
    const double n = static_cast<double>(state.iterations());
    state.counters["window"] = window / n;
    state.counters["package"] = package / n;
    state.counters["walk"] = walk / n;
    state.counters["frame"] = frame / n;
}
BENCHMARK(parts)->Name("Parts/Player")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}
