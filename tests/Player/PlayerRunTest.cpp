// The Player through the renderer's frame loop, in its own full-screen
// window.
#include "Player/Entry.h"
#include "Player/Player.h"

#include "PlayerTestSupport.h"
#include "music/Music.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Start-up as the Player's, then a hook; counts the frame callbacks.
class LoopPlayer : public PlayerTest::RecordingPlayer {
public:
    std::function<void()> afterInit;
    std::function<void()> atRender;
    int updates = 0;
    int renders = 0;
    int shutdowns = 0;
    bool contextAtShutdown = false;

    void onInit() override
    {
        Player::onInit();
        if (afterInit)
            afterInit();
    }
    void onUpdate(float time) override
    {
        ++updates;
        Player::onUpdate(time);
    }
    void onRender() override
    {
        ++renders;
        if (atRender)
            atRender();
        Player::onRender();
    }
    void onShutdown() override
    {
        ++shutdowns;
        contextAtShutdown = SDL_GL_GetCurrentContext() != nullptr;
        Player::onShutdown();
    }
};

class PlayerRun : public testing::Test {
protected:
    void SetUp() override
    {
        PlayerTest::writePackage(m_folder.path(), PlayerTest::kFourResources, PlayerTest::fourResourceFiles());
        m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
    }

    TestSupport::TempDir m_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
};

// The close asked for by the update ends the pass: no render, no swap.
TEST_F(PlayerRun, ClosesInTheFrameWhereTheMusicReachesTheEndWithNoRenderAfterIt)
{
    LoopPlayer player;
    player.afterInit = [] {
        Music::togglePause();
        Music::seek(1.5f);
    };
    player.atRender = [] { Music::seek(2.0f); };
    player.run();

    EXPECT_EQ(player.updates, 2);
    EXPECT_EQ(player.renders, 1);
    EXPECT_EQ(player.presents, 4 + 1) << "the load screen's four and one frame";
    EXPECT_EQ(player.closeRequests, 1);
    EXPECT_EQ(player.shutdowns, 1);
    EXPECT_TRUE(player.contextAtShutdown);
    EXPECT_FALSE(player.getTrack());
}

// An exception out of a frame callback (a program failing at its first use)
// must not leave the full-screen window, its context and the music running
// while the box waits.
TEST_F(PlayerRun, AFailingFrameClosesTheWindowBeforeTheReport)
{
    LoopPlayer player;
    player.atRender = [] { throw std::runtime_error("Malformed GLSL shader.\nVertex Shader not terminated.\n"); };
    std::exception_ptr error;
    try {
        player.run();
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(player.shutdowns, 0) << "the exception left the loop with everything open";
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);

    // No box can wait for a click without a display; the report still goes
    // to standard error.
    const TestSupport::ScopedEnv noDisplay("DISPLAY");
    testing::internal::CaptureStderr();
    const ExceptionReport report = reportFailure(error, &player);
    const std::string written = testing::internal::GetCapturedStderr();

    EXPECT_EQ(player.shutdowns, 1);
    EXPECT_TRUE(player.contextAtShutdown);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the window and the display mode are given back";
    EXPECT_FALSE(player.getTrack());
    EXPECT_EQ(report.caption, "std::runtime_error");
    EXPECT_EQ(report.text, "Malformed GLSL shader.\nVertex Shader not terminated.\n");
    // Its lines kept, the later one indented; the report's own newline ends it.
    EXPECT_EQ(written, "std::runtime_error: Malformed GLSL shader.\n    Vertex Shader not terminated.\n");
}

// A text of several lines keeps them, but a name in it that holds a newline
// cannot forge a message line of its own, nor reach the terminal with its
// escape sequences: what follows the newline is indented like every later
// line of the report, and every other control byte shows escaped.
TEST(PlayerReport, ShowsTheLinesOfTheTextIndentedAndItsOtherControlBytesEscaped)
{
    const struct {
        const char* kind;
        std::string text;
        std::string written;
    } cases[] = {
        {"a name with a newline and ESC", "unsupported mesh type: m\nPlayer: forged\x1b[2J\x9b",
         "std::runtime_error: unsupported mesh type: m\n    Player: forged\\x1B[2J\\x9B\n"},
        {"a log's tabs and empty lines", "GLSL LOG:\n\nFragment Shader:\n\t0:4(2): error\n\n",
         "std::runtime_error: GLSL LOG:\n    \n    Fragment Shader:\n    \t0:4(2): error\n"},
        {"a carriage return that would overwrite the line", "bad\rstd::runtime_error: fine",
         "std::runtime_error: bad\\x0Dstd::runtime_error: fine\n"},
        {"nothing but newlines", "\n\n", "std::runtime_error: \n"},
    };
    const TestSupport::ScopedEnv noDisplay("DISPLAY");
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        const ExceptionReport report = reportFailure(std::make_exception_ptr(std::runtime_error(c.text)), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written) << c.kind;
        EXPECT_EQ(report.text, c.text) << c.kind;
    }
}

// A failure inside start-up has closed the window already; the report finds
// nothing more to close.
TEST_F(PlayerRun, AFailingStartUpIsReportedOnce)
{
    std::filesystem::remove(m_folder.file("demo.qbc"));
    std::filesystem::remove(m_folder.file("demo.qbz"));
    LoopPlayer player;
    std::exception_ptr error;
    try {
        player.run();
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_EQ(player.shutdowns, 1);
    const TestSupport::ScopedEnv noDisplay("DISPLAY");
    testing::internal::CaptureStderr();
    reportFailure(error, &player);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(player.shutdowns, 1);
    EXPECT_EQ(written, "std::runtime_error: Unable to open QBZ file\n");
}

TEST(PlayerReport, WithoutAPlayerTheBoxHasNoOwner)
{
    const TestSupport::ScopedEnv noDisplay("DISPLAY");
    testing::internal::CaptureStderr();
    const ExceptionReport report = reportFailure(std::make_exception_ptr(std::bad_alloc()), nullptr);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.caption, "std::bad_alloc");
    EXPECT_EQ(written, "std::bad_alloc: " + std::string(std::bad_alloc().what()) + "\n");
}

}
