#include "TestSupport.h"
#include "rend/ApplicationAdapter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class Application : public Rend::ApplicationAdapter {
public:
    void onUpdate(float) override {}
};

// Without a display no box can be shown; the message must still reach the
// user through standard error.
TEST(RendererMessageBox, WritesCaptionAndTextToStandardErrorWithoutADisplay)
{
    const TestSupport::ScopedEnv noDisplay("DISPLAY");
    const TestSupport::ScopedEnv noWayland("WAYLAND_DISPLAY");
    Application app;
    testing::internal::CaptureStderr();
    const int result = app.messageBox("unable to read scene resource", "std::runtime_error", SDL_MESSAGEBOX_ERROR);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(written, "std::runtime_error: unable to read scene resource\n");
}

// What reached SDL's box call, in place of the box.
struct ShownBox {
    std::uint32_t flags = 0;
    std::string caption;
    std::string text;
    int calls = 0;
};
ShownBox s_shownBox;

int recordBox(std::uint32_t flags, const char* caption, const char* text, SDL_Window*)
{
    s_shownBox.flags = flags;
    s_shownBox.caption = caption;
    s_shownBox.text = text;
    ++s_shownBox.calls;
    return 0;
}

class RendererMessageBoxShown : public testing::Test {
protected:
    void SetUp() override
    {
        s_shownBox = ShownBox();
        Rend::RendererSDL::setShowMessageBox(&recordBox);
    }
    void TearDown() override { Rend::RendererSDL::setShowMessageBox(nullptr); }

    Application m_app;
};

// A driver's log of count lines, each naming its line, a tab before each.
std::string driversLog(int count)
{
    std::string log;
    for (int line = 1; line <= count; ++line)
        log += "\t0:" + std::to_string(line) + "(5): error: `v" + std::to_string(line) + "' undeclared\n";
    return log;
}

// The same lines as the box shows them, a tab as four spaces.
std::string boxedLines(int count)
{
    std::string lines;
    for (int line = 1; line <= count; ++line)
        lines += (line > 1 ? "\n" : "") + std::string("    0:") + std::to_string(line) + "(5): error: `v" +
                 std::to_string(line) + "' undeclared";
    return lines;
}

// The same lines on standard error under the caption "c", each later one
// indented.
std::string writtenLines(int count)
{
    std::string lines = "c: ";
    for (int line = 1; line <= count; ++line)
        lines += (line > 1 ? "\n    " : "") + std::string("\t0:") + std::to_string(line) + "(5): error: `v" +
                 std::to_string(line) + "' undeclared";
    return lines + "\n";
}

// A driver's log keeps its lines in the box and on standard error, where
// each later line is indented; every other control byte shows escaped. The
// box holds at most 30 lines of it, so that its button stays on a 768-line
// screen, and then a line that points to standard error, which keeps all.
TEST_F(RendererMessageBoxShown, ShowsTheLinesOfTheTextAndEscapesTheRest)
{
    const struct {
        const char* kind;
        std::string text;
        std::string written;
        std::string boxed;
    } cases[] = {
        {"a driver's log", "GLSL LOG:\nName: a.glsl\n\nFragment Shader:\n\t0:4(2): error\n",
         "c: GLSL LOG:\n    Name: a.glsl\n    \n    Fragment Shader:\n    \t0:4(2): error\n",
         "GLSL LOG:\nName: a.glsl\n\nFragment Shader:\n    0:4(2): error"},
        {"ESC, BEL, a carriage return and C1", "a\x1b]0;T\x07\r\xc2\x9b\x9b\\", "c: a\\x1B]0;T\\x07\\x0D\\u009B\\x9B\\\\\n",
         "a\\x1B]0;T\\x07\\x0D\\u009B\\x9B\\\\"},
        {"nothing but newlines", "\n\n", "c: \n", ""},
        {"3 lines", driversLog(3), writtenLines(3), boxedLines(3)},
        {"30 lines, as many as the box shows", driversLog(30), writtenLines(30), boxedLines(30)},
        {"31 lines", driversLog(31), writtenLines(31), boxedLines(30) + "\n... 1 more line on standard error"},
        {"50 lines", driversLog(50), writtenLines(50), boxedLines(30) + "\n... 20 more lines on standard error"},
    };
    for (const auto& c : cases) {
        s_shownBox = ShownBox();
        testing::internal::CaptureStderr();
        EXPECT_EQ(m_app.messageBox(c.text, "c", SDL_MESSAGEBOX_ERROR), 1) << c.kind;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written) << c.kind;
        EXPECT_EQ(s_shownBox.calls, 1) << c.kind;
        EXPECT_EQ(s_shownBox.flags, static_cast<std::uint32_t>(SDL_MESSAGEBOX_ERROR)) << c.kind;
        EXPECT_EQ(s_shownBox.caption, "c") << c.kind;
        EXPECT_EQ(s_shownBox.text, c.boxed) << c.kind;
    }
    // The caption too.
    testing::internal::CaptureStderr();
    m_app.messageBox("text", "a\nb\x1b", SDL_MESSAGEBOX_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\\nb\\x1B: text\n");
    EXPECT_EQ(s_shownBox.caption, "a\\nb\\x1B");
}

}
