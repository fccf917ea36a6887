#pragma once

// Builders of small picture files for the image tests, the benchmark and the
// fuzz seeds: PNG and JPEG through libpng's and libjpeg's own writers, DDS
// from its header fields.

#include "core/Ref.h"
#include "core/Resource.h"

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ImageFixtures {

struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Row after row in the file's own layout (packed bits, 16-bit big-endian).
    std::vector<std::uint8_t> pixels;
    std::vector<png_color> palette;
    // Palette alpha, or with one entry, the transparent grey level.
    std::vector<std::uint8_t> transparency;
};

std::string writePng(const PngPicture& picture);
// A mid-grey RGB square of `side` pixels as a PNG.
std::string greyPng(int side);

// How a JPEG's coefficients are stored: all in one scan, in libjpeg's own
// simple progression, or sequential with one component a scan.
enum class JpegScans { Single, Progressive, OneComponentEach };

// components 1 (grey) or 3 (RGB), pixels row after row.
std::string writeJpeg(std::uint32_t width, std::uint32_t height, int components,
                      const std::vector<std::uint8_t>& pixels, int quality = 95,
                      JpegScans scans = JpegScans::Single);

struct DdsHeader {
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint32_t depth = 0;
    std::uint32_t mipCount = 0;
    std::string fourCC;
    std::uint32_t bitCount = 32;
    std::uint32_t caps2 = 0;
    // Stored as DDS writers do; the decoder must not use them.
    std::uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
};

// The 128-byte magic and header.
std::string ddsHeader(const DdsHeader& header);

// A resource holding the bytes under the name.
Core::Ref<Core::Resource> makeResource(const std::string& name, const std::string& bytes);

}
