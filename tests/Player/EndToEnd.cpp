// The real Player binary, each case under an X server of its own in a
// temporary folder: packages that play, packages that fail, the load
// screen's frames, Escape, and the sample show.
#include "EndToEndSupport.h"
#include "PlayerTestSupport.h"
#include "SampleShow.h"

#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "writer/Command.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using EndToEnd::Frame;
using EndToEnd::PlayerProcess;
using EndToEnd::XServer;

// How long a player may run before it counts as hung: a sanitizer build on a
// machine loaded far past its cores takes more than a minute to start.
constexpr double kRunTimeout = 240.0;

// Window pixels of the 640 by 480 virtual screen of the load screen on the
// 1024 by 768 window (virtual origin bottom left, window origin top left).
std::pair<int, int> windowPoint(double x, double y)
{
    return {static_cast<int>(x * 1024.0 / 640.0), static_cast<int>((480.0 - y) * 768.0 / 480.0)};
}

// Across the outline's top edge, virtual y 250: white on every load frame,
// never on a frame of an empty track.
std::vector<std::pair<int, int>> outlinePoints()
{
    const auto [x, y] = windowPoint(320.0, 250.0);
    return {{x, y - 2}, {x, y - 1}, {x, y}, {x, y + 1}, {x, y + 2}};
}

bool isWhite(const std::array<int, 3>& c)
{
    return c[0] > 200 && c[1] > 200 && c[2] > 200;
}

bool isBlack(const std::array<int, 3>& c)
{
    return c[0] < 30 && c[1] < 30 && c[2] < 30;
}

// Frames whose first points (the outline's) show white.
std::size_t loadFrames(const std::vector<Frame>& frames)
{
    std::size_t count = 0;
    for (const Frame& frame : frames) {
        bool white = false;
        for (std::size_t i = 0; i < outlinePoints().size() && i < frame.colours.size(); ++i)
            white = white || isWhite(frame.colours[i]);
        if (white)
            ++count;
    }
    return count;
}

std::string readBytes(const std::filesystem::path& path)
{
    return TestSupport::readFile(path);
}

// Two plain resources and a short track, and the same with three.
const char* const kTwoResources = R"(resource Resource "a.bin" a.bin
track 0 0.5
)";
const char* const kThreeResources = R"(resource Resource "a.bin" a.bin
resource Resource "b.bin" b.bin
track 0 0.5
)";
const std::vector<std::pair<std::string, std::string>> kFiles{{"a.bin", "first"}, {"b.bin", "second"}};

// The message the package reader gives for a package file, for the cuts.
std::string readerMessage(const std::filesystem::path& package)
{
    Core::CreatorRegistry::instance().registerCoreClasses();
    Core::Ref<Core::QBCFormat> format(new Core::QBCFormat());
    try {
        format->load(package.string());
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

struct PackageCase {
    std::string name;
    std::function<void(const std::filesystem::path&)> make;
    int exitCode;
    // A line the report writes to standard error; empty when none is expected.
    std::string report;
    // Frames of the load screen, -1 when not counted; a track that plays
    // adds frames after them, a package without a track none.
    int loadFrames;
    bool trackFrames;
};

void PrintTo(const PackageCase& c, std::ostream* out)
{
    *out << c.name;
}

class Packages : public testing::TestWithParam<PackageCase> {};

TEST_P(Packages, PlayTheRightOneOrReportWhy)
{
    const PackageCase& c = GetParam();
    TestSupport::TempDir folder;
    c.make(folder.path());
    std::string report = c.report;
    if (report == "cut")
        report = "std::runtime_error: " + readerMessage(folder.file("demo.qbc"));

    XServer server;
    PlayerProcess player(folder.path(), server, outlinePoints());
    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code) << "the player did not end";
    EXPECT_EQ(*code, c.exitCode) << player.standardError();
    if (!report.empty()) {
        EXPECT_NE(player.standardError().find(report + "\n"), std::string::npos) << player.standardError();
    } else {
        EXPECT_EQ(player.standardError().find("std::"), std::string::npos) << player.standardError();
    }
    const std::vector<Frame> frames = player.frames();
    if (c.loadFrames >= 0) {
        EXPECT_EQ(loadFrames(frames), static_cast<std::size_t>(c.loadFrames));
    }
    if (c.trackFrames) {
        EXPECT_GT(frames.size(), loadFrames(frames));
    } else {
        EXPECT_EQ(frames.size(), loadFrames(frames)) << "nothing rendered after the load";
    }
}

void bothPackages(const std::filesystem::path& folder, const char* description)
{
    PlayerTest::writePackage(folder, description, kFiles);
}

void qbcOnly(const std::filesystem::path& folder)
{
    bothPackages(folder, kTwoResources);
    std::filesystem::remove(folder / "demo.qbz");
}

void qbzOnly(const std::filesystem::path& folder)
{
    bothPackages(folder, kThreeResources);
    std::filesystem::remove(folder / "demo.qbc");
}

void qbcAndBrokenQbz(const std::filesystem::path& folder)
{
    qbcOnly(folder);
    TestSupport::writeFile(folder / "demo.qbz", "not gzip at all");
}

void neither(const std::filesystem::path&) {}

// The package's bytes changed by a function, as demo.qbc alone.
std::function<void(const std::filesystem::path&)> damaged(std::function<void(std::string&)> change)
{
    return [change](const std::filesystem::path& folder) {
        bothPackages(folder, kThreeResources);
        std::filesystem::remove(folder / "demo.qbz");
        std::string bytes = readBytes(folder / "demo.qbc");
        change(bytes);
        TestSupport::writeFile(folder / "demo.qbc", bytes);
    };
}

void badMagic(std::string& bytes)
{
    bytes.replace(0, 4, "QBFX");
}

// Inside the second resource's bytes.
void cut(std::string& bytes)
{
    bytes.resize(bytes.find("second") + 3);
}

void trackVersion17(std::string& bytes)
{
    const std::size_t magic = bytes.find("EFX ");
    ASSERT_NE(magic, std::string::npos);
    ASSERT_EQ(bytes[magic + 4], 16);
    bytes[magic + 4] = 17;
}

void withoutTrack(const std::filesystem::path& folder)
{
    PlayerTest::writePackage(folder, "resource Resource \"a.bin\" a.bin\n", kFiles);
}

void plainTrackName(const std::filesystem::path& folder)
{
    PlayerTest::writePackage(folder, "resource Resource \"a.bin\" a.bin\nresource Resource \"track.efx\" b.bin\n",
                             kFiles);
}

// A scene effect in the track: the player registers the scene graph's
// classes, or the track does not read.
void sceneEffect(const std::filesystem::path& folder)
{
    PlayerTest::writePackage(folder, "track 0 0.5\n    SceneEffect \"scene\" 0 0.5\n");
    std::filesystem::remove(folder / "demo.qbz");
}

void directoryPackage(const std::filesystem::path& folder)
{
    qbzOnly(folder);
    std::filesystem::create_directory(folder / "demo.qbc");
}

void directoryAlone(const std::filesystem::path& folder)
{
    std::filesystem::create_directory(folder / "demo.qbc");
}

INSTANTIATE_TEST_SUITE_P(Table, Packages, testing::Values(
    PackageCase{"QbcOnly", qbcOnly, 0, "", 2, true},
    PackageCase{"QbzOnly", qbzOnly, 0, "", 3, true},
    PackageCase{"BothWithTheQbzBroken", qbcAndBrokenQbz, 0, "", 2, true},
    PackageCase{"Neither", neither, 1, "std::runtime_error: Unable to open QBZ file", 0, false},
    PackageCase{"BadMagic", damaged(badMagic), 1, "std::runtime_error: Unknown file type", 0, false},
    PackageCase{"Cut", damaged(cut), 1, "cut", 1, false},
    PackageCase{"TrackVersion17", damaged(trackVersion17), 1,
                "std::runtime_error: unsupported effect resource version", 2, false},
    PackageCase{"WithoutTrack", withoutTrack, 0, "", 1, false},
    PackageCase{"PlainResourceNamedTrack", plainTrackName, 0, "", 2, false},
    PackageCase{"TrackWithASceneEffect", sceneEffect, 0, "", 1, true},
    PackageCase{"DirectoryNamedQbc", directoryPackage, 0, "", 3, true},
    PackageCase{"DirectoryNamedQbcAlone", directoryAlone, 1, "std::runtime_error: Unable to open QBZ file", 0, false}),
    TestSupport::CaseName());

// The probe opens demo.qbc as a file: one that does not open counts as
// absent, and demo.qbz plays.
TEST(Package, AnUnreadableQbcCountsAsAbsent)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TestSupport::TempDir folder;
    qbzOnly(folder.path());
    TestSupport::writeFile(folder.file("demo.qbc"), "QBFS");
    std::filesystem::permissions(folder.file("demo.qbc"), std::filesystem::perms::none);
    XServer server;
    PlayerProcess player(folder.path(), server, outlinePoints());
    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << player.standardError();
    EXPECT_EQ(loadFrames(player.frames()), 3u) << "not the three resources of demo.qbz";
}

// The bar of frame i reaches i / n: the middle of its j-th of n parts is
// white exactly when j <= i.
TEST(LoadScreen, FrameIOfNShowsTheBarAtIOverN)
{
    TestSupport::TempDir folder;
    PlayerTest::writePackage(folder.path(), PlayerTest::kFourResources, PlayerTest::fourResourceFiles());
    constexpr int n = 4;
    std::vector<std::pair<int, int>> points = outlinePoints();
    for (int j = 1; j <= n; ++j)
        points.push_back(windowPoint(32.0 + 576.0 * (j - 0.5) / n, 240.0));
    points.push_back(windowPoint(320.0, 200.0));
    points.push_back(windowPoint(320.0, 280.0));
    points.push_back(windowPoint(10.0, 10.0));

    XServer server;
    PlayerProcess player(folder.path(), server, points);
    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << player.standardError();
    const std::vector<Frame> frames = player.frames();
    ASSERT_GT(frames.size(), static_cast<std::size_t>(n));
    const std::size_t first = outlinePoints().size();
    for (int i = 0; i < n; ++i) {
        const Frame& frame = frames[static_cast<std::size_t>(i)];
        ASSERT_EQ(frame.colours.size(), points.size());
        for (int j = 1; j <= n; ++j) {
            const auto& colour = frame.colours[first + static_cast<std::size_t>(j - 1)];
            EXPECT_TRUE(j <= i ? isWhite(colour) : isBlack(colour)) << "frame " << i << " part " << j;
        }
        for (std::size_t k = first + n; k < points.size(); ++k)
            EXPECT_TRUE(isBlack(frame.colours[k])) << "frame " << i << " point " << k;
    }
    EXPECT_EQ(loadFrames(frames), static_cast<std::size_t>(n));
}

TEST(Escape, EndsTheShowOnItsRelease)
{
    TestSupport::TempDir folder;
    PlayerTest::writePackage(folder.path(), "track 0 60\n");
    XServer server;
    PlayerProcess player(folder.path(), server, outlinePoints());
    ASSERT_TRUE(player.waitForFrames(2, kRunTimeout)) << player.standardError();
    player.key("keydown", "Escape");
    // Two frames after the key went in, the player has polled its press,
    // however slowly its frames come.
    ASSERT_TRUE(player.waitForFrames(player.frames().size() + 2, kRunTimeout)) << "pressing Escape ended the show";
    EXPECT_TRUE(player.running()) << "pressing Escape does nothing";
    const std::size_t framesWhileHeld = player.frames().size();
    player.key("keyup", "Escape");
    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code) << "the release did not end the show";
    EXPECT_EQ(*code, 0) << player.standardError();
    EXPECT_GT(framesWhileHeld, 2u) << "the show went on while the key was down";
}

// A package of so many small resources that its load screen, a frame each,
// would last far longer than any test waits: the track never comes.
constexpr std::uint32_t kEndlessLoad = 500000;

void writeEndlessLoad(const std::filesystem::path& folder)
{
    PlayerTest::writePackage(folder, "resource Resource \"a.bin\" a.bin\ntrack 0 60\n", kFiles);
    std::filesystem::remove(folder / "demo.qbz");
    const std::string one = readBytes(folder / "demo.qbc");
    // The header, then the plain resource over and over; the track stays
    // last, out of reach.
    const std::size_t header = 10;
    const std::size_t track = one.find("TrackResource");
    ASSERT_NE(track, std::string::npos);
    const std::string resource = one.substr(header, track - header);
    std::string bytes = one.substr(0, header - 4);
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((kEndlessLoad + 1) >> (8 * i));
    bytes.reserve(bytes.size() + resource.size() * kEndlessLoad + one.size());
    for (std::uint32_t i = 0; i < kEndlessLoad; ++i)
        bytes += resource;
    bytes += one.substr(track);
    TestSupport::writeFile(folder / "demo.qbc", bytes);
}

// How a close is asked for during the load.
struct LoadCloseCase {
    std::string name;
    std::function<void(const PlayerProcess&)> close;
};

void PrintTo(const LoadCloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class CloseDuringTheLoad : public testing::TestWithParam<LoadCloseCase> {};

// The load ends after the resource it is reading, the bar drawn to the last,
// and the player exits as after Escape, without showing the track.
TEST_P(CloseDuringTheLoad, EndsTheLoadAndThePlayer)
{
    TestSupport::TempDir folder;
    writeEndlessLoad(folder.path());
    XServer server;
    PlayerProcess player(folder.path(), server, outlinePoints());
    ASSERT_TRUE(player.waitForFrames(1, kRunTimeout)) << player.standardError();
    GetParam().close(player);
    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code) << "the load went on";
    EXPECT_EQ(*code, 0) << player.standardError();
    EXPECT_EQ(player.standardError(), "");
    const std::vector<Frame> frames = player.frames();
    EXPECT_EQ(loadFrames(frames), frames.size()) << "a frame without the bar";
    EXPECT_LT(frames.size(), kEndlessLoad);
}

INSTANTIATE_TEST_SUITE_P(Table, CloseDuringTheLoad, testing::Values(
    LoadCloseCase{"EscapeReleased", [](const PlayerProcess& player) {
        player.key("keydown", "Escape");
        player.key("keyup", "Escape");
    }},
    // SDL makes its quit event of the signal.
    LoadCloseCase{"QuitEvent", [](const PlayerProcess& player) { player.signal(SIGTERM); }}),
    TestSupport::CaseName());

// A track longer than its music: past the music's end the show goes on in
// real time and ends at the track's end.
struct ShortMusicCase {
    std::string name;
    const char* music; // 0.8 s, from the music tests' fixtures
    double start;
    double end;
};

void PrintTo(const ShortMusicCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.music << ", track " << c.start << " to " << c.end << ")";
}

class ShortMusic : public testing::TestWithParam<ShortMusicCase> {};

TEST_P(ShortMusic, TheShowEndsAtItsTracksEnd)
{
    const ShortMusicCase& c = GetParam();
    TestSupport::TempDir folder;
    const std::string name = std::string("music") + std::filesystem::path(c.music).extension().string();
    std::ostringstream description;
    description << "resource Resource \"" << name << "\" " << name << "\ntrack " << c.start << " " << c.end << "\n";
    const std::vector<std::pair<std::string, std::string>> files{
        {name, readBytes(std::filesystem::path(TAVRO_MUSIC_DATA_DIR) / c.music)}};
    PlayerTest::writePackage(folder.path(), description.str(), files);
    XServer server;
    PlayerProcess player(folder.path(), server, outlinePoints());
    const std::optional<int> code = player.wait(kRunTimeout);
    const double ended = EndToEnd::now();
    ASSERT_TRUE(code) << "the show went on past its track's end";
    EXPECT_EQ(*code, 0) << player.standardError();
    EXPECT_EQ(player.standardError(), "");
    const std::vector<Frame> frames = player.frames();
    ASSERT_EQ(loadFrames(frames), 2u);
    EXPECT_GT(frames.size(), 2u) << "the track was not shown";
    // The music starts after the last load frame and its clock never leads
    // real time: the show lasts at least the track.
    EXPECT_GE(ended - frames[1].time, c.end - c.start - 0.1) << "the show ended early";
}

INSTANTIATE_TEST_SUITE_P(Table, ShortMusic, testing::Values(
    ShortMusicCase{"Mp3", "sine-mono.mp3", 0.0, 1.5},
    ShortMusicCase{"Ogg", "sine-stereo.ogg", 0.0, 1.5},
    ShortMusicCase{"Mp3FromInsideTheMusic", "sine-mono.mp3", 0.5, 1.5},
    ShortMusicCase{"OggFromInsideTheMusic", "sine-stereo.ogg", 0.5, 1.5},
    // Were the show to wait on the music's clock for the track's start, it
    // would run ten times as long as the wait allows.
    ShortMusicCase{"Mp3StartingPastTheMusicsEnd", "sine-mono.mp3", 10 * kRunTimeout, 10 * kRunTimeout + 1.5},
    ShortMusicCase{"OggStartingPastTheMusicsEnd", "sine-stereo.ogg", 10 * kRunTimeout, 10 * kRunTimeout + 1.5}),
    TestSupport::CaseName());

// On SDL's disk driver, which takes the sound at its own pace as a card
// does: music stored at 48 kHz comes out of the 44.1 kHz output at its own
// pitch and for its whole length, and the show ends at its track's end.
TEST(SoundCard, PlaysMusicOfAnotherRateAtItsPitchToTheTracksEnd)
{
    TestSupport::TempDir folder;
    // 2 s of a 1000 Hz sine at 48 kHz stereo; the track goes on past it.
    constexpr double kMusic = 2.0;
    constexpr double kTrack = 2.5;
    constexpr double kFrequency = 1000.0;
    constexpr double kOutputRate = 44100.0;
    constexpr std::int64_t kBuffer = 1024; // the player's output buffer, in frames
    // The disk driver sleeps this long after each buffer it writes (SDL's
    // default, a buffer's length in whole milliseconds), so it never writes
    // faster than a buffer per 23 ms, however it is scheduled.
    constexpr double kDiskDelay = 0.023;
    PlayerTest::writePackage(folder.path(), "resource Resource \"music.ogg\" music.ogg\ntrack 0 2.5\n",
                             {{"music.ogg", readBytes(std::filesystem::path(TAVRO_MUSIC_DATA_DIR) / "tone-48k.ogg")}});
    const std::filesystem::path sound = folder.file("sound.raw");
    XServer server;
    PlayerProcess player(folder.path(), server, outlinePoints(),
                         {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string(), "SDL_DISKAUDIODELAY=23"});
    const std::optional<int> code = player.wait(kRunTimeout);
    const double ended = EndToEnd::now();
    ASSERT_TRUE(code) << "the show went on past its track's end";
    EXPECT_EQ(*code, 0) << player.standardError();
    // SDL says on standard error that the disk driver plays; nothing else may.
    std::istringstream lines(player.standardError());
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("CRITICAL: ", 0), 0u) << line;
    const std::vector<Frame> frames = player.frames();
    ASSERT_EQ(loadFrames(frames), 2u);
    ASSERT_GE(frames.size(), 4u) << "no frames of the track";
    EXPECT_GE(ended - frames[1].time, kTrack - 0.1) << "the show ended early";
    const std::optional<double> closed = player.closeTime();
    ASSERT_TRUE(closed) << "the window was never closed";

    const std::vector<std::int16_t> samples = TestSupport::readStereo16(sound);
    const std::int64_t start = TestSupport::firstLoudFrame(samples);
    ASSERT_GE(start, 0) << "no music was played";
    const auto musicFrames = static_cast<std::int64_t>(kMusic * kOutputRate);
    // The threshold and the converter's filter move each end by a frame or two.
    const auto spanTolerance = static_cast<std::int64_t>(0.003 * kOutputRate);
    EXPECT_NEAR(static_cast<double>(TestSupport::lastLoudFrame(samples) - start + 1), static_cast<double>(musicFrames),
                static_cast<double>(spanTolerance))
        << "the music did not last its length";

    // A late end is bounded by the sound written, not by the wall clock: the
    // output took the music's frames up to its heard end (a buffer more may
    // have gone out with it), then the show's clock ran on for the rest of
    // the track, and the player noticed and closed after the swap before
    // its last frame at the latest (the update of the last frame rendered
    // still read a time before the end). Over those spans the driver wrote
    // at most a buffer per kDiskDelay, and one more at the start of each.
    // Measured on an idle machine: 109,566 frames from the music's start
    // (684 under the track's length), the close 55 to 80 ms after that swap
    // (SDL's close waits two buffers' time), a bound of about 115,800; an end
    // check 0.25 s late wrote 119,800.
    const double tail = kTrack - kMusic + (*closed - frames[frames.size() - 2].time);
    const std::int64_t mostWritten = musicFrames + (static_cast<std::int64_t>(tail / kDiskDelay) + 3) * kBuffer;
    const auto written = static_cast<std::int64_t>(samples.size() / 2) - start;
    EXPECT_LE(written, mostWritten) << "the show ended late: frames written from the music's start, when the "
                                    << "track's rest and the close took " << tail << " s";

    // Clear of the converter's start and end.
    const std::int64_t from = start + 2048;
    const std::int64_t to = start + musicFrames - 2048;
    ASSERT_LE(2 * to, static_cast<std::int64_t>(samples.size())) << "the music was cut short";
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(TestSupport::sineFrequency(samples, channel, from, to, kOutputRate) / kFrequency, 1.0, 2e-5)
            << "channel " << channel;
}

// With no X server to open a window on, the player says why and exits 1.
// SDL or the GL driver may write lines of their own before the report.
TEST(StartUp, WithoutADisplayTheReasonIsReported)
{
    for (const std::string& display : {std::string(), EndToEnd::freeDisplay()}) {
        SCOPED_TRACE("DISPLAY \"" + display + "\"");
        TestSupport::TempDir folder;
        qbcOnly(folder.path());
        PlayerProcess player(folder.path(), display);
        const std::optional<int> code = player.wait(kRunTimeout);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 1);
        const std::string report = player.standardError();
        const std::string start = "std::runtime_error: Unable to create window: ";
        const std::size_t at = report.find(start);
        ASSERT_NE(at, std::string::npos) << report;
        EXPECT_TRUE(at == 0 || report[at - 1] == '\n') << "the report does not start its line: " << report;
        const std::size_t end = report.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the report's line is not ended: " << report;
        EXPECT_GT(end, at + start.size()) << "SDL's reason is missing: " << report;
    }
}


// The sample show's frames as the shim records them: the outline's points,
// then every segment's points, segment after segment.
std::vector<std::pair<int, int>> sampleShowPoints()
{
    std::vector<std::pair<int, int>> points = outlinePoints();
    for (const SampleShow::Segment& segment : SampleShow::segments())
        for (const SampleShow::NamedPoint& point : segment.points)
            points.emplace_back(point.x, point.y);
    return points;
}

// The index of the segment whose points a recorded track frame shows, the
// segments' count for a black frame, -1 for any other.
int segmentOf(const Frame& frame)
{
    const std::vector<SampleShow::Segment>& segments = SampleShow::segments();
    if (frame.colours.size() != sampleShowPoints().size())
        return -1;
    std::size_t next = outlinePoints().size();
    int found = -1;
    bool black = true;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        bool shows = true;
        for (const SampleShow::NamedPoint& point : segments[s].points) {
            const std::array<int, 3>& c = frame.colours[next++];
            const std::array<std::uint8_t, 3> pixel{static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                                                    static_cast<std::uint8_t>(c[2])};
            shows = shows && SampleShow::near(pixel, point.colour);
            black = black && isBlack(c);
        }
        if (shows && found < 0)
            found = static_cast<int>(s);
    }
    return black ? static_cast<int>(segments.size()) : found;
}

std::string describe(const Frame& frame)
{
    std::string text = "frame " + std::to_string(frame.index) + ":";
    for (const std::array<int, 3>& c : frame.colours)
        text += " " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    return text;
}

// The music's clock and CLOCK_MONOTONIC run apart by no more than NTP's slew
// over the show.
constexpr double kClockSkew = 0.05;

// The real player on the sample show, however slowly the machine makes its
// frames (each segment's picture is checked in process, at fixed times): the
// load screen, the show's pictures in the window, the show ending by itself
// at the track's end.
TEST(SampleShow, PlaysInItsWindowAndEndsAtTheTracksEnd)
{
    TestSupport::TempDir folder;
    SampleShow::write(folder.path());
    XServer server;
    PlayerProcess player(folder.path(), server, sampleShowPoints());
    ASSERT_TRUE(player.waitForFrames(SampleShow::kResources + 1, kRunTimeout)) << player.standardError();

    // Screenshots at whatever pace the machine allows until one shows a
    // segment's picture; every track frame stays in the window until the
    // next one, so the show's twelve seconds leave time for many.
    std::string shown;
    std::optional<ShowFrames::Picture> last;
    while (shown.empty() && player.running()) {
        const std::optional<ShowFrames::Picture> shot = player.screenshot();
        if (!shot)
            continue;
        last = shot;
        for (const SampleShow::Segment& segment : SampleShow::segments())
            if (shown.empty() && SampleShow::faults(*shot, segment).empty())
                shown = segment.name;
    }
    if (shown.empty()) {
        const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "SampleShow-window.png";
        if (last)
            ShowFrames::savePng(*last, file);
        ADD_FAILURE() << "no screenshot of the window showed a segment's picture"
                      << (last ? "; the last one is " + file.string() : std::string("; none was taken"));
    }

    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code) << "the show did not end";
    EXPECT_EQ(*code, 0) << player.standardError();
    EXPECT_EQ(player.standardError(), "");

    const std::vector<Frame> frames = player.frames();
    ASSERT_GT(frames.size(), SampleShow::kResources) << "no frame of the track";
    for (std::size_t i = 0; i < SampleShow::kResources; ++i)
        EXPECT_EQ(loadFrames({frames[i]}), 1u) << "load frame " << i;
    EXPECT_EQ(loadFrames(frames), SampleShow::kResources);
    const std::optional<double> closed = player.closeTime();
    ASSERT_TRUE(closed) << "the window was never closed";

    // Each track frame shows the segment its music time is in, in the
    // track's order. The update that closes the show renders nothing, so the
    // last frame rendered came before the track's end; only when the music
    // passed the end between that frame's update and its render does it show
    // the black of a track past its end. Any other black frame means frames
    // went on after the end.
    //
    // Nor can the close come early: the music's position never runs ahead
    // of the clock. A frame renders after the one before it was logged, so
    // when that one was logged the music was at most at the end of the
    // segment the frame shows, and the rest of the track took at least as
    // long again; before the first track frame the music had not started.
    const std::vector<SampleShow::Segment>& segments = SampleShow::segments();
    const int black = static_cast<int>(segments.size());
    int previous = 0;
    std::vector<std::string> faults;
    double earliestClose = frames[SampleShow::kResources - 1].time + SampleShow::kEnd;
    for (std::size_t i = SampleShow::kResources; i < frames.size(); ++i) {
        const int segment = segmentOf(frames[i]);
        if (segment == black && i + 1 != frames.size())
            faults.push_back("a black frame before the last, " + describe(frames[i]));
        else if (segment < 0)
            faults.push_back("a frame that shows no segment's picture, " + describe(frames[i]));
        else if (segment < previous)
            faults.push_back("a segment shown after a later one, " + describe(frames[i]));
        if (segment < 0 || segment == black)
            continue;
        previous = segment;
        const double rest = SampleShow::kEnd - static_cast<double>(segments[static_cast<std::size_t>(segment)].end);
        earliestClose = std::max(earliestClose, frames[i - 1].time + rest);
    }
    if (!faults.empty())
        ADD_FAILURE() << faults.size() << " track frames are wrong; the first: " << faults.front();
    EXPECT_GE(*closed, earliestClose - kClockSkew) << "the show closed before the track's end";
}

}
