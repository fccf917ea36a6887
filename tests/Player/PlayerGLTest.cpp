#include "Player/Player.h"
#include "Player/ReadProgress.h"

#include "GLTestEnv.h"
#include "ImageFixtures.h"
#include "LwoObjects.h"
#include "PlayerTestSupport.h"
#include "SceneFiles.h"
#include "TestRenderer.h"
#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "img/ImageManager.h"
#include "music/Music.h"
#include "rend/FontLibrary.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/scene/SceneLibrary.h"
#include "writer/Classes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using PlayerTest::RecordingPlayer;

constexpr int kRow = GLTest::kHeight / 2; // virtual y 240, the bar's middle

bool isWhite(const std::array<std::uint8_t, 4>& p)
{
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

bool isBlack(const std::array<std::uint8_t, 4>& p)
{
    return p[0] < 30 && p[1] < 30 && p[2] < 30;
}

// Pixel column of a virtual x on the 640-unit-wide screen.
double columnOf(double x)
{
    return x * GLTest::kWidth / 640.0;
}

// The load screen as read back: where the white bar ends along its middle
// row, and whether the rest looks right.
struct BarReading {
    int barEnd = -1;  // first black column past the bar
    bool blackAround = true;
    bool rightOutline = false;
    bool topOutline = false;
    bool bottomOutline = false;
    // Black from the outline's bottom to its top, halfway between the bar's
    // end and the right outline.
    bool emptyInside = true;
};

BarReading readBar()
{
    BarReading reading;
    // From inside the right outline leftwards to the last white column; at
    // fraction 0 that is the left outline, just before where the bar starts.
    int x = static_cast<int>(columnOf(605.0));
    while (x > 0 && !isWhite(GLTest::readPixel(x, kRow)))
        --x;
    reading.barEnd = x + 1;
    const int rightOutline = static_cast<int>(std::lround(columnOf(610.0)));
    for (int column = rightOutline - 1; column <= rightOutline + 1; ++column)
        reading.rightOutline = reading.rightOutline || isWhite(GLTest::readPixel(column, kRow));
    const int topOutline = static_cast<int>(std::lround(250.0 * GLTest::kHeight / 480.0));
    for (int row = topOutline - 1; row <= topOutline + 1; ++row)
        reading.topOutline = reading.topOutline || isWhite(GLTest::readPixel(GLTest::kWidth / 2, row));
    const int bottomOutline = static_cast<int>(std::lround(230.0 * GLTest::kHeight / 480.0));
    for (int row = bottomOutline - 1; row <= bottomOutline + 1; ++row)
        reading.bottomOutline = reading.bottomOutline || isWhite(GLTest::readPixel(GLTest::kWidth / 2, row));
    // The rows between the outline's bottom and top.
    const int empty = (reading.barEnd + rightOutline) / 2;
    for (int row = bottomOutline + 1; row < topOutline; ++row)
        reading.emptyInside = reading.emptyInside && isBlack(GLTest::readPixel(empty, row));
    // Corners, above and below the bar, and the red clear colour nowhere.
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{
             {0, 0}, {GLTest::kWidth - 1, GLTest::kHeight - 1}, {GLTest::kWidth / 2, GLTest::kHeight / 4},
             {GLTest::kWidth / 2, 3 * GLTest::kHeight / 4}, {2, kRow}, {GLTest::kWidth - 3, kRow}})
        reading.blackAround = reading.blackAround && isBlack(GLTest::readPixel(px, py));
    return reading;
}

class ProgressBar : public testing::TestWithParam<float> {};

TEST_P(ProgressBar, IsWhiteOnBlackUpToItsFraction)
{
    const float fraction = GetParam();
    GLTest::TestRenderer renderer;
    ReadProgress progress;
    progress.progress(fraction);
    EXPECT_EQ(renderer.getPresentCount(), 1);

    const BarReading reading = readBar();
    const double end = columnOf(32.0 + 576.0 * static_cast<double>(fraction));
    EXPECT_NEAR(reading.barEnd, end, 1.0) << fraction;
    EXPECT_TRUE(isBlack(GLTest::readPixel(reading.barEnd + 1, kRow))) << "black past the bar";
    EXPECT_TRUE(reading.rightOutline);
    EXPECT_TRUE(reading.topOutline);
    EXPECT_TRUE(reading.bottomOutline);
    EXPECT_TRUE(reading.emptyInside);
    EXPECT_TRUE(reading.blackAround);
    GLTest::checkError("progress");
}

INSTANTIATE_TEST_SUITE_P(Fractions, ProgressBar, testing::Values(0.0f, 0.25f, 0.5f, 0.75f),
                         [](const testing::TestParamInfo<float>& param) {
                             return "Quarter" + std::to_string(static_cast<int>(param.param * 4));
                         });

TEST(ProgressBar, LeavesTheMatricesAndStatesAsItFoundThem)
{
    GLTest::TestRenderer renderer;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    ReadProgress().progress(0.5f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GLTest::getInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(GLTest::getInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    std::array<float, 16> modelview{};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    EXPECT_EQ(modelview[12], 1.0f);
    EXPECT_EQ(modelview[14], 3.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// A Player started in a folder with a package, in this test's context: its
// own window is never opened, so its close requests are only counted.
class StartedPlayer : public testing::Test {
protected:
    void start(const std::string& description, const std::vector<std::pair<std::string, std::string>>& files = {})
    {
        PlayerTest::writePackage(m_folder.path(), description, files);
        m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
        m_player.onInit();
    }
    void TearDown() override { m_player.onShutdown(); }

    // Calls whenPresented at each present of the load screen, once a
    // resource of the package was read.
    struct WatchedPlayer : RecordingPlayer {
        std::function<void()> whenPresented;
        void onPresent() override
        {
            if (whenPresented)
                whenPresented();
        }
    };

    TestSupport::TempDir m_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
    WatchedPlayer m_player;
};

TEST_F(StartedPlayer, ClosesInTheFrameWhereTheMusicReachesTheTracksEnd)
{
    start(PlayerTest::kFourResources, PlayerTest::fourResourceFiles());
    ASSERT_TRUE(m_player.getTrack());
    EXPECT_EQ(m_player.closeRequests, 0);
    Music::togglePause();

    Music::seek(std::nextafter(2.0f, 0.0f));
    m_player.onUpdate(0.0f);
    EXPECT_EQ(m_player.closeRequests, 0) << "just before the end";

    Music::seek(2.0f);
    m_player.onUpdate(0.0f);
    EXPECT_EQ(m_player.closeRequests, 1) << "at the end exactly";
}

TEST_F(StartedPlayer, StartsTheMusicAtTheTracksStart)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const auto seconds = [] {
        return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
    };
    const double before = seconds();
    start("track 3.5 6\n");
    EXPECT_EQ(GLTest::getInteger(GL_UNPACK_ALIGNMENT), 1) << "the texture library's init";
    ASSERT_TRUE(m_player.getTrack());
    const float position = Music::getPosition();
    // Without music the silent clock runs on from the seek, on the clock
    // above: by no more than the start-up and these checks took.
    EXPECT_GE(position, 3.5f);
    EXPECT_LE(position, 3.5 + (seconds() - before) + 1e-4);
    m_player.onUpdate(0.0f);
    EXPECT_EQ(m_player.closeRequests, 0);
}

TEST_F(StartedPlayer, ShowsTheBarOncePerResourceAtEachFraction)
{
    std::vector<int> barEnds;
    struct Reader : RecordingPlayer {
        std::vector<int>* ends = nullptr;
        void onPresent() override { ends->push_back(readBar().barEnd); }
    };
    Reader reader;
    reader.ends = &barEnds;
    PlayerTest::writePackage(m_folder.path(), PlayerTest::kFourResources, PlayerTest::fourResourceFiles());
    PlayerTest::InFolder inFolder(m_folder.path());
    reader.onInit();
    ASSERT_EQ(barEnds.size(), 4u);
    for (std::size_t i = 0; i < barEnds.size(); ++i)
        EXPECT_NEAR(barEnds[i], columnOf(32.0 + 576.0 * static_cast<double>(i) / 4.0), 1.0) << i;
    reader.onShutdown();
}

// A track that switched to an off-screen target and never back: the next
// frame still clears the window.
TEST_F(StartedPlayer, EachFrameStartsOnTheWindow)
{
    start("track 0 60\n");
    if (!GLEW_EXT_framebuffer_object)
        GTEST_SKIP() << "no framebuffer objects";
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(m_player.createRenderTarget("offscreen", 64, 64, false));
    m_player.setRenderTarget("offscreen");
    ASSERT_EQ(m_player.getRenderTargetName(), "offscreen");

    m_player.onRender();
    EXPECT_EQ(m_player.getRenderTargetName(), "");
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_TRUE(isBlack(GLTest::readPixel(GLTest::kWidth / 2, GLTest::kHeight / 2))) << "the window was not cleared";
    GLTest::checkError("frame");
}

// Clear values and buffers as a frame's effects may leave them: the next
// frame still starts black, at the far depth and with no stencil marks, so
// that an effect testing either sees only what this frame drew.
TEST_F(StartedPlayer, EachFrameStartsBlackAtTheFarDepthWithNoStencilMarks)
{
    start("track 0 60\n");
    m_player.setClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    m_player.setClearDepth(0.25f);
    m_player.setClearStencil(5);
    m_player.clear(7);

    m_player.onRender();
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{GLTest::kWidth / 2, GLTest::kHeight / 2},
                              std::pair{GLTest::kWidth - 1, GLTest::kHeight - 1}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_TRUE(isBlack(GLTest::readPixel(x, y)));
        float depth = 0.0f;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_EQ(depth, 1.0f);
        GLint stencil = -1;
        glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
        EXPECT_EQ(stencil, 0);
    }
    GLTest::checkError("frame");
}

TEST_F(StartedPlayer, WithoutATrackTheFirstUpdateCloses)
{
    start("resource Resource \"a.bin\" a.bin\n", {{"a.bin", "a"}});
    EXPECT_FALSE(m_player.getTrack());
    // A frame asked for before that close has no track to draw: it is black.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    m_player.onRender();
    EXPECT_TRUE(isBlack(GLTest::readPixel(GLTest::kWidth / 2, GLTest::kHeight / 2)));
    GLTest::checkError("frame without a track");
    m_player.onUpdate(0.0f);
    EXPECT_EQ(m_player.closeRequests, 1);
}

TEST_F(StartedPlayer, APlainResourceNamedLikeTheTrackIsNoTrack)
{
    start("resource Resource \"track.efx\" track.efx\n", {{"track.efx", "not a track"}});
    EXPECT_FALSE(m_player.getTrack());
    m_player.onUpdate(0.0f);
    EXPECT_EQ(m_player.closeRequests, 1);
}

TEST(PlayerStartUp, AMissingPackageThrowsAndShutdownStillCleansUp)
{
    TestSupport::TempDir folder;
    PlayerTest::InFolder inFolder(folder.path());
    RecordingPlayer player;
    TestSupport::expectRuntimeError([&] { player.onInit(); }, "Unable to open QBZ file");
    EXPECT_EQ(player.presents, 0);
    player.onShutdown();
    EXPECT_EQ(Music::getPosition(), 0.0f) << "the music was shut down";

    // Nothing half made is left for a start-up that finds its package.
    PlayerTest::writePackage(folder.path(), PlayerTest::kFourResources, PlayerTest::fourResourceFiles());
    player.onInit();
    EXPECT_TRUE(player.getTrack());
    EXPECT_EQ(player.presents, 4);
    player.onShutdown();
    EXPECT_FALSE(player.getTrack());
}


// A resource of each class in one package, under the name it has there.
struct KindRow {
    const char* className;
    const char* name;
    // Whether what its read made is in its library; empty for the plain
    // resources and the track, which only their resource and the player hold.
    std::function<bool()> inLibrary;
};

const std::vector<KindRow>& kindRows()
{
    static const std::vector<KindRow> rows = {
        {"Resource", "early.ogg", {}},
        {"Resource", "tune.ogg", {}},
        {"Resource", "notes.bin", {}},
        {"ImageResource", "pic.png",
         [] { return static_cast<bool>(Img::ImageManager::instance().find("pic.png")); }},
        {"FontResource", "sans.ttf",
         [] { return static_cast<bool>(Rend::FontLibrary::instance()->find("sans.ttf")); }},
        {"GLSLResource", "flat.glsl",
         [] { return static_cast<bool>(Rend::Renderer::instance->findProgram("flat.glsl")); }},
        {"RendResource", "renderer.rend",
         [] { return static_cast<bool>(Rend::TextureLibrary::instance()->find("pic.png")); }},
        {"MeshResource", "box.lwo", [] { return static_cast<bool>(SG::MeshLibrary::instance().find("box.lwo")); }},
        {"SceneResource", "scenes.sg", [] { return static_cast<bool>(SG::SceneLibrary::instance().find("arm")); }},
        {"TrackResource", "track.efx", {}},
    };
    return rows;
}

// Two music candidates: the later one is the music.
const char* const kEveryKind = R"(resource Resource "early.ogg" early.ogg
resource Resource "tune.ogg" tune.ogg
resource Resource "notes.bin" notes.bin
resource ImageResource "pic.png" pic.png
resource FontResource "sans.ttf" sans.ttf
resource GLSLResource "flat.glsl" flat.glsl
resource MeshResource "box.lwo" box.lwo
resource SceneResource "scenes.sg" arm.scenes
render
    texture "pic.png"
track 0 2
    Sequence "empty" 0 2
)";

// A resource as the load screen's present after its read finds it.
struct ReadStep {
    std::string className;
    std::string name;
    bool holdsBytes = false;
    bool playsFromData = false;
};

// Each resource's bytes go at its own step of the read, unless it says it
// plays from them; once the music is chosen only the music keeps them.
// Nothing read after (the later resources, the track's second init) needs
// them, and what each made stays tied to it, leaving its library when the
// resource lets it go.
TEST_F(StartedPlayer, EachLetsItsBytesGoAtItsReadUnlessItPlaysFromThemAndWhatItMadeStillLeavesWithIt)
{
    Writer::registerClasses();
    const std::string tune = TestSupport::readFile(std::string(TAVRO_MUSIC_DATA_DIR) + "/sine-stereo.ogg");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"early.ogg", TestSupport::readFile(std::string(TAVRO_MUSIC_DATA_DIR) + "/chord-stereo.ogg")},
        {"tune.ogg", tune},
        {"notes.bin", "a few bytes"},
        {"pic.png", ImageFixtures::greyPng(8)},
        {"sans.ttf", TestSupport::readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")},
        {"flat.glsl", "#vertexprogram\nvoid main()\n{\n    gl_Position = ftransform();\n}\n"
                      "#fragmentprogram\nvoid main()\n{\n    gl_FragColor = vec4(1.0);\n}\n"},
        {"box.lwo", LwoObjects::boxObject("box")},
        {"arm.scenes", SceneFiles::bone("elbow", 4)},
    };
    std::vector<ReadStep> steps;
    m_player.whenPresented = [&] {
        const Core::Resource& resource = *m_player.getPackage()->getEntries().back().resource;
        steps.push_back(ReadStep{Core::CreatorRegistry::instance().findStreamName(typeid(resource)),
                                 resource.getName(), resource.getData() != nullptr, resource.playsFromData()});
    };
    start(kEveryKind, files);
    m_player.whenPresented = nullptr;

    const Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    for (const std::string& className : registry.streamNames()) {
        if (!dynamic_cast<Core::Resource*>(registry.createByName(className).get()))
            continue;
        SCOPED_TRACE(className);
        const auto isOfClass = [&](const ReadStep& step) { return step.className == className; };
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), isOfClass)) << "the package holds none of the class";
        for (const ReadStep& step : steps) {
            if (isOfClass(step)) {
                EXPECT_EQ(step.holdsBytes, step.playsFromData) << step.name << " at its step";
            }
        }
    }
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const ReadStep& step) { return step.holdsBytes; }), 2)
        << "the two music candidates";

    const Core::Ref<Core::QBCFormat>& package = m_player.getPackage();
    ASSERT_TRUE(package);
    const Core::Ref<Core::Resource> music = package->find("tune.ogg");
    EXPECT_EQ(Music::currentResource, music);
    EXPECT_GT(Music::getLength(), 0.0f) << "the music plays from its bytes";
    ASSERT_TRUE(music && music->getData());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(music->getData()), music->getSize()), tune);
    package->forEachResource([&](const Core::Ref<Core::Resource>& resource) {
        if (resource != music) {
            EXPECT_FALSE(resource->getData()) << resource->getName() << " kept its bytes past the choice";
        }
    });
    for (const KindRow& row : kindRows()) {
        SCOPED_TRACE(row.name);
        const Core::Ref<Core::Resource> resource = package->find(row.name);
        ASSERT_TRUE(resource);
        EXPECT_EQ(registry.findStreamName(typeid(*resource)), row.className);
        if (row.inLibrary) {
            EXPECT_TRUE(row.inLibrary()) << "not in its library";
        }
    }
    EXPECT_TRUE(m_player.getTrack());

    package->forEachResource([](const Core::Ref<Core::Resource>& resource) { resource->releaseProducts(); });
    for (const KindRow& row : kindRows()) {
        if (row.inLibrary) {
            EXPECT_FALSE(row.inLibrary()) << row.name << " left what it made in its library";
        }
    }
}

// A read that fails on the way leaves what was read before without its
// bytes, still tied to what it made, which shutdown takes away.
TEST_F(StartedPlayer, AReadThatFailsLeavesWhatWasReadBeforeWithoutItsBytes)
{
    PlayerTest::writePackage(m_folder.path(), "resource ImageResource \"pic.png\" pic.png\ntrack 0 2\n",
                             {{"pic.png", ImageFixtures::greyPng(8)}});
    std::filesystem::remove(m_folder.file("demo.qbz"));
    std::string bytes = TestSupport::readFile(m_folder.file("demo.qbc"));
    const std::size_t magic = bytes.find("EFX ");
    ASSERT_NE(magic, std::string::npos);
    bytes[magic + 4] = 17;
    TestSupport::writeFile(m_folder.file("demo.qbc"), bytes);
    m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
    TestSupport::expectRuntimeError([&] { m_player.onInit(); }, "unsupported effect resource version");

    ASSERT_TRUE(m_player.getPackage());
    const Core::Ref<Core::Resource> picture = m_player.getPackage()->find("pic.png");
    ASSERT_TRUE(picture);
    EXPECT_FALSE(picture->getData());
    EXPECT_TRUE(static_cast<bool>(Img::ImageManager::instance().find("pic.png")));
    m_player.onShutdown();
    EXPECT_FALSE(m_player.getPackage());
}

}
