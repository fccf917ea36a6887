/*
 * Plays one channel and answers where the show is from one of two sources. While a piece sounds,
 * the position comes from the channel's bytes; without a piece, or past its end, it comes from a
 * clock kept in three fields and read against Device::now(). catchEnd and passEnd hand over from
 * the channel to the clock, and moveTo or play hands back. Stops and jumps of a loaded channel are
 * made under a DeviceLock and followed by a flush, so that audio converted before the change is
 * not heard after it.
 */
#include "music/MusicPlayer.h"

#include "music/MusicDecoder.h"
#include "music/MusicDevice.h"
#include "music/MusicAnalyser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Music {

Player::Player() = default;

Player::~Player()
{
    unload();
}

void Player::setDevice(Device* device)
{
    // The old device lets go of the channel first, or it would keep a borrowed pointer to a
    // channel that unload later frees without telling it.
    if (m_device)
        m_device->attach(nullptr);
    m_device = device;
    if (m_device)
        m_device->attach(m_channel.get());
}

void Player::unload()
{
    // The device may be pulling from the channel on the audio thread, so it is detached before the
    // channel is freed.
    if (m_device)
        m_device->attach(nullptr);
    m_channel.reset();
    m_loopStart = 0;
    m_loopEnd = 0;
    m_remembered = 0;
    m_hasRemembered = false;
    m_paused = false;
    m_pastEnd = false;
    resetClock();
}

void Player::resetClock()
{
    m_clockBase = 0.0;
    m_clockSince = 0.0;
    m_clockRunning = false;
}

void Player::runClock(bool run)
{
    // The position is read before setClock overwrites the fields it is made from, so a clock at
    // 7.5 s is held, or goes on, at 7.5.
    setClock(getClockPosition(), run);
}

void Player::setClock(double seconds, bool run)
{
    m_clockBase = seconds;
    m_clockSince = Device::now();
    m_clockRunning = run;
}

double Player::getClockPosition() const
{
    if (!m_clockRunning)
        return m_clockBase;
    // With a base of 5, a start at 100 and now() at 102.5 this reads 7.5. A now() behind
    // m_clockSince counts as no time passed.
    return m_clockBase + std::max(0.0, Device::now() - m_clockSince);
}

bool Player::load(std::unique_ptr<Decoder> decoder)
{
    // Comes before the null test, so loading null still frees the old piece and leaves the clock
    // held at 0.
    unload();
    if (!decoder)
        return false;
    m_channel = std::make_unique<Channel>(std::move(decoder));
    if (m_device)
        m_device->attach(m_channel.get());
    return true;
}

void Player::flush()
{
    if (m_device)
        m_device->flush();
}

bool Player::setPosition(std::int64_t bytes)
{
    const bool done = m_channel->setPositionBytes(bytes);
    flush();
    return done;
}

bool Player::moveTo(std::int64_t bytes)
{
    // Asked first: a new position forgets how the play stopped. Past the
    // end the clock tells whether the show was playing or stopped.
    const bool resume = !m_paused && (m_pastEnd ? m_clockRunning : m_channel->hasEnded());
    if (!setPosition(bytes))
        return false;
    // Done only once the channel has taken the position: after a refusal the clock still holds the
    // show's time.
    if (m_pastEnd) {
        m_pastEnd = false;
        resetClock();
    }
    if (resume) {
        m_channel->play(false);
        flush();
    }
    return true;
}

void Player::catchEnd()
{
    double time = 0.0;
    std::int64_t frame = 0;
    if (m_pastEnd || !m_channel->getHeardEnd(time, frame))
        return;
    m_pastEnd = true;
    m_clockBase = m_channel->bytesToSeconds(frame * m_channel->getBytesPerFrame());
    // Counts from the moment the end was heard, not from this call, so a late call loses nothing:
    // an end at 180 s, heard at 50.0 and caught at 50.4, reads 180.4.
    m_clockSince = time;
    m_clockRunning = true;
}

void Player::play()
{
    m_remembered = 0;
    m_hasRemembered = false;
    m_paused = false;
    if (!m_channel) {
        m_clockBase = 0.0;
        runClock(true);
        return;
    }
    DeviceLock lock(m_device);
    m_pastEnd = false;
    resetClock();
    m_channel->play(true);
    flush();
}

bool Player::stop()
{
    m_remembered = 0;
    m_hasRemembered = false;
    m_paused = false;
    if (!m_channel) {
        runClock(false);
        return false;
    }
    DeviceLock lock(m_device);
    // After an end already heard, the clock is what must be held, so this has to be settled before
    // choosing between clock and channel.
    catchEnd();
    if (m_pastEnd) {
        runClock(false);
        return true;
    }
    m_channel->stop(Device::now());
    flush();
    return true;
}

bool Player::togglePause()
{
    if (!m_channel) {
        m_paused = !m_paused;
        runClock(!m_paused);
        return false;
    }
    DeviceLock lock(m_device);
    catchEnd();
    if (m_pastEnd) {
        m_paused = !m_paused;
        runClock(!m_paused);
        return true;
    }
    if (!m_paused) {
        // One reading serves both calls, so the remembered byte belongs to the very moment of the
        // stop.
        const double now = Device::now();
        m_remembered = m_channel->getPositionBytes(now);
        m_hasRemembered = true;
        m_channel->stop(now);
        flush();
        m_paused = true;
        return true;
    }
    m_paused = false;
    m_channel->play(false);
    bool done = true;
    // A flag marks the position as set because byte 0 is a valid one. After setLoop during a pause
    // nothing is remembered, and the channel goes on from where it stands.
    if (m_hasRemembered)
        done = setPosition(m_remembered);
    m_remembered = 0;
    m_hasRemembered = false;
    return done;
}

bool Player::seek(float seconds)
{
    if (!m_channel) {
        // Times a piece refuses leave the clock too.
        if (seconds >= 0.0f && std::isfinite(seconds))
            setClock(static_cast<double>(seconds), m_clockRunning);
        return false;
    }
    const std::int64_t bytes = m_channel->secondsToBytes(static_cast<double>(seconds));
    if (bytes < 0)
        return false;
    DeviceLock lock(m_device);
    catchEnd();
    // Past the end of a piece that does not loop the clock takes the time,
    // whether or not the end was heard: a track may start after its music.
    if (bytes > m_channel->getLengthBytes()) {
        if (m_channel->isLooping())
            return false;
        passEnd(static_cast<double>(seconds));
        return true;
    }
    if (!moveTo(bytes))
        return false;
    // Leaving a pause then goes to the sought place, not to where the pause fell.
    m_remembered = bytes;
    m_hasRemembered = true;
    return true;
}

void Player::passEnd(double seconds)
{
    // The show plays on past the end if it played; paused or stopped it holds.
    bool run = m_clockRunning;
    if (!m_pastEnd) {
        // Worked out before stop() ends the play. A piece that has ended without its end being
        // heard yet still counts as playing, so the clock runs.
        run = !m_paused && (m_channel->isPlaying() || m_channel->hasEnded());
        m_channel->stop(Device::now());
        flush();
        m_pastEnd = true;
    }
    setClock(seconds, run);
    // The piece holds no position to resume from.
    m_remembered = 0;
    m_hasRemembered = false;
}

float Player::getPosition()
{
    if (!m_channel)
        return static_cast<float>(getClockPosition());
    DeviceLock lock(m_device);
    catchEnd();
    if (m_pastEnd)
        return static_cast<float>(getClockPosition());
    return static_cast<float>(m_channel->bytesToSeconds(m_channel->getPositionBytes(Device::now())));
}

float Player::getLength() const
{
    if (!m_channel)
        return 0.0f;
    return static_cast<float>(m_channel->bytesToSeconds(m_channel->getLengthBytes()));
}

void Player::setLoop(float start, float end)
{
    if (!m_channel)
        return;
    // On a piece of 60 s, a start of -5 and an end of 90 give 0 to 60; a NaN start gives 0 and a
    // NaN end gives 60.
    const double length = m_channel->bytesToSeconds(m_channel->getLengthBytes());
    // NaN and values past either end are taken to the nearer end.
    const double from = start > 0.0f ? std::min(static_cast<double>(start), length) : 0.0;
    const double to = static_cast<double>(end) < length ? (end > 0.0f ? static_cast<double>(end) : 0.0) : length;
    m_loopStart = m_channel->secondsToBytes(from);
    m_loopEnd = m_channel->secondsToBytes(to);
    DeviceLock lock(m_device);
    m_channel->removeLoopSync();
    m_channel->setLoopSync(m_loopEnd, m_loopStart);
    moveTo(m_loopStart);
    m_remembered = 0;
    m_hasRemembered = false;
    m_channel->setLoopFlag(true);
}

void Player::clearLoop()
{
    if (!m_channel)
        return;
    DeviceLock lock(m_device);
    m_channel->removeLoopSync();
    moveTo(0);
}

bool Player::fetchSpectrum(SpectrumArray& out)
{
    if (!m_channel)
        return false;
    {
        // The inner scope releases the lock once the samples are in m_window. That buffer is
        // shared by all calls, so two of them must not overlap.
        DeviceLock lock(m_device);
        if (!m_channel->isPlaying())
            return false;
        m_channel->copyHeardWindow(Device::now(), m_window.data());
    }
    // Outside the lock: the transform must not hold up the audio thread.
    if (!m_analyser)
        m_analyser = std::make_unique<SpectrumAnalyser>();
    m_analyser->analyse(m_window.data(), out);
    return true;
}

}
