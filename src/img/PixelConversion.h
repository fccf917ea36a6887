#pragma once

#include "img/Image.h"

#include <cstdint>

namespace Img {

// Where a decoder takes a Luminance or Intensity pixel from: PNG pictures
// give their blue byte (stored images rely on it), JPEG pictures the
// weighted luminance L = (54 r + 182 g + 19 b) / 255.
enum class LuminanceSource { Blue, Weighted };

// Whether the format can be the output of a picture decoder: 0 to 10.
bool isDecodedFormat(std::int32_t format);

// Whether decoded 8-bit pixels of that many channels (3 RGB, 4 RGBA) already
// are the stored bytes of the format, so rows can be decoded in place.
bool isStoredAs(std::int32_t channels, PixelFormat format);

// Converts one row of decoded pixels (r, g, b and, with 4 channels, a) into
// the bytes of the format, exactly as setPixel stores each packed value.
// The format must satisfy isDecodedFormat.
void convertRow(const std::uint8_t* source, std::int32_t channels, std::int32_t width,
                PixelFormat format, LuminanceSource luminance, std::uint8_t* target);

}
