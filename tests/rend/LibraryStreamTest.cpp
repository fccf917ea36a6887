/*
 * Fills the libraries with shaders and textures, writes them to strings and reads them back. The
 * stored form is a 32-bit count followed by that many objects, each under its class name, so some
 * tests put a stream together by hand to make the count or a class disagree with the rest. Reading
 * replaces the list, and what was read before an error stays in it. The fixture registers the
 * classes that reading creates and destroys the libraries after each test, so no list carries
 * over.
 */
#include "LibraryFixture.h"
#include "RegistryFixture.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "img/ImageManager.h"
#include "rend/Classes.h"
#include "rend/DepthTexture.h"
#include "rend/InternalTexture.h"
#include "rend/ShaderLibrary.h"
#include "rend/State.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// The shader and texture libraries: lists, lookups and their stored form,
// without a renderer or GL.
namespace {

using LibraryTest = RendTest::LibraryFixture;

Core::Ref<Rend::Shader> shader(const std::string& name)
{
    return Core::Ref<Rend::Shader>(new Rend::Shader(name));
}

// The texture has a name and a size but no GL storage, as create() is not called. That is enough
// to list, find and store it.
Core::Ref<Rend::Texture> internal(const std::string& name)
{
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setName(name);
    texture->setSize(64, 32, 8);
    return texture;
}

// The bytes of either library as a string, so that two states can be compared whole.
template <class Library>
std::string written(const Library& library)
{
    std::ostringstream out;
    library.write(out);
    return out.str();
}

// An error in read() passes through to the caller, with the library left as the read had it by
// then.
template <class Library>
void readInto(Library& library, const std::string& stored)
{
    std::istringstream in(stored);
    library.read(in);
}

TEST_F(LibraryTest, AShaderLibraryIsMadeByItsFirstUseAndFindsNothingInIt)
{
    // Any library there is goes first, so that the next call has to make one.
    Rend::ShaderLibrary::destroy();
    EXPECT_FALSE(Rend::ShaderLibrary::instance()->find("stone"));
    EXPECT_TRUE(shaders().getShaders().empty());
}

TEST_F(LibraryTest, TheFirstShaderOfANameIsFoundAndAnEmptyNameMatchesNothing)
{
    const auto first = shader("stone"), second = shader("stone"), unnamed = shader("");
    shaders().add(first);
    shaders().add(second);
    shaders().add(unnamed);
    // Both shaders carry the same name, so the reference itself is compared, to tell which of them
    // was found.
    EXPECT_EQ(shaders().find("stone"), first);
    EXPECT_FALSE(shaders().find("Stone"));
    // The unnamed shader is in the list, yet asking for an empty name does not return it.
    EXPECT_FALSE(shaders().find(""));
}

TEST_F(LibraryTest, TheSameShaderAddedTwiceIsListedTwiceAndRemovedOnceAtATime)
{
    const auto stone = shader("stone");
    shaders().add(stone);
    shaders().add(stone);
    EXPECT_EQ(shaders().getShaders().size(), 2u);
    // This takes out one of the two entries, so the shader is still contained until the second
    // call.
    shaders().remove(stone);
    EXPECT_TRUE(shaders().contains(stone));
    shaders().remove(stone);
    EXPECT_FALSE(shaders().contains(stone));
}

TEST_F(LibraryTest, DestroyingTheShaderLibraryReleasesItsShaders)
{
    const auto stone = shader("stone");
    shaders().add(stone);
    Rend::ShaderLibrary::destroy();
    // The one reference left is the local variable; the library has given up its own.
    EXPECT_EQ(stone->getRefCount(), 1);
    // shaders() makes a new library here, as the old one was just destroyed.
    EXPECT_TRUE(shaders().getShaders().empty());
}

TEST_F(LibraryTest, ShadersRoundTripAndReadingReplacesTheList)
{
    const auto stone = shader("stone");
    Core::Ref<Rend::ZBufferState> depth(new Rend::ZBufferState);
    // The state has no check of its own below; a lost compare function would show when the bytes
    // are compared at the end.
    depth->setCompareFunction(3);
    stone->addState(depth);
    shaders().add(stone);
    shaders().add(shader("glass"));
    const std::string stored = written(shaders());

    // Added after the bytes were taken, so it has to be gone once they are read.
    shaders().add(shader("leftover"));
    readInto(shaders(), stored);
    ASSERT_EQ(shaders().getShaders().size(), 2u);
    // Reading makes new objects: the name is the same, the shader is another one.
    EXPECT_NE(shaders().getShaders()[0], stone);
    EXPECT_EQ(shaders().getShaders()[0]->getName(), "stone");
    EXPECT_EQ(shaders().getShaders()[1]->getName(), "glass");
    EXPECT_FALSE(shaders().find("leftover"));
    EXPECT_EQ(written(shaders()), stored);
}

TEST_F(LibraryTest, AShaderStreamEndsWithAnErrorAtAnObjectOfAnotherClass)
{
    std::string stored;
    // The count promises two shaders, but the second object in the stream is a depth state.
    TestSupport::appendU32(stored, 2);
    std::ostringstream one;
    Core::writeObject(one, shader("stone"));
    Core::writeObject(one, Core::Ref<Rend::State>(new Rend::ZBufferState));
    stored += one.str();
    TestSupport::expectRuntimeError([&] { readInto(shaders(), stored); },
                                    "unable to read class Rend::Shader but found class Core::Streamable *");
    // The shader read before the error is kept; a failed read is not rolled back.
    ASSERT_EQ(shaders().getShaders().size(), 1u);
    EXPECT_EQ(shaders().getShaders()[0]->getName(), "stone");
}

// A count far above what the stream holds reserves nothing and ends at the
// first object that is not there.
TEST_F(LibraryTest, ACountAboveTheStreamEndsAtItsEnd)
{
    std::string stored;
    // The count claims 4294967295 textures and one follows.
    TestSupport::appendU32(stored, 0xFFFFFFFFu);
    std::ostringstream one;
    Core::writeObject(one, internal("copy"));
    stored += one.str();
    EXPECT_THROW(readInto(textures(), stored), std::runtime_error);
    ASSERT_EQ(textures().getTextures().size(), 1u);
    EXPECT_TRUE(textures().find("copy"));
}

TEST_F(LibraryTest, ZeroCountsEmptyTheLibraries)
{
    shaders().add(shader("stone"));
    textures().add(internal("copy"));
    std::string zero;
    TestSupport::appendU32(zero, 0);
    readInto(shaders(), zero);
    readInto(textures(), zero);
    EXPECT_TRUE(shaders().getShaders().empty());
    EXPECT_TRUE(textures().getTextures().empty());
    // An empty library is stored as its count alone, four zero bytes.
    EXPECT_EQ(written(textures()), zero);
}

// Reading keeps neither an image texture whose image does not exist nor a
// depth texture: the count written back is smaller than the one read.
TEST_F(LibraryTest, TexturesWithoutTheirImageAndDepthTexturesAreDropped)
{
    // A stored image texture finds its image again by name in the image manager. "stone.png" is
    // put there, while "sand.png" below is not, so the texture using it is lost on reading.
    Core::Ref<Img::Image> image(new Img::Image2D);
    image->setName("stone.png");
    Img::ImageManager::instance().add(image);
    Core::Ref<Rend::TextureImage> found(new Rend::TextureImage), lost(new Rend::TextureImage);
    found->setImage(image);
    Core::Ref<Img::Image> elsewhere(new Img::Image2D);
    elsewhere->setName("sand.png");
    lost->setImage(elsewhere);
    Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
    depth->setName("shadowDepth");

    // The two textures that go stand between the two that stay, so the check of the order also
    // shows that the gap is closed.
    const std::vector<Core::Ref<Rend::Texture>> listed = {internal("copy"), lost, depth, found};
    for (const auto& texture : listed)
        textures().add(texture);
    const std::string stored = written(textures());
    readInto(textures(), stored);
    ASSERT_EQ(textures().getTextures().size(), 2u);
    EXPECT_EQ(textures().getTextures()[0]->getName(), "copy");
    EXPECT_EQ(textures().getTextures()[1]->getName(), "stone.png");
    EXPECT_FALSE(textures().find("sand.png"));
    EXPECT_FALSE(textures().find("shadowDepth"));
    const std::string again = written(textures());
    EXPECT_LT(again.size(), stored.size());
    // The count 2 in little-endian order. The length is given because the literal holds zero
    // bytes, at which the string would otherwise end.
    EXPECT_EQ(again.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
}

TEST_F(LibraryTest, ExistingInstanceNeverMakesALibrary)
{
    Rend::TextureLibrary::destroy();
    EXPECT_EQ(Rend::TextureLibrary::existingInstance(), nullptr);
    // Asked a second time, since a library made by the first call would show up here.
    EXPECT_EQ(Rend::TextureLibrary::existingInstance(), nullptr);
    Rend::TextureLibrary* made = Rend::TextureLibrary::instance();
    EXPECT_EQ(Rend::TextureLibrary::existingInstance(), made);
}

}
