/*
 * Checks how a music channel and the player over it turn decoded frames into output, heard
 * positions and a clock that goes on past the end of a piece. No audio device is opened: the tests
 * pull frames by hand, as a device would, and call markHeard to say when pulled frames reach the
 * ear. Since a counting decoder puts the frame number in each sample, comparing pulled values with
 * a computed run shows exactly which source frames were played. Channel tests pass times in as
 * plain numbers, so their results are exact. Tests of the running clock read the real performance
 * counter and compare within brackets. Order matters throughout, because marks refer to frames
 * pulled before them.
 */
#include "music/MusicChannel.h"
#include "music/MusicDevice.h"
#include "music/MusicPlayer.h"

#include "ComputedDecoders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <memory>
#include <vector>

namespace {

using MusicTest::CountingDecoder;

// The length in frames is seconds times rate, with a fraction cut off: 90 s at 44100 Hz makes
// 3969000 frames. The readable count is left at its default, so reading gives out exactly at the
// stated length.
std::unique_ptr<Music::Decoder> counting(int rate, int channels, double seconds)
{
    return std::make_unique<CountingDecoder>(rate, channels, static_cast<std::int64_t>(seconds * rate));
}

// The first channel of n pulled frames.
std::vector<int> pullFrames(Music::Channel& channel, std::size_t n)
{
    // Samples are interleaved, so n frames need n times the channel count. The buffer starts as
    // zeros, which means a frame that pull left unwritten would read as silence here.
    std::vector<std::int16_t> buffer(n * static_cast<std::size_t>(channel.getChannels()));
    channel.pull(buffer.data(), n);
    std::vector<int> frames(n);
    for (std::size_t i = 0; i < n; ++i)
        frames[i] = buffer[i * static_cast<std::size_t>(channel.getChannels())];
    return frames;
}

// The values expected from count frames starting at source frame from. The mask matches the
// decoder's 15-bit wrap, so long pieces can be compared too: run(220500, 2) gives 23892 and 23893,
// as 220500 - 6 * 32768 = 23892.
std::vector<int> run(int from, int count)
{
    std::vector<int> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back((from + i) & 0x7FFF);
    return frames;
}

// A time becomes a whole number of frames first and bytes second, so the result falls on a frame
// boundary: 12.5 s at 44100 Hz is 551250 frames, times 4 bytes for stereo is 2205000.
TEST(MusicChannel, SecondsToBytesCountsWholeFramesOf16BitPcm)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int rate;
        int channels;
        double seconds;
        std::int64_t bytes;
    };
    // Six channels make 12 bytes a frame, so half a second at 48000 Hz is 24000 * 12 = 288000.
    // Times with no byte position answer -1: negative ones, even by less than a frame's worth of
    // bytes, those that are not finite, and 1e300, whose frame count does not fit 64 bits.
    const Case cases[] = {
        {44100, 2, 12.5, 2205000},
        {44100, 2, 0.0, 0},
        {22050, 1, 1.0, 44100},
        {48000, 6, 0.5, 288000},
        {44100, 2, 1.0 / 44100 * 0.5, 0},  // half a frame rounds down
        {44100, 2, -0.001, -1},
        {44100, 2, nan, -1},
        {44100, 2, inf, -1},
        {44100, 2, 1e300, -1},
    };
    for (const Case& c : cases) {
        Music::Channel channel(counting(c.rate, c.channels, 1.0));
        EXPECT_EQ(channel.secondsToBytes(c.seconds), c.bytes) << c.rate << " Hz " << c.channels << " ch " << c.seconds;
    }
    // The way back: 2205000 / 4 bytes / 44100 Hz = 12.5 s. The piece lasts 1 s, so the conversion
    // is not limited by its length.
    Music::Channel channel(counting(44100, 2, 1.0));
    EXPECT_DOUBLE_EQ(channel.bytesToSeconds(2205000), 12.5);
}

TEST(MusicChannel, PullsDecodedFramesWhilePlayingAndSilenceOtherwise)
{
    Music::Channel channel(counting(44100, 2, 1.0));
    EXPECT_EQ(pullFrames(channel, 4), std::vector<int>(4, 0)) << "silent before play";
    EXPECT_EQ(channel.getHeardFrame(0.0), 0);

    channel.play(true);
    EXPECT_EQ(pullFrames(channel, 100), run(0, 100));
    EXPECT_EQ(pullFrames(channel, 100), run(100, 100));
    // With nothing marked as heard, the position is that of the decoded frames: 200 frames of 4
    // bytes.
    EXPECT_EQ(channel.getPositionBytes(0.0), 200 * 4);

    EXPECT_TRUE(channel.setPositionBytes(4000 * 4 + 3)) << "rounds down to frame 4000";
    EXPECT_EQ(pullFrames(channel, 3), run(4000, 3));
    EXPECT_FALSE(channel.setPositionBytes(-4));
    // One frame past the length is refused. Both refused seeks must leave the decoder alone, which
    // the next pull shows by going on at 4003, just after the three frames from 4000.
    EXPECT_FALSE(channel.setPositionBytes(channel.getLengthBytes() + 4));
    EXPECT_EQ(pullFrames(channel, 2), run(4003, 2)) << "a failed seek leaves the position";
    // The timeline counts pulled frames, silent ones included, and a seek does not move it: 4
    // before the play, then 100 + 100 + 3 + 2 make 209. Marks given to markHeard are in this
    // count, not in source frames.
    EXPECT_EQ(channel.getTimeline(), 209u);
}

// At 100 Hz mono, 1 s is 100 frames, so a pull of 120 crosses the end inside one call. Without the
// loop flag the remaining 20 frames are silence and the channel stops. With it they are frames 0
// to 19 and the channel plays on.
TEST(MusicChannel, EndOfStreamStopsOrLoopsToZero)
{
    Music::Channel channel(counting(100, 1, 1.0));
    channel.play(true);
    std::vector<int> expected = run(0, 100);
    expected.insert(expected.end(), 20, 0);
    EXPECT_EQ(pullFrames(channel, 120), expected);
    EXPECT_FALSE(channel.isPlaying());
    EXPECT_EQ(channel.getHeardFrame(0.0), 100) << "holds at the end";

    channel.setLoopFlag(true);
    // The true argument restarts the piece. The channel stands at its end here, and the expected
    // run begins at frame 0 again.
    channel.play(true);
    expected = run(0, 100);
    const std::vector<int> again = run(0, 20);
    expected.insert(expected.end(), again.begin(), again.end());
    EXPECT_EQ(pullFrames(channel, 120), expected);
    EXPECT_TRUE(channel.isPlaying());
}

// A device marks the music it plays, then the silence after a play that
// stopped by itself: the end is heard when that silence begins.
TEST(MusicChannel, AnEndIsHeardWhenTheSilenceAfterItIs)
{
    struct Case {
        const char* name;
        std::int64_t readable; // frames the decoder gives of its 100
        bool loop;
        std::int64_t mark;     // the first frame of the device's buffer heard at 11 s
        bool heard;
        double time;
        std::int64_t frame;
    };
    // The second case marks a buffer that begins 20 frames into the silence. At 100 Hz that is 0.2
    // s, so the end was heard at 11.0 - 0.2 = 10.8 s. In the third case the decoder gives out at
    // frame 60 of 100, and that frame, not the stated length, is the end. When looping, timeline
    // frame 100 is music again, so no end is reported.
    const Case cases[] = {
        {"at the stream's end", 100, false, 100, true, 11.0, 100},
        {"marked inside the silence", 100, false, 120, true, 10.8, 100},
        {"where the decoder gave out", 60, false, 60, true, 11.0, 60},
        {"looping", 100, true, 100, false, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Music::Channel channel(std::make_unique<CountingDecoder>(100, 1, 100, c.readable));
        channel.setLoopFlag(c.loop);
        channel.play(true);
        // Pulling 150 frames goes beyond both ends, 100 and 60, so the marks below can refer to
        // silence that has really been pulled.
        pullFrames(channel, 150);
        double time = -1.0;
        std::int64_t frame = -1;
        channel.markHeard(0, 50, 10.0);
        EXPECT_FALSE(channel.getHeardEnd(time, frame)) << "only the music is heard yet";
        channel.markHeard(c.mark, 30, 11.0);
        ASSERT_EQ(channel.getHeardEnd(time, frame), c.heard);
        if (!c.heard)
            continue;
        EXPECT_DOUBLE_EQ(time, c.time);
        EXPECT_EQ(frame, c.frame);
        // A later buffer of the same silence must not move the end: its time stays the one worked
        // out from the first silent buffer.
        channel.markHeard(c.mark + 30, 30, 11.3);
        ASSERT_TRUE(channel.getHeardEnd(time, frame));
        EXPECT_DOUBLE_EQ(time, c.time) << "the first silence tells";
    }

    // A new play or position forgets the end.
    const std::function<void(Music::Channel&)> forget[] = {
        [](Music::Channel& channel) { channel.play(true); },
        [](Music::Channel& channel) { channel.stop(12.0); },
        [](Music::Channel& channel) { ASSERT_TRUE(channel.setPositionBytes(2 * 40)); },
    };
    // Each change is made on a channel whose end has already been heard. Timeline frames 150 to
    // 159 are the ones pulled after the change, so the last mark tells of nothing older, and the
    // end must be gone even where those frames are silent.
    for (const auto& change : forget) {
        Music::Channel channel(counting(100, 1, 1.0));
        channel.play(true);
        pullFrames(channel, 150);
        channel.markHeard(100, 30, 11.0);
        double time = 0.0;
        std::int64_t frame = 0;
        ASSERT_TRUE(channel.getHeardEnd(time, frame));
        change(channel);
        pullFrames(channel, 10);
        channel.markHeard(150, 10, 12.0);
        EXPECT_FALSE(channel.getHeardEnd(time, frame));
    }
}

// A loop sync is taken while a pull is being filled, with no gap at the jump. For the section 2 to
// 5 the twelve frames are 0 1 2 3 4, 2 3 4, 2 3 4, 2: the end frame itself is not played.
TEST(MusicChannel, LoopSyncJumpsInsideOnePull)
{
    struct Case {
        const char* name;
        std::int64_t start;
        std::int64_t end;
        std::vector<int> expected;  // from frame 0, 12 frames
    };
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // With the end at 4 and the start at 6, decoding reaches 4, jumps ahead to 6, runs out at 10
    // and wraps to 0 by the loop flag: 0 to 3, 6 to 9, 0 to 3. Equal ends change nothing, so the
    // piece plays through to 10 and wraps.
    const Case cases[] = {
        {"section", 2, 5, join(join(join(run(0, 5), run(2, 3)), run(2, 3)), run(2, 1))},
        {"whole piece", 0, 10, join(run(0, 10), run(0, 2))},
        {"one frame", 3, 4, join(run(0, 4), std::vector<int>(8, 3))},
        // The sync only fires when decoding reaches its end from below.
        {"end before start", 6, 4, join(join(run(0, 4), run(6, 4)), run(0, 4))},
        {"empty", 4, 4, join(run(0, 10), run(0, 2))},
    };
    for (const Case& c : cases) {
        Music::Channel channel(counting(10, 1, 1.0));
        channel.setLoopFlag(true);
        // The end comes first and the start second, both in bytes. A mono 16-bit frame is 2 bytes.
        channel.setLoopSync(c.end * 2, c.start * 2);
        channel.play(true);
        EXPECT_EQ(pullFrames(channel, 12), c.expected) << c.name;
    }
}

// Between marks the heard frame is worked out from the time since the mark, at 1000 frames a
// second here so that a millisecond is a frame. It is limited to what the device has reported and
// does not run on into frames that were merely pulled.
TEST(MusicChannel, HeardPositionFollowsTheDeviceSmoothly)
{
    Music::Channel channel(counting(1000, 1, 10.0));
    channel.play(true);
    pullFrames(channel, 300);
    // The device reports that pulled frame 100 starts to be heard at t = 5 s
    // and that 100 frames follow it.
    channel.markHeard(100, 100, 5.0);
    struct Case {
        double now;
        std::int64_t frame;
    };
    // Before the mark's time the position waits at frame 100. At 5.0015 s, 1.5 frames have passed
    // and the fraction is dropped, giving 101. From 5.1 s on it stays at 200, the end of the
    // reported buffer, although 300 frames were pulled.
    const Case cases[] = {{4.0, 100}, {5.0, 100}, {5.0015, 101}, {5.05, 150}, {5.0999, 199}, {5.2, 200}, {9.0, 200}};
    for (const Case& c : cases)
        EXPECT_EQ(channel.getHeardFrame(c.now), c.frame) << c.now;

    // A device that takes the next buffer early does not make the clock jump.
    Music::Channel bursting(counting(1000, 1, 10.0));
    bursting.play(true);
    pullFrames(bursting, 400);
    bursting.markHeard(100, 100, 5.0);
    // The second buffer is reported when only 10 frames of the first can have been heard. The
    // clock keeps its pace from the first mark, so 5.05 s is still frame 150, and the new mark
    // just moves the limit from 200 to 300.
    bursting.markHeard(200, 100, 5.01);
    const Case burst[] = {{5.01, 110}, {5.05, 150}, {5.1999, 299}, {5.3, 300}};
    for (const Case& c : burst)
        EXPECT_EQ(bursting.getHeardFrame(c.now), c.frame) << c.now;

    // A converting device rounds each buffer's first frame, so it may report
    // one frame already heard: the clock holds instead of stepping back.
    Music::Channel rounding(counting(1000, 1, 10.0));
    rounding.play(true);
    pullFrames(rounding, 400);
    rounding.markHeard(100, 100, 5.0);
    EXPECT_EQ(rounding.getHeardFrame(5.2), 200);
    // Frame 200 has been heard, and the new buffer claims to start at 199. The position goes on
    // from 200 at 5.2 s, giving 250 at 5.25 s, but the limit comes from the new buffer: 199 + 100
    // = 299.
    rounding.markHeard(199, 100, 5.2);
    const Case rounded[] = {{5.2, 200}, {5.2005, 200}, {5.25, 250}, {5.4, 299}};
    for (const Case& c : rounded)
        EXPECT_EQ(rounding.getHeardFrame(c.now), c.frame) << c.now;

    // It holds for a quarter of a second's frames at most; a buffer that
    // starts further back is the device's word, and the clock goes there.
    struct Back {
        std::int64_t start;
        std::int64_t frame;
    };
    // At 5.25 s the clock stands at frame 350. A start at 100 is 250 frames back, exactly a
    // quarter of a second at 1000 Hz, and the clock holds; a start at 99 is 251 back, and the
    // clock follows it to 99.
    const Back backs[] = {{100, 350}, {99, 99}};
    for (const Back& b : backs) {
        Music::Channel behind(counting(1000, 1, 10.0));
        behind.play(true);
        pullFrames(behind, 1000);
        behind.markHeard(100, 400, 5.0);
        ASSERT_EQ(behind.getHeardFrame(5.25), 350);
        behind.markHeard(b.start, 400, 5.25);
        EXPECT_EQ(behind.getHeardFrame(5.25), b.frame) << "a buffer from frame " << b.start;
    }

    // Across a loop wrap the heard position stops at the wrap until the
    // device reports the frames after it.
    Music::Channel looping(counting(1000, 1, 10.0));
    looping.setLoopSync(50 * 2, 10 * 2);
    looping.play(true);
    // Timeline frames 0 to 49 carry source frames 0 to 49. From 50 on they carry 10 to 49 again,
    // and the same once more from 90.
    pullFrames(looping, 120);
    looping.markHeard(30, 60, 1.0);
    EXPECT_EQ(looping.getHeardFrame(1.010), 40);
    // Fifty frames after timeline frame 30 would be 80, beyond the wrap at 50. The position waits
    // at source frame 50 rather than jump back by itself.
    EXPECT_EQ(looping.getHeardFrame(1.050), 50);
    // This mark begins at the wrap, so 5 ms later timeline frame 55 is heard, which is source
    // frame 10 + 5 = 15.
    looping.markHeard(50, 60, 1.020);
    EXPECT_EQ(looping.getHeardFrame(1.025), 15);

    // A jump holds the new position until the device has played from it.
    channel.setPositionBytes(2 * 700);
    EXPECT_EQ(channel.getHeardFrame(9.0), 700);
    pullFrames(channel, 50);
    // The 300 frames pulled before the jump take timeline frames 0 to 299, so the first frame from
    // the new position is timeline frame 300. Twenty milliseconds after it is heard, the position
    // is 700 + 20.
    channel.markHeard(300, 50, 9.0);
    EXPECT_EQ(channel.getHeardFrame(9.02), 720);
}

TEST(MusicChannel, StopHoldsTheHeardPositionNotTheDecodedOne)
{
    Music::Channel channel(counting(1000, 1, 10.0));
    channel.play(true);
    pullFrames(channel, 400);
    channel.markHeard(100, 100, 2.0);
    // The decoder is at frame 400, but at 2.05 s the listener has heard up to 150. The stop keeps
    // 150, and play(false), which resumes instead of restarting, decodes from there again, so the
    // 250 frames pulled but not heard are not lost.
    channel.stop(2.05);
    EXPECT_EQ(channel.getHeardFrame(3.0), 150);
    channel.play(false);
    EXPECT_EQ(pullFrames(channel, 3), run(150, 3));
}

TEST(MusicChannel, HeardWindowIsTheMonoMixOfTheLastHeardFrames)
{
    // Both channels carry the same value, so their mean is that value and the expected sample is
    // simply the frame number over 32768.
    Music::Channel channel(counting(1000, 2, 10.0));
    std::vector<float> window(Music::Channel::kWindowSize, -1.0f);
    channel.copyHeardWindow(0.0, window.data());
    EXPECT_EQ(window, std::vector<float>(window.size(), 0.0f)) << "nothing pulled yet";

    channel.play(true);
    pullFrames(channel, 100);
    channel.copyHeardWindow(0.0, window.data());
    // The window ends at the newest heard frame. After 100 frames, the last 100 entries hold
    // frames 0 to 99 and the entry before them is zero.
    EXPECT_EQ(window[window.size() - 101], 0.0f);
    EXPECT_EQ(window[window.size() - 1], 99.0f / 32768.0f);

    pullFrames(channel, 2000);
    channel.markHeard(1500, 100, 1.0);
    // Ten milliseconds after frame 1500 begins, the heard position is 1510. The window holds the
    // frames just before it, with 1509 last and 1510 - 1024 = 486 first, though 2100 frames have
    // been pulled.
    channel.copyHeardWindow(1.010, window.data());
    EXPECT_EQ(window.back(), 1509.0f / 32768.0f);
    EXPECT_EQ(window.front(), (1510.0f - 1024.0f) / 32768.0f);

    // The first frame pulled is in the window, and nothing before it: here
    // one that is not silent, as the play starts at frame 500.
    Music::Channel later(counting(1000, 2, 10.0));
    later.play(true);
    later.setPositionBytes(500 * later.getBytesPerFrame());
    pullFrames(later, 100);
    later.copyHeardWindow(0.0, window.data());
    EXPECT_EQ(window[window.size() - 100], 500.0f / 32768.0f);
    EXPECT_EQ(window[window.size() - 101], 0.0f);
}

// The module's operations over one player, without a device.
class MusicPlayerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may take it that a piece
    // is loaded. It has 3969000 stereo frames, or 4 bytes each.
    void SetUp() override
    {
        ASSERT_TRUE(m_player.load(counting(44100, 2, 90.0)));
    }
    // Asks the player anew on each call, because loading another piece replaces the channel. It
    // must not be used after a failed load, when getChannel gives null.
    Music::Channel& channel() { return *m_player.getChannel(); }

    Music::Player m_player;
};

TEST_F(MusicPlayerTest, SeekRemembersItsBytePosition)
{
    EXPECT_TRUE(m_player.seek(12.5f));
    EXPECT_EQ(m_player.getRememberedPosition(), 2205000);
    EXPECT_EQ(channel().getPositionBytes(0.0), 2205000);
    EXPECT_FLOAT_EQ(m_player.getPosition(), 12.5f);

    // NaN and infinity must be refused like negative times, and a refused seek leaves the
    // remembered position as the last good seek set it.
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(m_player.seek(bad)) << bad;
        EXPECT_EQ(m_player.getRememberedPosition(), 2205000) << bad;
    }
    EXPECT_FLOAT_EQ(m_player.getLength(), 90.0f);
}

TEST_F(MusicPlayerTest, LoopIsClampedToThePiece)
{
    struct Case {
        float start;
        float end;
        std::int64_t loopStart;
        std::int64_t loopEnd;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A loop's ends are each brought into the piece separately. NaN gives the default for its
    // side, 0 for the start and the full length for the end. The last case ends up with its start
    // at 90 s and its end at 0, and the two are not swapped.
    const Case cases[] = {
        {-3.0f, 1e9f, 0, 90 * 44100 * 4},
        {1.0f, 2.0f, 44100 * 4, 2 * 44100 * 4},
        {nan, nan, 0, 90 * 44100 * 4},
        {200.0f, -5.0f, 90 * 44100 * 4, 0},
    };
    for (const Case& c : cases) {
        // Moves the remembered position away from 0, so that the check below shows setLoop
        // clearing it. The channel itself goes to the loop's start.
        m_player.seek(3.0f);
        m_player.setLoop(c.start, c.end);
        EXPECT_EQ(m_player.getLoopStart(), c.loopStart) << c.start;
        EXPECT_EQ(m_player.getLoopEnd(), c.loopEnd) << c.end;
        EXPECT_EQ(m_player.getRememberedPosition(), 0);
        EXPECT_EQ(channel().getPositionBytes(0.0), c.loopStart);
    }

    // The whole piece loops seamlessly at its end.
    m_player.setLoop(-3.0f, 1e9f);
    m_player.play();
    ASSERT_TRUE(channel().setPositionBytes((90 * 44100 - 5) * 4));
    // The fifth frame from the end is 3968995, which the decoder gives as 4067. The last five
    // samples are thus 4067 to 4071, and the drop to 0 after them marks the loop.
    const int last = (90 * 44100 - 5) & 0x7FFF;
    std::vector<int> expected = {last, last + 1, last + 2, last + 3, last + 4, 0, 1, 2};
    EXPECT_EQ(pullFrames(channel(), 8), expected);

    // clearLoop goes back to 0; the piece still loops at its end.
    m_player.clearLoop();
    EXPECT_EQ(channel().getPositionBytes(0.0), 0);
    ASSERT_TRUE(channel().setPositionBytes((90 * 44100 - 2) * 4));
    EXPECT_EQ(pullFrames(channel(), 3), (std::vector<int>{(last + 3) & 0x7FFF, (last + 4) & 0x7FFF, 0}));
}

TEST_F(MusicPlayerTest, TogglePauseResumesWhereItPaused)
{
    m_player.play();
    pullFrames(channel(), 1000);
    EXPECT_TRUE(m_player.togglePause());
    EXPECT_TRUE(m_player.isPaused());
    // 1000 stereo frames at 4 bytes. Nothing was marked as heard, so the pause remembers the
    // decoded position, and the five silent frames pulled while paused do not move it.
    EXPECT_EQ(m_player.getRememberedPosition(), 4000);
    EXPECT_EQ(pullFrames(channel(), 5), std::vector<int>(5, 0)) << "silent while paused";
    EXPECT_TRUE(m_player.togglePause());
    EXPECT_FALSE(m_player.isPaused());
    EXPECT_EQ(pullFrames(channel(), 3), run(1000, 3));

    // Pausing at the very start still resumes.
    m_player.play();
    m_player.togglePause();
    m_player.togglePause();
    EXPECT_TRUE(channel().isPlaying());
}

TEST_F(MusicPlayerTest, PauseAfterSeekPausesInsteadOfJumpingBack)
{
    m_player.play();
    ASSERT_TRUE(m_player.seek(2.0f));
    pullFrames(channel(), 441);
    EXPECT_TRUE(m_player.togglePause());
    EXPECT_TRUE(m_player.isPaused());
    EXPECT_FALSE(channel().isPlaying());
    // 441 frames at 44100 Hz are 0.01 s after the seek to 2 s. The pause must take this position,
    // not the one the seek remembered.
    EXPECT_FLOAT_EQ(m_player.getPosition(), 2.01f);

    // A seek made while paused is where the resume goes on.
    ASSERT_TRUE(m_player.seek(5.0f));
    EXPECT_FALSE(channel().isPlaying());
    EXPECT_TRUE(m_player.togglePause());
    EXPECT_EQ(pullFrames(channel(), 2), run(5 * 44100, 2));
}

// Neither playing nor the loop carries over to the next piece, so its first pull is silent until
// play is called.
TEST_F(MusicPlayerTest, LoadingASecondPieceReplacesTheFirstStopped)
{
    m_player.play();
    m_player.setLoop(1.0f, 2.0f);
    pullFrames(channel(), 10);
    EXPECT_TRUE(m_player.load(counting(22050, 1, 3.0)));
    EXPECT_EQ(channel().getRate(), 22050);
    EXPECT_FALSE(channel().isPlaying());
    EXPECT_EQ(m_player.getLoopStart(), 0);
    EXPECT_EQ(m_player.getLoopEnd(), 0);
    EXPECT_EQ(pullFrames(channel(), 3), std::vector<int>(3, 0));
    EXPECT_FLOAT_EQ(m_player.getLength(), 3.0f);
    m_player.play();
    EXPECT_EQ(pullFrames(channel(), 3), run(0, 3));

    // A null decoder makes the load fail, and the piece loaded before is dropped all the same: no
    // channel remains.
    EXPECT_FALSE(m_player.load(nullptr));
    EXPECT_EQ(m_player.getChannel(), nullptr);
}

TEST_F(MusicPlayerTest, SpectrumKeepsItsValuesWhileNothingPlays)
{
    Music::SpectrumArray spectrum;
    // The value 7 marks the array, so a fetch that returns false can be seen to have left it
    // alone. After the stop the whole array is compared with a copy, as a display would keep
    // showing the last values.
    spectrum.fill(7.0f);
    EXPECT_FALSE(m_player.fetchSpectrum(spectrum));
    EXPECT_EQ(spectrum[0], 7.0f);
    m_player.play();
    pullFrames(channel(), 2048);
    EXPECT_TRUE(m_player.fetchSpectrum(spectrum));
    EXPECT_NE(spectrum[0], 7.0f);
    const Music::SpectrumArray playing = spectrum;
    m_player.stop();
    EXPECT_FALSE(m_player.fetchSpectrum(spectrum));
    EXPECT_EQ(spectrum, playing);
}

// Past the end the position is the clock's, which runs on from base, set at
// a reading of the performance counter in [from, to]: times are bracketed by
// readings of that counter.
void expectRunning(Music::Player& player, const char* step, double base, double from, double to)
{
    // The player reads the counter somewhere between before and after, and base was set somewhere
    // between from and to. The time gone by is therefore at least before - to and at most after -
    // from. Both readings must stay on their sides of getPosition for this to hold; the 1e-4
    // allows for rounding to float.
    const double before = Music::Device::now();
    const float position = player.getPosition();
    const double after = Music::Device::now();
    EXPECT_TRUE(player.isPastEnd()) << step;
    EXPECT_GE(position, static_cast<float>(base + (before - to)) - 1e-4f) << step;
    EXPECT_LE(position, static_cast<float>(base + (after - from)) + 1e-4f) << step;
}

// Lets the counter move on.
void waitAMoment()
{
    const double start = Music::Device::now();
    // Two milliseconds are far more than the step between floats near 40, so a clock that should
    // be held but runs on would show in an exact comparison.
    while (Music::Device::now() < start + 0.002)
        std::this_thread::yield();
}

// A piece of 1 s, heard to its end 5 s ago by the performance counter the
// position reads.
class PastTheEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_player.load(counting(100, 1, 1.0)));
        m_player.play();
        pullFrames(channel(), 150);
        // The 150 pulled frames are 100 of music and 50 of silence. Marking frame 100 as heard 5 s
        // ago puts the end there, so the position reads at least 1 + 5 = 6 s from the start of
        // each test.
        m_end = Music::Device::now() - 5.0;
        channel().markHeard(100, 50, m_end);
    }
    Music::Channel& channel() { return *m_player.getChannel(); }
    // This member hides the free function of the same name, which is why the call inside is
    // qualified with the global scope.
    void expectRunning(const char* step, double base, double from, double to)
    {
        ::expectRunning(m_player, step, base, from, to);
    }

    Music::Player m_player;
    double m_end = 0.0;
};

TEST_F(PastTheEnd, ThePositionGoesOnFromTheEndInRealTime)
{
    // The base is the piece's length, and the moment it was set is known exactly, so both ends of
    // the bracket are m_end.
    expectRunning("from the end", 1.0, m_end, m_end);
    EXPECT_FALSE(channel().isPlaying());
    EXPECT_FLOAT_EQ(m_player.getLength(), 1.0f);
}

TEST_F(PastTheEnd, ThePauseHoldsTheClockAndASeekPastThePieceMovesIt)
{
    EXPECT_TRUE(m_player.togglePause());
    const float held = m_player.getPosition();
    // The clock stands at 6 s or a little more; 5.9 leaves room for rounding.
    EXPECT_GT(held, 5.9f);
    waitAMoment();
    EXPECT_EQ(m_player.getPosition(), held);

    EXPECT_TRUE(m_player.seek(40.0f)) << "the clock takes it";
    EXPECT_EQ(m_player.getPosition(), 40.0f) << "held at the seek";
    waitAMoment();
    EXPECT_EQ(m_player.getPosition(), 40.0f);
    EXPECT_EQ(pullFrames(channel(), 3), std::vector<int>(3, 0)) << "silent";

    // These two readings enclose the resume, the moment from which the clock runs on from 40. The
    // seek below is enclosed in the same way.
    const double resuming = Music::Device::now();
    EXPECT_TRUE(m_player.togglePause());
    const double resumed = Music::Device::now();
    expectRunning("resumed", 40.0, resuming, resumed);

    const double seeking = Music::Device::now();
    EXPECT_TRUE(m_player.seek(20.0f));
    const double sought = Music::Device::now();
    expectRunning("sought while running", 20.0, seeking, sought);

    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(m_player.seek(bad)) << bad;
        // Still measured from the seek to 20 s: a refused seek neither moves the clock nor starts
        // it anew.
        expectRunning("a bad seek", 20.0, seeking, sought);
    }
}

TEST_F(PastTheEnd, ASeekIntoThePiecePlaysItFromThere)
{
    EXPECT_TRUE(m_player.seek(0.5f));
    EXPECT_FALSE(m_player.isPastEnd());
    EXPECT_TRUE(channel().isPlaying());
    EXPECT_FLOAT_EQ(m_player.getPosition(), 0.5f);
    EXPECT_EQ(pullFrames(channel(), 3), run(50, 3));

    // Paused past the end, a seek into the piece is where the resume plays.
    pullFrames(channel(), 100);
    // The end has to be heard a second time. The fixture pulled 150 frames, and the seek to frame
    // 50 left 50 frames of music, which take timeline frames 150 to 199. Silence begins at 200,
    // the frame marked here.
    channel().markHeard(200, 10, Music::Device::now());
    ASSERT_TRUE(m_player.getPosition() >= 1.0f && m_player.isPastEnd());
    EXPECT_TRUE(m_player.togglePause());
    EXPECT_TRUE(m_player.seek(0.25f));
    EXPECT_FALSE(channel().isPlaying());
    EXPECT_FLOAT_EQ(m_player.getPosition(), 0.25f);
    EXPECT_TRUE(m_player.togglePause());
    EXPECT_EQ(pullFrames(channel(), 3), run(25, 3));
}

TEST_F(PastTheEnd, StopHoldsTheClockAndPlayStartsThePieceAgain)
{
    EXPECT_TRUE(m_player.stop());
    const float held = m_player.getPosition();
    EXPECT_GT(held, 5.9f);
    waitAMoment();
    EXPECT_EQ(m_player.getPosition(), held);
    // A stop holds the clock's time but does not bring the position back into the piece; the play
    // after it does, starting at frame 0.
    EXPECT_TRUE(m_player.isPastEnd());

    m_player.play();
    EXPECT_FALSE(m_player.isPastEnd());
    EXPECT_EQ(m_player.getPosition(), 0.0f);
    EXPECT_EQ(pullFrames(channel(), 3), run(0, 3));
}

// Stopped past the end, a seek moves the stopped piece, as before the end.
TEST_F(PastTheEnd, ASeekAfterAStopDoesNotPlay)
{
    EXPECT_TRUE(m_player.stop());
    EXPECT_TRUE(m_player.seek(0.5f));
    EXPECT_FALSE(m_player.isPastEnd());
    // A seek into the piece plays it if the clock was running. After a stop it moves the position
    // and no more, and the wait below shows that it stays there.
    EXPECT_FALSE(channel().isPlaying());
    waitAMoment();
    EXPECT_FLOAT_EQ(m_player.getPosition(), 0.5f);
}

TEST_F(PastTheEnd, ALoopPlaysThePieceAgain)
{
    m_player.setLoop(0.2f, 0.4f);
    EXPECT_FALSE(m_player.isPastEnd());
    EXPECT_TRUE(channel().isPlaying());
    // At 100 Hz the loop covers frames 20 to 39. Twenty-two frames show it once in full and then
    // two frames of the next round.
    EXPECT_EQ(pullFrames(channel(), 22), [] {
        std::vector<int> frames = run(20, 20);
        frames.push_back(20);
        frames.push_back(21);
        return frames;
    }());
}

// A seek past the end of a piece whose end nobody heard, as the player's
// start makes for a track that starts after its music: the clock takes it at
// once, running if the piece played, and a seek back into the piece plays it
// exactly then.
TEST(MusicPlayer, ASeekPastAnEndNotHeardGoesToTheClock)
{
    struct Case {
        const char* name;
        std::function<void(Music::Player&)> before;
        bool runs;
    };
    const Case cases[] = {
        {"just played", [](Music::Player& player) { player.play(); }, true},
        {"playing", [](Music::Player& player) {
             player.play();
             pullFrames(*player.getChannel(), 30);
         }, true},
        {"ended, its end not heard", [](Music::Player& player) {
             // 150 frames run through the 100 of the piece, so the channel has stopped by itself,
             // but no mark says the end was heard. The player still counts as playing, and the
             // seek sets the clock running.
             player.play();
             pullFrames(*player.getChannel(), 150);
         }, true},
        {"paused", [](Music::Player& player) {
             player.play();
             pullFrames(*player.getChannel(), 30);
             player.togglePause();
         }, false},
        {"stopped", [](Music::Player& player) {
             player.play();
             player.stop();
         }, false},
        {"never played", [](Music::Player&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Music::Player player;
        ASSERT_TRUE(player.load(counting(100, 1, 1.0)));
        c.before(player);
        Music::Channel& channel = *player.getChannel();
        const double seeking = Music::Device::now();
        EXPECT_TRUE(player.seek(20.0f));
        const double sought = Music::Device::now();
        EXPECT_TRUE(player.isPastEnd());
        EXPECT_FALSE(channel.isPlaying());
        // The channel gives silence even where the clock runs, since the time past the end has no
        // music of its own.
        EXPECT_EQ(pullFrames(channel, 3), std::vector<int>(3, 0)) << "silent";
        // In the paused case the pause had remembered frame 30, byte 60. The seek past the end
        // must clear that.
        EXPECT_EQ(player.getRememberedPosition(), 0);
        if (c.runs) {
            expectRunning(player, "runs from the seek", 20.0, seeking, sought);
        } else {
            waitAMoment();
            EXPECT_EQ(player.getPosition(), 20.0f) << "held at the seek";
        }
        EXPECT_TRUE(player.seek(0.5f));
        EXPECT_FALSE(player.isPastEnd());
        // Going back into the piece keeps the state the clock was in: a running clock becomes
        // playing music, a held one a piece that stands at 0.5 s and gives silence.
        EXPECT_EQ(channel.isPlaying(), c.runs);
        EXPECT_FLOAT_EQ(player.getPosition(), 0.5f);
        EXPECT_EQ(pullFrames(channel, 3), c.runs ? run(50, 3) : std::vector<int>(3, 0));
    }
}

// A piece that loops never ends: its position stays inside it, and a seek
// past its end is refused.
TEST(MusicPlayer, ALoopingPieceHasNoEnd)
{
    Music::Player player;
    ASSERT_TRUE(player.load(counting(100, 1, 1.0)));
    player.setLoop(0.0f, 1e9f);
    player.play();
    Music::Channel& channel = *player.getChannel();
    EXPECT_FALSE(player.seek(20.0f));
    EXPECT_FALSE(player.isPastEnd());
    pullFrames(channel, 150);
    // In a loop timeline frame 100 is the piece's first frame again, not silence, so marking it as
    // heard does not tell of an end, however long ago it was.
    channel.markHeard(100, 50, Music::Device::now() - 5.0);
    EXPECT_FALSE(player.isPastEnd());
    EXPECT_LE(player.getPosition(), 1.0f);
    EXPECT_TRUE(channel.isPlaying());
}

TEST(MusicPlayer, EveryOperationIsSafeWithNothingLoaded)
{
    Music::Player player;
    player.play();
    EXPECT_FALSE(player.stop());
    EXPECT_FALSE(player.togglePause());
    // The seek reports false because there is no piece to move, yet the position takes the time.
    // The exact comparison below also needs the clock to stand still here, in spite of the play
    // above.
    EXPECT_FALSE(player.seek(1.0f));
    EXPECT_EQ(player.getPosition(), 1.0f) << "the silent clock follows the seek";
    EXPECT_EQ(player.getLength(), 0.0f);
    player.setLoop(0.0f, 1.0f);
    player.clearLoop();
    Music::SpectrumArray spectrum{};
    EXPECT_FALSE(player.fetchSpectrum(spectrum));
}

}
