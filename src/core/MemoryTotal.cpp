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
        throw std::runtime_error(what + " needs " + std::to_string(bytes >> 20) + " MiB, past the package's " +
                                 std::to_string(MemoryTotal::kLimit >> 20) + " MiB of memory");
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
