#include "TestSupport.h"
#include "rend/ApplicationAdapter.h"

#include <SDL.h>
#include <gtest/gtest.h>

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

// A driver's log keeps its lines in the box and on standard error, where
// each later line is indented; every other control byte shows escaped.
TEST(RendererMessageBox, ShowsTheLinesOfTheTextAndEscapesTheRest)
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
    };
    const TestSupport::ScopedEnv noDisplay("DISPLAY");
    const TestSupport::ScopedEnv noWayland("WAYLAND_DISPLAY");
    Application app;
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        app.messageBox(c.text, "c", SDL_MESSAGEBOX_ERROR);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written) << c.kind;
        EXPECT_EQ(Rend::RendererSDL::messageBoxText(c.text), c.boxed) << c.kind;
    }
    // The caption too.
    testing::internal::CaptureStderr();
    app.messageBox("text", "a\nb\x1b", SDL_MESSAGEBOX_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\\nb\\x1B: text\n");
}

}
