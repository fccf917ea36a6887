// Decoding a 2048 x 2048 picture through the PNG and JPEG loaders against the
// same bytes decoded by bare libpng and libjpeg calls into a buffer.
//   build/release/bench/ImageBench --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line).
// Argument 7 asks for RGB (the image resource default), 8 for RGBA.

#include "img/ImageLoaderJPEG.h"
#include "img/ImageLoaderPNG.h"

#include "ImageFixtures.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Builds one synthetic picture, encodes it as PNG and as JPEG during static initialisation, and
// keeps both encoded resources in memory for the timed loops. The loader benchmarks go through
// loaderDecode with one loader object per run, while the bare ones call decodeBarePng or
// decodeBareJpeg on the same resource. Either side drops its result inside the timing, so
// releasing the pixels counts for both.
constexpr std::uint32_t kSide = 2048;

// A smooth picture with some grain, so that neither codec has it too easy.
std::vector<std::uint8_t> scenery()
{
    std::vector<std::uint8_t> pixels(std::size_t(kSide) * kSide * 3);
    // The fixed seed makes every call return the same bytes, so the PNG and the JPEG are encoded
    // from the same scene although scenery() runs once for each.
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            const std::uint8_t grain = static_cast<std::uint8_t>((noise >> 16) & 15);
            std::uint8_t* p = &pixels[(std::size_t(y) * kSide + x) * 3];
            // The cast keeps the low eight bits, so the ramps can wrap: at x = 2047 the ramp is
            // 255, and a grain of 15 gives 270, stored as 14.
            p[0] = static_cast<std::uint8_t>(x / 8 + grain);
            p[1] = static_cast<std::uint8_t>(y / 8 + grain);
            p[2] = static_cast<std::uint8_t>((x + y) / 16 + grain);
        }
    return pixels;
}

Core::Ref<Core::Resource> makePng()
{
    ImageFixtures::PngPicture picture;
    picture.width = kSide;
    picture.height = kSide;
    picture.pixels = scenery();
    return ImageFixtures::makeResource("scenery.png", ImageFixtures::writePng(picture));
}

// Encoded before main, so no timing includes it.
const Core::Ref<Core::Resource> s_png = makePng();
const Core::Ref<Core::Resource> s_jpeg =
    ImageFixtures::makeResource("scenery.jpg", ImageFixtures::writeJpeg(kSide, kSide, 3, scenery(), 90));

// libpng calls this for its input. The io pointer is the address of the caller's cursor, so moving
// *cursor here is what lets the next call go on where this one stopped.
void readPngBytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* cursor = static_cast<const std::uint8_t**>(png_get_io_ptr(png));
    std::memcpy(out, *cursor, length);
    *cursor += length;
}

std::unique_ptr<std::uint8_t[]> decodeBarePng(const Core::Resource& resource)
{
    const std::uint8_t* cursor = resource.getData();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &cursor, readPngBytes);
    png_read_info(png, info);
    png_read_update_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Asked for after png_read_update_info, which settles the row layout. No conversion is
    // requested, so rows keep the layout of the file.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[rowBytes * height]);
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, pixels.get() + y * rowBytes, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

std::unique_ptr<std::uint8_t[]> decodeBareJpeg(const Core::Resource& resource)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, resource.getData(), resource.getSize());
    jpeg_read_header(&info, TRUE);
    // Has to stand between jpeg_read_header, which sets a default here, and jpeg_start_decompress,
    // which fixes the output size: 2048 * 3 = 6144 bytes a row.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = std::size_t(info.output_width) * info.output_components;
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[rowBytes * info.output_height]);
    // jpeg_read_scanlines advances output_scanline, which both picks the next row and ends the
    // loop. jpeg_finish_decompress expects the rows to have been read to the last.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.get() + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

template <class Loader>
void loaderDecode(benchmark::State& state, const Core::Ref<Core::Resource>& resource)
{
    Loader loader;
    const auto format = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        Core::Ref<Img::Image> image = loader.load2D(resource, format);
        if (!image)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.get());
    }
}

void BM_PngLoader(benchmark::State& state)
{
    loaderDecode<Img::ImageLoaderPNG>(state, s_png);
}

void BM_PngBare(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeBarePng(*s_png).get());
}

void BM_JpegLoader(benchmark::State& state)
{
    loaderDecode<Img::ImageLoaderJPEG>(state, s_jpeg);
}

void BM_JpegBare(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeBareJpeg(*s_jpeg).get());
}

constexpr std::int64_t kRGB = static_cast<std::int64_t>(Img::PixelFormat::RGB);
constexpr std::int64_t kRGBA = static_cast<std::int64_t>(Img::PixelFormat::RGBA);

}

BENCHMARK(BM_PngBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLoader)->Arg(kRGB)->Arg(kRGBA)->Unit(benchmark::kMillisecond);
// The bare JPEG decode yields RGB, so its direct counterpart is the loader's kRGB run; kRGBA asks
// for a fourth byte per pixel.
BENCHMARK(BM_JpegBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoader)->Arg(kRGB)->Arg(kRGBA)->Unit(benchmark::kMillisecond);
