// A globe as a modeller stores it, its picture mapped by the reader's
// generated projections, played by the real player from the package the
// writer makes: the picture reads the right way round from the front and,
// turned half a turn, from behind. With TAVRO_SHOW_PICTURES set to a folder,
// every frame is saved there as a PNG file.
#include "PlayerTestSupport.h"
#include "ShowFrames.h"

#include "ImageFixtures.h"
#include "LwoObjects.h"
#include "TestSupport.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "params/Variable.h"
#include "sg/controllers/TransformController.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Model.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"
#include "writer/Classes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Colour = std::array<std::uint8_t, 3>;

// The picture's four bands, left to right, in its top half; its bottom
// half writes "TAVRO" in black on them, for the eye.
constexpr std::array<Colour, 4> kBands{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 128;

// 5 by 7 letters, a row a string, '#' inked.
constexpr const char* kLetters[5][7] = {
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
};

std::string picture()
{
    ImageFixtures::PngPicture png;
    png.width = kPictureWidth;
    png.height = kPictureHeight;
    // Each letter in the middle of a fifth of the width, its cells 8 pixels
    // wide and 4 high, from just below the equator, where the globe is least
    // drawn out.
    constexpr int kCellWidth = 8;
    constexpr int kCellHeight = 4;
    constexpr int kTop = 68;
    constexpr int kSlot = kPictureWidth / 5;
    constexpr int kMargin = (kSlot - 5 * kCellWidth) / 2;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            const int slot = x / kSlot;
            const int column = (x % kSlot - kMargin) / kCellWidth;
            const int row = (y - kTop) / kCellHeight;
            const bool inked = y >= kTop && row < 7 && x % kSlot >= kMargin && column < 5 &&
                               kLetters[slot][row][column] == '#';
            const Colour& band = kBands[static_cast<std::size_t>(x * 4 / kPictureWidth)];
            for (const std::uint8_t channel : band)
                png.pixels.push_back(inked ? 0 : channel);
        }
    return ImageFixtures::writePng(png);
}

constexpr float kHalfTurn = 3.14159265f;

// The scene "globe": the globe at the origin, its front to the camera until
// 1 s, turned half a turn from 2 s; the camera four units before it on +z
// looking down -z.
std::string globeScenes()
{
    // The scene streams through the registry, as the writer reads it.
    Writer::registerClasses();
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("globe");
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("camera");
    camera->setPosition(Math::Vector3(0, 0, 4));
    camera->setFieldOfView(45);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setName("globe");
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName("globe.lwo");
    model->setMesh(mesh);
    // (heading, pitch, bank) at whole seconds 0 to 3.
    constexpr float kTurns[4][3] = {{0, 0, 0}, {0, 0, 0}, {kHalfTurn, 0, 0}, {kHalfTurn, 0, 0}};
    const auto keysOf = [&](int component) {
        Core::Ref<Math::Envelope> envelope(new Math::Envelope);
        for (int second = 0; second < 4; ++second)
            envelope->insertKey(
                Math::EnvelopeKey::createLinear(kTurns[second][component], static_cast<float>(second)));
        return envelope;
    };
    Core::Ref<Core::Vector3Variable> rotation(new Core::Vector3Variable);
    rotation->setEnvelope(
        Core::Ref<Math::Vector3Envelope>(new Math::Vector3Envelope(keysOf(0), keysOf(1), keysOf(2))));
    Core::Ref<SG::TransformController> turning(new SG::TransformController);
    turning->add("Rotation", rotation, "rotation");
    model->addController(turning);
    root->addChild(camera);
    root->addChild(model);
    scene->setRoot(root);
    scene->addCamera(0, camera);
    SG::SceneLibrary::instance().add(scene);
    std::ostringstream contents;
    SG::SceneResource().writeContents(contents);
    SG::SceneLibrary::instance().clear();
    return contents.str();
}

// The picture as it is, unlit, so that its bands keep their colours.
const char* const kShow = R"(resource ImageResource "letters.png" letters.png
resource MeshResource "globe.lwo" globe.lwo
resource SceneResource "scenes.sg" globe.scenes
render
    texture "letters.png"
    material "Globe"
        texture "letters.png" unit 0 env replace wrap repeat
        cull back front ccw
track 0 4
    SceneEffect "globe" 0 4
        Scene = "globe"
)";

// A map of the globe on y at a moment, and the bands its picture shows a
// little left and right of the middle, above the equator, when it reads the
// right way round: the middle of the picture in front, its two ends meeting
// behind.
struct GlobeCase {
    std::string name;
    std::uint16_t projection;
    float time;
    std::size_t left;
    std::size_t right;
};

void PrintTo(const GlobeCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "projection", c.projection, "at", c.time, "left band", c.left, "right band",
                          c.right);
}

const GlobeCase kGlobeCases[] = {
    {"CylindricalFront", Lwo::Projection::kCylindrical, 0.5f, 1, 2},
    {"CylindricalBehind", Lwo::Projection::kCylindrical, 2.5f, 3, 0},
    {"SphericalFront", Lwo::Projection::kSpherical, 0.5f, 1, 2},
    {"SphericalBehind", Lwo::Projection::kSpherical, 2.5f, 3, 0},
};

bool near(const Colour& pixel, const Colour& colour)
{
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(colour[c])) > 40)
            return false;
    return true;
}

bool dark(const Colour& pixel) { return pixel[0] < 30 && pixel[1] < 30 && pixel[2] < 30; }

std::string shown(const Colour& pixel)
{
    return std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
}

class MappedGlobe : public testing::TestWithParam<GlobeCase> {
protected:
    void SetUp() override
    {
        const GlobeCase& c = GetParam();
        Lwo::LwoImageBlock block;
        block.projection = c.projection;
        block.axis = Lwo::Axis::kY;
        block.size = {2, 2, 2};
        PlayerTest::writePackage(m_folder.path(), kShow,
                                 {{"letters.png", picture()},
                                  {"globe.lwo", LwoObjects::globe("Globe", block)},
                                  {"globe.scenes", globeScenes()}});
        if (HasFatalFailure())
            return;
        m_inFolder = std::make_unique<PlayerTest::InFolder>(m_folder.path());
        m_player.open();
    }
    void TearDown() override
    {
        // The mesh library outlives the player: the next case's globe, of
        // the same name, must not find this one.
        const std::vector<Core::Ref<SG::Mesh>> meshes = SG::MeshLibrary::instance().getMeshes();
        for (const Core::Ref<SG::Mesh>& mesh : meshes)
            SG::MeshLibrary::instance().remove(mesh);
        m_player.requestClose();
    }

    TestSupport::TempDir m_folder;
    std::unique_ptr<PlayerTest::InFolder> m_inFolder;
    ShowFrames::FramePlayer m_player;
};

TEST_P(MappedGlobe, ReadsTheRightWayRound)
{
    const GlobeCase& c = GetParam();
    m_player.holdAt(c.time);
    m_player.frame();
    const ShowFrames::Picture frame = m_player.windowPicture();
    if (const char* folder = std::getenv("TAVRO_SHOW_PICTURES"))
        ShowFrames::savePng(frame, std::filesystem::path(folder) / ("MappedGlobe-" + c.name + ".png"));

    // The globe's middle is the window's; its radius, along the equator.
    const int middleX = frame.width / 2;
    const int middleY = frame.height / 2;
    ASSERT_FALSE(dark(frame.at(middleX, middleY))) << "the globe is in the middle";
    int radius = 0;
    while (middleX + radius < frame.width && !dark(frame.at(middleX + radius, middleY)))
        ++radius;
    ASSERT_GT(radius, frame.height / 8) << "the globe's size";
    ASSERT_LT(middleX + radius, frame.width) << "the globe ends in the window";

    // Some 30 degrees round either way and 25 up: well inside a band.
    const int y = middleY - radius * 2 / 5;
    const Colour left = frame.at(middleX - radius / 2, y);
    const Colour right = frame.at(middleX + radius / 2, y);
    EXPECT_TRUE(near(left, kBands[c.left])) << "left of the middle " << shown(left);
    EXPECT_TRUE(near(right, kBands[c.right])) << "right of the middle " << shown(right);
    if (!HasFailure())
        return;
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / ("MappedGlobe-" + c.name + ".png");
    ShowFrames::savePng(frame, file);
    ADD_FAILURE() << "the frame is " << file.string();
}

INSTANTIATE_TEST_SUITE_P(OnY, MappedGlobe, testing::ValuesIn(kGlobeCases), TestSupport::CaseName());

}
