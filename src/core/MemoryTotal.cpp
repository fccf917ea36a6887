/*
 * Keeps one running count of bytes for the current package and refuses what would take it past the
 * limit. A MemoryCharge replaces its own share of that total through set and returns it through
 * clear, which its destructor also calls. Each share carries the generation it was made in, so
 * after a reset the older ones count as zero and cannot lower the new total. The total thus stays
 * between zero and the limit, which keeps the unsigned subtractions from wrapping.
 */
#include "core/MemoryTotal.h"

#include "core/CreatorRegistry.h"
#include "core/Streamable.h"

#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace Core {

std::uint64_t MemoryTotal::s_held = 0;
std::uint64_t MemoryTotal::s_generation = 0;

void MemoryTotal::reset()
{
    s_held = 0;
    ++s_generation;
}

std::string MemoryTotal::describeBytes(std::uint64_t bytes)
{
    constexpr std::uint64_t kKiB = 1024;
    constexpr std::uint64_t kMiB = kKiB * kKiB;
    // The remainder test rounds up without adding to bytes, a sum that could overflow: 1048577
    // bytes read "2 MiB", 1048575 read "1024 KiB".
    const auto roundedUp = [bytes](std::uint64_t unit) { return bytes / unit + (bytes % unit != 0 ? 1 : 0); };
    if (bytes < kMiB)
        return std::to_string(roundedUp(kKiB)) + " KiB";
    return std::to_string(roundedUp(kMiB)) + " MiB";
}

std::string MemoryTotal::pastTheTotal(const std::string& what, std::uint64_t bytes)
{
    return what + " needs " + describeBytes(bytes) + ", past the package's " + describeBytes(kLimit) + " of memory";
}

void MemoryTotal::checkRoom(const std::string& what, std::uint64_t bytes)
{
    if (bytes > getRoom())
        throw std::runtime_error(pastTheTotal(what, bytes));
}

// "TunnelEffect" reads "tunnel effect", "SSAOEffect" "SSAO effect": a
// word starts at a capital after a small letter, or at the last capital of
// a run before a small letter; a word of one capital and small letters is
// written small.
std::string MemoryTotal::nameOf(const Streamable& object, const std::string& name)
{
    return nameOf(typeid(object), name);
}

std::string MemoryTotal::nameOf(const std::type_info& type, const std::string& name)
{
    const std::string streamName = CreatorRegistry::instance().findStreamName(type);
    const auto isCapital = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto isSmall = [](char c) { return c >= 'a' && c <= 'z'; };
    std::vector<std::string> words;
    for (std::size_t i = 0; i < streamName.size(); ++i) {
        const char c = streamName[i];
        const bool afterSmall = i > 0 && isSmall(streamName[i - 1]);
        // In "SSAOEffect" the E follows a capital and precedes a small letter, so it opens a word;
        // a digit is neither, so "Node2D" stays whole.
        const bool endsRun = i > 0 && isCapital(streamName[i - 1]) && i + 1 < streamName.size() &&
                             isSmall(streamName[i + 1]);
        if (words.empty() || (isCapital(c) && (afterSmall || endsRun)))
            words.emplace_back();
        words.back() += c;
    }
    std::string said;
    for (std::string& word : words) {
        if (word.size() > 1 && isCapital(word[0]) && isSmall(word[1]))
            word[0] = static_cast<char>(word[0] - 'A' + 'a');
        said += (said.empty() ? "" : " ") + word;
    }
    return (said.empty() ? "object" : said) + " \"" + name + "\"";
}

MemoryCharge::MemoryCharge(MemoryCharge&& other) noexcept
    : m_bytes(other.m_bytes), m_generation(other.m_generation)
{
    // The source must hold zero, or its destructor would give the same share back a second time.
    other.m_bytes = 0;
}

MemoryCharge& MemoryCharge::operator=(MemoryCharge&& other) noexcept
{
    if (this != &other) {
        clear();
        m_bytes = other.m_bytes;
        m_generation = other.m_generation;
        other.m_bytes = 0;
    }
    return *this;
}

std::uint64_t MemoryCharge::getCountedBytes() const
{
    return m_generation == MemoryTotal::s_generation ? m_bytes : 0;
}

std::uint64_t MemoryCharge::getMostBytes() const
{
    return getCountedBytes() + MemoryTotal::getRoom();
}

void MemoryCharge::set(std::uint64_t bytes, const std::string& what)
{
    if (bytes > getMostBytes())
        throw std::runtime_error(MemoryTotal::pastTheTotal(what, bytes));
    // With 900 MiB held, 200 of them its own, a set to 300 gives 1000; a charge from before the
    // last reset subtracts nothing and is added whole.
    MemoryTotal::s_held = MemoryTotal::s_held - getCountedBytes() + bytes;
    m_bytes = bytes;
    m_generation = MemoryTotal::s_generation;
}

void MemoryCharge::clear()
{
    MemoryTotal::s_held -= getCountedBytes();
    m_bytes = 0;
}

}
