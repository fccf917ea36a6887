#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

namespace Core {

class Streamable;

// The memory a package's numbers ask for (lattices, grids, sprite and vertex
// arrays, particle records, offsets, render targets, internal textures), held
// to one total per package so that many small descriptions cannot add up to
// gigabytes. Loading thread only.
class MemoryTotal {
public:
    static constexpr std::uint64_t kLimit = std::uint64_t(1) << 30;

    // A new package counts from nothing; charges made before give nothing
    // back to it.
    static void reset();
    static std::uint64_t getHeld() { return s_held; }
    // What a charge can still take before the total passes the limit.
    static std::uint64_t getRoom() { return kLimit - s_held; }

    // A size as messages give it: MiB rounded up, KiB (rounded up) below
    // 1 MiB ("512 MiB", "256 KiB").
    static std::string describeBytes(std::uint64_t bytes);
    // The message for what would pass the total: "<what> needs 512 MiB, past
    // the package's 1024 MiB of memory".
    static std::string pastTheTotal(const std::string& what, std::uint64_t bytes);
    // Throws that message when `bytes` more would pass the total; charges
    // nothing.
    static void checkRoom(const std::string& what, std::uint64_t bytes);
    // How a charge names what it pays for, the same in the player and the
    // writer: the words of the object's stream name, then its name quoted
    // ("bone \"elbow\"", "tunnel effect \"t\""); a class the registry does
    // not hold reads "object".
    static std::string nameOf(const Streamable& object, const std::string& name);
    // The same of a class, for a count made without an object of it.
    static std::string nameOf(const std::type_info& type, const std::string& name);

private:
    friend class MemoryCharge;
    static std::uint64_t s_held;
    static std::uint64_t s_generation;
};

// One owner's share of the total, given back when it changes or dies.
class MemoryCharge {
public:
    MemoryCharge() = default;
    ~MemoryCharge() { clear(); }
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;
    // The share goes with the bytes it pays for; the total does not change.
    MemoryCharge(MemoryCharge&& other) noexcept;
    MemoryCharge& operator=(MemoryCharge&& other) noexcept;

    // Holds `bytes` in place of what it held. Past the total it throws
    // std::runtime_error naming `what` and keeps what it held.
    void set(std::uint64_t bytes, const std::string& what);
    void clear();
    std::uint64_t getBytes() const { return m_bytes; }
    // Its bytes still counted in the current package's total: none for a
    // charge made before the last reset.
    std::uint64_t getCountedBytes() const;
    // The most this charge could hold: its own counted bytes and the room left.
    std::uint64_t getMostBytes() const;

private:
    std::uint64_t m_bytes = 0;
    std::uint64_t m_generation = 0;
};

}
