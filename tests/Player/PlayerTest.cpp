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

std::unique_ptr<std::uint8_t[]> bytesOf(const std::string& text)
{
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[text.size()]);
    std::copy(text.begin(), text.end(), bytes.get());
    return bytes;
}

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
    // Indexes of the music candidates that a later one replaced or that do
    // not decode: as the player's read lets bytes go, they let theirs go,
    // and every other resource keeps its own.
    std::vector<int> letGo = {};
    // Indexes of the resources whose bytes are no music; the others hold a
    // piece that decodes.
    std::vector<int> undecodable = {};
};

bool listed(const std::vector<int>& indexes, std::size_t i)
{
    return std::count(indexes.begin(), indexes.end(), static_cast<int>(i)) > 0;
}

void PrintTo(const PickerCase& c, std::ostream* out)
{
    *out << c.name;
}

class MusicPicker : public testing::TestWithParam<PickerCase> {};

TEST_P(MusicPicker, TheLastMusicNameWins)
{
    const PickerCase& c = GetParam();
    Music::load(nullptr);
    const std::string tune = TestSupport::readFile(std::string(TAVRO_MUSIC_DATA_DIR) + "/sine-stereo.ogg");
    const std::string picture("\xff\xd8\xff\xe0JFIF", 8);
    std::vector<Core::Ref<Core::Resource>> resources;
    for (std::size_t i = 0; i < c.resources.size(); ++i) {
        const std::string& bytes = listed(c.undecodable, i) ? picture : tune;
        Core::Ref<Core::Resource> resource(new Core::Resource());
        resource->setName(c.resources[i]);
        resource->setData(bytesOf(bytes), static_cast<std::uint32_t>(bytes.size()));
        resources.push_back(resource);
    }
    const Player::MusicPicker picker;
    for (const Core::Ref<Core::Resource>& resource : resources)
        picker(resource);
    if (c.picked < 0)
        EXPECT_FALSE(Music::currentResource);
    else
        EXPECT_EQ(Music::currentResource.get(), resources[static_cast<std::size_t>(c.picked)].get());
    for (std::size_t i = 0; i < resources.size(); ++i)
        EXPECT_EQ(resources[i]->getData() != nullptr, !listed(c.letGo, i)) << c.resources[i];
    Music::shutdown();
    Music::currentResource.reset();
}

// The music picked again is still the music, and keeps its bytes.
TEST(MusicPickerAgain, TheMusicPickedAgainKeepsItsBytes)
{
    Music::load(nullptr);
    const std::string tune = TestSupport::readFile(std::string(TAVRO_MUSIC_DATA_DIR) + "/sine-stereo.ogg");
    Core::Ref<Core::Resource> resource(new Core::Resource());
    resource->setName("tune.ogg");
    resource->setData(bytesOf(tune), static_cast<std::uint32_t>(tune.size()));
    const Player::MusicPicker picker;
    picker(resource);
    picker(resource);
    EXPECT_EQ(Music::currentResource, resource);
    EXPECT_TRUE(resource->getData());
    EXPECT_GT(Music::getLength(), 0.0f);
    Music::shutdown();
    Music::currentResource.reset();
}

// The package's music that does not load is said, with the decoder's
// reason for its bytes, which went with the failed load; the show then
// plays on the silent clock.
TEST(MusicPickerProblem, SaysWhenThePackagesMusicDoesNotLoad)
{
    Music::load(nullptr);
    Music::currentResource.reset();
    EXPECT_EQ(Player::musicProblem(), "");
    const Player::MusicPicker picker;
    const struct {
        std::string name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"notmusic.ogg", std::string("\xff\xd8\xff\xe0JFIF", 8), "neither Ogg nor MP3 audio"},
        {"cut.ogg", "OggS" + std::string(60, '\0'), "Ogg pages that do not form whole streams"},
    };
    for (const auto& c : cases) {
        Core::Ref<Core::Resource> candidate(new Core::Resource());
        candidate->setName(c.name);
        candidate->setData(bytesOf(c.bytes), static_cast<std::uint32_t>(c.bytes.size()));
        picker(candidate);
        EXPECT_FALSE(candidate->getData()) << c.name;
        EXPECT_EQ(Player::musicProblem(), "music \"" + c.name + "\" does not load (" + c.reason +
                                              "); the show plays on the silent clock");
    }
    Music::play();
    Music::seek(2.0f);
    EXPECT_GE(Music::getPosition(), 2.0f);
    Music::shutdown();
    Music::currentResource.reset();
}

INSTANTIATE_TEST_SUITE_P(Table, MusicPicker, testing::Values(
    PickerCase{"Mp3ThenOgg", {"intro.mp3", "main.ogg"}, 1, {0}},
    PickerCase{"OggThenMp3", {"main.ogg", "intro.mp3"}, 1, {0}},
    PickerCase{"ThreeAmongOthers", {"a.ogg", "b.png", "c.mp3", "track.efx", "d.ogg"}, 4, {0, 2}},
    PickerCase{"Mp3InTheMiddle", {"song.mp3.bin"}, 0},
    PickerCase{"OggInTheMiddle", {"a.ogg-backup"}, 0},
    PickerCase{"OthersAround", {"quadrants.png", "tune.ogg", "track.efx", "DejaVuSans.ttf"}, 1},
    PickerCase{"UpperCaseIsNoMusic", {"SONG.MP3", "TUNE.OGG"}, -1},
    PickerCase{"WithoutTheDot", {"mp3", "ogg", "mp3ogg"}, -1},
    PickerCase{"None", {"renderer.rend", "track.efx"}, -1},
    PickerCase{"AFailedOneReplacesAGoodOne", {"good.ogg", "bad.mp3"}, 1, {0, 1}, {1}},
    PickerCase{"AGoodOneAfterAFailedOne", {"bad.mp3", "good.ogg"}, 1, {0}, {0}},
    PickerCase{"OnlyCandidatesLetGo", {"tune.bin", "bad.png", "tune.ogg"}, 2, {}, {1}}),
    TestSupport::CaseName());

}
