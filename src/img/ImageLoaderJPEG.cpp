#include "img/ImageLoaderJPEG.h"

#include "img/PixelConversion.h"

#include <cstddef>
#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace Img {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // libjpeg's reason for failing; a fixed buffer, as its handlers must not
    // throw.
    char reason[JMSG_LENGTH_MAX];
};

void exitWithError(j_common_ptr info)
{
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, error->reason);
    std::longjmp(error->jump, 1);
}

// In place of libjpeg's, which prints warnings to standard error.
void dropMessage(j_common_ptr) {}

// Hands libjpeg the whole resource at once; past its end, an end-of-image
// marker, so a short file ends its picture instead of failing.
struct MemorySource {
    jpeg_source_mgr base;
    const std::uint8_t* data;
    std::size_t size;
    bool delivered;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<MemorySource*>(info->src);
    if (!source->delivered && source->size > 0) {
        source->delivered = true;
        source->base.next_input_byte = source->data;
        source->base.bytes_in_buffer = source->size;
    } else {
        source->base.next_input_byte = kEndOfImage;
        source->base.bytes_in_buffer = sizeof(kEndOfImage);
    }
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Everything a decode owns lives here, outside the frame that libjpeg's
// errors jump back into; the destructor frees it on every path.
struct Decode {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    MemorySource source{};
    Core::Ref<PixelImage> image;
    // The charge's name, and what the decoder's buffers hold of the total.
    std::string what;
    Core::MemoryCharge scratch;

    // Safe on a never-created decompressor: its memory manager is null.
    ~Decode() { jpeg_destroy_decompress(&info); }
};

std::uint64_t roundedUp(std::uint64_t value, std::uint64_t step)
{
    return (value + step - 1) / step * step;
}

// A picture stored in several scans (progressive, or its components apart)
// is decoded from a buffer of all its coefficient blocks, one a component's
// 8 x 8 pixels, each side rounded up to the component's sampling factor.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    std::uint64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        bytes += roundedUp(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
                 roundedUp(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
                 sizeof(JBLOCK);
    }
    return bytes;
}

// Only trivially destructible locals, none read after a jump.
bool readPicture(Decode& d, PixelFormat format, bool firstRowOnly)
{
    if (setjmp(d.error.jump))
        return false;

    jpeg_create_decompress(&d.info);
    d.info.src = &d.source.base;
    jpeg_read_header(&d.info, TRUE);
    // Refused before libjpeg sizes its buffers from the header.
    if (d.info.image_width > kMaxImageSide || d.info.image_height > kMaxImageSide)
        ERREXIT1(&d.info, JERR_IMAGE_TOO_BIG, static_cast<unsigned int>(kMaxImageSide));
    // Four-byte output gets its opaque alpha from libjpeg-turbo directly.
    const bool withAlpha = isStoredAs(4, format);
#ifdef JCS_ALPHA_EXTENSIONS
    d.info.out_color_space = withAlpha ? JCS_EXT_RGBA : JCS_RGB;
    const std::int32_t expectedChannels = withAlpha ? 4 : 3;
#else
    d.info.out_color_space = JCS_RGB;
    const std::int32_t expectedChannels = 3;
#endif
    // The sizes as the decompressor will have them, known before it
    // allocates: the picture and the decoder's buffers are charged first.
    jpeg_calc_output_dimensions(&d.info);
    const std::int32_t width = static_cast<std::int32_t>(d.info.output_width);
    const std::int32_t channels = d.info.output_components;
    if (channels != expectedChannels)
        ERREXIT(&d.info, JERR_CONVERSION_NOTIMPL);
    const bool inPlace = isStoredAs(channels, format);
    d.image = makePicture(width, d.info.output_height, format, firstRowOnly, d.what,
                          coefficientBytes(d.info) + (inPlace ? 0 : std::uint64_t(width) * std::uint64_t(channels)),
                          d.scratch);
    if (!d.image)
        ERREXIT1(&d.info, JERR_OUT_OF_MEMORY, 0);
    jpeg_start_decompress(&d.info);

    const std::int32_t outHeight = firstRowOnly ? 1 : static_cast<std::int32_t>(d.info.output_height);
    const std::size_t targetRowBytes = std::size_t(width) * static_cast<std::size_t>(Image::formatSize(format));
    JSAMPARRAY sampleRow = inPlace ? nullptr
                                   : (*d.info.mem->alloc_sarray)(
                                         reinterpret_cast<j_common_ptr>(&d.info), JPOOL_IMAGE,
                                         static_cast<JDIMENSION>(width * channels), 1);
    std::uint8_t* target = d.image->getData();
    while (static_cast<std::int32_t>(d.info.output_scanline) < outHeight) {
        const std::size_t y = d.info.output_scanline;
        std::uint8_t* targetRow = target + y * targetRowBytes;
        if (inPlace) {
            JSAMPROW row = targetRow;
            jpeg_read_scanlines(&d.info, &row, 1);
        } else {
            jpeg_read_scanlines(&d.info, sampleRow, 1);
            convertRow(sampleRow[0], channels, width, format, LuminanceSource::Weighted, targetRow);
        }
    }
    // load1D stops after its row; destroying the decompressor ends it.
    if (!firstRowOnly)
        jpeg_finish_decompress(&d.info);
    return true;
}

}

Core::Ref<PixelImage> ImageLoaderJPEG::decode(const Core::Resource& resource, PixelFormat format, bool firstRowOnly)
{
    m_lastError.clear();
    m_lastScratchBytes = 0;
    Decode d;
    d.what = Core::MemoryTotal::nameOf(resource, resource.getName());
    d.info.err = jpeg_std_error(&d.error.base);
    d.error.base.error_exit = exitWithError;
    d.error.base.output_message = dropMessage;
    d.source.base.init_source = initSource;
    d.source.base.fill_input_buffer = fillInputBuffer;
    d.source.base.skip_input_data = skipInputData;
    d.source.base.resync_to_restart = jpeg_resync_to_restart;
    d.source.base.term_source = termSource;
    d.source.data = resource.getData();
    d.source.size = resource.getSize();
    if (!readPicture(d, format, firstRowOnly)) {
        m_lastError = d.error.reason;
        return {};
    }
    m_lastScratchBytes = d.scratch.getBytes();
    return d.image;
}

}
