#include "music/MusicChannel.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Music {

Channel::Channel(std::unique_ptr<Decoder> decoder)
    : m_decoder(std::move(decoder)),
      m_rate(m_decoder->getRate()),
      m_channels(m_decoder->getChannels()),
      m_length(m_decoder->getLength()),
      m_history(kHistory, 0.0f)
{
}

std::int64_t Channel::secondsToBytes(double seconds) const
{
    const double frames = seconds * m_rate;
    // 2^52 frames is far past any stream and keeps the conversion exact.
    if (!(frames >= 0.0) || !(frames < 4503599627370496.0))
        return -1;
    return static_cast<std::int64_t>(frames) * getBytesPerFrame();
}

double Channel::bytesToSeconds(std::int64_t bytes) const
{
    return static_cast<double>(bytes) / static_cast<double>(getBytesPerFrame()) / m_rate;
}

void Channel::resetOutput(std::int64_t position)
{
    m_ended = false;
    m_endHeard = false;
    m_segmentCount = 0;
    m_anchorTimeline = m_timeline;
    m_anchorPosition = position;
    m_anchorSpan = 0;
}

void Channel::play(bool restart)
{
    if (restart) {
        if (m_decoder->seek(0))
            m_position = 0;
    } else if (m_playing) {
        return;
    }
    m_playing = true;
    resetOutput(m_position);
}

bool Channel::getHeardEnd(double& time, std::int64_t& frame) const
{
    if (!m_endHeard)
        return false;
    time = m_endTime;
    frame = m_endFrame;
    return true;
}

void Channel::stop(double now)
{
    const std::int64_t heard = getHeardFrame(now);
    m_playing = false;
    // What was decoded ahead of the ear is dropped, so a resume goes on
    // from what was last heard.
    if (heard != m_position && m_decoder->seek(heard))
        m_position = heard;
    resetOutput(m_position);
}

bool Channel::setPositionBytes(std::int64_t bytes)
{
    if (bytes < 0)
        return false;
    const std::int64_t frame = bytes / getBytesPerFrame();
    if (frame > m_length)
        return false;
    if (!m_decoder->seek(frame)) {
        m_decoder->seek(m_position);
        return false;
    }
    m_position = frame;
    resetOutput(frame);
    return true;
}

void Channel::setLoopSync(std::int64_t endBytes, std::int64_t startBytes)
{
    m_loopSync = true;
    m_loopEnd = endBytes / getBytesPerFrame();
    m_loopStart = startBytes / getBytesPerFrame();
}

void Channel::addSegment(std::int64_t position, bool advancing)
{
    if (m_segmentCount > 0) {
        const Segment& last = m_segments[(m_segmentNext + kSegments - 1) % kSegments];
        const auto gone = static_cast<std::int64_t>(m_timeline - last.timeline);
        if (last.advancing == advancing && position == last.position + (advancing ? gone : 0))
            return;
    }
    m_segments[m_segmentNext] = {m_timeline, position, advancing};
    m_segmentNext = (m_segmentNext + 1) % kSegments;
    m_segmentCount = std::min(m_segmentCount + 1, kSegments);
}

std::size_t Channel::decodeSome(std::int16_t* out, std::size_t frames)
{
    std::size_t left = frames;
    int idle = 0;
    while (left > 0 && m_playing) {
        const bool toLoopEnd = m_loopSync && m_position < m_loopEnd;
        const std::int64_t limit = toLoopEnd ? m_loopEnd : m_length;
        const std::size_t want =
            static_cast<std::size_t>(std::clamp<std::int64_t>(limit - m_position, 0, static_cast<std::int64_t>(left)));
        const std::size_t got = want > 0 ? std::min(m_decoder->read(out, want), want) : 0;
        if (got > 0) {
            addSegment(m_position, true);
            const std::int16_t* frame = out;
            for (std::size_t i = 0; i < got; ++i) {
                int sum = 0;
                for (int c = 0; c < m_channels; ++c)
                    sum += *frame++;
                m_history[(m_timeline + i) % kHistory] = static_cast<float>(sum) / (32768.0f * m_channels);
            }
            m_position += static_cast<std::int64_t>(got);
            m_timeline += got;
            out += got * static_cast<std::size_t>(m_channels);
            left -= got;
            idle = 0;
        }
        if (got == want && m_position < limit)
            continue;
        // A boundary: the loop end, the stream's end, or a decoder that gave
        // out early. Two in a row without a frame between them end the play.
        if (++idle > 2) {
            m_playing = false;
            break;
        }
        if (got == want && toLoopEnd) {
            if (m_decoder->seek(m_loopStart))
                m_position = m_loopStart;
            else if (m_decoder->seek(0))
                m_position = 0;
            else
                m_playing = false;
        } else if (m_loopFlag && m_decoder->seek(0)) {
            m_position = 0;
        } else {
            m_playing = false;
        }
    }
    if (!m_playing)
        m_ended = true;
    return frames - left;
}

void Channel::pull(std::int16_t* out, std::size_t frames)
{
    const std::size_t decoded = m_playing ? decodeSome(out, frames) : 0;
    const std::size_t silent = frames - decoded;
    if (silent == 0)
        return;
    addSegment(m_position, false);
    std::fill(out + decoded * static_cast<std::size_t>(m_channels),
              out + frames * static_cast<std::size_t>(m_channels), std::int16_t{0});
    for (std::size_t i = 0; i < silent; ++i)
        m_history[(m_timeline + i) % kHistory] = 0.0f;
    m_timeline += silent;
}

void Channel::markHeard(std::int64_t start, std::int64_t span, double now)
{
    mark(start, span, now, true);
}

void Channel::markPulledHeard(double now)
{
    mark(static_cast<std::int64_t>(m_timeline), 0, now, false);
}

void Channel::mark(std::int64_t start, std::int64_t span, double now, bool smooth)
{
    const bool wasClock = m_deviceClock;
    m_deviceClock = true;
    if (m_segmentCount == 0)
        return;
    const auto startTimeline = static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0));
    // Newest first: the last segment that begins at or before start, or the
    // oldest one kept when start is older still.
    std::size_t found = 0;
    std::uint64_t segmentEnd = m_timeline;
    for (std::size_t back = 1; back <= m_segmentCount; ++back) {
        found = (m_segmentNext + kSegments - back) % kSegments;
        if (m_segments[found].timeline <= startTimeline)
            break;
        segmentEnd = m_segments[found].timeline;
    }
    const Segment& segment = m_segments[found];
    std::uint64_t from = std::clamp(startTimeline, segment.timeline, segmentEnd);
    const std::uint64_t to = from + static_cast<std::uint64_t>(std::clamp<std::int64_t>(
                                        span, 0, static_cast<std::int64_t>(segmentEnd - from)));
    // After a play that stopped by itself the only silence is the one after
    // its end; the buffer heard from now starts (from - segment.timeline)
    // frames into it.
    if (!segment.advancing && m_ended && !m_endHeard) {
        m_endHeard = true;
        m_endTime = now - static_cast<double>(from - segment.timeline) / m_rate;
        m_endFrame = segment.position;
    }
    if (!segment.advancing) {
        m_anchorTimeline = from;
        m_anchorPosition = segment.position;
        m_anchorSpan = 0;
        m_anchorTime = now;
        return;
    }
    // A device that takes a buffer early has not played the one before any
    // faster: within one run of frames the clock goes on from what is heard
    // now (never stepping forward), only up to the end of the new buffer.
    const std::uint64_t heard = m_anchorTimeline + static_cast<std::uint64_t>(heardOffset(now));
    const auto lagLimit = static_cast<std::uint64_t>(m_rate / 4);
    const bool follow = smooth && wasClock;
    if (follow && heard >= segment.timeline && heard <= from && from - heard <= lagLimit)
        from = heard;
    // A converting device rounds where a buffer starts, so it may name a
    // frame already heard; the clock holds there rather than step back.
    else if (follow && heard > from && heard <= to && heard - from <= lagLimit)
        from = heard;
    m_anchorTimeline = from;
    m_anchorPosition = segment.position + static_cast<std::int64_t>(from - segment.timeline);
    m_anchorSpan = static_cast<std::int64_t>(to - from);
    m_anchorTime = now;
}

std::int64_t Channel::heardOffset(double now) const
{
    if (m_anchorSpan <= 0)
        return 0;
    // The slack keeps whole frames whole against rounding of the times.
    const double frames = (now - m_anchorTime) * m_rate + 1e-6;
    if (!(frames > 0.0))
        return 0;
    if (frames >= static_cast<double>(m_anchorSpan))
        return m_anchorSpan;
    return static_cast<std::int64_t>(frames);
}

std::int64_t Channel::getHeardFrame(double now) const
{
    if (!m_deviceClock)
        return m_position;
    return m_anchorPosition + heardOffset(now);
}

void Channel::copyHeardWindow(double now, float* out) const
{
    const std::uint64_t end =
        m_deviceClock ? m_anchorTimeline + static_cast<std::uint64_t>(heardOffset(now)) : m_timeline;
    const std::uint64_t oldest = m_timeline > kHistory ? m_timeline - kHistory : 0;
    for (std::size_t i = 0; i < kWindowSize; ++i) {
        const std::uint64_t back = kWindowSize - i;
        out[i] = end >= back && end - back >= oldest ? m_history[(end - back) % kHistory] : 0.0f;
    }
}

}
