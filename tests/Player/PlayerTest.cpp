#include "Player/Player.h"

#include "PlayerTestSupport.h"
#include "WindowSettingsText.h"
#include "core/Resource.h"
#include "music/Music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using PlayerTest::RecordingPlayer;

TEST(Player, AsksForTheShowsWindow)
{
    Player player;
    const Rend::WindowSettings& settings = player.getWindowSettings();
    EXPECT_EQ(GLTest::describe(settings), "title=Player size=1024x768 colorBits=32 depthBits=24 stencilBits=8 "
                                          "accumBits=0 samples=1 fullScreen=1 eventDriven=0 refreshRate=-1");
    EXPECT_EQ(Rend::Renderer::instance, &player);
}

TEST(Player, OnlyTheReleaseOfEscapeEndsTheShow)
{
    RecordingPlayer player;
    // Enter, Space, Backspace, letters, the arrows, Delete, no character, and
    // Escape's neighbours.
    for (int key : {13, 32, 8, int('a'), int('Q'), 273, 276, 127, 0, 26, 28, 27 + 256, -27}) {
        player.onKeyUp(key);
        EXPECT_EQ(player.closeRequests, 0) << key;
    }
    player.onKeyDown(27);
    EXPECT_EQ(player.closeRequests, 0) << "pressing Escape does nothing";
    player.onKeyUp(27);
    EXPECT_EQ(player.closeRequests, 1);
}

// Shutdown runs also when start-up failed at any step, or never ran.
TEST(Player, ShutdownIsSafeWithoutStartUp)
{
    Player player;
    player.onShutdown();
    player.onShutdown();
    EXPECT_FALSE(player.getTrack());
}

struct PickerCase {
    std::string name;
    std::vector<std::string> resources;
    // Index of the resource that ends as the music, -1 for none.
    int picked;
};

void PrintTo(const PickerCase& c, std::ostream* out)
{
    *out << c.name;
}

class MusicPicker : public testing::TestWithParam<PickerCase> {};

TEST_P(MusicPicker, TheLastMusicNameWins)
{
    const PickerCase& c = GetParam();
    Music::load(nullptr);
    std::vector<Core::Ref<Core::Resource>> resources;
    for (const std::string& name : c.resources) {
        Core::Ref<Core::Resource> resource(new Core::Resource());
        resource->setName(name);
        resources.push_back(resource);
    }
    const Player::MusicPicker picker;
    for (const Core::Ref<Core::Resource>& resource : resources)
        picker(resource);
    if (c.picked < 0)
        EXPECT_FALSE(Music::currentResource);
    else
        EXPECT_EQ(Music::currentResource.get(), resources[static_cast<std::size_t>(c.picked)].get());
    Music::shutdown();
    Music::currentResource.reset();
}

// The package's music that does not load is said, with the decoder's
// reason; the show then plays on the silent clock.
TEST(MusicPickerProblem, SaysWhenThePackagesMusicDoesNotLoad)
{
    Music::load(nullptr);
    Music::currentResource.reset();
    EXPECT_EQ(Player::musicProblem(), "");
    const Player::MusicPicker picker;
    Core::Ref<Core::Resource> picture(new Core::Resource());
    picture->setName("notmusic.ogg");
    const std::string jpeg("\xff\xd8\xff\xe0JFIF", 8);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[jpeg.size()]);
    std::copy(jpeg.begin(), jpeg.end(), bytes.get());
    picture->setData(std::move(bytes), static_cast<std::uint32_t>(jpeg.size()));
    picker(picture);
    EXPECT_EQ(Player::musicProblem(),
              "music \"notmusic.ogg\" does not load (neither Ogg nor MP3 audio); the show plays on the silent clock");
    Music::play();
    Music::seek(2.0f);
    EXPECT_GE(Music::getPosition(), 2.0f);
    Music::shutdown();
    Music::currentResource.reset();
}

INSTANTIATE_TEST_SUITE_P(Table, MusicPicker, testing::Values(
    PickerCase{"Mp3ThenOgg", {"intro.mp3", "main.ogg"}, 1},
    PickerCase{"OggThenMp3", {"main.ogg", "intro.mp3"}, 1},
    PickerCase{"Mp3InTheMiddle", {"song.mp3.bin"}, 0},
    PickerCase{"OggInTheMiddle", {"a.ogg-backup"}, 0},
    PickerCase{"OthersAround", {"quadrants.png", "tune.ogg", "track.efx", "DejaVuSans.ttf"}, 1},
    PickerCase{"UpperCaseIsNoMusic", {"SONG.MP3", "TUNE.OGG"}, -1},
    PickerCase{"WithoutTheDot", {"mp3", "ogg", "mp3ogg"}, -1},
    PickerCase{"None", {"renderer.rend", "track.efx"}, -1}),
    TestSupport::CaseName());

}
