// The real Player's peak resident memory on packages the writer accepts at
// the largest sizes it accepts: within the package's memory total over what
// an empty show holds.
#include "EndToEndSupport.h"
#include "ImageFixtures.h"
#include "TestSupport.h"

#include "core/MemoryTotal.h"
#include "writer/Command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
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
    // The description with `count` of the kind.
    std::function<std::string(int count)> show;
    // More than the total holds: the search stops here.
    int most;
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

bool writes(const std::filesystem::path& folder, const std::string& description)
{
    TestSupport::writeFile(folder / "show.txt", description);
    std::ostringstream messages;
    return Writer::run({"-o", folder.string(), (folder / "show.txt").string()}, messages) == 0;
}

// The most the writer accepts, from 1 to c.most; 0 when it accepts none.
int largestAccepted(const std::filesystem::path& folder, const PeakCase& c)
{
    int accepted = 0;
    int refused = c.most + 1;
    while (refused - accepted > 1) {
        const int middle = accepted + (refused - accepted) / 2;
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
    TestSupport::writeFile(folder.file("picture.png"), ImageFixtures::greyPng(512));
    const int count = largestAccepted(folder.path(), c);
    ASSERT_GT(count, 0);
    ASSERT_TRUE(writes(folder.path(), c.show(count)));
    const long peak = playedPeakKiB(folder.path());
    const long total = static_cast<long>(Core::MemoryTotal::kLimit / 1024);
    EXPECT_LE(peak, emptyPeak + total) << count << " accepted; an empty show peaks at " << emptyPeak << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PeakMemory, testing::Values(PeakCase{"BitmapExplosions", explosions, 120}),
                         [](const testing::TestParamInfo<PeakCase>& param) { return std::string(param.param.name); });

}
