#pragma once

#include <stdexcept>
#include <string>

namespace Core {

// Counts one level of a recursion driven by outside data for as long as it
// lives; entering a level past the limit throws std::runtime_error with the
// given message instead.
class DepthGuard {
public:
    DepthGuard(int& depth, int limit, const char* message) : m_depth(depth)
    {
        if (m_depth >= limit)
            throw std::runtime_error(message);
        ++m_depth;
    }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

}
