// The real Player's peak resident memory on packages the writer accepts at
// the largest sizes it accepts: within the package's memory total over what
// an empty show holds. And while it plays a package of large pictures that
// do not compress: within what they charge over an empty show, the
// package's own bytes given back once loading made the pictures; and while
// it loads them, within that and the bytes of its largest resource.
#include "EndToEndSupport.h"
#include "ImageFixtures.h"
#include "SceneFiles.h"
#include "TestSupport.h"

#include "core/MemoryTotal.h"
#include "img/Image.h"
#include "writer/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using EndToEnd::PlayerProcess;
using EndToEnd::XServer;

constexpr double kRunTimeout = 600.0;

struct PeakCase {
    const char* name;
    // The files the description names, with `count` of the kind where a
    // file holds them.
    std::function<void(const std::filesystem::path& folder, int count)> files;
    // The description with `count` of the kind.
    std::function<std::string(int count)> show;
    // More than the total holds: the search stops here.
    int most;
    // For one more than the largest count accepted: the line the writer
    // refuses it at and the start of what it says there; none where the
    // row does not ask.
    std::function<std::pair<int, std::string>(int count)> refused = {};
};

std::ostream& operator<<(std::ostream& out, const PeakCase& c)
{
    return out << c.name;
}

// Bitmap explosions of a 512 x 512 picture, one after another, each
// holding a sprite a pixel.
std::string explosions(int count)
{
    std::ostringstream show;
    show << "render\n    texture picture\n"
            "resource ImageResource \"picture.png\" picture.png\n    Alias = \"picture\"\n"
         << "track 0 " << 0.05 * count << "\n";
    for (int k = 0; k < count; ++k)
        show << "    BitmapExplosionEffect \"bang " << k << "\" " << 0.05 * k << " " << 0.05 * (k + 1)
             << "\n        Texture = \"picture.png\"\n        Explode = 0.5\n";
    return show.str();
}

void picture(const std::filesystem::path& folder, int)
{
    TestSupport::writeFile(folder / "picture.png", ImageFixtures::greyPng(512));
}

// A scene of `count` terrains over one 1025 x 1025 height image, each built
// when the scene is read.
void terrainScene(const std::filesystem::path& folder, int count)
{
    Writer::registerClasses();
    TestSupport::writeFile(folder / "height.png", ImageFixtures::greyPng(1025));
    TestSupport::writeFile(folder / "hills.scenes", SceneFiles::terrains(count, "height.png", 1025));
}

std::string terrains(int)
{
    return "resource ImageResource \"height.png\" height.png\n"
           "resource SceneResource \"scenes.sg\" hills.scenes\n"
           "track 0 0.5\n    SceneEffect \"hills\" 0 0.5\n        Scene = \"hills\"\n";
}

void noFiles(const std::filesystem::path&, int) {}

void smallPicture(const std::filesystem::path& folder, int)
{
    TestSupport::writeFile(folder / "small.png", ImageFixtures::greyPng(4));
}

// Effects of one kind over the 4 x 4 picture, one after another, each with
// the lines given.
std::string overSmall(int count, const char* kind, const char* lines)
{
    std::ostringstream show;
    show << "render\n    texture small\n"
            "resource ImageResource \"small.png\" small.png\n    Alias = \"small\"\n"
         << "track 0 " << 0.05 * count << "\n";
    for (int k = 0; k < count; ++k)
        show << "    " << kind << " \"" << k << "\" " << 0.05 * k << " " << 0.05 * (k + 1) << "\n" << lines;
    return show.str();
}

// Tunnels of the most vertices, 512 rings of 256, seen from far behind
// their start: every frame still moves and draws every vertex, and Mesa's
// rasteriser has no triangle to keep (a frame's 262,144 triangles in view
// take it some 40 MB, the card's work and not the package's memory).
std::string tunnels(int count)
{
    return overSmall(count, "TunnelEffect",
                     "        Texture = \"small.png\"\n        Rows = 512\n        Cols = 256\n"
                     "        \"Z Position\" = -1000\n");
}

// Spline brushes of the most stamps: their last frame samples twice as
// many. Small stamps keep the frames cheap.
std::string brushes(int count)
{
    return overSmall(count, "SplineBrushEffect",
                     "        Texture = \"small.png\"\n        Brush = \"small.png\"\n"
                     "        Segments = 4000000\n        BrushSize = 0.5\n");
}

// 4096 x 4096 targets of 128 MiB each, every one cleared in turn.
std::string targets(int count)
{
    std::ostringstream show;
    show << "render\n";
    for (int k = 0; k < count; ++k)
        show << "    target \"t" << k << "\" 4096 4096\n";
    show << "track 0 " << 0.05 * count << "\n";
    for (int k = 0; k < count; ++k)
        show << "    RenderTargetEffect \"into t" << k << "\" " << 0.05 * k << " " << 0.05 * (k + 1)
             << "\n        RenderTarget = \"t" << k << "\"\n        ClearMask = \"color, depth\"\n";
    return show.str();
}

// One 4096 x 4096 picture of one colour (48 MiB decoded, 64 MiB as a
// texture), which every picture resource reads.
void bigPicture(const std::filesystem::path& folder, int)
{
    if (!std::filesystem::exists(folder / "big.png"))
        TestSupport::writeFile(folder / "big.png", ImageFixtures::greyPng(4096));
}

std::string pictureResources(int count)
{
    std::ostringstream show;
    for (int k = 0; k < count; ++k)
        show << "resource ImageResource \"p" << k << ".png\" big.png\n";
    return show.str();
}

// Pictures decoded when the package is read, each on its own line, and no
// texture of them.
std::string pictures(int count)
{
    return pictureResources(count) + "track 0 0.5\n";
}

std::pair<int, std::string> refusedPicture(int count)
{
    return {count + 1, "image resource \"p" + std::to_string(count) + ".png\" needs 48 MiB"};
}

// Pictures drawn one after another full screen, each through a texture of
// its own that its first frame uploads.
std::string drawnPictures(int count)
{
    std::ostringstream show;
    show << "render\n";
    for (int k = 0; k < count; ++k)
        show << "    texture \"p" << k << ".png\"\n";
    show << pictureResources(count) << "track 0 " << 0.05 * count << "\n";
    for (int k = 0; k < count; ++k)
        show << "    ImageEffect \"show p" << k << "\" " << 0.05 * k << " " << 0.05 * (k + 1) << "\n        Texture = \"p"
             << k << ".png\"\n";
    return show.str();
}

// The textures are charged after every picture, in the render section's
// order: of one more picture than accepted, the first texture past what the
// pictures leave.
std::pair<int, std::string> refusedTexture(int count)
{
    const int first = (1024 - 48 * (count + 1)) / 64;
    return {first + 2, "texture image \"p" + std::to_string(first) + ".png\" needs 64 MiB"};
}

// The real writer, a process of its own as a demo maker runs it: nothing of
// an earlier run is left in it.
bool writes(const std::filesystem::path& folder, const std::string& description, std::string* said = nullptr)
{
    TestSupport::writeFile(folder / "show.txt", description);
    const std::filesystem::path messages = folder / "said.txt";
    const std::string command = std::string("'") + TAVRO_WRITER + "' -o '" + folder.string() + "' '" +
                                (folder / "show.txt").string() + "' > '" + messages.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    if (said)
        *said = TestSupport::readFile(messages);
    return status == 0;
}

// The most the writer accepts, from 1 to c.most; 0 when it accepts none.
int largestAccepted(const std::filesystem::path& folder, const PeakCase& c)
{
    int accepted = 0;
    int refused = c.most + 1;
    while (refused - accepted > 1) {
        const int middle = accepted + (refused - accepted) / 2;
        c.files(folder, middle);
        (writes(folder, c.show(middle)) ? accepted : refused) = middle;
    }
    return accepted;
}

// The peak of the player that plays the folder's package to its end.
long playedPeakKiB(const std::filesystem::path& folder)
{
    XServer server;
    PlayerProcess player(folder, server);
    const std::optional<int> code = player.wait(kRunTimeout);
    EXPECT_TRUE(code) << "the player did not end";
    EXPECT_EQ(code.value_or(-1), 0) << player.standardError();
    return player.peakResidentKiB();
}

class PeakMemory : public testing::TestWithParam<PeakCase> {};

TEST_P(PeakMemory, StaysWithinTheTotalOverAnEmptyShow)
{
    // A sanitized player holds shadow memory and freed blocks besides the
    // package's own: its peak says nothing of the total.
    if (TAVRO_SANITIZED)
        GTEST_SKIP() << "peak memory is the plain build's";
    const PeakCase& c = GetParam();
    TestSupport::TempDir empty;
    ASSERT_TRUE(writes(empty.path(), "track 0 0.5\n"));
    const long emptyPeak = playedPeakKiB(empty.path());
    ASSERT_GT(emptyPeak, 0);

    TestSupport::TempDir folder;
    const int count = largestAccepted(folder.path(), c);
    ASSERT_GT(count, 0);
    c.files(folder.path(), count);
    std::string said;
    ASSERT_TRUE(writes(folder.path(), c.show(count), &said)) << said;
    const long peak = playedPeakKiB(folder.path());
    // Beside the bytes charged, the allocator and the GL driver keep a
    // little of their own for each large block (eight 4096 x 4096 targets
    // peak about 1.5 MiB past their 1024 MiB): a sixty-fourth of the total
    // covers that, far from the tens of MiB an uncharged kind leaves out.
    const long total = static_cast<long>(Core::MemoryTotal::kLimit / 1024);
    const long slack = total / 64;
    EXPECT_LE(peak, emptyPeak + total + slack) << count << " accepted; an empty show peaks at " << emptyPeak << " KiB";

    if (!c.refused)
        return;
    c.files(folder.path(), count + 1);
    ASSERT_FALSE(writes(folder.path(), c.show(count + 1), &said)) << "one more than the largest count accepted";
    const auto [line, words] = c.refused(count);
    EXPECT_NE(said.find(":" + std::to_string(line) + ": " + words), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PeakMemory, testing::Values(PeakCase{"BitmapExplosions", picture, explosions, 120},
                                                         PeakCase{"Terrains", terrainScene, terrains, 24},
                                                         PeakCase{"RenderTargets", noFiles, targets, 12},
                                                         PeakCase{"Tunnels", smallPicture, tunnels, 160},
                                                         PeakCase{"SplineBrushes", smallPicture, brushes, 200},
                                                         PeakCase{"LargePictures", bigPicture, pictures, 24, refusedPicture},
                                                         PeakCase{"DrawnLargePictures", bigPicture, drawnPictures, 12,
                                                                  refusedTexture}),
                         [](const testing::TestParamInfo<PeakCase>& param) { return std::string(param.param.name); });


// Noise pictures of kNoiseSide squared RGBA texels: their PNG is about as
// large as their pixels, 16 MiB each.
constexpr int kNoiseSide = 2048;
constexpr int kNoisePictures = 8;

void noisePicture(const std::filesystem::path& folder)
{
    ImageFixtures::PngPicture picture;
    picture.width = kNoiseSide;
    picture.height = kNoiseSide;
    picture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.pixels.resize(static_cast<std::size_t>(kNoiseSide) * kNoiseSide * 4);
    std::mt19937 random(47);
    for (std::uint8_t& byte : picture.pixels)
        byte = static_cast<std::uint8_t>(random() >> 24);
    TestSupport::writeFile(folder / "noise.png", ImageFixtures::writePng(picture));
}

// The pictures decoded as RGBA when the package is read, the first also an
// image texture drawn full screen for as long as the test lets it play.
std::string noiseShow()
{
    std::ostringstream show;
    show << "render\n    texture \"p0.png\"\n";
    for (int k = 0; k < kNoisePictures; ++k)
        show << "resource ImageResource \"p" << k << ".png\" noise.png\n    Format = "
             << static_cast<int>(Img::PixelFormat::RGBA) << "\n";
    show << "track 0 100000\n    ImageEffect \"show p0\" 0 100000\n        Texture = \"p0.png\"\n";
    return show.str();
}

// The decoded pictures, and the texture with its mip chain (a third more).
constexpr long kNoisePictureKiB = static_cast<long>(kNoiseSide) * kNoiseSide * 4 / 1024;
constexpr long kNoiseChargesKiB = kNoisePictures * kNoisePictureKiB + kNoisePictureKiB * 4 / 3;

struct HeldKiB {
    // The most resident over a few frames once loading is over.
    long playing = 0;
    // The peak of the whole run, loading included.
    long peak = 0;
};

// A run of a few frames, its load screen showing at most `resources`
// frames; then Escape ends it.
HeldKiB heldKiB(const std::filesystem::path& folder, std::size_t resources)
{
    XServer server;
    PlayerProcess player(folder, server);
    HeldKiB held;
    for (std::size_t frame = resources + 4; frame <= resources + 16; frame += 4) {
        EXPECT_TRUE(player.waitForFrames(frame, kRunTimeout)) << "the player did not play: " << player.standardError();
        held.playing = std::max(held.playing, player.residentKiB());
    }
    player.key("keydown", "Escape");
    player.key("keyup", "Escape");
    const std::optional<int> code = player.wait(kRunTimeout);
    EXPECT_TRUE(code) << "Escape did not end the player";
    EXPECT_EQ(code.value_or(-1), 0) << player.standardError();
    held.peak = player.peakResidentKiB();
    return held;
}

long playingResidentKiB(const std::filesystem::path& folder, std::size_t resources)
{
    return heldKiB(folder, resources).playing;
}

TEST(PlayingMemory, HoldsWhatThePicturesChargeNotThePackagesBytes)
{
    if (TAVRO_SANITIZED)
        GTEST_SKIP() << "resident memory is the plain build's";
    TestSupport::TempDir empty;
    ASSERT_TRUE(writes(empty.path(), "track 0 100000\n"));
    const long emptyResident = playingResidentKiB(empty.path(), 1);
    ASSERT_GT(emptyResident, 0);

    TestSupport::TempDir folder;
    noisePicture(folder.path());
    std::string said;
    ASSERT_TRUE(writes(folder.path(), noiseShow(), &said)) << said;
    const long packageKiB = static_cast<long>(std::filesystem::file_size(folder.path() / "demo.qbc") / 1024);
    ASSERT_GT(packageKiB, kNoisePictures * kNoisePictureKiB) << "the pictures compressed";
    const long charges = kNoiseChargesKiB;
    // Eight pictures, the render configuration and the track.
    const long resident = playingResidentKiB(folder.path(), kNoisePictures + 2);
    // What the allocator and the driver keep of their own, as for the
    // peaks: far from the package's 128 MiB.
    const long slack = static_cast<long>(Core::MemoryTotal::kLimit / 1024) / 64;
    EXPECT_LE(resident, emptyResident + charges + slack)
        << "an empty show holds " << emptyResident << " KiB, the pictures charge " << charges
        << " KiB and the package is " << packageKiB << " KiB";
}

// Loading holds the pictures it made and the bytes of the resource it reads,
// never the whole package's: each resource's bytes go at its own read.
TEST(LoadingMemory, PeaksWithinWhatThePicturesChargeAndTheLargestResourcesBytes)
{
    if (TAVRO_SANITIZED)
        GTEST_SKIP() << "peak memory is the plain build's";
    TestSupport::TempDir empty;
    ASSERT_TRUE(writes(empty.path(), "track 0 100000\n"));
    const long emptyPeak = heldKiB(empty.path(), 1).peak;
    ASSERT_GT(emptyPeak, 0);

    TestSupport::TempDir folder;
    noisePicture(folder.path());
    std::string said;
    ASSERT_TRUE(writes(folder.path(), noiseShow(), &said)) << said;
    // Every picture resource stores the file; the rest is far smaller.
    const long largestKiB = static_cast<long>(std::filesystem::file_size(folder.path() / "noise.png") / 1024);
    const long packageKiB = static_cast<long>(std::filesystem::file_size(folder.path() / "demo.qbc") / 1024);
    const long peak = heldKiB(folder.path(), kNoisePictures + 2).peak;
    const long slack = static_cast<long>(Core::MemoryTotal::kLimit / 1024) / 64;
    EXPECT_LE(peak, emptyPeak + kNoiseChargesKiB + largestKiB + slack)
        << "an empty show peaks at " << emptyPeak << " KiB, the pictures charge " << kNoiseChargesKiB
        << " KiB, the largest resource is " << largestKiB << " KiB and the package " << packageKiB << " KiB";
}

}
