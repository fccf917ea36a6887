// The Player through its frame loop, on a consuming output that cannot take
// the package's music: its converter cannot be made.
#include "Player/Player.h"

#include "PlayerTestSupport.h"
#include "music/Music.h"
#include "music/MusicDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A clock that only the frames move, read on the audio thread too.
std::atomic<double> s_frameClock{0.0};

double frameClock()
{
    return s_frameClock.load();
}

// Each update moves the music's clock on by a step, before the player reads
// its position; a show that does not end is closed after many more updates
// than it takes.
class SteppedPlayer : public PlayerTest::RecordingPlayer {
public:
    static constexpr double kStep = 0.125;
    static constexpr int kGiveUp = 400;

    int updates = 0;
    float lastPosition = -1.0f;

    void onUpdate(float time) override
    {
        ++updates;
        s_frameClock = s_frameClock.load() + kStep;
        // As the player reads it: a close shuts the music down at once.
        lastPosition = Music::getPosition();
        Player::onUpdate(time);
        if (updates == kGiveUp)
            requestClose();
    }
};

// 3 s of track over 2 s of a 48 kHz tone, on SDL's disk driver, whose
// resampler cannot be made.
class PlayerWithoutConverter : public testing::Test {
protected:
    static constexpr double kTrackEnd = 3.0;

    void SetUp() override
    {
        PlayerTest::writePackage(m_folder.path(), "resource Resource \"music.ogg\" music.ogg\ntrack 0 3\n",
                                 {{"music.ogg", TestSupport::readFile(std::string(TAVRO_MUSIC_DATA_DIR) + "/tone-48k.ogg")}});
        m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
        s_frameClock = 1000.0;
        Music::Device::setClock(&frameClock);
        Music::Device::setConverterFault(Music::Device::ConverterFault::Resampler);
    }
    void TearDown() override
    {
        // The player's shutdown closed the device before the clock goes back.
        Music::Device::setConverterFault(Music::Device::ConverterFault::None);
        Music::Device::setClock(nullptr);
    }

    TestSupport::TempDir m_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
    const std::filesystem::path m_sound = m_folder.file("sound.raw");
    const TestSupport::ScopedEnv m_driver{"SDL_AUDIODRIVER", "disk"};
    const TestSupport::ScopedEnv m_file{"SDL_DISKAUDIOFILE", m_sound.c_str()};
};

TEST_F(PlayerWithoutConverter, TheShowEndsAtItsTracksEndAndSaysWhy)
{
    SteppedPlayer player;
    testing::internal::CaptureStderr();
    player.run();
    const std::string written = testing::internal::GetCapturedStderr();

    EXPECT_LT(player.updates, SteppedPlayer::kGiveUp) << "the show went on past its track's end at "
                                                      << player.lastPosition << " s";
    // The clock steps are exact in binary: the close comes at the step that
    // reaches the end.
    EXPECT_EQ(player.updates, static_cast<int>(kTrackEnd / SteppedPlayer::kStep));
    EXPECT_FLOAT_EQ(player.lastPosition, static_cast<float>(kTrackEnd));

    // SDL says that the disk driver plays; besides, the player says why the
    // music is not heard, once.
    std::vector<std::string> said;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("CRITICAL: ", 0) != 0)
            said.push_back(line);
    const std::vector<std::string> expected{
        "the music's converter from 48000 Hz with 2 channels to the output's 44100 Hz stereo cannot be made "
        "(Malloc failed.); the show keeps time by the clock, without sound"};
    EXPECT_EQ(said, expected);
}

}
