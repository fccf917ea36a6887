// The Player through its frame loop, where the package's music goes unheard:
// a consuming output cannot take it (its converter cannot be made), or no
// output opens at all.
#include "Player/Player.h"

#include "PlayerTestSupport.h"
#include "music/Music.h"
#include "music/MusicDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <ostream>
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

struct UnheardCase {
    std::string name;
    Music::Device::ConverterFault converterFault;
    bool openFault;
    int trackEnd; // seconds
    // All the player says, but SDL's own lines.
    std::string said;
};

void PrintTo(const UnheardCase& c, std::ostream* out)
{
    *out << c.name << " (a track of " << c.trackEnd << " s)";
}

// A track over 2 s of a 48 kHz tone, asked of SDL's disk driver, whose music
// goes unheard: its resampler cannot be made, or no output opens at all, not
// even the dummy driver.
class PlayerUnheard : public testing::TestWithParam<UnheardCase> {
protected:
    void SetUp() override
    {
        const UnheardCase& c = GetParam();
        PlayerTest::writePackage(m_folder.path(),
                                 "resource Resource \"music.ogg\" music.ogg\ntrack 0 " + std::to_string(c.trackEnd) + "\n",
                                 {{"music.ogg", TestSupport::readFile(std::string(TAVRO_MUSIC_DATA_DIR) + "/tone-48k.ogg")}});
        m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
        s_frameClock = 1000.0;
        Music::Device::setClock(&frameClock);
        Music::Device::setConverterFault(c.converterFault);
        Music::Device::setOpenFault(c.openFault);
    }
    void TearDown() override
    {
        // The player's shutdown closed the device before the clock goes back.
        Music::Device::setOpenFault(false);
        Music::Device::setConverterFault(Music::Device::ConverterFault::None);
        Music::Device::setClock(nullptr);
    }

    TestSupport::TempDir m_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
    const std::filesystem::path m_sound = m_folder.file("sound.raw");
    const TestSupport::ScopedEnv m_driver{"SDL_AUDIODRIVER", "disk"};
    const TestSupport::ScopedEnv m_file{"SDL_DISKAUDIOFILE", m_sound.c_str()};
};

TEST_P(PlayerUnheard, TheShowEndsAtItsTracksEndAndSaysWhy)
{
    const UnheardCase& c = GetParam();
    SteppedPlayer player;
    testing::internal::CaptureStderr();
    player.run();
    const std::string written = testing::internal::GetCapturedStderr();

    EXPECT_LT(player.updates, SteppedPlayer::kGiveUp) << "the show went on past its track's end at "
                                                      << player.lastPosition << " s";
    // The clock steps are exact in binary: the close comes at the step that
    // reaches the end.
    EXPECT_EQ(player.updates, static_cast<int>(c.trackEnd / SteppedPlayer::kStep));
    EXPECT_FLOAT_EQ(player.lastPosition, static_cast<float>(c.trackEnd));

    // SDL says which driver plays; besides, the player says why the music
    // is not heard, once.
    std::vector<std::string> said;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("CRITICAL: ", 0) != 0)
            said.push_back(line);
    EXPECT_EQ(said, std::vector<std::string>{c.said});
}

INSTANTIATE_TEST_SUITE_P(Table, PlayerUnheard, testing::Values(
    UnheardCase{"NoConverter", Music::Device::ConverterFault::Resampler, false, 3,
                "the music's converter from 48000 Hz with 2 channels to the output's 44100 Hz stereo cannot be made "
                "(Malloc failed.); the show keeps time by the clock, without sound"},
    UnheardCase{"NoOutputAtAll", Music::Device::ConverterFault::None, true, 2,
                "no audio output can be opened (Couldn't create audio thread); the show keeps time by the clock, "
                "without sound"}),
    TestSupport::CaseName());

}
