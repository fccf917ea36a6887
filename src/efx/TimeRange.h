#pragma once

#include <istream>
#include <ostream>

namespace EFX {

// The seconds during which an effect node is active, both ends included.
// Nothing keeps start <= end: a range that ends before it starts, or holds a
// NaN, contains no time.
class TimeRange {
public:
    TimeRange() = default;
    TimeRange(float start, float end) : m_start(start), m_end(end) {}

    float getStart() const { return m_start; }
    float getEnd() const { return m_end; }
    void setStart(float start) { m_start = start; }
    void setEnd(float end) { m_end = end; }
    float getLength() const { return m_end - m_start; }

    bool contains(float t) const { return m_start <= t && t <= m_end; }

    TimeRange& operator+=(float dt)
    {
        m_start += dt;
        m_end += dt;
        return *this;
    }
    TimeRange& operator-=(float dt)
    {
        m_start -= dt;
        m_end -= dt;
        return *this;
    }
    TimeRange operator+(float dt) const { return TimeRange(m_start + dt, m_end + dt); }
    TimeRange operator-(float dt) const { return TimeRange(m_start - dt, m_end - dt); }

    // Wholly before (<, <=) or wholly after (>, >=) the other range.
    bool operator<(const TimeRange& other) const { return m_end < other.m_start; }
    bool operator<=(const TimeRange& other) const { return m_end <= other.m_start; }
    bool operator>(const TimeRange& other) const { return other.m_end < m_start; }
    bool operator>=(const TimeRange& other) const { return other.m_end <= m_start; }
    bool operator==(const TimeRange& other) const
    {
        return m_start == other.m_start && m_end == other.m_end;
    }
    bool operator!=(const TimeRange& other) const { return !(*this == other); }

    // Start, then end, each a little-endian IEEE single. A value whose bytes
    // do not all arrive is left as it was.
    void read(std::istream& in);
    void write(std::ostream& out) const;

private:
    float m_start = 0.0f;
    float m_end = 0.0f;
};

}
