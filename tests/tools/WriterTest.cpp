/*
 * Checks the tool that turns a text description into a package, demo.qbc, and its gzip twin,
 * demo.qbz. Most tests lay input files in a folder, pass a description to write(), and compare
 * what readBack() returns with the values in the text; others look at the messages, the exit code
 * or the files left behind. Writing and reading both go through process-wide libraries of scenes,
 * textures and shaders, so a test that wants to prove something came from the package empties the
 * library between the two steps. A few tests call buildPackage() directly to see the objects the
 * writer itself makes.
 */
#include "ImageFixtures.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "WriterTestSupport.h"
#include "params/Value.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "img/Image.h"
#include "img/ImageResource.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "rend/FontResource.h"
#include "rend/GLSLResource.h"
#include "rend/InternalTexture.h"
#include "rend/PBufferTexture.h"
#include "rend/GLSLProgram.h"
#include "rend/RendResource.h"
#include "rend/Shader.h"
#include "rend/ShaderLibrary.h"
#include "rend/State.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

using WriterTest::as;
using WriterTest::initCount;
using WriterTest::ProbeEffect;
using WriterTest::releaseCount;

namespace {

// A std::array compares with == and prints as a whole, so one EXPECT_EQ covers all four components
// and shows them when it fails.
std::array<float, 4> components(const Math::Vector4& v)
{
    return {v.x, v.y, v.z, v.w};
}

// Four quadrants, 2 x 2 pixels: red, green / blue, white.
std::string quadrantsPng()
{
    // Three bytes a pixel, row by row from the top: pixel (1, 0) is bytes 3 to 5, which are 0,
    // 255, 0, or green. The image check in the round trip relies on that position.
    ImageFixtures::PngPicture picture;
    picture.width = 2;
    picture.height = 2;
    picture.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    return ImageFixtures::writePng(picture);
}

// Several tests write this text, and the round trip compares against its literal values, so a
// change here needs the matching change there. Nesting is by indentation. The raw string passes
// the backslashes in Text on to the writer, which has to resolve the escapes itself. The keys of
// "moving" start and end at the node's own times, 2 and 4.
const char* const kShow = R"(# The round trip: one resource of each kind and a track.
resource ImageResource "quadrants.png" images/quadrants.png
    Format = 8
    Alias = "quadrants"
resource FontResource "font.ttf" font.ttf
    Height = 32
resource GLSLResource "invert.glsl" "invert.glsl"   # quoted names and paths

resource Resource "music.ogg" music.ogg

track 0 12.5
    BPM = 128
    Sequence "first" 0 4
        ProbeEffect "still" 0 2
            Alpha = 0.25
            Count = -3
            Text = "Hello, \"show\"\n"
            Offset = 1 2
            Axis = 0 1 0
            Color = 1 0.5 0 1
            Mode = "second item"
            DrawMode = additive
        ProbeEffect moving 2 4
            Alpha = keys 2: 0, 4: 1

            # blank lines and comments between the lines of a block
            Color = keys 2: 1 0 0 1, 3: 0 1 0 1, 4: 0 0 1 0.5
    Sequence "second" 4 12.5
)";

// Inside the tests this class hides the namespace of the same name, which is why they spell the
// tool's functions with a leading ::Writer::.
class Writer : public WriterTest::Fixture {
protected:
    // The base set-up runs before the input files are written. Every test gets all of these files,
    // but a file enters a package only when a description names it: the round trip lists neither
    // scenes.bin nor box.lwo.
    void SetUp() override
    {
        Fixture::SetUp();
        writeFile("images/quadrants.png", quadrantsPng());
        writeFile("font.ttf", "font bytes");
        writeFile("invert.glsl", "[Vertex shader]\nvoid main() {}\n");
        writeFile("music.ogg", WriterTest::musicBytes());
        writeFile("scenes.bin", WriterTest::emptyScenes());
        writeFile("box.lwo", WriterTest::boxObject("Box"));
    }

    // Keeps the order in which the package visits its resources, so comparing the list checks the
    // order as well as which resources are there.
    static std::vector<std::string> names(const Core::QBCFormat& package)
    {
        std::vector<std::string> list;
        package.forEachResource([&list](const Core::Ref<Core::Resource>& resource) {
            list.push_back(resource->getName());
        });
        return list;
    }

    // The length is passed explicitly, so data holding zero bytes is compared in full instead of
    // ending at the first one.
    static std::string bytesOf(const Core::Resource& resource)
    {
        return std::string(reinterpret_cast<const char*>(resource.getData()), resource.getSize());
    }

    // Gives a null Ref both when nothing is named track.efx and when the resource of that name has
    // another class, so callers assert the result before using it. The Ref is returned by value,
    // which lets a test keep the track after a temporary package is gone, as in
    // trackOf(*readBack()).
    static Core::Ref<EFX::Track> trackOf(const Core::QBCFormat& package)
    {
        auto* resource = dynamic_cast<EFX::TrackResource*>(package.find("track.efx").get());
        return resource ? resource->getTrack() : Core::Ref<EFX::Track>();
    }

    // Casting to a reference throws std::bad_cast when the child is no EFX node, so a wrongly
    // shaped tree fails the test instead of handing back a null pointer. The parent is a plain
    // Core::Node so that a track and a sequence both fit.
    static EFX::Node& child(Core::Node& parent, std::size_t i)
    {
        return dynamic_cast<EFX::Node&>(*parent.getChildren().at(i));
    }
};

// Walks the whole of kShow: resources with their properties and bytes first, then the track's
// tree, then constant values, then keyed ones.
TEST_F(Writer, WritesTheDescribedResourcesAndTrack)
{
    ASSERT_EQ(write(kShow), 0) << m_messages;
    // A successful write must also be silent; the exit code alone would let a stray message pass.
    EXPECT_EQ(m_messages, "");
    const Core::Ref<Core::QBCFormat> package = readBack();

    // No resource line names track.efx: the track block produces it, and it comes last. The four
    // others stand as described, because sorting by load order has nothing to move here.
    EXPECT_EQ(names(*package), (std::vector<std::string>{"quadrants.png", "font.ttf", "invert.glsl",
                                                         "music.ogg", "track.efx"}));
    const Core::Ref<Core::Resource> image = package->find("quadrants.png");
    ASSERT_NE(dynamic_cast<Img::ImageResource*>(image.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Core::IntegerProperty&>(*image->find("Format")).getValue(), 8);
    EXPECT_EQ(dynamic_cast<Core::StringProperty&>(*image->find("Alias")).getValue(), "quadrants");
    // The description sets no Type, so this value shows what is stored for a property left alone.
    EXPECT_EQ(dynamic_cast<Core::StringProperty&>(*image->find("Type")).getValue(), "2D");
    EXPECT_EQ(bytesOf(*image), quadrantsPng());
    // Reading the image resource decoded it under its alias.
    const auto* decoded = dynamic_cast<Img::Image2D*>(Img::ImageManager::instance().find("quadrants").get());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->getWidth(), 2);
    // The shift drops the lowest byte and leaves red, green and blue. Pixel (1, 0) is the green
    // quadrant, hence 0x00FF00; a flipped or transposed picture would give another colour.
    EXPECT_EQ(decoded->getPixel(1, 0) >> 8, 0x00FF00u);

    const Core::Ref<Core::Resource> font = package->find("font.ttf");
    ASSERT_NE(dynamic_cast<WriterTest::StandInFont*>(font.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Core::IntegerProperty&>(*font->find("Height")).getValue(), 32);
    EXPECT_EQ(bytesOf(*font), "font bytes");
    const Core::Ref<Core::Resource> program = package->find("invert.glsl");
    ASSERT_NE(dynamic_cast<WriterTest::StandInProgram*>(program.get()), nullptr);
    EXPECT_EQ(bytesOf(*program), "[Vertex shader]\nvoid main() {}\n");
    const Core::Ref<Core::Resource> music = package->find("music.ogg");
    // typeid asks for exactly Core::Resource, where a dynamic_cast would also accept any class
    // derived from it.
    EXPECT_EQ(typeid(*music), typeid(Core::Resource));
    EXPECT_EQ(bytesOf(*music), WriterTest::musicBytes());

    const Core::Ref<EFX::Track> track = trackOf(*package);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->getTimeRange(), EFX::TimeRange(0.0f, 12.5f));
    EXPECT_EQ(track->getBPM(), 128);
    ASSERT_EQ(track->getChildren().size(), 2u);
    EFX::Node& first = child(*track, 0);
    EXPECT_EQ(typeid(first), typeid(EFX::Sequence));
    EXPECT_EQ(first.getName(), "first");
    EXPECT_EQ(first.getTimeRange(), EFX::TimeRange(0.0f, 4.0f));
    EFX::Node& second = child(*track, 1);
    EXPECT_EQ(second.getName(), "second");
    EXPECT_EQ(second.getTimeRange(), EFX::TimeRange(4.0f, 12.5f));
    EXPECT_TRUE(second.getChildren().empty());
    ASSERT_EQ(first.getChildren().size(), 2u);

    auto& still = dynamic_cast<ProbeEffect&>(child(first, 0));
    EXPECT_EQ(still.getName(), "still");
    EXPECT_EQ(still.getTimeRange(), EFX::TimeRange(0.0f, 2.0f));
    EXPECT_EQ(as<Core::FloatVariable>(still.find("Alpha"))->value(), 0.25f);
    // A single number is stored as a constant, without an envelope; only the "keys" form makes
    // one, as "moving" shows further down.
    EXPECT_FALSE(as<Core::FloatVariable>(still.find("Alpha"))->envelope());
    EXPECT_EQ(as<Core::IntegerVariable>(still.find("Count"))->value(), -3);
    // The description holds a backslash before each inner quote and a backslash followed by n at
    // the end; what comes back has bare quotes and a real line break.
    EXPECT_EQ(as<Core::StringVariable>(still.find("Text"))->value(), "Hello, \"show\"\n");
    const Math::Vector2 offset = as<Core::Vector2Variable>(still.find("Offset"))->value();
    EXPECT_EQ(offset.x, 1.0f);
    EXPECT_EQ(offset.y, 2.0f);
    const Math::Vector3 axis = as<Core::Vector3Variable>(still.find("Axis"))->value();
    EXPECT_EQ(axis.y, 1.0f);
    EXPECT_EQ(axis.x + axis.z, 0.0f);
    const Math::Vector4 color = as<Core::Vector4Variable>(still.find("Color"))->value();
    EXPECT_EQ(color.x, 1.0f);
    EXPECT_EQ(color.y, 0.5f);
    EXPECT_EQ(color.z, 0.0f);
    EXPECT_EQ(color.w, 1.0f);
    Core::EnumValue mode;
    // The description gives only the item's text. The number that goes with it, 7 here and 9 for
    // DrawMode, is nowhere in the description, so it has to come from the items the class
    // declares.
    still.evaluate("Mode", 0.0f, &mode);
    EXPECT_EQ(mode.itemName(), "second item");
    EXPECT_EQ(mode.value(), 7);
    Core::EnumValue drawMode;
    still.evaluate("DrawMode", 0.0f, &drawMode);
    EXPECT_EQ(drawMode.itemName(), "additive");
    EXPECT_EQ(drawMode.value(), 9);

    auto& moving = dynamic_cast<ProbeEffect&>(child(first, 1));
    EXPECT_EQ(moving.getName(), "moving");
    const Core::Ref<Math::Envelope> alpha = as<Core::FloatVariable>(moving.find("Alpha"))->envelope();
    ASSERT_TRUE(alpha);
    ASSERT_EQ(alpha->keyCount(), 2u);
    // Keys count from 1: with two keys, keyAt(2) is the last one, the key at time 4 with value 1.
    EXPECT_EQ(alpha->keyAt(1)->shape, Math::EnvelopeKey::kLinear);
    EXPECT_EQ(alpha->keyAt(2)->time, 4.0f);
    EXPECT_EQ(alpha->keyAt(2)->value, 1.0f);
    Core::FloatValue alphaAt3;
    moving.evaluate("Alpha", 3.0f, &alphaAt3);
    // Time 3 lies halfway between the key 2: 0 and the key 4: 1, so linear interpolation gives
    // 0.5.
    EXPECT_FLOAT_EQ(alphaAt3.value(), 0.5f);
    const Core::Ref<Math::Vector4Envelope> colors = as<Core::Vector4Variable>(moving.find("Color"))->envelope();
    ASSERT_TRUE(colors);
    // Each colour key puts a key into every component's envelope, so w has three keys although its
    // value is 1 at the first two.
    EXPECT_EQ(colors->w()->keyCount(), 3u);
    // Each row is a time and the colour expected then. At 2.5 red is halfway to green; at 3.5
    // green is halfway to blue while alpha falls from 1 to 0.5, giving 0.75. Time 5 is past the
    // last key at 4, where the last colour is held.
    for (const auto& [t, r, g, b, a] : std::vector<std::array<float, 5>>{
             {2.5f, 0.5f, 0.5f, 0.0f, 1.0f}, {3.5f, 0.0f, 0.5f, 0.5f, 0.75f}, {5.0f, 0.0f, 0.0f, 1.0f, 0.5f}}) {
        Core::Vector4Value value;
        moving.evaluate("Color", t, &value);
        EXPECT_FLOAT_EQ(value.value().x, r) << "at " << t;
        EXPECT_FLOAT_EQ(value.value().y, g) << "at " << t;
        EXPECT_FLOAT_EQ(value.value().z, b) << "at " << t;
        EXPECT_FLOAT_EQ(value.value().w, a) << "at " << t;
    }
    // What the description leaves alone keeps the class's default.
    EXPECT_EQ(as<Core::IntegerVariable>(moving.find("Count"))->value(), 0);
    Core::EnumValue movingMode;
    moving.evaluate("DrawMode", 0.0f, &movingMode);
    EXPECT_EQ(movingMode.itemName(), "src over");
}

TEST_F(Writer, CompressedPackageInflatesToThePlainOne)
{
    ASSERT_EQ(write(kShow), 0) << m_messages;
    const std::string plain = TestSupport::readFile(output() / "demo.qbc");
    // Guards the comparison below: two empty or nearly empty packages would also be equal.
    ASSERT_GT(plain.size(), 100u);
    // The compressed package is compared after inflating, byte for byte, so the test does not
    // depend on how well or in what way the bytes were packed.
    EXPECT_EQ(TestSupport::gunzip(TestSupport::readFile(output() / "demo.qbz")), plain);
    EXPECT_EQ(names(*readBack("demo.qbz")), names(*readBack("demo.qbc")));
    // Nothing else is left in the folder.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(output()))
        files.push_back(entry.path().filename().string());
    // A directory iterator visits entries in no specified order, so the names are sorted before
    // they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"demo.qbc", "demo.qbz"}));
}

// The lines are given out of load order, with the track first and the scenes second. Within one
// class the described order stays: b.lwo comes before a.lwo, so the sort is stable and does not go
// by name. The program and the font also keep their described order here, and kShow, which lists
// the font first, gets the font first, so those two share a load order.
TEST_F(Writer, OrdersResourcesByTheLoadOrderOfTheirClasses)
{
    ASSERT_EQ(write("track 0 1\n"
                    "resource SceneResource \"scenes.sg\" scenes.bin\n"
                    "resource MeshResource \"b.lwo\" box.lwo\n"
                    "resource ImageResource \"a.png\" images/quadrants.png\n"
                    "resource MeshResource \"a.lwo\" box.lwo\n"
                    "resource GLSLResource \"p.glsl\" invert.glsl\n"
                    "resource FontResource \"f.ttf\" font.ttf\n"),
              0)
        << m_messages;
    EXPECT_EQ(names(*readBack()), (std::vector<std::string>{"a.png", "p.glsl", "f.ttf", "b.lwo", "a.lwo",
                                                         "scenes.sg", "track.efx"}));
}

// The scene file holds the scenes themselves; the package's scene resource
// carries them after its resource record.
TEST_F(Writer, MakesTheSceneResourceFromItsSceneFile)
{
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("box");
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    scene->setRoot(root);
    // writeContents() writes out the scenes held by the library, so the scene has to be added
    // before the call. The library is cleared straight after, leaving the file as the only place
    // that holds "box".
    library.add(scene);
    std::ostringstream contents;
    Core::Ref<SG::SceneResource>(new SG::SceneResource)->writeContents(contents);
    library.clear();
    writeFile("box.scenes", contents.str());
    // One byte more than the scenes need, for the failing case at the end of the test.
    writeFile("long.scenes", contents.str() + "x");

    ASSERT_EQ(write("resource SceneResource \"scenes.sg\" box.scenes\n"), 0) << m_messages;
    // Cleared once more after the write, so that the "box" found below can only have come from
    // reading the package.
    library.clear();
    const Core::Ref<Core::QBCFormat> package = readBack();
    const auto* resource = dynamic_cast<const SG::SceneResource*>(package->find("scenes.sg").get());
    ASSERT_NE(resource, nullptr);
    // The scenes do not count as the resource's data, so its size is zero even though the package
    // carries them.
    EXPECT_EQ(resource->getSize(), 0u);
    ASSERT_TRUE(library.find("box"));
    EXPECT_EQ(library.find("box")->getRoot()->getName(), "root");

    // Bytes left over after the last scene are an error, reported against the description line
    // that names the file, instead of being dropped.
    EXPECT_EQ(write("resource SceneResource \"scenes.sg\" long.scenes\n"), 1);
    EXPECT_EQ(m_messages, reported(1, "file \"long.scenes\": bytes after the scenes"));
    // Destroying the instance keeps its scenes out of later tests. The reference named library
    // refers to that instance, so this must stay the last use.
    SG::SceneLibrary::destroyInstance();
}

// The name has a space in it, so without quotes it would not be a single word on the line.
TEST_F(Writer, TakesQuotedVariableNames)
{
    ASSERT_EQ(write("track 0 1\n"
                    "    SceneEffect show 0 1\n"
                    "        \"Time Offset\" = 2\n"),
              0)
        << m_messages;
    const Core::Ref<EFX::Track> track = trackOf(*readBack());
    ASSERT_TRUE(track);
    const auto* offset = as<Core::FloatVariable>(child(*track, 0).find("Time Offset"));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->value(), 2.0f);
    SG::SceneLibrary::destroyInstance();
}

// The writer makes the classes themselves; the tests read them back through
// stand-ins where reading needs a GL context.
TEST_F(Writer, MakesFontsAsRendFontResources)
{
    ::Writer::registerClasses();
    ::Writer::Diagnostics diagnostics;
    // The package is built in memory and never written or read back, so the font examined is the
    // very object the writer made. The file name in the description is looked up in the test's
    // folder.
    const Core::Ref<Core::QBCFormat> package = ::Writer::buildPackage(
        "resource FontResource \"font.ttf\" font.ttf\n    Height = 24\n",
        ::Writer::DirectoryFiles({m_folder.path()}), diagnostics);
    ASSERT_TRUE(package);
    const Core::Ref<Core::Resource> font = package->find("font.ttf");
    ASSERT_NE(dynamic_cast<Rend::FontResource*>(font.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Core::IntegerProperty&>(*font->find("Height")).getValue(), 24);
    // Fonts load at 0 and the render configuration at 100, as the next test checks, so a font is
    // there before the configuration is read.
    EXPECT_EQ(font->getLoadOrder(), 0);
}

// The configuration is written from the texture library the build fills,
// one texture a line; reading it back (without a renderer, so the target
// texture makes no target) finds the decoded image.
TEST_F(Writer, WritesTheRenderConfigurationTexturesInOrder)
{
    // The render block comes before the image it uses and refers to it by its alias, so this also
    // checks that names are resolved whatever the order of the blocks.
    ASSERT_EQ(write("render\n"
                    "    texture quadrants\n"
                    "    internal copy 256 128\n"
                    "    target offscreen 512 256\n"
                    "resource ImageResource \"quadrants.png\" images/quadrants.png\n"
                    "    Alias = \"quadrants\"\n"),
              0)
        << m_messages;
    // Taken as a copy of the list, not a reference, because the library is destroyed further down.
    const std::vector<Core::Ref<Rend::Texture>> written = Rend::TextureLibrary::instance()->getTextures();
    ASSERT_EQ(written.size(), 3u);
    const auto* image = dynamic_cast<const Rend::TextureImage*>(written[0].get());
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->getImage());
    // The description says quadrants, the alias, but the texture carries the name of the image
    // resource.
    EXPECT_EQ(image->getName(), "quadrants.png");
    const auto* target = dynamic_cast<const Rend::PBufferTexture*>(written[2].get());
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->getRenderTarget());
    EXPECT_EQ(target->getName(), "offscreen");
    EXPECT_EQ(target->getRenderTarget()->getWidth(), 512);
    EXPECT_EQ(target->getRenderTarget()->getHeight(), 256);
    EXPECT_FALSE(target->getRenderTarget()->getMipmaps());
    EXPECT_TRUE(Rend::ShaderLibrary::instance()->getShaders().empty());
    // The decoded images stay out of the image manager.
    EXPECT_TRUE(Img::ImageManager::instance().getImages().empty());

    // Emptying the library between writing and reading makes sure that the three textures found
    // below were made from the package.
    Rend::TextureLibrary::destroy();
    const Core::Ref<Core::QBCFormat> package = readBack();
    EXPECT_EQ(names(*package), (std::vector<std::string>{"quadrants.png", "renderer.rend"}));
    const Core::Ref<Core::Resource> render = package->find("renderer.rend");
    ASSERT_NE(dynamic_cast<Rend::RendResource*>(render.get()), nullptr);
    // The high load order puts the configuration after the images, which must already be decoded
    // when its textures look them up.
    EXPECT_EQ(render->getLoadOrder(), 100);
    const auto& read = Rend::TextureLibrary::instance()->getTextures();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->getName(), "quadrants.png");
    // Compares the two references, so the texture must share the image the manager holds under the
    // alias, not own an equal copy.
    EXPECT_EQ(dynamic_cast<const Rend::TextureImage&>(*read[0]).getImage(),
              Img::ImageManager::instance().find("quadrants"));
    const auto& copy = dynamic_cast<const Rend::InternalTexture&>(*read[1]);
    EXPECT_EQ(copy.getName(), "copy");
    EXPECT_EQ(copy.getWidth(), 256);
    EXPECT_EQ(copy.getHeight(), 128);
    // The line gives only a name and a size; the format and filter here are the ones used when
    // none are given.
    EXPECT_EQ(copy.getFormat(), 8);
    EXPECT_EQ(copy.getFilter(), 1);
    EXPECT_NE(dynamic_cast<const Rend::PBufferTexture*>(read[2].get()), nullptr);
}

// Every state a material line sets, written into the shader library after
// the textures and read back as the player reads "renderer.rend" (its
// renderer holding the program by then).
// The states' values, as GL takes them, are WriterMaterialGLTest's.
TEST_F(Writer, WritesTheMaterialsWithTheirStates)
{
    // The first material uses a texture that is listed only after it, and both materials are
    // followed through the package. The first sets an option of every kind, the second only the
    // two that switch a state off.
    ASSERT_EQ(write("resource ImageResource \"quadrants.png\" images/quadrants.png\n"
                    "    Alias = \"quadrants\"\n"
                    "resource GLSLResource \"invert.glsl\" invert.glsl\n"
                    "render\n"
                    "    material \"Box\"\n"
                    "        texture quadrants unit 1 sampler base env decal color 0.5 0.25 0 1 wrap edge generate sphere\n"
                    "        blend one one_minus_src_color equation max\n"
                    "        alpha gequal 0.25\n"
                    "        cull front front cw twosided\n"
                    "        depth greater write off\n"
                    "        colors ambient 0.1 0.2 0.3 1 diffuse 0.4 0.5 0.6 1 specular 0.7 0.8 0.9 1 "
                    "emission 0 0 0.5 1 shininess 32 face back track specular\n"
                    "        program \"invert.glsl\"\n"
                    "    texture quadrants\n"
                    "    material Plain\n"
                    "        cull none\n"
                    "        depth off\n"),
              0)
        << m_messages;
    // Both libraries were filled by the write. They are dropped here so that the shaders and
    // textures examined below come from the package.
    Rend::ShaderLibrary::destroy();
    Rend::TextureLibrary::destroy();
    GLTest::NullRenderer renderer;
    // The program state finds its program by name, so this name must match the material's program
    // line, and the program must be registered before the package is read.
    Core::Ref<Rend::GLSLProgram> invert(new Rend::GLSLProgram);
    invert->setName("invert.glsl");
    renderer.addProgram(invert);
    // What the package read stays in the libraries while it lasts.
    const Core::Ref<Core::QBCFormat> package = readBack();

    const std::vector<Core::Ref<Rend::Shader>>& shaders = Rend::ShaderLibrary::instance()->getShaders();
    ASSERT_EQ(shaders.size(), 2u);
    const Rend::Shader& box = *shaders[0];
    EXPECT_EQ(box.getName(), "Box");
    const std::vector<Core::Ref<Rend::State>>& states = box.getStates();
    // One state for each of the seven lines under "Box": texture, blend, alpha, cull, depth,
    // colors and program.
    ASSERT_EQ(states.size(), 7u);
    // The program first, as a shader keeps it; the others in the lines' order.
    const auto& program = dynamic_cast<const Rend::ProgramState&>(*states[0]);
    EXPECT_TRUE(program.isEnabled());
    // Must be the same program object that was registered above, not another one with the same
    // name.
    EXPECT_EQ(program.getProgram(), invert);

    const auto& texture = dynamic_cast<const Rend::TextureState&>(*states[1]);
    EXPECT_TRUE(texture.isEnabled());
    EXPECT_EQ(texture.getUnit(), 1);
    EXPECT_EQ(texture.getSamplerName(), "base");
    ASSERT_TRUE(texture.getTexture());
    EXPECT_EQ(texture.getTexture(), Rend::TextureLibrary::instance()->find("quadrants"));
    const Rend::TextureEnv& env = *texture.getTextureEnv();
    EXPECT_EQ(components(env.getEnvironmentColor()), (std::array<float, 4>{0.5f, 0.25f, 0.0f, 1.0f}));

    const auto& blend = dynamic_cast<const Rend::BlendState&>(*states[2]);
    EXPECT_TRUE(blend.isEnabled());

    const auto& alpha = dynamic_cast<const Rend::AlphaState&>(*states[3]);
    EXPECT_TRUE(alpha.isEnabled());
    EXPECT_EQ(alpha.getReference(), 0.25f);

    const auto& cull = dynamic_cast<const Rend::CullState&>(*states[4]);
    EXPECT_TRUE(cull.isEnabled());
    EXPECT_TRUE(cull.isTwoSidedLighting());

    const auto& depth = dynamic_cast<const Rend::ZBufferState&>(*states[5]);
    // "write off" stops only the depth writes; the test itself stays enabled, unlike "depth off"
    // in the second material.
    EXPECT_TRUE(depth.isEnabled());
    EXPECT_FALSE(depth.isDepthWrite());

    const auto& colours = dynamic_cast<const Rend::MaterialState&>(*states[6]);
    EXPECT_TRUE(colours.isEnabled());
    // Exact equality works for decimals such as 0.1 because the text has to be parsed to the same
    // nearest float as the literal here.
    EXPECT_EQ(components(colours.getAmbient()), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(components(colours.getDiffuse()), (std::array<float, 4>{0.4f, 0.5f, 0.6f, 1.0f}));
    EXPECT_EQ(components(colours.getSpecular()), (std::array<float, 4>{0.7f, 0.8f, 0.9f, 1.0f}));
    EXPECT_EQ(components(colours.getEmission()), (std::array<float, 4>{0.0f, 0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(colours.getShininess(), 32.0f);

    const Rend::Shader& plain = *shaders[1];
    EXPECT_EQ(plain.getName(), "Plain");
    ASSERT_EQ(plain.getStates().size(), 2u);
    // Switching something off still stores a state, a disabled one, so the material has two states
    // and not none.
    EXPECT_FALSE(plain.getStates()[0]->isEnabled()) << "cull none";
    EXPECT_FALSE(plain.getStates()[1]->isEnabled()) << "depth off";
    // Without a track option the colours are set directly.
    ASSERT_EQ(write("render\n    material m\n        colors diffuse 1 0 0 1\n"), 0) << m_messages;
    // There is no read in between, so this looks at the shader the writer left in the library. The
    // "Box" material has the track option; this one does not, and its value is 0.
    const auto& direct = dynamic_cast<const Rend::MaterialState&>(
        *Rend::ShaderLibrary::instance()->find("m")->getStates().at(0));
    EXPECT_EQ(direct.getColorMaterial(), 0);
}

TEST_F(Writer, MakesGLSLProgramsAsRendGLSLResources)
{
    ::Writer::registerClasses();
    ::Writer::Diagnostics diagnostics;
    const Core::Ref<Core::QBCFormat> package = ::Writer::buildPackage(
        "resource GLSLResource \"invert.glsl\" invert.glsl\n", ::Writer::DirectoryFiles({m_folder.path()}),
        diagnostics);
    ASSERT_TRUE(package);
    const Core::Ref<Core::Resource> program = package->find("invert.glsl");
    ASSERT_NE(dynamic_cast<Rend::GLSLResource*>(program.get()), nullptr);
    EXPECT_EQ(bytesOf(*program), "[Vertex shader]\nvoid main() {}\n");
    std::ostringstream out;
    // The made program must also serialise without an exception; the bytes themselves are not
    // compared.
    EXPECT_NO_THROW(Core::writeObject(out, program));
}

// Covers a variable that asks for a re-initialisation when it changes, a keyed one and an
// enumeration, since setting any of them while building could start the effect.
TEST_F(Writer, SettingValuesRunsNoInitOrRelease)
{
    ASSERT_EQ(write("track 0 1\n"
                    "    ProbeEffect p 0 1\n"
                    "        Reload = 2\n"
                    "        Alpha = keys 0: 1, 1: 2\n"
                    "        Mode = first\n"),
              0)
        << m_messages;
    // The counts are checked before the package is read back, so they speak for the writer alone.
    EXPECT_EQ(initCount(), 0);
    EXPECT_EQ(releaseCount(), 0);

    // The flag is stored as the class declared it.
    const Core::Ref<Core::QBCFormat> package = readBack();
    const Core::Ref<EFX::Track> track = trackOf(*package);
    ASSERT_TRUE(track);
    auto& probe = dynamic_cast<ProbeEffect&>(child(*track, 0));
    EXPECT_TRUE(probe.find("Reload")->reinitOnChange());
    EXPECT_FALSE(probe.find("Alpha")->reinitOnChange());
    EXPECT_EQ(as<Core::FloatVariable>(probe.find("Reload"))->value(), 2.0f);
}

// A track line and 255 levels of nodes under it: the deepest tree a stream
// holds. One more level is refused (see the error table).
TEST_F(Writer, DeepestTreeWritesAndReadsBack)
{
    // Each level is indented one space more than the one above, which makes it that node's only
    // child. Levels 1 to 255 under the track line give 256 nodes in a single chain.
    std::string show = "track 0 1\n";
    for (int level = 1; level < 256; ++level)
        show += std::string(static_cast<std::size_t>(level), ' ') + "Sequence s" + std::to_string(level) + " 0 1\n";
    ASSERT_EQ(write(show), 0) << m_messages;
    const Core::Ref<EFX::Track> track = trackOf(*readBack());
    ASSERT_TRUE(track);
    // The qualified call picks the search for nodes in the tree below, where find() on an effect
    // node looks up variables. Finding the innermost name proves that the whole chain survived.
    Core::Ref<Core::Node> node = track->Core::Node::find("s255");
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->getChildren().empty());
}

// The second write goes to the same output folder, so it also shows that an earlier package is
// replaced.
TEST_F(Writer, WithoutATrackWritesNoTrackResource)
{
    ASSERT_EQ(write("resource Resource \"music.ogg\" music.ogg\n"), 0) << m_messages;
    EXPECT_EQ(names(*readBack()), std::vector<std::string>{"music.ogg"});
    // A plain resource under the track's name is no track.
    ASSERT_EQ(write("resource Resource \"track.efx\" music.ogg\n"), 0) << m_messages;
    const Core::Ref<Core::QBCFormat> package = readBack();
    EXPECT_EQ(typeid(*package->find("track.efx")), typeid(Core::Resource));
}

// For "a" the file beside the description wins over the one in extra. For "b" there is none beside
// it, and extra wins over later because its -I comes first. For "c" the path is absolute and is
// used as it stands.
TEST_F(Writer, FindsFilesBesideTheDescriptionThenInTheGivenFolders)
{
    writeFile("beside.txt", "beside");
    writeFile("extra/beside.txt", "shadowed");
    writeFile("extra/only.txt", "only");
    writeFile("later/only.txt", "later");
    const std::string absolute = file("extra/only.txt").string();
    ASSERT_EQ(write("resource Resource a beside.txt\n"
                    "resource Resource b only.txt\n"
                    "resource Resource c \"" + absolute + "\"\n",
                    {"-I", file("extra").string(), "-I", file("later").string()}),
              0)
        << m_messages;
    const Core::Ref<Core::QBCFormat> package = readBack();
    EXPECT_EQ(bytesOf(*package->find("a")), "beside");
    EXPECT_EQ(bytesOf(*package->find("b")), "only");
    EXPECT_EQ(bytesOf(*package->find("c")), "only");
}

// The old contents are arbitrary text, so any rewriting of either file would show.
TEST_F(Writer, AProblemLeavesThePackagesThatWereThere)
{
    std::filesystem::create_directories(output());
    TestSupport::writeFile(output() / "demo.qbc", "old plain");
    TestSupport::writeFile(output() / "demo.qbz", "old compressed");
    EXPECT_EQ(write("track 0 1\n    Bogus b 0 1\n"), 1);
    const std::string start = description().string() + ":2: unknown class \"Bogus\"; nearest first: ";
    // rfind() with position 0 tests for a prefix: the path, the line number and the start of the
    // message are fixed, while the list of nearest class names is left open.
    EXPECT_EQ(m_messages.rfind(start, 0), 0u) << m_messages;
    EXPECT_EQ(TestSupport::readFile(output() / "demo.qbc"), "old plain");
    EXPECT_EQ(TestSupport::readFile(output() / "demo.qbz"), "old compressed");
    // Counts the entries in the folder: the two old files and no staged .new file beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(output()), {}), 2);
}

TEST_F(Writer, AnUnwritableTargetWritesNeitherPackage)
{
    // A folder under the package's name is something the writer cannot replace with a file.
    std::filesystem::create_directories(output() / "demo.qbz");
    EXPECT_EQ(write("track 0 1\n"), 1);
    EXPECT_NE(m_messages.find("demo.qbz exists and is not a file"), std::string::npos) << m_messages;
    EXPECT_FALSE(std::filesystem::exists(output() / "demo.qbc"));

    // The staged plain package is removed when the compressed one fails.
    std::filesystem::remove(output() / "demo.qbz");
    // Now the folder takes the name of the staging file, so the plain package is already staged
    // when the compressed one fails.
    std::filesystem::create_directories(output() / "demo.qbz.new");
    EXPECT_EQ(write("track 0 1\n"), 1);
    EXPECT_FALSE(std::filesystem::exists(output() / "demo.qbc"));
    EXPECT_FALSE(std::filesystem::exists(output() / "demo.qbc.new"));
    EXPECT_FALSE(std::filesystem::exists(output() / "demo.qbz"));

    // An output folder that is a file.
    std::filesystem::remove_all(output());
    TestSupport::writeFile(output(), "a file");
    EXPECT_EQ(write("track 0 1\n"), 1);
    EXPECT_EQ(TestSupport::readFile(output()), "a file");
}

// The exit codes differ: 0 for success, 1 for a description or file that fails, 2 for a command
// line that cannot be used.
TEST_F(Writer, WrongArgumentsPrintTheUsage)
{
    // In order: no arguments, -o without its folder, -o with no description, two descriptions, an
    // unknown option, and -I without its folder.
    const std::vector<std::vector<std::string>> cases{
        {}, {"-o"}, {"-o", "out"}, {"a.txt", "b.txt"}, {"-x", "a.txt"}, {"a.txt", "-I"}};
    for (const std::vector<std::string>& arguments : cases) {
        std::ostringstream messages;
        EXPECT_EQ(::Writer::run(arguments, messages), 2) << arguments.size();
        EXPECT_EQ(messages.str().rfind("usage: Writer", 0), 0u) << messages.str();
    }
    std::ostringstream messages;
    // The command line is well formed here, so the result is 1 and not the usage text, and the
    // message has no line number because no line was read.
    EXPECT_EQ(::Writer::run({file("nothing.txt").string()}, messages), 1);
    EXPECT_EQ(messages.str(), file("nothing.txt").string() + ": unable to read the description\n");
}

}
