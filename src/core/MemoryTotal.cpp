#include "core/MemoryTotal.h"

#include <stdexcept>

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
    const auto roundedUp = [bytes](std::uint64_t unit) { return bytes / unit + (bytes % unit != 0 ? 1 : 0); };
    if (bytes < kMiB)
        return std::to_string(roundedUp(kKiB)) + " KiB";
    return std::to_string(roundedUp(kMiB)) + " MiB";
}

std::string MemoryTotal::pastTheTotal(const std::string& what, std::uint64_t bytes)
{
    return what + " needs " + describeBytes(bytes) + ", past the package's " + describeBytes(kLimit) + " of memory";
}

MemoryCharge::MemoryCharge(MemoryCharge&& other) noexcept
    : m_bytes(other.m_bytes), m_generation(other.m_generation)
{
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

std::uint64_t MemoryCharge::counted() const
{
    return m_generation == MemoryTotal::s_generation ? m_bytes : 0;
}

std::uint64_t MemoryCharge::getMostBytes() const
{
    return counted() + MemoryTotal::getRoom();
}

void MemoryCharge::set(std::uint64_t bytes, const std::string& what)
{
    if (bytes > getMostBytes())
        throw std::runtime_error(MemoryTotal::pastTheTotal(what, bytes));
    MemoryTotal::s_held = MemoryTotal::s_held - counted() + bytes;
    m_bytes = bytes;
    m_generation = MemoryTotal::s_generation;
}

void MemoryCharge::clear()
{
    MemoryTotal::s_held -= counted();
    m_bytes = 0;
}

}
