#pragma once

#include <cstddef>
#include <cstdint>

namespace Music {

// Whether the Ogg pages in the bytes form whole logical streams one after
// another, as a chained file does: each starts with its beginning-of-stream
// page, keeps one serial number with page numbers that only increase, and
// ends with its end-of-stream page before the next begins; only the last may
// lack it (a cut file). A page counts where its header, segment table and
// body lie within the bytes and its checksum holds; others are skipped, as
// libogg skips them. A counted page inside another, or of a version other
// than 0, refuses the bytes, as do bytes without any page.
//
// libvorbisfile is handed only bytes that pass: pages of several streams
// mixed together can make libogg write outside its buffers.
bool oggPagesFormWholeStreams(const std::uint8_t* data, std::size_t size);

}
