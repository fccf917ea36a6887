#include "core/Resource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Core {

namespace {

// Sizes up to the first chunk are read at once, without asking the stream
// for its length (that costs a few seeks and a refilled buffer per resource).
constexpr std::size_t kFirstChunk = 1024 * 1024;

[[noreturn]] void throwTruncated()
{
    throw std::runtime_error("resource data is cut short");
}

std::unique_ptr<std::uint8_t[]> readExactly(std::istream& in, std::uint32_t size)
{
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
    in.read(reinterpret_cast<char*>(data.get()), size);
    if (in.gcount() != static_cast<std::streamsize>(size))
        throwTruncated();
    return data;
}

// The size is outside data. A large one is checked against the length of a
// stream that knows it; a stream that does not is read in growing chunks, so
// a huge claimed size in a short stream fails before anything large is
// allocated.
std::unique_ptr<std::uint8_t[]> readData(std::istream& in, std::uint32_t size)
{
    if (size <= kFirstChunk)
        return readExactly(in, size);
    const std::int64_t left = bytesLeft(in);
    if (left >= 0) {
        if (static_cast<std::int64_t>(size) > left)
            throwTruncated();
        return readExactly(in, size);
    }

    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
    std::size_t filled = 0;
    while (filled < size) {
        if (filled == capacity) {
            // Doubling: what is held is never more than twice what arrived,
            // and a large resource is copied only a few times.
            const std::size_t grow = std::max(capacity, kFirstChunk);
            const std::size_t next = std::min<std::size_t>(size, capacity + grow);
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[next]);
            if (filled)
                std::memcpy(bigger.get(), data.get(), filled);
            data = std::move(bigger);
            capacity = next;
        }
        in.read(reinterpret_cast<char*>(data.get() + filled),
                static_cast<std::streamsize>(capacity - filled));
        const std::streamsize got = in.gcount();
        filled += static_cast<std::size_t>(got);
        if (filled < capacity)
            throwTruncated();
    }
    return data;
}

}

void Resource::setData(std::unique_ptr<std::uint8_t[]> data, std::uint32_t size)
{
    if (data.get() == m_data.get()) {
        // Already ours: a second owner must not free it.
        data.release();
        return;
    }
    m_data = std::move(data);
    m_size = m_data ? size : 0;
}

void Resource::read(std::istream& in)
{
    PropertyList::read(in);
    m_name = readString(in);
    const std::uint32_t size = readCount(in);
    if (size == 0) {
        m_data.reset();
        m_size = 0;
        return;
    }
    setData(readData(in, size), size);
}

void Resource::write(std::ostream& out) const
{
    PropertyList::write(out);
    writeString(out, m_name);
    writeU32(out, m_size);
    if (m_size)
        out.write(reinterpret_cast<const char*>(m_data.get()), m_size);
}

}
