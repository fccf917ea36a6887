#pragma once

#include "core/MemoryTotal.h"
#include "core/Ref.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Img {

// Stored as an i32 (the image resource's "Format"); the values index the
// texture module's format table.
enum class PixelFormat : std::int32_t {
    Red = 0,
    Green = 1,
    Blue = 2,
    Alpha = 3,
    Luminance = 4,
    Intensity = 5,
    LuminanceAlpha = 6,
    RGB = 7,
    RGBA = 8,
    BGR = 9,
    BGRA = 10,
    DXT1 = 11,
    DXT3 = 12,
    DXT5 = 13,
};

constexpr std::int32_t kPixelFormatCount = 14;

// Largest side of any image, and the most pixel bytes one image may hold:
// sizes come from file headers, so both are checked before anything is made.
constexpr std::int64_t kMaxImageSide = 16384;
constexpr std::uint64_t kMaxImageBytes = std::uint64_t(1) << 30;

// The base of every decoded image.
class Image : public Core::Countable {
public:
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getAlias() const { return m_alias; }
    void setAlias(const std::string& alias) { m_alias = alias; }
    PixelFormat getFormat() const { return m_format; }
    void setFormat(PixelFormat format) { m_format = format; }

    // Bytes per pixel; 0 for the compressed formats and for values outside the table.
    static std::int32_t formatSize(PixelFormat format);

private:
    std::string m_name;
    std::string m_alias;
    PixelFormat m_format = PixelFormat::Red;
};

// The pixel array shared by the 1-D, 2-D and 3-D images: width x height x
// depth pixels, tightly packed, rows from y = 0 and slices from z = 0. Packed
// pixel values are a pixel's bytes in memory order, the first most significant.
// The array counts against the package's memory total, charged before it is
// allocated (past the total std::runtime_error names the image) and given
// back with it.
class PixelImage : public Image {
public:
    std::int32_t getWidth() const { return m_width; }
    std::int32_t getBytesPerPixel() const { return m_bytesPerPixel; }
    std::uint8_t* getData() { return m_data.get(); }
    const std::uint8_t* getData() const { return m_data.get(); }
    // Length of the data array in bytes.
    std::size_t getDataSize() const { return m_dataSize; }
    // What the array holds of the package's memory total: its length.
    std::uint64_t chargedBytes() const { return m_charge.getBytes(); }

    // The bytes of a layout's pixels, the one plan of both allocate and
    // what a decoder charges; 0 when a side is outside 0 to kMaxImageSide.
    static std::uint64_t layoutBytes(std::int32_t width, std::int32_t height, std::int32_t depth,
                                     PixelFormat format);

protected:
    std::int32_t getHeight() const { return m_height; }
    std::int32_t getDepth() const { return m_depth; }

    // Both return false, leaving the image empty, when a side is negative or
    // above kMaxImageSide or the pixel bytes exceed kMaxImageBytes (or cannot
    // be allocated). adopt takes the array whatever happens. allocate makes
    // `bytes` zeroed bytes, at least the layout's (a stored mip chain follows
    // the first level), or the layout's for 0. `what` names the charge
    // ("image resource \"a.png\""); empty names the image ("image \"a\"").
    bool allocateLayout(std::int32_t width, std::int32_t height, std::int32_t depth,
                        PixelFormat format, const std::string& what = {}, std::size_t bytes = 0);
    bool adoptLayout(std::int32_t width, std::int32_t height, std::int32_t depth,
                     PixelFormat format, std::unique_ptr<std::uint8_t[]> data, std::size_t size);

    // Ignored outside the image or past the end of the array.
    void setPixelAt(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t value);
    std::uint32_t getPixelAt(std::int32_t x, std::int32_t y, std::int32_t z) const;

private:
    bool setLayout(std::int32_t width, std::int32_t height, std::int32_t depth, PixelFormat format);
    void clear();
    // Byte offset of a pixel, or -1 when it is outside the image or the array.
    std::int64_t offsetOf(std::int32_t x, std::int32_t y, std::int32_t z) const;

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_depth = 0;
    std::int32_t m_bytesPerPixel = 0;
    std::string chargeName(const std::string& what) const;

    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_dataSize = 0;
    Core::MemoryCharge m_charge;
};

class Image1D : public PixelImage {
public:
    bool allocate(std::int32_t width, PixelFormat format, const std::string& what = {}, std::size_t bytes = 0)
    {
        return allocateLayout(width, 1, 1, format, what, bytes);
    }
    bool adopt(std::int32_t width, PixelFormat format, std::unique_ptr<std::uint8_t[]> data,
               std::size_t size)
    {
        return adoptLayout(width, 1, 1, format, std::move(data), size);
    }
    void setPixel(std::int32_t x, std::uint32_t value) { setPixelAt(x, 0, 0, value); }
    std::uint32_t getPixel(std::int32_t x) const { return getPixelAt(x, 0, 0); }
};

class Image2D : public PixelImage {
public:
    using PixelImage::getHeight;

    bool allocate(std::int32_t width, std::int32_t height, PixelFormat format, const std::string& what = {},
                  std::size_t bytes = 0)
    {
        return allocateLayout(width, height, 1, format, what, bytes);
    }
    bool adopt(std::int32_t width, std::int32_t height, PixelFormat format,
               std::unique_ptr<std::uint8_t[]> data, std::size_t size)
    {
        return adoptLayout(width, height, 1, format, std::move(data), size);
    }
    void setPixel(std::int32_t x, std::int32_t y, std::uint32_t value) { setPixelAt(x, y, 0, value); }
    std::uint32_t getPixel(std::int32_t x, std::int32_t y) const { return getPixelAt(x, y, 0); }
    // The pixel's grey level, 0 to 255, the same for a grey picture in every
    // format: the luma of the colour channels (never the alpha beside them),
    // or the one byte of a one-channel format. 0 outside the image and for
    // the compressed formats.
    std::uint8_t getGreyLevel(std::int32_t x, std::int32_t y) const;
};

class Image3D : public PixelImage {
public:
    using PixelImage::getDepth;
    using PixelImage::getHeight;

    bool allocate(std::int32_t width, std::int32_t height, std::int32_t depth, PixelFormat format,
                  const std::string& what = {}, std::size_t bytes = 0)
    {
        return allocateLayout(width, height, depth, format, what, bytes);
    }
    bool adopt(std::int32_t width, std::int32_t height, std::int32_t depth, PixelFormat format,
               std::unique_ptr<std::uint8_t[]> data, std::size_t size)
    {
        return adoptLayout(width, height, depth, format, std::move(data), size);
    }
    void setPixel(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t value)
    {
        setPixelAt(x, y, z, value);
    }
    std::uint32_t getPixel(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        return getPixelAt(x, y, z);
    }
};

// Six 2-D faces of one size and format: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
// The faces are shared, never copied: each holds its own charge.
class ImageCubeMap : public Image {
public:
    static constexpr std::int32_t kFaceCount = 6;

    // Faces are not touched.
    void setSize(std::int32_t width, std::int32_t height, PixelFormat format);
    std::int32_t getWidth() const { return m_width; }
    std::int32_t getHeight() const { return m_height; }

    // Throws "CubeMap can only use 2D images" unless the image is exactly an
    // Image2D, and "CubeMap sides must have same size" (or "... same format")
    // when it differs from the cube; the first face of an empty cube sets its
    // size and format. An index outside 0 to 5 does nothing.
    void setFace(std::int32_t index, const Core::Ref<Image>& image);
    Core::Ref<Image2D> getFace(std::int32_t index) const;
    bool isComplete() const;

private:
    bool hasFaces() const;

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::array<Core::Ref<Image2D>, kFaceCount> m_faces;
};

// r = bits 24 to 31, g = 16 to 23, b = 8 to 15, a = 0 to 7.
inline void splitRGBA(std::uint32_t value, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b,
                      std::uint8_t& a)
{
    r = static_cast<std::uint8_t>(value >> 24);
    g = static_cast<std::uint8_t>(value >> 16);
    b = static_cast<std::uint8_t>(value >> 8);
    a = static_cast<std::uint8_t>(value);
}

}
