/*
 * Checks how the texture library holds counted handles in the order they were added, finds them by
 * the name a texture answers to, and lets them go. The library is a single shared instance, which
 * comes back empty when asked for after destroy(), so the fixture destroys it after each test. The
 * last test leaves the library aside and streams the filter of a bare texture.
 */
#include "TestRenderer.h"
#include "rend/TextureLibrary.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using GLTest::NamedTexture;

class TextureLibraryTest : public testing::Test {
protected:
    void TearDown() override { Rend::TextureLibrary::destroy(); }
    // Asks for the instance on each call and keeps no reference, so a test can destroy the library
    // and carry on with the next one.
    Rend::TextureLibrary& library() { return *Rend::TextureLibrary::instance(); }
};

TEST_F(TextureLibraryTest, FindsTheFirstTextureThatAnswersToTheName)
{
    EXPECT_FALSE(library().find("rock"));
    const Core::Ref<Rend::Texture> first(new NamedTexture("rock")), second(new NamedTexture("rock"));
    library().add(first);
    library().add(second);
    EXPECT_EQ(library().find("rock"), first);
    EXPECT_FALSE(library().find("Rock"));
    // An empty name matches nothing, even a texture named "".
    library().add(Core::Ref<Rend::Texture>(new NamedTexture("")));
    EXPECT_FALSE(library().find(""));
}

TEST_F(TextureLibraryTest, AddsTwiceAndRemovesTheFirstEntryOnly)
{
    const Core::Ref<Rend::Texture> texture(new NamedTexture("sky"));
    library().add(texture);
    // Duplicates are kept as separate entries, so each add needs its own remove.
    library().add(texture);
    EXPECT_EQ(library().getTextures().size(), 2u);
    library().remove(texture);
    EXPECT_TRUE(library().contains(texture));
    library().remove(texture);
    EXPECT_FALSE(library().contains(texture));
    // Removing a texture that is no longer held does nothing.
    library().remove(texture);
    EXPECT_TRUE(library().getTextures().empty());
}

TEST_F(TextureLibraryTest, DestroyReleasesTheHandlesAndTheNextInstanceIsEmpty)
{
    const Core::Ref<Rend::Texture> texture(new NamedTexture("sea"));
    library().add(texture);
    // One count is the local handle, the other the library's.
    EXPECT_EQ(texture->getRefCount(), 2);
    Rend::TextureLibrary::destroy();
    EXPECT_EQ(texture->getRefCount(), 1);
    EXPECT_TRUE(library().getTextures().empty());
}

TEST_F(TextureLibraryTest, TextureBaseStreamsItsFilter)
{
    NamedTexture texture("x");
    EXPECT_EQ(texture.getFilter(), 1);
    EXPECT_EQ(texture.getTarget(), 0u);
    EXPECT_EQ(texture.getGLName(), 0u);
    texture.setFilter(5);
    std::ostringstream out;
    texture.write(out);
    // The filter is four bytes, lowest first. The explicit length keeps the zero bytes, which
    // would otherwise end the string after \x05.
    EXPECT_EQ(out.str(), std::string("\x05\x00\x00\x00", 4));
    NamedTexture copy("y");
    std::istringstream in(out.str());
    copy.read(in);
    EXPECT_EQ(copy.getFilter(), 5);
}

}
