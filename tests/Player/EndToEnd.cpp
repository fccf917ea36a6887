// The real Player binary, each case under an X server of its own in a
// temporary folder: packages that play, packages that fail, the load
// screen's frames, Escape, and the sample show.
#include "EndToEndSupport.h"
#include "PlayerTestSupport.h"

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

constexpr double kRunTimeout = 60.0;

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
    EndToEnd::sleepSeconds(1.0);
    EXPECT_TRUE(player.running()) << "pressing Escape does nothing";
    const std::size_t framesWhileHeld = player.frames().size();
    player.key("keyup", "Escape");
    const std::optional<int> code = player.wait(10.0);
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
    ShortMusicCase{"OggFromInsideTheMusic", "sine-stereo.ogg", 0.5, 1.5}),
    TestSupport::CaseName());

// With no X server to open a window on, the player says why and exits 1.
TEST(StartUp, WithoutADisplayTheReasonIsReported)
{
    for (const std::string display : {"", ":9999"}) {
        SCOPED_TRACE("DISPLAY \"" + display + "\"");
        TestSupport::TempDir folder;
        qbcOnly(folder.path());
        PlayerProcess player(folder.path(), display);
        const std::optional<int> code = player.wait(kRunTimeout);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 1);
        const std::string report = player.standardError();
        const std::string start = "std::runtime_error: Unable to create window: ";
        ASSERT_EQ(report.rfind(start, 0), 0u) << report;
        EXPECT_GT(report.size(), start.size() + 1) << "SDL's reason is missing";
        EXPECT_EQ(report.back(), '\n');
    }
}


// The sample show as scripts/play makes it, from show/ and the music built
// beside it.
void writeSampleShow(const std::filesystem::path& folder)
{
    std::ostringstream err;
    ASSERT_EQ(Writer::run({"-o", folder.string(), "-I", TAVRO_SHOW_MUSIC_DIR, TAVRO_SHOW_DESCRIPTION}, err), 0)
        << err.str();
}

using Colour = std::array<int, 3>;

// A window pixel of the show and the colour it must have, within kTolerance
// per channel (the pictures are filtered and the JPEG is lossy).
struct NamedPoint {
    const char* name;
    int x;
    int y;
    Colour colour;
};

// A window box that must hold at least minimum pixels near the colour: the
// text of a segment.
struct NamedBox {
    const char* name;
    int left;
    int top;
    int right;
    int bottom;
    Colour colour;
    int minimum;
};

struct Segment {
    const char* name;
    double middle; // seconds after the first track frame
    std::vector<NamedPoint> points;
    std::vector<NamedBox> boxes;
};

constexpr int kTolerance = 40;

bool near(const std::array<std::uint8_t, 3>& pixel, const Colour& colour)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(static_cast<int>(pixel[i]) - colour[i]) > kTolerance)
            return false;
    return true;
}

// show/show.txt on the 1024 by 768 window (1.6 window pixels a virtual one).
const Colour kRed{255, 0, 0};
const Colour kGreen{0, 255, 0};
const Colour kBlue{0, 0, 255};
const Colour kYellow{255, 255, 0};
const Colour kBlack{0, 0, 0};
const Colour kWhite{255, 255, 255};
const Colour kBackdrop{26, 51, 128};
const Colour kCaption{255, 204, 51};

const Colour kOrange{255, 128, 0};

// The four quadrant centres of a quarter of the window (0 to 3 from the top
// left, row by row), each with its colour.
std::vector<NamedPoint> quarter(int index, const char* const (&names)[4], const Colour (&colours)[4])
{
    const int left = (index % 2) * 512;
    const int top = (index / 2) * 384;
    std::vector<NamedPoint> points;
    for (int i = 0; i < 4; ++i)
        points.push_back({names[i], left + 128 + (i % 2) * 256, top + 96 + (i / 2) * 192, colours[i]});
    return points;
}

std::vector<NamedPoint> postPoints()
{
    std::vector<NamedPoint> points;
    const auto add = [&points](std::vector<NamedPoint> more) {
        points.insert(points.end(), more.begin(), more.end());
    };
    // Blur and glow keep the picture's orientation; glow adds 0.2 to the
    // dark channels.
    add(quarter(0, {"blur top left red", "blur top right green", "blur bottom left blue", "blur bottom right yellow"},
                {kRed, kGreen, kBlue, kYellow}));
    add(quarter(1, {"glow top left red", "glow top right green", "glow bottom left blue", "glow bottom right yellow"},
                {{255, 51, 51}, {51, 255, 51}, {51, 51, 255}, {255, 255, 51}}));
    // Two levels keep full channels; the colour halves green. The screen
    // pass draws the target's texture top and bottom exchanged.
    add(quarter(2, {"posterize top left blue", "posterize top right orange", "posterize bottom left red",
                    "posterize bottom right green"},
                {kBlue, kOrange, kRed, {0, 128, 0}}));
    // The radial blur of the copy shows it top and bottom exchanged.
    add(quarter(3, {"zoom top left blue", "zoom top right yellow", "zoom bottom left red", "zoom bottom right green"},
                {kBlue, kYellow, kRed, kGreen}));
    return points;
}

const std::vector<Segment>& sampleShowSegments()
{
    static const std::vector<Segment> segments{
        {"picture", 1.0,
         {{"top left red", 256, 192, kRed},
          {"top right green", 768, 192, kGreen},
          {"bottom left blue", 256, 576, kBlue},
          {"bottom right yellow", 768, 576, kYellow},
          {"top left corner", 16, 16, kRed}},
         {}},
        {"text", 3.0,
         {{"backdrop top left", 40, 40, kBackdrop},
          {"backdrop bottom right", 984, 728, kBackdrop},
          {"backdrop under the title", 512, 600, kBackdrop}},
         {{"title", 160, 64, 864, 448, kWhite, 5000}}},
        {"turned", 5.0,
         {{"turned top left yellow", 320, 192, kYellow},
          {"turned top right blue", 704, 192, kBlue},
          {"turned bottom left green", 320, 448, kGreen},
          {"turned bottom right red", 704, 448, kRed},
          {"black left of it", 128, 320, kBlack},
          {"black right of it", 896, 320, kBlack}},
         {{"caption", 128, 528, 896, 768, kCaption, 2000}}},
        // The JPEG through the render target.
        {"target", 7.0,
         {{"top left cyan", 256, 192, {0, 255, 255}},
          {"top right magenta", 768, 192, {255, 0, 255}},
          {"bottom left white", 256, 576, kWhite},
          {"bottom right orange", 768, 576, kOrange}},
         {}},
        {"post", 9.0, postPoints(), {}},
    };
    return segments;
}

// The show's resources: two pictures, the font, three programs, the music,
// the render configuration and the track, one load frame each.
constexpr std::size_t kSampleShowResources = 9;
constexpr double kSampleShowEnd = 10.0;
// How far from a segment's middle its screenshots are taken: less than half
// a segment.
constexpr double kSegmentWait = 0.9;
// A segment's first frame may take that long more (its programs are made at
// first use); a later segment's picture never matches, so waiting is safe.
constexpr double kSlowFrame = 1.0;

// Screenshots in the middle of every segment, timed from the end of the
// load screen, then the end of the track untouched: exit 0.
TEST(SampleShow, PlaysEverySegmentAndEndsAtTheTrackEnd)
{
    TestSupport::TempDir folder;
    writeSampleShow(folder.path());
    XServer server;
    PlayerProcess player(folder.path(), server, outlinePoints());
    ASSERT_TRUE(player.waitForFrames(kSampleShowResources + 1, kRunTimeout)) << player.standardError();
    const std::vector<Frame> loaded = player.frames();
    // The music starts between the last load frame and the first track
    // frame; the first track frame can take a second on a busy machine
    // (llvmpipe makes its shaders then), so the show is timed from the last
    // load frame: it may lag that clock by the track's init, never lead it.
    const double start = loaded[kSampleShowResources - 1].time;
    // How late the show's clock may run against that: the first track
    // frame's wait, as the sanitizer build makes its shaders slowly.
    const double lag = loaded[kSampleShowResources].time - start;

    for (const Segment& segment : sampleShowSegments()) {
        SCOPED_TRACE(segment.name);
        const double middle = start + segment.middle;
        EndToEnd::sleepSeconds(middle - kSegmentWait - EndToEnd::now());
        // The show's clock and the screenshots' are a little apart on a busy
        // machine (a slow first frame of a segment, xwd starting late):
        // screenshots around the middle until one shows the segment's
        // picture, the last one's faults reported.
        std::vector<std::string> faults;
        std::optional<EndToEnd::Image> shot;
        do {
            if (!player.running())
                break;
            shot = player.screenshot();
            ASSERT_EQ(shot->width, 1024);
            ASSERT_EQ(shot->height, 768);
            faults.clear();
            for (const NamedPoint& point : segment.points) {
                const auto pixel = shot->at(point.x, point.y);
                if (!near(pixel, point.colour))
                    faults.push_back(std::string(point.name) + " is " + std::to_string(pixel[0]) + "," +
                                     std::to_string(pixel[1]) + "," + std::to_string(pixel[2]));
            }
            for (const NamedBox& box : segment.boxes) {
                int count = 0;
                for (int y = box.top; y < box.bottom; ++y)
                    for (int x = box.left; x < box.right; ++x)
                        count += near(shot->at(x, y), box.colour) ? 1 : 0;
                if (count < box.minimum)
                    faults.push_back(std::string(box.name) + " has " + std::to_string(count) + " pixels of its colour");
            }
        } while (!faults.empty() && EndToEnd::now() < middle + kSegmentWait + lag + kSlowFrame);
        ASSERT_TRUE(shot) << "the show ended before " << segment.name;
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
        if (!faults.empty())
            shot->savePPM(std::filesystem::path(testing::TempDir()) / (std::string("show-") + segment.name + ".ppm"));
    }

    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code) << "the show did not end";
    EXPECT_EQ(*code, 0) << player.standardError();
    EXPECT_EQ(player.standardError(), "");
    const std::vector<Frame> frames = player.frames();
    EXPECT_EQ(loadFrames(frames), kSampleShowResources);
    ASSERT_GT(frames.size(), kSampleShowResources + 10) << "the show presented hardly any frames";
    const double last = frames.back().time - start;
    EXPECT_GT(last, kSampleShowEnd - 0.5) << "the last frame came before the track's end";
    // The last frame was rendered before the end and presented one frame
    // time later; the post segment's frames are slow on a busy machine.
    double slowest = 0.0;
    for (std::size_t i = kSampleShowResources; i < frames.size(); ++i)
        slowest = std::max(slowest, frames[i].time - frames[i - 1].time);
    EXPECT_LT(last, kSampleShowEnd + 0.5 + slowest) << "frames went on after the track's end";
}

}
