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

}
