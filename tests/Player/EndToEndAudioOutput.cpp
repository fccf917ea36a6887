// The real Player binary where no audio output opens: SDL's dummy driver
// stands in, the show plays on time, and the player says why, once.
#include "EndToEndSupport.h"
#include "PlayerTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace {

using EndToEnd::PlayerProcess;
using EndToEnd::XServer;

// How long a player may run before it counts as hung: a sanitizer build on a
// machine loaded far past its cores takes more than a minute to start.
constexpr double kRunTimeout = 240.0;

struct AudioOutputCase {
    std::string name;
    std::string driver; // SDL_AUDIODRIVER
    // All the player writes on standard error.
    std::string said;
};

void PrintTo(const AudioOutputCase& c, std::ostream* out)
{
    *out << c.name << " (SDL_AUDIODRIVER " << testing::PrintToString(c.driver) << ")";
}

class AudioOutput : public testing::TestWithParam<AudioOutputCase> {};

TEST_P(AudioOutput, ThePlayerSaysOnceWhyTheShowIsSilent)
{
    const AudioOutputCase& c = GetParam();
    TestSupport::TempDir folder;
    PlayerTest::writePackage(folder.path(), "resource Resource \"music.ogg\" music.ogg\ntrack 0 0.5\n",
                             {{"music.ogg", TestSupport::readFile(std::filesystem::path(TAVRO_MUSIC_DATA_DIR) /
                                                                  "sine-stereo.ogg")}});
    XServer server;
    PlayerProcess player(folder.path(), server, {}, {"SDL_AUDIODRIVER=" + c.driver});
    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code) << "the show went on past its track's end";
    EXPECT_EQ(*code, 0) << player.standardError();
    EXPECT_EQ(player.standardError(), c.said);
}

INSTANTIATE_TEST_SUITE_P(Table, AudioOutput, testing::Values(
    AudioOutputCase{"UnknownDriver", "nosuchdriver",
                    "no audio output can be opened (Audio target 'nosuchdriver' not available); the show keeps "
                    "time by the clock, without sound\n"},
    // SDL quotes the name from the environment: it stays on the line.
    AudioOutputCase{"DriverNameOfTwoLinesAndAnEscape", "no\nsuch\x1b[2J",
                    "no audio output can be opened (Audio target 'no\\nsuch\\x1B[2J' not available); the show "
                    "keeps time by the clock, without sound\n"},
    AudioOutputCase{"DummyAskedFor", "dummy", ""}),
    TestSupport::CaseName());

}
