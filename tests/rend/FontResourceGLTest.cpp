/*
 * Checks that a font resource survives being written and read, and that reading it builds a usable
 * font. A resource is filled with font bytes and a height property, written to a string and read
 * back; the read puts a Font under the resource's name into the shared FontLibrary, where the
 * tests look it up. Reading needs a renderer, so tests that expect a font first construct an
 * Application. The fixture empties the library after each test, since it outlives the test's
 * locals.
 */
#include "rend/ApplicationAdapter.h"
#include "rend/Font.h"
#include "rend/FontLibrary.h"
#include "rend/FontResource.h"

#include "GLTestEnv.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Constructing it makes it the renderer of the process; it opens no window.
class Application : public Rend::ApplicationAdapter {
public:
    void onUpdate(float) override {}
};

// The bytes a package holds for a font resource named "sans.ttf" over
// DejaVu Sans, whose property list is made by `properties`.
std::string storedResource(const std::function<void(Rend::FontResource&)>& properties)
{
    const Core::Ref<Rend::FontResource> resource(new Rend::FontResource);
    resource->setName("sans.ttf");
    const std::string bytes = TestSupport::readFile(kSans);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    // The resource takes over the array, so the bytes are copied out of the string first.
    resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    // A new resource already carries a Height of 12. It is taken out so that the callback alone
    // decides what is stored, including no height at all.
    resource->remove(resource->find("Height"));
    properties(*resource);
    std::ostringstream out;
    resource->write(out);
    return out.str();
}

Core::Ref<Rend::FontResource> readResource(const std::string& stored)
{
    const Core::Ref<Rend::FontResource> resource(new Rend::FontResource);
    std::istringstream in(stored);
    // The read also adds the built font to the library, so callers may ignore the returned
    // resource; on failure it throws and nothing is returned.
    resource->read(in);
    return resource;
}

class FontResourceGL : public RegistryFixture {
protected:
    void TearDown() override
    {
        // Releasing the fonts comes before the error check, so a GL error raised by their
        // destruction still fails the test.
        Rend::FontLibrary::destroy();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        RegistryFixture::TearDown();
    }
};

// One stored height and the font size expected from it. The callback adds the property, or leaves
// it out, on a resource that has no Height.
struct HeightCase {
    const char* name;
    std::function<void(Rend::FontResource&)> properties;
    float size;
};

// GoogleTest picks this up when it prints a parameter; without it the struct would show as raw
// bytes.
void PrintTo(const HeightCase& c, std::ostream* out)
{
    *out << c.name;
}

class FontResourceHeightGL : public FontResourceGL, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(FontResourceHeightGL, BuildsTheFontAtItsHeightIntoTheLibrary)
{
    // Must exist before the resource is read, because reading throws when no renderer is set.
    const Application application;
    const std::string stored = storedResource(GetParam().properties);
    const Core::Ref<Rend::FontResource> resource = readResource(stored);
    EXPECT_EQ(resource->getLoadOrder(), 0);

    const Core::Ref<Rend::Font> font = Rend::FontLibrary::instance()->find("sans.ttf");
    ASSERT_TRUE(font);
    EXPECT_EQ(Rend::FontLibrary::instance()->getFonts().size(), 1u);
    EXPECT_EQ(font->getSize(), GetParam().size);
    Rend::Font fromFile;
    // A reference font loaded straight from the file at the expected size. Equal advances for
    // codes 0 to 127 show that the stored bytes were used at that size.
    fromFile.loadFromFile(kSans, GetParam().size);
    for (int code = 0; code < 128; ++code)
        EXPECT_EQ(font->getAdvance(static_cast<unsigned char>(code)),
                  fromFile.getAdvance(static_cast<unsigned char>(code)))
            << "code " << code;

    // Its body is the resource part only, written back as it was read.
    std::ostringstream out;
    resource->write(out);
    // The height used for the font must not leak back into the properties: the 1000 case builds at
    // 256 yet writes 1000 again, and the case without a height gains none.
    EXPECT_EQ(out.str(), stored);
}

void height(Rend::FontResource& resource, std::int32_t value)
{
    resource.add(Core::Ref<Core::Property>(new Core::IntegerProperty("Height", value)));
}

// Heights are limited to 1 through 256, so 0 gives 1 and 1000 gives 256. A missing property, or
// one that is not an integer, falls back to 12, even though the float here holds 24.
INSTANTIATE_TEST_SUITE_P(
    Heights, FontResourceHeightGL,
    ::testing::Values(HeightCase{"Height24", [](Rend::FontResource& r) { height(r, 24); }, 24.0f},
                      HeightCase{"Missing", [](Rend::FontResource&) {}, 12.0f},
                      HeightCase{"Zero", [](Rend::FontResource& r) { height(r, 0); }, 1.0f},
                      HeightCase{"Thousand", [](Rend::FontResource& r) { height(r, 1000); }, 256.0f},
                      HeightCase{"NotAnInteger",
                                 [](Rend::FontResource& r) {
                                     r.add(Core::Ref<Core::Property>(new Core::FloatProperty("Height", 24.0f)));
                                 },
                                 12.0f}),
    TestSupport::CaseName());

TEST_F(FontResourceGL, AFreshResourceHasHeight12)
{
    const Rend::FontResource resource;
    // The cast gives null both for a missing property and for one of another type, so the
    // assertion below covers both before the value is read.
    const auto* property = dynamic_cast<const Core::IntegerProperty*>(resource.find("Height").get());
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->getValue(), 12);
    EXPECT_EQ(resource.getLoadOrder(), 0);
}

TEST_F(FontResourceGL, ReadingWithoutARendererFailsAndAddsNothing)
{
    // Guards the premise: a renderer left over from an earlier test would let the read succeed.
    ASSERT_EQ(Rend::Renderer::instance, nullptr);
    // Filling and writing a resource works without a renderer; only the read needs one.
    const std::string stored = storedResource([](Rend::FontResource& r) { height(r, 24); });
    TestSupport::expectRuntimeError([&] { readResource(stored); },
                                    "unable to read font resource without a renderer");
    EXPECT_TRUE(Rend::FontLibrary::instance()->getFonts().empty());
}

TEST_F(FontResourceGL, BytesThatAreNoFontFailAndAddNothing)
{
    const Application application;
    const Core::Ref<Rend::FontResource> source(new Rend::FontResource);
    source->setName("broken.ttf");
    // Four bytes that form no font. Setting and writing them succeeds, since the data is first
    // parsed as a font when the resource is read.
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[4]{'t', 'e', 'x', 't'});
    source->setData(std::move(data), 4);
    std::ostringstream out;
    source->write(out);
    TestSupport::expectRuntimeError([&] { readResource(out.str()); },
                                    "FT_New_Face failed (there is probably a problem with your font file)");
    // The failed read must not leave a half-built font behind in the library.
    EXPECT_TRUE(Rend::FontLibrary::instance()->getFonts().empty());
}

}
