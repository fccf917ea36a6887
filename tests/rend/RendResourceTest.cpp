/*
 * Covers the stored form of the render configuration: the common resource part, a six-byte header,
 * the textures and then the shaders. The order matters, as the texture states of the shaders look
 * up their textures by name in the library just read. A bad header has to fail before either
 * library is touched, which the tests show by filling the libraries between writing and reading.
 * With no renderer around, a GLSL resource can be written but not read.
 */
#include "LibraryFixture.h"
#include "RegistryFixture.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "img/ImageManager.h"
#include "rend/Classes.h"
#include "rend/GLSLResource.h"
#include "rend/InternalTexture.h"
#include "rend/Renderer.h"
#include "rend/RendResource.h"
#include "rend/ShaderLibrary.h"
#include "rend/State.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

// The render configuration and the GLSL resource without a renderer or GL.
namespace {

// Adds one condition to the library fixture: no renderer may exist. One left behind would change
// what the GLSL resource does on reading, and the assertion then keeps the test body from running.
class RendResourceTest : public RendTest::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        ASSERT_EQ(Rend::Renderer::instance, nullptr);
    }
};

// The body alone, without the stream name that Core::writeObject() puts before it, so it is read
// back by calling read() on an object of the right class.
std::string body(const Core::Streamable& object)
{
    std::ostringstream out;
    object.write(out);
    return out.str();
}

// The libraries are filled as a side effect; the returned resource carries the header and the
// properties. When read() throws, no resource is returned.
Core::Ref<Rend::RendResource> readResource(const std::string& stored)
{
    Core::Ref<Rend::RendResource> resource(new Rend::RendResource);
    std::istringstream in(stored);
    resource->read(in);
    return resource;
}

Core::Ref<Rend::Texture> internal(const std::string& name)
{
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setName(name);
    texture->setSize(64, 32, 7);
    return texture;
}

TEST_F(RendResourceTest, IsRendererDotRendAtLoadOrder100WithAZeroHeader)
{
    const Rend::RendResource resource;
    EXPECT_EQ(resource.getName(), "renderer.rend");
    EXPECT_EQ(resource.getLoadOrder(), 100);
    // A new resource has four zero bytes here; the letters come with the first write or read.
    EXPECT_EQ(resource.getMagic(), (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(resource.getVersion(), 0);
    // Writing sets the header it writes.
    const std::string stored = body(resource);
    EXPECT_EQ(resource.getVersion(), 16);
    // Empty libraries: "REND", 16, 0, then two zero counts.
    EXPECT_EQ(TestSupport::hex(stored.substr(stored.size() - 14)),
              TestSupport::hex(std::string("REND\x10\x00", 6) + std::string(8, '\0')));
}

// One way to damage a stored configuration: spoil changes the bytes in place, and message is the
// error that the read then has to give.
struct HeaderCase {
    const char* name;
    std::function<void(std::string&)> spoil;
    const char* message;
};

void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << c.name;
}

// The parameter interface is added beside the existing fixture, because TestWithParam would bring
// in testing::Test a second time.
class RendHeaders : public RendResourceTest, public testing::WithParamInterface<HeaderCase> {};

// A header at 14 bytes from the end of an empty configuration; the failure
// leaves both libraries as they were.
TEST_P(RendHeaders, FailBeforeEitherLibraryIsRead)
{
    // Written while both libraries are empty, so its counts are zero. A read that got past the
    // header would empty the libraries filled below, and the last two checks would notice.
    std::string stored = body(Rend::RendResource());
    GetParam().spoil(stored);
    const Core::Ref<Rend::Texture> texture = internal("copy");
    textures().add(texture);
    const Core::Ref<Rend::Shader> shader(new Rend::Shader("stone"));
    shaders().add(shader);
    TestSupport::expectRuntimeError([&] { readResource(stored); }, GetParam().message);
    EXPECT_EQ(textures().getTextures(), (std::vector<Core::Ref<Rend::Texture>>{texture}));
    EXPECT_EQ(shaders().getShaders(), (std::vector<Core::Ref<Rend::Shader>>{shader}));
}

// Counted from the end, where 1 is the last byte: 14 to 11 are the letters of "REND", 10 is the
// version and 9 the flags.
std::function<void(std::string&)> setByte(std::size_t fromEnd, char value)
{
    return [=](std::string& stored) { stored[stored.size() - fromEnd] = value; };
}

// Takes bytes off the end: of the 14, cutting 12 leaves "RE", cutting 10 leaves "REND" without a
// version, and cutting 14 leaves no header at all.
std::function<void(std::string&)> cutTo(std::size_t fromEnd)
{
    return [=](std::string& stored) { stored.resize(stored.size() - fromEnd); };
}

// The letters are changed one at a time, so that a comparison that skips one of them is caught. A
// stream that ends after the letters is reported as a wrong version, not as a wrong resource.
INSTANTIATE_TEST_SUITE_P(
    Table, RendHeaders,
    testing::Values(HeaderCase{"MagicByte0", setByte(14, 'r'), "unable to read rend resource"},
                    HeaderCase{"MagicByte1", setByte(13, 'e'), "unable to read rend resource"},
                    HeaderCase{"MagicByte2", setByte(12, 'n'), "unable to read rend resource"},
                    HeaderCase{"MagicByte3", setByte(11, 'd'), "unable to read rend resource"},
                    HeaderCase{"Version17", setByte(10, 17), "unsupported rend resource version"},
                    HeaderCase{"Flags1", setByte(9, 1), "unsupported rend resource flags"},
                    HeaderCase{"CutInTheMagic", cutTo(12), "unable to read rend resource"},
                    HeaderCase{"CutBeforeTheVersion", cutTo(10), "unsupported rend resource version"},
                    HeaderCase{"NoHeader", cutTo(14), "unable to read rend resource"}),
    TestSupport::CaseName());

TEST_F(RendResourceTest, ZeroCountsEmptyBothLibraries)
{
    // Stored before anything is added, so both counts are zero.
    const std::string stored = body(Rend::RendResource());
    textures().add(internal("copy"));
    shaders().add(Core::Ref<Rend::Shader>(new Rend::Shader("stone")));
    const auto resource = readResource(stored);
    EXPECT_TRUE(textures().getTextures().empty());
    EXPECT_TRUE(shaders().getShaders().empty());
    // The header is taken over from the stream: a new resource would still show zeros.
    EXPECT_EQ(resource->getMagic(), (std::array<std::uint8_t, 4>{'R', 'E', 'N', 'D'}));
}

// Textures, then shaders whose texture states name them: written and read
// back the same, and written again byte for byte.
TEST_F(RendResourceTest, RoundTripsTheLibraries)
{
    Core::Ref<Img::Image> image(new Img::Image2D);
    image->setName("stone.png");
    image->setAlias("stone");
    // The image has to be in the manager both for this texture and for the one read later, which
    // finds it by name.
    Img::ImageManager::instance().add(image);
    Core::Ref<Rend::TextureImage> picture(new Rend::TextureImage);
    picture->setImage(image);
    picture->setFilter(5);
    textures().add(internal("copy"));
    textures().add(picture);

    Core::Ref<Rend::Shader> stone(new Rend::Shader("stone"));
    Core::Ref<Rend::TextureState> state(new Rend::TextureState);
    state->setEnabled(true);
    state->setUnit(1);
    state->setTexture(picture);
    stone->addState(state);
    stone->addState(Core::Ref<Rend::State>(new Rend::ZBufferState));
    shaders().add(stone);
    shaders().add(Core::Ref<Rend::Shader>(new Rend::Shader("glass")));

    Core::Ref<Rend::RendResource> written(new Rend::RendResource);
    // A property of the resource itself, to show that the common part survives next to the
    // libraries.
    written->add(Core::Ref<Core::Property>(new Core::IntegerProperty("Quality", 3)));
    const std::string stored = body(*written);
    // Both libraries go, but the image manager stays: without its image the texture would be
    // dropped on reading.
    Rend::TextureLibrary::destroy();
    Rend::ShaderLibrary::destroy();

    const auto read = readResource(stored);
    ASSERT_EQ(textures().getTextures().size(), 2u);
    EXPECT_EQ(textures().getTextures()[0]->getName(), "copy");
    // This lookup uses the image's alias, the one for the state further down its full name; both
    // lead to the same texture.
    EXPECT_EQ(textures().find("stone")->getFilter(), 5);
    ASSERT_EQ(shaders().getShaders().size(), 2u);
    const Core::Ref<Rend::Shader> readStone = shaders().find("stone");
    ASSERT_TRUE(readStone);
    ASSERT_EQ(readStone->getStates().size(), 2u);
    const auto* readState = dynamic_cast<const Rend::TextureState*>(readStone->getStates()[0].get());
    ASSERT_NE(readState, nullptr);
    // The state holds the listed texture itself, which works because the textures are read before
    // the shaders.
    EXPECT_EQ(readState->getTexture(), textures().find("stone.png"));
    EXPECT_EQ(read->getName(), "renderer.rend");
    EXPECT_TRUE(read->find("Quality"));
    EXPECT_EQ(body(*read), stored);
}

TEST_F(RendResourceTest, AGLSLResourceReadWithoutARendererFails)
{
    Core::Ref<Rend::GLSLResource> resource(new Rend::GLSLResource);
    EXPECT_EQ(resource->getLoadOrder(), 0);
    resource->setName("glow.glsl");
    // Writing needs no renderer; just the read has to add a program to one.
    const std::string stored = body(*resource);
    Core::Ref<Rend::GLSLResource> read(new Rend::GLSLResource);
    std::istringstream in(stored);
    TestSupport::expectRuntimeError([&] { read->read(in); }, "unable to read GLSL resource without a renderer");
    // The name has been read by the time the error comes, so the common part is read before the
    // renderer is asked for.
    EXPECT_EQ(read->getName(), "glow.glsl");
}

}
