/*
 * Round-trips three texture kinds through their stored bytes and checks which names they answer
 * to, with no renderer present. body() writes an object to a byte string and readBody() reads such
 * a string into a new object, while the tests compare, patch or cut the bytes in between. The
 * fixture refuses to run if a renderer exists, and afterwards destroys the image manager and the
 * class registry so that images added by one test are not found by the next.
 */
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "img/ImageManager.h"
#include "rend/DepthTexture.h"
#include "rend/InternalTexture.h"
#include "rend/Renderer.h"
#include "rend/TextureImage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// The texture kinds' stored forms and names, without a renderer or GL.
namespace {

std::string body(const Core::Streamable& object)
{
    std::ostringstream out;
    object.write(out);
    return out.str();
}

template <class T>
Core::Ref<T> readBody(const std::string& stored)
{
    Core::Ref<T> object(new T);
    std::istringstream in(stored);
    object->read(in);
    return object;
}

class TextureKinds : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so nothing below runs against a
    // live renderer.
    void SetUp() override { ASSERT_EQ(Rend::Renderer::instance, nullptr); }
    // The image manager registers the image resource class when it is made.
    void TearDown() override
    {
        Img::ImageManager::destroy();
        Core::CreatorRegistry::destroyInstance();
    }
};

TEST_F(TextureKinds, AnInternalTextureRoundTripsAndAnswersToItsName)
{
    Rend::InternalTexture texture;
    EXPECT_EQ(texture.getTarget(), 0x0DE1u);
    texture.setName("copy");
    texture.setFilter(5);
    texture.setSize(320, 240, 7);
    const auto read = readBody<Rend::InternalTexture>(body(texture));
    EXPECT_EQ(read->getName(), "copy");
    EXPECT_EQ(read->getFilter(), 5);
    EXPECT_EQ(read->getWidth(), 320);
    EXPECT_EQ(read->getHeight(), 240);
    EXPECT_EQ(read->getFormat(), 7);
    EXPECT_EQ(body(*read), body(texture));
    EXPECT_TRUE(read->matchesName("copy"));
    EXPECT_FALSE(read->matchesName("Copy"));
    Rend::InternalTexture unnamed;
    // An empty name is no match even for a texture whose own name is empty.
    EXPECT_FALSE(unnamed.matchesName(""));
}

// Without a renderer there is no context: the object waits for the first bind.
TEST_F(TextureKinds, ADepthTextureReadWithoutARendererKeepsItsSizeAndMakesNothing)
{
    Rend::DepthTexture texture;
    texture.setName("shadow");
    std::string stored = body(texture);
    // The last eight bytes are the width and the height; they are replaced by 512 and 256 so that
    // the body carries a real size.
    stored.resize(stored.size() - 8);
    for (std::uint32_t v : {512u, 256u})
        TestSupport::appendU32(stored, v);
    const auto read = readBody<Rend::DepthTexture>(stored);
    EXPECT_EQ(read->getWidth(), 512);
    EXPECT_EQ(read->getHeight(), 256);
    EXPECT_EQ(read->getGLName(), 0u);
    EXPECT_EQ(body(*read), stored);
    EXPECT_TRUE(read->matchesName("shadow"));
}

// A cut body keeps what did not arrive.
TEST_F(TextureKinds, ACutDepthTextureKeepsTheHeightThatDidNotArrive)
{
    // Filter 1, name "d", width 64, then only two of the height's four bytes. The height stays 0
    // instead of becoming 0x0201, which is 513.
    std::string stored;
    TestSupport::appendU32(stored, 1);
    TestSupport::appendString(stored, "d");
    TestSupport::appendU32(stored, 64);
    stored += std::string("\x01\x02", 2);
    const auto read = readBody<Rend::DepthTexture>(stored);
    EXPECT_EQ(read->getWidth(), 64);
    EXPECT_EQ(read->getHeight(), 0);
}

TEST_F(TextureKinds, AnImageTextureFindsItsImageByNameOrAliasAndWritesTheName)
{
    Core::Ref<Img::Image> image(new Img::Image2D);
    image->setName("stone.png");
    image->setAlias("stone");
    Img::ImageManager::instance().add(image);

    // Either key finds the image, but the texture takes its name from the image: a body stored
    // with the alias "stone" is written back with "stone.png".
    for (const char* name : {"stone.png", "stone"}) {
        std::string stored;
        TestSupport::appendU32(stored, 2);
        TestSupport::appendString(stored, name);
        const auto read = readBody<Rend::TextureImage>(stored);
        EXPECT_EQ(read->getImage(), image) << name;
        EXPECT_EQ(read->getFilter(), 2);
        EXPECT_EQ(read->getName(), "stone.png");
        EXPECT_TRUE(read->matchesName("stone"));
        EXPECT_TRUE(read->matchesName("stone.png"));
        EXPECT_FALSE(read->matchesName(""));
        std::string expected;
        TestSupport::appendU32(expected, 2);
        TestSupport::appendString(expected, "stone.png");
        EXPECT_EQ(body(*read), expected);
    }

    // When no image is found the stored name is dropped, so the texture does not even answer to
    // the name it was read with.
    std::string missing;
    TestSupport::appendU32(missing, 1);
    TestSupport::appendString(missing, "sand.png");
    const auto read = readBody<Rend::TextureImage>(missing);
    EXPECT_FALSE(read->getImage());
    EXPECT_FALSE(read->matchesName("sand.png"));
    EXPECT_EQ(read->getName(), "");
}

}
