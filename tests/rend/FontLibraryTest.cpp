/*
 * Checks the shared font list through its static access points: instance() hands out the library,
 * creating it when there is none, and destroy() drops it with the references it holds. Lookup goes
 * by name, while adding and removing go by object identity, so two fonts with one name are
 * separate entries. The fixture destroys the library after each test, which keeps fonts from
 * leaking into the next one.
 */
#include "rend/FontLibrary.h"

#include <gtest/gtest.h>

namespace {

// Fonts that were never loaded: the library only looks at their names.
class FontLibraryTest : public ::testing::Test {
protected:
    void TearDown() override { Rend::FontLibrary::destroy(); }

    static Core::Ref<Rend::Font> font(const std::string& name)
    {
        Core::Ref<Rend::Font> result(new Rend::Font);
        result->setName(name);
        return result;
    }
};

TEST_F(FontLibraryTest, FindCreatesTheLibraryAndFindsNothingInIt)
{
    // Drops a library that code outside this fixture may have created, so instance() has to build
    // a new one here.
    Rend::FontLibrary::destroy();
    EXPECT_FALSE(Rend::FontLibrary::instance()->find("sans.ttf"));
    EXPECT_TRUE(Rend::FontLibrary::instance()->getFonts().empty());
}

TEST_F(FontLibraryTest, AddsTheSameFontOnceAndNoEmptyHandle)
{
    Rend::FontLibrary& library = *Rend::FontLibrary::instance();
    const Core::Ref<Rend::Font> sans = font("sans.ttf");
    library.add(sans);
    library.add(sans);
    library.add(Core::Ref<Rend::Font>());
    // Three calls leave one entry: the repeat of sans and the empty handle are both ignored.
    ASSERT_EQ(library.getFonts().size(), 1u);
    EXPECT_EQ(library.getFonts()[0], sans);
}

TEST_F(FontLibraryTest, FindsTheFirstFontOfExactlyThatName)
{
    Rend::FontLibrary& library = *Rend::FontLibrary::instance();
    const Core::Ref<Rend::Font> first = font("sans.ttf");
    const Core::Ref<Rend::Font> second = font("sans.ttf");
    const Core::Ref<Rend::Font> serif = font("serif.ttf");
    library.add(first);
    library.add(second);
    library.add(serif);
    EXPECT_EQ(library.find("sans.ttf"), first);
    EXPECT_EQ(library.find("serif.ttf"), serif);
    // Matching is case-sensitive and needs the whole name, so neither a capital nor a missing
    // extension finds sans.ttf.
    EXPECT_FALSE(library.find("Sans.ttf"));
    EXPECT_FALSE(library.find("sans"));
}

TEST_F(FontLibraryTest, AnEmptyNameNeverMatches)
{
    Rend::FontLibrary& library = *Rend::FontLibrary::instance();
    // With this font added, a plain comparison of names would match the empty string; find must
    // still return an empty handle.
    library.add(font(""));
    EXPECT_FALSE(library.find(""));
}

TEST_F(FontLibraryTest, RemovesTheSameObjectOnly)
{
    Rend::FontLibrary& library = *Rend::FontLibrary::instance();
    const Core::Ref<Rend::Font> sans = font("sans.ttf");
    const Core::Ref<Rend::Font> twin = font("sans.ttf");
    library.add(sans);
    // twin shares the name but was never added, so removing it must leave sans in place.
    library.remove(twin);
    EXPECT_TRUE(library.contains(sans));
    EXPECT_FALSE(library.contains(twin));
    library.remove(sans);
    EXPECT_FALSE(library.contains(sans));
    EXPECT_TRUE(library.getFonts().empty());
    // Removing a font that is already gone must be harmless.
    library.remove(sans);
    EXPECT_FALSE(library.contains(Core::Ref<Rend::Font>()));
}

TEST_F(FontLibraryTest, DestroyReleasesTheFontsAndTheNextInstanceIsEmpty)
{
    const Core::Ref<Rend::Font> sans = font("sans.ttf");
    Rend::FontLibrary::instance()->add(sans);
    // One reference is held by the local handle and one by the library; destroy() gives back the
    // second, leaving 1.
    EXPECT_EQ(sans->getRefCount(), 2);
    Rend::FontLibrary::destroy();
    EXPECT_EQ(sans->getRefCount(), 1);
    EXPECT_TRUE(Rend::FontLibrary::instance()->getFonts().empty());
    EXPECT_FALSE(Rend::FontLibrary::instance()->find("sans.ttf"));
}

}
