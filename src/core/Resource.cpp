#include "core/Resource.h"

#include "core/GzStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Core {

namespace {

// Sizes up to the first chunk are read at once, without asking the stream
// for its length (that costs a few seeks and a refilled buffer per resource).
constexpr std::size_t kFirstChunk = 1024 * 1024;

[[noreturn]] void throwTruncated()
{
    throw std::runtime_error("resource data is cut short");
}

// Straight into the final buffer, with one read and no filling first.
std::unique_ptr<std::uint8_t[]> readExactly(std::istream& in, std::uint32_t size)
{
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size]);
    in.read(reinterpret_cast<char*>(data.get()), size);
    if (in.gcount() != static_cast<std::streamsize>(size))
        throwTruncated();
    return data;
}

// For a stream that cannot tell how much it holds: chunks that grow with what
// arrived (each half of it), so a huge claimed size in a short stream costs
// about what was read; a whole resource is copied once, each chunk freed as
// soon as it is copied.
std::unique_ptr<std::uint8_t[]> readInChunks(std::istream& in, std::uint32_t size)
{
    constexpr std::size_t kSmallestChunk = 64 * 1024;
    std::vector<std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>> chunks;
    std::size_t filled = 0;
    while (filled < size) {
        const std::size_t chunk = std::min<std::size_t>(size - filled, std::max(kSmallestChunk, filled / 2));
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[chunk]);
        in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(chunk));
        if (in.gcount() != static_cast<std::streamsize>(chunk))
            throwTruncated();
        chunks.emplace_back(std::move(data), chunk);
        filled += chunk;
    }
    if (chunks.size() == 1)
        return std::move(chunks.front().first);
    std::unique_ptr<std::uint8_t[]> whole(new std::uint8_t[size]);
    std::size_t at = 0;
    for (auto& [data, chunk] : chunks) {
        std::memcpy(whole.get() + at, data.get(), chunk);
        at += chunk;
        data.reset();
    }
    return whole;
}

// The size is outside data. A large one is checked against what the stream
// can still hold where it can tell: the length of a seekable stream, or what
// a gzip file announces.
std::unique_ptr<std::uint8_t[]> readData(std::istream& in, std::uint32_t size)
{
    if (size <= kFirstChunk)
        return readExactly(in, size);
    if (auto* gzip = dynamic_cast<gzfilebuf*>(in.rdbuf())) {
        switch (in.good() ? gzip->roomFor(size) : gzfilebuf::Room::kNo) {
        case gzfilebuf::Room::kYes: return readExactly(in, size);
        case gzfilebuf::Room::kNo: throwTruncated();
        case gzfilebuf::Room::kUnknown: return readInChunks(in, size);
        }
    }
    const std::int64_t left = bytesLeft(in);
    if (left < 0)
        return readInChunks(in, size);
    if (static_cast<std::int64_t>(size) > left)
        throwTruncated();
    return readExactly(in, size);
}

}

bool isMusicName(std::string_view name)
{
    return name.find(".mp3") != std::string_view::npos || name.find(".ogg") != std::string_view::npos;
}

Resource::~Resource()
{
    releaseProducts();
}

void Resource::whenReleased(std::function<void()> release)
{
    m_releases.push_back(std::move(release));
}

void Resource::releaseProducts()
{
    // A release may drop the last other handle to something a later one
    // names: each runs from its own copy, emptied list first.
    std::vector<std::function<void()>> releases;
    releases.swap(m_releases);
    while (!releases.empty()) {
        const std::function<void()> release = std::move(releases.back());
        releases.pop_back();
        release();
    }
}

void Resource::setData(std::unique_ptr<std::uint8_t[]> data, std::uint32_t size)
{
    m_dataReleased = false;
    if (data.get() == m_data.get()) {
        // Already ours: a second owner must not free it.
        data.release();
        return;
    }
    m_data = std::move(data);
    m_size = m_data ? size : 0;
}

void Resource::releaseData()
{
    // Nothing is lost where there was nothing: that record still writes.
    m_dataReleased = m_dataReleased || m_data;
    m_data.reset();
    m_size = 0;
}

std::string Resource::releasedDataRefusal(std::string_view action) const
{
    if (!m_dataReleased)
        return {};
    return "unable to " + std::string(action) + " resource \"" + m_name + "\": its bytes were let go after its read";
}

bool Resource::playsFromData() const
{
    return isMusicName(m_name);
}

void Resource::read(std::istream& in)
{
    releaseProducts();
    PropertyList::read(in);
    m_name = readString(in);
    const std::uint32_t size = readCount(in);
    if (size == 0) {
        setData(nullptr, 0);
        return;
    }
    setData(readData(in, size), size);
}

void Resource::write(std::ostream& out) const
{
    writeRecord(out, m_name);
}

void Resource::writeRecord(std::ostream& out, const std::string& name) const
{
    // Its record would store none of the bytes its read was given.
    if (const std::string refusal = releasedDataRefusal("write"); !refusal.empty())
        throw std::runtime_error(refusal);
    PropertyList::write(out);
    writeString(out, name);
    writeU32(out, m_size);
    if (m_size)
        out.write(reinterpret_cast<const char*>(m_data.get()), m_size);
}

void ResourceHeader::read(std::istream& in, const char* cutMessage)
{
    *this = ResourceHeader();
    std::array<char, 6> bytes{};
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        throw std::runtime_error(cutMessage);
    std::transform(bytes.begin(), bytes.begin() + 4, magic.begin(),
                   [](char c) { return static_cast<std::uint8_t>(c); });
    version = static_cast<std::uint8_t>(bytes[4]);
    flags = static_cast<std::uint8_t>(bytes[5]);
}

void ResourceHeader::expect(const ResourceHeader& wanted, const char* badMagic, const char* badVersion,
                            const char* badFlags) const
{
    if (magic != wanted.magic)
        throw std::runtime_error(badMagic);
    if (version != wanted.version)
        throw std::runtime_error(badVersion);
    if (flags != wanted.flags)
        throw std::runtime_error(badFlags);
}

void ResourceHeader::write(std::ostream& out) const
{
    for (std::uint8_t byte : magic)
        writeU8(out, byte);
    writeU8(out, version);
    writeU8(out, flags);
}

}
