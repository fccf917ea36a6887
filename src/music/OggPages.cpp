/*
 * Checks that the Ogg pages in a buffer follow one another as streams that do not overlap or
 * interleave. findCapture proposes places where a page may start, and wholePageSize accepts one
 * only if it fits and its checksum holds. oggPagesFormWholeStreams walks the accepted pages in
 * order, carrying the current stream's serial and last sequence number, and gives up at the first
 * page out of place.
 */
#include "music/OggPages.h"

#include <array>
#include <cstring>

namespace Music {

namespace {

constexpr std::size_t kHeaderSize = 27;

// Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, starting from 0, over
// the page with its checksum field taken as zero.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // Entry i is what the byte i leaves after eight shifts: for 1, the bit reaches the top
        // after seven, and the eighth gives 0x04C11DB7.
        std::uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

std::uint32_t readU32(const std::uint8_t* at)
{
    // Built by shifts, so neither alignment nor the host's byte order matters: 01 02 00 00 gives
    // 513.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint32_t addToCrc(std::uint32_t crc, const std::uint8_t* bytes, const std::uint8_t* end)
{
    for (; bytes != end; ++bytes)
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ *bytes) & 0xFF];
    return crc;
}

std::uint32_t pageCrc(const std::uint8_t* page, std::size_t size)
{
    static const std::uint8_t kZeros[4] = {};
    // Bytes 22 to 25 hold the stored checksum, so four zeros are fed in their place. The page must
    // have at least 26 bytes, which wholePageSize ensures.
    std::uint32_t crc = addToCrc(0, page, page + 22);
    crc = addToCrc(crc, kZeros, kZeros + 4);
    return addToCrc(crc, page + 26, page + size);
}

// The size of the whole page at the start of the bytes, or 0 where it runs
// past them or its checksum fails.
std::size_t wholePageSize(const std::uint8_t* page, std::size_t available)
{
    if (available < kHeaderSize)
        return 0;
    const std::size_t segments = page[26];
    const std::size_t header = kHeaderSize + segments;
    if (available < header)
        return 0;
    // Each table byte is the length of one segment: two segments of 255 and 10 make 27 + 2 + 265 =
    // 294 bytes.
    std::size_t size = header;
    for (std::size_t i = 0; i < segments; ++i)
        size += page[kHeaderSize + i];
    // The size is tested first, as pageCrc reads the whole page.
    if (available < size || pageCrc(page, size) != readU32(page + 22))
        return 0;
    return size;
}

const std::uint8_t* findCapture(const std::uint8_t* from, const std::uint8_t* end)
{
    while (end - from >= 4) {
        // The last three bytes are left out of the search, so four bytes can be compared at any
        // 'O' found.
        const void* found = std::memchr(from, 'O', static_cast<std::size_t>(end - from - 3));
        if (!found)
            return end;
        const auto* at = static_cast<const std::uint8_t*>(found);
        if (std::memcmp(at, "OggS", 4) == 0)
            return at;
        from = at + 1;
    }
    return end;
}

}

bool oggPagesFormWholeStreams(const std::uint8_t* data, std::size_t size)
{
    constexpr std::uint8_t kBeginning = 0x02;
    constexpr std::uint8_t kEnd = 0x04;
    const std::uint8_t* const end = data + size;
    const std::uint8_t* pageEnd = data;
    bool anyPage = false;
    bool inStream = false;
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    // Every capture pattern is tried, also inside pages that count: libogg
    // finds those too when libvorbisfile seeks into the middle of a page.
    for (const std::uint8_t* at = findCapture(data, end); at != end; at = findCapture(at + 1, end)) {
        const std::size_t pageSize = wholePageSize(at, static_cast<std::size_t>(end - at));
        if (pageSize == 0)
            continue;
        // A valid page that starts inside one already counted makes the reading ambiguous, so it
        // is refused, as is a nonzero version byte.
        if (at < pageEnd || at[4] != 0)
            return false;
        pageEnd = at + pageSize;
        anyPage = true;
        const std::uint8_t flags = at[5];
        const std::uint32_t pageSerial = readU32(at + 14);
        const std::uint32_t pageSequence = readU32(at + 18);
        if (!inStream) {
            if (!(flags & kBeginning))
                return false;
            inStream = true;
            // Sequence numbers need only rise within a stream: 3 then 7 passes, 3 then 3 does not.
            // The first page may carry any number.
            serial = pageSerial;
        } else if ((flags & kBeginning) || pageSerial != serial || pageSequence <= sequence) {
            return false;
        }
        sequence = pageSequence;
        if (flags & kEnd)
            inStream = false;
    }
    return anyPage;
}

}
