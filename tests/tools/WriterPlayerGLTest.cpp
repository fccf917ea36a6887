#include "PictureSupport.h"
#include "GLTestEnv.h"
#include "ImageFixtures.h"
#include "TestSupport.h"
#include "SceneFiles.h"
#include "WriterTestSupport.h"
#include "core/MemoryTotal.h"
#include "core/Streamable.h"
#include "img/Image.h"
#include "Player/Player.h"
#include "math/Envelope.h"
#include "math/Matrix4.h"
#include "math/VectorEnvelope.h"
#include "music/Music.h"
#include "params/Variable.h"
#include "sg/controllers/TerrainController.h"
#include "sg/controllers/TransformController.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Terrain.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using WriterTest::BoxFace;
using WriterTest::kBoxFaces;

using Colour = std::array<std::uint8_t, 3>;

// The faces' colours, in the order of kBoxFaces.
constexpr std::array<Colour, 6> kFaceColours{
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}}};

constexpr float kHalfTurn = 3.14159265f;

// The box model's turn (heading, pitch, bank) at whole seconds 0 to 5: each
// face comes round to the camera once.
constexpr float kTurns[6][3] = {{0, 0, 0},
                                {kHalfTurn / 2, 0, 0},
                                {kHalfTurn, 0, 0},
                                {-kHalfTurn / 2, 0, 0},
                                {0, kHalfTurn / 2, 0},
                                {0, -kHalfTurn / 2, 0}};

Core::Ref<Math::Envelope> keysOf(int component)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    for (int second = 0; second < 6; ++second)
        envelope->insertKey(Math::EnvelopeKey::createLinear(kTurns[second][component], static_cast<float>(second)));
    return envelope;
}

template <class T>
Core::Ref<T> node(const std::string& name, const Math::Vector3& position = Math::Vector3(0, 0, 0))
{
    Core::Ref<T> made(new T);
    made->setName(name);
    made->setPosition(position);
    return made;
}

// The scene "box": the box model at the origin turning through kTurns,
// the camera six units before it on +z looking down -z, and a point light
// at the camera. The model names its mesh "box.lwo".
std::string boxScenes()
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("box");
    const auto root = node<SG::Group>("root");
    const auto camera = node<SG::PerspectiveCamera>("camera", Math::Vector3(0, 0, 6));
    camera->setFieldOfView(45);
    const auto light = node<SG::PointLight>("light", Math::Vector3(0, 0, 6));
    light->setDiffuse(Math::Vector4(1, 1, 1, 1));
    const auto model = node<SG::Model>("box");
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName("box.lwo");
    model->setMesh(mesh);
    Core::Ref<SG::TransformController> turning(new SG::TransformController);
    Core::Ref<Core::Vector3Variable> rotation(new Core::Vector3Variable);
    rotation->setEnvelope(Core::Ref<Math::Vector3Envelope>(new Math::Vector3Envelope(keysOf(0), keysOf(1), keysOf(2))));
    turning->add("Rotation", rotation, "rotation");
    model->addController(turning);
    root->addChild(camera);
    root->addChild(light);
    root->addChild(model);
    scene->setRoot(root);
    scene->addCamera(0, camera);
    SG::SceneLibrary::instance().add(scene);
    const std::string file = WriterTest::sceneFile();
    SG::SceneLibrary::instance().clear();
    return file;
}

// The show of a demo maker's textured LightWave model, as the writer's
// README gives it: the object, its picture, the material of its surface
// and the scene effect.
const char* const kShow = R"(resource ImageResource "box.png" box.png
resource MeshResource "box.lwo" box.lwo
resource SceneResource "scenes.sg" box.scenes
render
    texture "box.png"
    material "Box"
        texture "box.png" unit 0 env modulate wrap repeat
        cull back front ccw
        colors diffuse 1 1 1 1 specular 0.3 0.3 0.3 1 shininess 16
track 0 6
    SceneEffect "box" 0 6
        Scene = "box"
)";

// Where a point of the object file lies in the mesh: the import turns
// LightWave's left-handed axes into the player's right-handed ones.
Math::Vector3 inPlayerAxes(const Lwo::LwoPoint& p)
{
    return Math::Vector3(p.x, p.y, -p.z);
}

// A window pixel of a point of the object file, by the matrices the camera
// gives.
struct WindowPoint {
    int x;
    int y;
};

WindowPoint project(Rend::Renderer& renderer, SG::Camera& camera, const Math::Matrix4& world,
                    const Lwo::LwoPoint& p)
{
    renderer.setCamera(&camera);
    std::array<float, 16> view{};
    std::array<float, 16> projection{};
    glGetFloatv(GL_MODELVIEW_MATRIX, view.data());
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    renderer.setCamera(nullptr);
    const Math::Vector3 w = Math::transformPoint(world, inPlayerAxes(p));
    const auto times = [](const std::array<float, 16>& m, const std::array<float, 4>& v) {
        std::array<float, 4> out{};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                out[static_cast<std::size_t>(row)] += m[static_cast<std::size_t>(column * 4 + row)] *
                                                      v[static_cast<std::size_t>(column)];
        return out;
    };
    const std::array<float, 4> clip = times(projection, times(view, {w.x, w.y, w.z, 1.0f}));
    return {static_cast<int>(std::lround((clip[0] / clip[3] + 1.0f) / 2.0f * GLTest::kWidth)),
            static_cast<int>(std::lround((clip[1] / clip[3] + 1.0f) / 2.0f * GLTest::kHeight))};
}

// Lit in the colour: its lit channels bright, the others dark.
bool litIn(const std::array<std::uint8_t, 4>& pixel, const Colour& colour)
{
    for (std::size_t c = 0; c < 3; ++c)
        if (colour[c] ? pixel[c] < 80 : pixel[c] > 30)
            return false;
    return true;
}

bool black(const std::array<std::uint8_t, 4>& pixel)
{
    return pixel[0] < 30 && pixel[1] < 30 && pixel[2] < 30;
}

std::string shown(const std::array<std::uint8_t, 4>& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

using TestSupport::InFolder;

// The player started on the package the writer made of kShow, in a folder
// of its own.
class TexturedModel : public WriterTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        writeFile("box.lwo", WriterTest::boxObject("Box"));
        writeFile("box.png", WriterTest::boxAtlas(kFaceColours));
        writeFile("box.scenes", boxScenes());
    }
    void TearDown() override
    {
        m_player.onShutdown();
        Fixture::TearDown();
    }

    void start(const std::string& show)
    {
        ASSERT_EQ(write(show), 0) << m_messages;
        {
            const InFolder inFolder(output());
            m_player.setSize(GLTest::kWidth, GLTest::kHeight);
            m_player.onInit();
        }
        Music::togglePause();
    }

    // Renders the frame at the second, as the player's frame loop does.
    void renderAt(float second)
    {
        Music::seek(second);
        m_player.onUpdate(0.0f);
        m_player.onRender();
        GLTest::checkError("frame");
    }

    Player m_player;
};

// The box as a modeller writes it, in LightWave's axes: each face comes
// round to the camera lit, in its colour, with its picture the right way
// round, the top left quarter of its part of the atlas at the top left as
// seen from outside. A mirrored import shows it at the top right.
TEST_F(TexturedModel, ShowsEveryFaceOfTheBoxFromOutsideLitAndTheRightWayRound)
{
    start(kShow);
    ASSERT_TRUE(m_player.getTrack());
    const Core::Ref<SG::Scene> scene = SG::SceneLibrary::instance().find("box");
    ASSERT_TRUE(scene);
    auto* model = dynamic_cast<SG::Model*>(scene->getRoot()->find("box").get());
    ASSERT_TRUE(model && model->getMesh()) << "the model found its mesh";
    auto& camera = dynamic_cast<SG::Camera&>(*scene->getRoot()->find("camera"));

    std::set<std::string> seen;
    for (int second = 0; second < 6; ++second) {
        renderAt(static_cast<float>(second));
        const Math::Matrix4& world = model->getWorldMatrix();
        // The face turned to the camera, which looks down -z.
        std::size_t facing = 0;
        float best = -2.0f;
        for (std::size_t f = 0; f < kBoxFaces.size(); ++f) {
            const float towards = Math::transformPoint(world, inPlayerAxes(kBoxFaces[f].normal)).z -
                                  Math::transformPoint(world, Math::Vector3(0, 0, 0)).z;
            if (towards > best) {
                best = towards;
                facing = f;
            }
        }
        const BoxFace& face = kBoxFaces[facing];
        seen.insert(face.name);
        SCOPED_TRACE(std::string("at ") + std::to_string(second) + " s, the " + face.name + " face");
        const WindowPoint topLeft = project(m_player, camera, world, WriterTest::onFace(face, -0.5f, 0.5f));
        const auto coloured = GLTest::readPixel(topLeft.x, topLeft.y);
        EXPECT_TRUE(litIn(coloured, kFaceColours[facing])) << shown(coloured);
        for (const auto& [a, b] : {std::array<float, 2>{0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}}) {
            const WindowPoint p = project(m_player, camera, world, WriterTest::onFace(face, a, b));
            const auto pixel = GLTest::readPixel(p.x, p.y);
            EXPECT_TRUE(black(pixel)) << "the quarter at " << a << " " << b << ": " << shown(pixel);
        }
        SceneGLTest::savePicture(std::to_string(second));
    }
    EXPECT_EQ(seen.size(), kBoxFaces.size()) << "every face came round";
}

// The other winding as the front culls the near faces, as the writer's
// README says: at 0 s the front's mark is gone, and only the insides of the
// far faces show, unlit.
TEST_F(TexturedModel, TheOtherWindingCullsTheNearFaces)
{
    std::string show = kShow;
    const std::string culling = "cull back front ccw";
    show.replace(show.find(culling), culling.size(), "cull back front cw");
    start(show);
    const Core::Ref<SG::Scene> scene = SG::SceneLibrary::instance().find("box");
    ASSERT_TRUE(scene);
    auto* model = dynamic_cast<SG::Model*>(scene->getRoot()->find("box").get());
    ASSERT_TRUE(model);
    auto& camera = dynamic_cast<SG::Camera&>(*scene->getRoot()->find("camera"));
    renderAt(0.0f);
    const Math::Matrix4& world = model->getWorldMatrix();
    const BoxFace& front = kBoxFaces[4];
    ASSERT_STREQ(front.name, "front");
    for (const auto& [a, b] : {std::array<float, 2>{-0.5f, 0.5f}, {0.5f, 0.5f}}) {
        const WindowPoint p = project(m_player, camera, world, WriterTest::onFace(front, a, b));
        const auto pixel = GLTest::readPixel(p.x, p.y);
        EXPECT_FALSE(litIn(pixel, kFaceColours[4])) << "the front at " << a << " " << b << ": " << shown(pixel);
    }
    SceneGLTest::savePicture();
}

}

namespace {

// A scene file with one scene "sparks" whose root holds a particle system
// of no emitters: its link reserves the least records the node keeps.
std::string particleScenes()
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("sparks");
    const auto root = node<SG::Group>("root");
    root->addChild(node<SG::Particles>("sparks"));
    scene->setRoot(root);
    SG::SceneLibrary::instance().add(scene);
    const std::string file = WriterTest::sceneFile();
    SG::SceneLibrary::instance().clear();
    return file;
}

// A scene file with one scene "ground" whose terrain "ground", built at
// patch size 257 over a 511-pixel height image (9.5 MiB of grid, one patch
// and its triangles), has a terrain controller of patch size 9: its link
// adds room for 3,968 patches and their finest triangles, 4.6 MiB.
std::string terrainScenes()
{
    Core::Ref<Img::Image2D> height(new Img::Image2D);
    height->allocate(511, 511, Img::PixelFormat::Luminance);
    height->setName("height.png");
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("ground");
    const auto root = node<SG::Group>("root");
    const auto terrain = node<SG::Terrain>("ground");
    terrain->setPatchSize(257);
    terrain->build(height);
    Core::Ref<SG::TerrainController> controller(new SG::TerrainController);
    dynamic_cast<Core::EnumVariable&>(*controller->find("PatchSize")).selectByValue(9);
    terrain->addController(controller);
    root->addChild(terrain);
    scene->setRoot(root);
    SG::SceneLibrary::instance().add(scene);
    const std::string file = WriterTest::sceneFile();
    SG::SceneLibrary::instance().clear();
    Core::MemoryTotal::reset();
    return file;
}

// An internal texture that takes the whole total by itself, then a scene
// file read after it.
const char* const kHugeTexture = "render\n    internal \"huge\" 16384 16384\n";
// One that leaves 11.5 MiB: room for the terrain's picture and grid, not
// for its controller's link.
const char* const kTextureBesideTheTerrain = "render\n    internal \"huge\" 16384 16200\n";
const char* const kHeightPicture = "resource ImageResource \"height.png\" height.png\n";
std::string sceneAndTrack(const std::string& scene, const std::string& resources = "")
{
    return resources + "resource SceneResource \"scenes.sg\" scene.scenes\n"
           "track 0 0.5\n    SceneEffect \"shown\" 0 0.5\n        Scene = \"" +
           scene + "\"\n";
}

struct BesideCase {
    const char* name;
    std::function<std::string()> scenes;
    const char* scene;
    // What the writer says at the scene resource's line; empty when it
    // writes the package.
    const char* writerSays;
    // What the player's start-up throws; empty when it plays the package.
    const char* playerSays;
    // The render section, and the side of the grey height picture
    // "height.png" read between it and the scene file (none for 0).
    const char* render = kHugeTexture;
    int heightSide = 0;
};

std::ostream& operator<<(std::ostream& out, const BesideCase& c)
{
    return out << c.name;
}

// The player started on a package in a folder; its window is never opened,
// so its close requests are only counted.
class CountingPlayer : public Player {
public:
    int closeRequests = 0;
    void requestClose() override
    {
        ++closeRequests;
        Player::requestClose();
    }
};

class BesideAHugeTexture : public WriterTest::Fixture, public testing::WithParamInterface<BesideCase> {
protected:
    void TearDown() override
    {
        m_player.onShutdown();
        Fixture::TearDown();
    }

    // The package the writer makes of the description, which must write.
    std::string written(const std::string& show)
    {
        EXPECT_EQ(write(show), 0) << m_messages;
        return TestSupport::readFile(output() / Writer::kPackageName);
    }

    CountingPlayer m_player;
};

// The player charges the texture when it reads "renderer.rend", before the
// scenes: a bone's weights find no room and are refused by name, while a
// particle system's records take the room left, none, and it plays. The
// writer, counting the same charges in the same order, says the same at
// the scene resource's line, and writes what the player plays.
TEST_P(BesideAHugeTexture, TheWriterAndThePlayerAgree)
{
    const BesideCase& c = GetParam();
    writeFile("scene.scenes", c.scenes());
    const std::string pictures = c.heightSide ? kHeightPicture : "";
    if (c.heightSide)
        writeFile("height.png", ImageFixtures::greyPng(c.heightSide));
    const std::string show = c.render + sceneAndTrack(c.scene, pictures);
    const int status = write(show);
    if (*c.writerSays) {
        EXPECT_EQ(status, 1) << m_messages;
        const std::string before = c.render + pictures;
        const auto sceneLine = static_cast<int>(std::count(before.begin(), before.end(), '\n')) + 1;
        EXPECT_EQ(m_messages, reported(sceneLine, c.writerSays));
        // The package as the writer would have written it: its two parts
        // each written alone, the render configuration's resource read
        // before the others.
        const std::string render = written(c.render);
        const std::string rest = written(sceneAndTrack(c.scene, pictures));
        ASSERT_GT(render.size(), 10u);
        ASSERT_GT(rest.size(), 10u);
        const auto resources = [](const std::string& part) {
            std::istringstream in(part.substr(6, 4));
            std::uint32_t count = 0;
            Core::readU32(in, count);
            return count;
        };
        std::ostringstream package;
        package << render.substr(0, 6);
        Core::writeU32(package, resources(render) + resources(rest));
        package << render.substr(10) << rest.substr(10);
        TestSupport::writeFile(output() / Writer::kPackageName, package.str());
    } else {
        ASSERT_EQ(status, 0) << m_messages;
        EXPECT_EQ(m_messages, "");
    }

    const InFolder inFolder(output());
    m_player.setSize(GLTest::kWidth, GLTest::kHeight);
    if (*c.playerSays) {
        try {
            m_player.onInit();
            ADD_FAILURE() << "the player played it";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.playerSays), std::string::npos) << error.what();
        }
        return;
    }
    ASSERT_NO_THROW(m_player.onInit());
    ASSERT_TRUE(m_player.getTrack());
    EXPECT_EQ(Core::MemoryTotal::getHeld(), Core::MemoryTotal::kLimit) << "the texture holds it all";
    Music::togglePause();
    for (const float second : {0.0f, 0.25f, std::nextafter(0.5f, 0.0f)}) {
        Music::seek(second);
        m_player.onUpdate(0.0f);
        m_player.onRender();
        GLTest::checkError("frame");
        // No record fits: the scene shows nothing over the player's black.
        EXPECT_TRUE(black(GLTest::readPixel(GLTest::kWidth / 2, GLTest::kHeight / 2))) << second;
    }
    EXPECT_EQ(m_player.closeRequests, 0) << "before the end";
    Music::seek(0.5f);
    m_player.onUpdate(0.0f);
    EXPECT_EQ(m_player.closeRequests, 1) << "at the track's end";
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BesideAHugeTexture,
    testing::Values(BesideCase{"ABone", [] { return SceneFiles::bone("elbow", 1); }, "arm",
                               "bone \"elbow\" needs 1 KiB; the package would hold 1025 MiB, past its 1024 MiB",
                               "bone \"elbow\" needs 1 KiB, past the package's 1024 MiB of memory"},
                    BesideCase{"AParticleSystem", particleScenes, "sparks", "", ""},
                    // The link's room is the controller's charge, though the
                    // terrain's arrays hold it: both refuse it whole, by the
                    // controller's name.
                    BesideCase{"ATerrainController", terrainScenes, "ground",
                               "terrain controller \"ground\" needs 5 MiB; the package would hold 1028 MiB, past its "
                               "1024 MiB",
                               "terrain controller \"ground\" needs 5 MiB, past the package's 1024 MiB of memory",
                               kTextureBesideTheTerrain, 511}),
    [](const testing::TestParamInfo<BesideCase>& param) { return std::string(param.param.name); });

}
