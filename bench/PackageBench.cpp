// Package load of 64 MiB in 256 resources of 256 KiB, side by side with the
// plainest way to get the same bytes: one std::ifstream::read of the .qbc
// file, and a gzread loop with a large buffer over the .qbz file.
// The data comes in two kinds: random bytes (like the already compressed
// music and images of a real package) and text-like bytes that deflate well.
//
//   build/release/bench/PackageBench --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true   (one command line)
#include "core/CreatorRegistry.h"
#include "core/Package.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

constexpr std::uint32_t kResourceSize = 256 * 1024;
constexpr int kResourceCount = 256;

enum DataKind { kRandom = 0, kTextLike = 1 };

struct Files {
    std::filesystem::path dir;
    std::string plain[2];
    std::string compressed[2];
};

std::unique_ptr<std::uint8_t[]> makeData(DataKind kind, std::mt19937& random)
{
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[kResourceSize]);
    static const char kWords[] = "the quick brown fox jumps over a lazy dog while vertices and textures load ";
    for (std::uint32_t i = 0; i < kResourceSize; ++i) {
        if (kind == kRandom)
            data[i] = static_cast<std::uint8_t>(random());
        else
            data[i] = static_cast<std::uint8_t>(random() % 8 == 0 ? random() : kWords[(i + random() % 3) % (sizeof kWords - 1)]);
    }
    return data;
}

const Files& files()
{
    static const Files s_files = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Files f;
        f.dir = std::filesystem::temp_directory_path() / ("tavro-package-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(f.dir);
        std::mt19937 random(12345);
        for (DataKind kind : {kRandom, kTextLike}) {
            Core::QBCFormat format;
            for (int i = 0; i < kResourceCount; ++i) {
                Core::Ref<Core::Resource> resource(new Core::Resource);
                resource->setName("resource" + std::to_string(i));
                resource->setData(makeData(kind, random), kResourceSize);
                format.add(resource);
            }
            const std::string base = (f.dir / ("package" + std::to_string(kind))).string();
            f.plain[kind] = base + ".qbc";
            f.compressed[kind] = base + ".qbz";
            format.save(f.plain[kind]);
            format.save(f.compressed[kind]);
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(files().dir, ignored);
        });
        return f;
    }();
    return s_files;
}

void loadPackage(benchmark::State& state, bool compressed)
{
    const DataKind kind = static_cast<DataKind>(state.range(0));
    const std::string& name = compressed ? files().compressed[kind] : files().plain[kind];
    for (auto _ : state) {
        Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
        format->load(name);
        if (format->getEntries().size() != kResourceCount)
            state.SkipWithError("package did not load whole");
        benchmark::DoNotOptimize(format->getEntries().back().resource->getData());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kResourceSize) * kResourceCount);
}

void BM_LoadQbc(benchmark::State& state)
{
    loadPackage(state, false);
}

// The buffer is allocated and touched once, outside the timing: a fresh
// 64 MiB buffer per pass would time the page faults of this machine instead
// (the package's own buffers come back from the heap on every pass).
void BM_ReadQbcWithOneRead(benchmark::State& state)
{
    const std::string& name = files().plain[state.range(0)];
    const auto size = static_cast<std::streamsize>(std::filesystem::file_size(name));
    std::unique_ptr<char[]> data(new char[static_cast<std::size_t>(size)]);
    std::memset(data.get(), 0, static_cast<std::size_t>(size));
    for (auto _ : state) {
        std::ifstream in(name, std::ios::binary);
        in.read(data.get(), size);
        if (in.gcount() != size)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kResourceSize) * kResourceCount);
}

void BM_LoadQbz(benchmark::State& state)
{
    loadPackage(state, true);
}

// zlibBuffer 0 keeps zlib's default input buffer; the package's gzip stream
// asks for 128 KiB, so the second form is the like-for-like loop.
void gzreadLoop(benchmark::State& state, unsigned zlibBuffer)
{
    const std::string& name = files().compressed[state.range(0)];
    constexpr unsigned kBuffer = 1024 * 1024;
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (auto _ : state) {
        gzFile file = gzopen(name.c_str(), "rb");
        if (zlibBuffer)
            gzbuffer(file, zlibBuffer);
        std::int64_t total = 0;
        for (int got; (got = gzread(file, buffer.get(), kBuffer)) > 0;)
            total += got;
        gzclose(file);
        if (total < std::int64_t(kResourceSize) * kResourceCount)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kResourceSize) * kResourceCount);
}

void BM_GzreadLoop(benchmark::State& state)
{
    gzreadLoop(state, 0);
}

void BM_GzreadLoopZlibBuffer128K(benchmark::State& state)
{
    gzreadLoop(state, 128 * 1024);
}

}

BENCHMARK(BM_LoadQbc)->Arg(kRandom)->Arg(kTextLike)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadQbcWithOneRead)->Arg(kRandom)->Arg(kTextLike)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadQbz)->Arg(kRandom)->Arg(kTextLike)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzreadLoop)->Arg(kRandom)->Arg(kTextLike)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzreadLoopZlibBuffer128K)->Arg(kRandom)->Arg(kTextLike)->Unit(benchmark::kMillisecond)->UseRealTime();
