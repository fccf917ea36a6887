#pragma once

#include <malloc.h>

#include <cstdint>
#include <optional>

// The bytes the process's allocator holds live right now, mapped chunks
// included, for tests that check what an object allocates against what it
// charges. Empty under the sanitizers, whose allocator is their own.
inline std::optional<std::uint64_t> liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return std::nullopt;
#else
    const struct mallinfo2 info = mallinfo2();
    return std::uint64_t(info.uordblks) + std::uint64_t(info.hblkhd);
#endif
}
