// Every class the core, image and render registries make, made live from
// values that size it as the player makes it (read from its stored bytes):
// the package's memory total rises by exactly its chargedBytes() and by what
// the writer counts for it, a frame (binding what it made) charges nothing,
// the heap it holds is no more than its charge, and when it goes it gives
// everything back. A registered class with neither a row nor a reason to be
// left out fails the test.
#include "GLTestEnv.h"
#include "HeapBytes.h"
#include "ImageFixtures.h"
#include "StreamedObjects.h"
#include "TestRenderer.h"
#include "TestSupport.h"

#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Package.h"
#include "core/Property.h"
#include "img/ImageManager.h"
#include "img/ImageResource.h"
#include "rend/Classes.h"
#include "rend/DepthTexture.h"
#include "rend/FontLibrary.h"
#include "rend/FontResource.h"
#include "rend/PBufferTexture.h"
#include "rend/RendResource.h"
#include "rend/ShaderLibrary.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"
#include "writer/MemoryCount.h"
#include "writer/PlayerLibraries.h"
#include "writer/RenderConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// What the allocator and the driver keep beside the bytes charged.
constexpr std::uint64_t kHeapSlack = 256 * 1024;

// The object made live, what it says it charges, a frame's work on it, and
// what lets it go as its package does.
struct Live {
    Core::Ref<Core::Countable> object;
    std::function<std::uint64_t()> charged;
    std::function<void()> frame;
    std::function<void()> release;
};

struct Row {
    // What the writer counts for the object, from the same values; empty
    // where the writer makes none.
    std::function<std::optional<std::uint64_t>()> writerCount;
    std::function<Live()> make;
    // Whether it is made of the picture read before it, whose own charge
    // and heap are the image resource's row.
    bool ofThePicture = false;
};

void setData(Core::Resource& resource, const std::string& bytes)
{
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    resource.setData(std::move(copy), static_cast<std::uint32_t>(bytes.size()));
}

template <class T>
Core::Ref<T> resourceOf(const std::string& name, const std::string& bytes)
{
    Core::Ref<T> resource(new T);
    resource->setName(name);
    setData(*resource, bytes);
    return resource;
}

// A picture of 1024 x 1024 RGB pixels (3 MiB) in its resource.
Core::Ref<Img::ImageResource> picture(const std::string& name = "grey.png")
{
    return resourceOf<Img::ImageResource>(name, ImageFixtures::greyPng(1024));
}

Core::Ref<Rend::FontResource> font()
{
    Core::Ref<Rend::FontResource> resource = resourceOf<Rend::FontResource>("sans.ttf", TestSupport::readFile(kSans));
    resource->remove(resource->find("Height"));
    resource->add(Core::Ref<Core::Property>(new Core::IntegerProperty("Height", 96)));
    return resource;
}

std::optional<std::uint64_t> writerResourceCount(const Core::Ref<Core::Resource>& resource)
{
    const Writer::PlayerLibraries libraries({resource});
    const Writer::Charge* charge = libraries.chargeOf(*resource);
    return charge ? charge->bytes : 0;
}

// The texture library of "renderer.rend": an image texture of the picture
// read before it, a 1024 x 512 internal texture and a 512 x 512 target.
std::vector<Writer::RenderTexture> renderTextures()
{
    Writer::RenderTexture image;
    image.name = "grey.png";
    Writer::RenderTexture internal;
    internal.kind = Writer::RenderTexture::Kind::Internal;
    internal.name = "copy";
    internal.width = 1024;
    internal.height = 512;
    Writer::RenderTexture target;
    target.kind = Writer::RenderTexture::Kind::Target;
    target.name = "glow";
    target.width = 512;
    target.height = 512;
    return {image, internal, target};
}

// What the writer counts for the texture as the render section's line, by
// the writer's own count of the section: an image texture of the charge its
// libraries found for it. The count runs with the process's total full, so
// that one which charged as it counted would throw.
std::uint64_t writerTextureCount(const Writer::RenderTexture& texture)
{
    Writer::RenderConfig config;
    config.textures = {texture};
    std::vector<Writer::Charge> imageTextures;
    if (texture.kind == Writer::RenderTexture::Kind::Image) {
        const Core::Ref<Core::Resource> image = picture();
        Writer::PlayerLibraries libraries({image});
        Writer::Diagnostics diagnostics;
        libraries.addRenderSection(config, {image}, [](const std::string&) { return std::string(); }, diagnostics);
        Rend::TextureLibrary::destroy();
        imageTextures = libraries.imageTextureCharges();
    }
    Core::MemoryTotal::reset();
    Core::MemoryCharge full;
    full.set(Core::MemoryTotal::getRoom(), "the rest");
    std::vector<Writer::Charge> charges;
    Writer::addRenderTextureCharges(config, imageTextures, charges);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), Core::MemoryTotal::kLimit) << "the count charges nothing";
    std::uint64_t bytes = 0;
    for (const Writer::Charge& charge : charges)
        bytes += charge.bytes;
    return bytes;
}

// The stored form of the textures as "renderer.rend" holds them, made as
// the writer makes them.
std::string storedTextures(const std::vector<Writer::RenderTexture>& textures)
{
    std::ostringstream out;
    Core::writeU32(out, static_cast<std::uint32_t>(textures.size()));
    for (const Writer::RenderTexture& texture : textures)
        Core::writeObject(out, Writer::makeTexture(texture, [](const std::string& name) {
                              return Img::ImageManager::instance().find(name);
                          }));
    return out.str();
}

template <class T>
Live bindable(const Core::Ref<T>& texture)
{
    return Live{texture, [texture] { return texture->chargedBytes(); },
                [texture] {
                    texture->bind();
                    texture->unbind();
                },
                [] {}};
}

const std::map<std::string, Row>& rows()
{
    static const std::map<std::string, Row> s_rows = {
        {"ImageResource",
         {[] { return writerResourceCount(picture()); },
          [] {
              const Core::Ref<Core::Resource> read = TestSupport::readStreamed<Core::Resource>(TestSupport::streamed(picture()));
              // Frames draw its textures, never the picture itself.
              return Live{read, [read] { return read->chargedBytes(); }, [] {}, [] {}};
          }}},
        {"FontResource",
         {[] { return writerResourceCount(font()); },
          [] {
              const Core::Ref<Core::Resource> read = TestSupport::readStreamed<Core::Resource>(TestSupport::streamed(font()));
              return Live{read, [read] { return read->chargedBytes(); },
                          [] {
                              const Core::Ref<Rend::Font> loaded = Rend::FontLibrary::instance()->find("sans.ttf");
                              loaded->begin();
                              loaded->drawText(0.0f, 0.0f, "Glyphs");
                              loaded->end();
                          },
                          [] {}};
          }}},
        {"TextureImage",
         {[] { return writerTextureCount(renderTextures()[0]); },
          [] {
              return bindable(TestSupport::readStreamed<Rend::Texture>(storedTextures({renderTextures()[0]}).substr(4)));
          },
          true}},
        {"InternalTexture",
         {[] { return writerTextureCount(renderTextures()[1]); },
          [] {
              return bindable(
                  TestSupport::readStreamed<Rend::Texture>(storedTextures({renderTextures()[1]}).substr(4)));
          }}},
        {"PBufferTexture",
         {[] { return writerTextureCount(renderTextures()[2]); },
          [] {
              const Core::Ref<Rend::Texture> texture =
                  TestSupport::readStreamed<Rend::Texture>(storedTextures({renderTextures()[2]}).substr(4));
              Live live = bindable(texture);
              // Its target is the renderer's until the package goes.
              const Core::Ref<Rend::PBuffer> target = dynamic_cast<Rend::PBufferTexture&>(*texture).getRenderTarget();
              live.release = [target] { target->destroy(); };
              return live;
          }}},
        {"DepthTexture",
         {[] { return std::optional<std::uint64_t>(); },
          [] {
              Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
              depth->setName("shadow");
              depth->setSize(1024, 512);
              depth->destroy();
              return bindable(TestSupport::readStreamed<Rend::Texture>(TestSupport::streamed(depth)));
          }}},
        {"RendResource",
         {[] {
              std::uint64_t bytes = 0;
              for (const Writer::RenderTexture& texture : renderTextures())
                  bytes += writerTextureCount(texture);
              return std::optional<std::uint64_t>(bytes);
          },
          [] {
              const Core::Ref<Rend::RendResource> resource(new Rend::RendResource);
              std::ostringstream body;
              resource->Core::Resource::write(body);
              body << "REND" << '\x10' << '\0' << storedTextures(renderTextures());
              Core::writeU32(body, 0);
              Rend::TextureLibrary::destroy();
              std::istringstream in(body.str());
              resource->read(in);
              return Live{resource, [resource] { return resource->chargedBytes(); },
                          [] {
                              for (const Core::Ref<Rend::Texture>& texture :
                                   Rend::TextureLibrary::instance()->getTextures()) {
                                  texture->bind();
                                  texture->unbind();
                              }
                          },
                          [] {}};
          },
          true}},
    };
    return s_rows;
}

// What allocates nothing that a package's numbers or a file's header size.
const std::map<std::string, const char*> kLeftOut = {
    {"Resource", "its bytes, which the package file bounds, and nothing made of them"},
    {"GLSLResource", "copies of its own text, which the package file bounds"},
    {"FloatProperty", "fixed fields"},
    {"IntegerProperty", "fixed fields"},
    {"StringProperty", "a string the stream holds"},
    {"StringVariable", "fixed fields and strings the stream holds"},
    {"IntegerVariable", "fixed fields"},
    {"EnumVariable", "fixed fields and names the stream holds, one read at a time"},
    {"FloatVariable", "fixed fields and keys the stream holds, one read at a time"},
    {"Vector2Variable", "fixed fields and keys the stream holds, one read at a time"},
    {"Vector3Variable", "fixed fields and keys the stream holds, one read at a time"},
    {"Vector4Variable", "fixed fields and keys the stream holds, one read at a time"},
    {"VariableMap", "variables the stream holds, one read at a time"},
    {"SEL", "an expression the stream holds, within its depth limit"},
    {"AlphaState", "fixed fields"},
    {"BlendState", "fixed fields"},
    {"CullState", "fixed fields"},
    {"DitherState", "fixed fields"},
    {"FogState", "fixed fields"},
    {"LogicOpState", "fixed fields"},
    {"MaterialState", "fixed fields"},
    {"PolygonState", "fixed fields"},
    {"ProgramState", "a name it looks up"},
    {"StencilState", "fixed fields"},
    {"TextureState", "a name it looks up and a texture environment"},
    {"ZBufferState", "fixed fields"},
    {"Shader", "states the stream holds, one read at a time"},
    {"TextureEnv", "fixed fields"},
};

class ResourceMemory : public testing::Test {
protected:
    void SetUp() override
    {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Rend::registerClasses();
        // Registers the image resource.
        Img::ImageManager::instance().init();
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
    }
    void TearDown() override
    {
        renderer.releaseResources();
        Rend::ShaderLibrary::destroy();
        Rend::TextureLibrary::destroy();
        Rend::FontLibrary::destroy();
        Img::ImageManager::destroy();
        Core::CreatorRegistry::destroyInstance();
        Core::MemoryTotal::reset();
    }

    GLTest::TestRenderer renderer;
};

TEST_F(ResourceMemory, EveryClassChargesWhatTheWriterCountsHoldsNoMoreAndGivesItBack)
{
    const std::vector<std::string> names = Core::CreatorRegistry::instance().streamNames();
    for (const std::string& name : names) {
        const auto row = rows().find(name);
        if (row == rows().end()) {
            EXPECT_TRUE(kLeftOut.count(name)) << name << " is neither sized by this test nor left out with a reason";
            continue;
        }
        SCOPED_TRACE(name);
        const std::optional<std::uint64_t> writer = row->second.writerCount();

        const Core::Ref<Core::Resource> held =
            row->second.ofThePicture ? TestSupport::readStreamed<Core::Resource>(TestSupport::streamed(picture()))
                                     : Core::Ref<Core::Resource>();
        Core::MemoryTotal::reset();
        const std::optional<std::uint64_t> heapBefore = liveHeapBytes();
        Live live = row->second.make();
        const std::uint64_t charged = live.charged();
        EXPECT_GE(charged, 8 * kHeapSlack) << "values that size it well past the slack";
        EXPECT_EQ(Core::MemoryTotal::getHeld(), charged);
        if (writer) {
            EXPECT_EQ(*writer, charged) << "what the writer counts";
        }

        live.frame();
        EXPECT_EQ(Core::MemoryTotal::getHeld(), charged) << "a frame charges nothing";
        const std::optional<std::uint64_t> heapAfter = liveHeapBytes();
        if (heapBefore && heapAfter) {
            EXPECT_LE(*heapAfter, *heapBefore + charged + kHeapSlack)
                << "what it holds, uploaded and drawn: " << *heapAfter - *heapBefore << " bytes for " << charged
                << " charged";
        }

        live.release();
        live = Live{};
        EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "given back when it goes";
    }
    for (const auto& [name, row] : rows())
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is not registered";
}

}

namespace {

// A package of a picture, a font and "renderer.rend" with a texture of the
// picture, an internal texture and a render target, as stored.
std::string smallPackage()
{
    const Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
    const Core::Ref<Img::ImageResource> image =
        resourceOf<Img::ImageResource>("grey.png", ImageFixtures::greyPng(256));
    const Core::Ref<Core::Resource> decoded = TestSupport::readStreamed<Core::Resource>(TestSupport::streamed(image));
    for (const Writer::RenderTexture& texture : renderTextures())
        Rend::TextureLibrary::instance()->add(Writer::makeTexture(
            texture, [](const std::string& name) { return Img::ImageManager::instance().find(name); }));
    format->add(image);
    Core::Ref<Rend::FontResource> sans = font();
    format->add(sans);
    format->add(Core::Ref<Core::Resource>(new Rend::RendResource));
    std::ostringstream out;
    format->write(out);
    Rend::TextureLibrary::destroy();
    return out.str();
}

}

// A process that reads one package after another holds only the current
// one's: what each read put into the libraries goes with its package.
TEST_F(ResourceMemory, ReadingAPackageAHundredTimesHoldsWhatReadingItOnceHolds)
{
    const std::string stored = smallPackage();
    Core::Ref<Core::QBCFormat> package;
    std::uint64_t heldOnce = 0;
    std::optional<std::uint64_t> heapOnce;
    for (int read = 0; read < 100; ++read) {
        package.reset();
        package = new Core::QBCFormat;
        std::istringstream in(stored);
        package->read(in);
        if (read == 0) {
            heldOnce = Core::MemoryTotal::getHeld();
            heapOnce = liveHeapBytes();
            ASSERT_GT(heldOnce, 0u);
            continue;
        }
        ASSERT_EQ(Core::MemoryTotal::getHeld(), heldOnce) << "read " << read + 1;
        ASSERT_EQ(Img::ImageManager::instance().getImages().size(), 1u) << "read " << read + 1;
        ASSERT_EQ(Rend::FontLibrary::instance()->getFonts().size(), 1u) << "read " << read + 1;
        if (const std::optional<std::uint64_t> heap = liveHeapBytes(); heap && heapOnce) {
            ASSERT_LE(*heap, *heapOnce + kHeapSlack) << "read " << read + 1;
        }
    }
    package.reset();
    EXPECT_TRUE(Img::ImageManager::instance().getImages().empty());
    EXPECT_TRUE(Rend::FontLibrary::instance()->getFonts().empty());
    EXPECT_TRUE(Rend::TextureLibrary::instance()->getTextures().empty());
}
