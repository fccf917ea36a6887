#include "rend/ApplicationAdapter.h"
#include "rend/WindowSettings.h"

#include <gtest/gtest.h>

namespace {

void expectDefaults(const Rend::WindowSettings& settings)
{
    EXPECT_EQ(settings.title, "Tavro");
    EXPECT_EQ(settings.width, 640);
    EXPECT_EQ(settings.height, 480);
    EXPECT_EQ(settings.colorBits, 32);
    EXPECT_EQ(settings.depthBits, 24);
    EXPECT_EQ(settings.stencilBits, 8);
    EXPECT_EQ(settings.accumBits, 0);
    EXPECT_EQ(settings.samples, 1);
    EXPECT_FALSE(settings.fullScreen);
    EXPECT_FALSE(settings.eventDriven);
    EXPECT_EQ(settings.refreshRate, -1);
}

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
    expectDefaults(settings);

    Application app;
    expectDefaults(app.getWindowSettings());
    app.setWindowSettings(settings);
    app.setEventDriven(true);
    EXPECT_TRUE(app.getWindowSettings().eventDriven);
    EXPECT_FALSE(settings.eventDriven);
}

}
