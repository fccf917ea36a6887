/*
 * Turns rows of decoded 8-bit pixels, three or four bytes each, into the bytes of a stored format.
 * convertRow picks one small per-pixel function by format and eachPixel runs it across the row,
 * stepping the source by the channel count and the target by the format's size. isStoredAs names
 * the cases where that would be a plain copy, so the two must agree on byte order. Nothing is kept
 * between calls.
 */
#include "img/PixelConversion.h"

#include <cstddef>

namespace Img {

namespace {

// The weights add up to 255, so white stays 255; the division truncates: (100, 150, 200) gives
// 36500 / 255 = 143.
std::uint8_t weightedLuminance(const std::uint8_t* pixel)
{
    return static_cast<std::uint8_t>((54 * pixel[0] + 182 * pixel[1] + 19 * pixel[2]) / 255);
}

// Calls store(pixel, out) for each pixel; out advances by the format's size.
template <class Store>
void eachPixel(const std::uint8_t* source, std::int32_t channels, std::int32_t width,
               std::int32_t outSize, std::uint8_t* target, Store store)
{
    // Offsets are widened before multiplying, so a long row cannot overflow 32 bits; a width of
    // zero or less writes nothing.
    for (std::int32_t x = 0; x < width; ++x)
        store(source + std::size_t(x) * static_cast<std::size_t>(channels),
              target + std::size_t(x) * static_cast<std::size_t>(outSize));
}

}

bool isDecodedFormat(std::int32_t format)
{
    return format >= static_cast<std::int32_t>(PixelFormat::Red) &&
           format <= static_cast<std::int32_t>(PixelFormat::BGRA);
}

bool isStoredAs(std::int32_t channels, PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGB:
    case PixelFormat::BGR:
        return channels == 3;
    case PixelFormat::RGBA:
    case PixelFormat::BGRA:
        return channels == 4;
    default:
        return false;
    }
}

void convertRow(const std::uint8_t* source, std::int32_t channels, std::int32_t width,
                PixelFormat format, LuminanceSource luminance, std::uint8_t* target)
{
    const bool hasAlpha = channels == 4;
    const std::int32_t outSize = Image::formatSize(format);
    auto run = [&](auto store) { eachPixel(source, channels, width, outSize, target, store); };
    switch (format) {
    case PixelFormat::Red:
    case PixelFormat::Green:
    case PixelFormat::Blue: {
        // The format's number doubles as the byte index into the pixel, which relies on Red, Green
        // and Blue being numbered 0, 1 and 2.
        const std::int32_t channel = static_cast<std::int32_t>(format);
        run([channel](const std::uint8_t* p, std::uint8_t* out) { out[0] = p[channel]; });
        break;
    }
    // Without an alpha channel the weighted luminance stands in for it, whatever `luminance` says.
    case PixelFormat::Alpha:
        if (hasAlpha)
            run([](const std::uint8_t* p, std::uint8_t* out) { out[0] = p[3]; });
        else
            run([](const std::uint8_t* p, std::uint8_t* out) { out[0] = weightedLuminance(p); });
        break;
    case PixelFormat::Luminance:
    case PixelFormat::Intensity:
        if (luminance == LuminanceSource::Blue)
            run([](const std::uint8_t* p, std::uint8_t* out) { out[0] = p[2]; });
        else
            run([](const std::uint8_t* p, std::uint8_t* out) { out[0] = weightedLuminance(p); });
        break;
    case PixelFormat::LuminanceAlpha:
        if (hasAlpha)
            run([](const std::uint8_t* p, std::uint8_t* out) {
                // Luminance is stored multiplied by alpha: 143 at alpha 128 becomes 18304 / 255 =
                // 71. The weighted form is used even when `luminance` is Blue.
                out[0] = static_cast<std::uint8_t>(weightedLuminance(p) * p[3] / 255);
                out[1] = p[3];
            });
        else
            run([](const std::uint8_t* p, std::uint8_t* out) {
                out[0] = out[1] = weightedLuminance(p);
            });
        break;
    case PixelFormat::RGB:
    // BGR keeps r, g, b order just like RGB, matching isStoredAs.
    case PixelFormat::BGR:
        run([](const std::uint8_t* p, std::uint8_t* out) {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        });
        break;
    case PixelFormat::RGBA:
    case PixelFormat::BGRA:
        run([hasAlpha](const std::uint8_t* p, std::uint8_t* out) {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out[3] = hasAlpha ? p[3] : 255;
        });
        break;
    default:
        break;
    }
}

}
