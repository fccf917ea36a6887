/*
 * Checks that a window settings record returns to its defaults after its fields have been changed,
 * and that an application adapter starts from the same defaults. Records are compared as the text
 * made by describe, so one string covers them all.
 */
#include "WindowSettingsText.h"
#include "rend/ApplicationAdapter.h"
#include "rend/WindowSettings.h"

#include <gtest/gtest.h>

namespace {

using GLTest::describe;

const char* const kDefaults = "title=Tavro size=640x480 colorBits=32 depthBits=24 stencilBits=8 accumBits=0 "
                              "samples=1 fullScreen=0 eventDriven=0 refreshRate=-1";

class Application : public Rend::ApplicationAdapter {
public:
    void onUpdate(float) override {}
};

// An application starts from the defaults and changes a few fields; a record
// reused for another window must lose every earlier change.
TEST(RendererWindowSettings, SetDefaultsRestoresEveryField)
{
    Rend::WindowSettings settings;
    settings.title = "Player";
    settings.width = 1024;
    settings.height = 768;
    settings.colorBits = 16;
    settings.depthBits = 16;
    settings.stencilBits = 0;
    settings.accumBits = 64;
    settings.samples = 4;
    settings.fullScreen = true;
    settings.eventDriven = true;
    settings.refreshRate = 60;
    settings.setDefaults();
    EXPECT_EQ(describe(settings), kDefaults);

    Application app;
    EXPECT_EQ(describe(app.getWindowSettings()), kDefaults);
    app.setWindowSettings(settings);
    // The adapter must hold its own copy of the record: turning on its event flag leaves the
    // caller's settings at false.
    app.setEventDriven(true);
    EXPECT_TRUE(app.getWindowSettings().eventDriven);
    EXPECT_FALSE(settings.eventDriven);
}

}
