/*
 * Checks that render targets and internal textures charge their storage to one shared memory
 * total, give it back when destroyed, and are refused by name when it has no room. Each test
 * starts from a reset total, so the held bytes can be compared with exact figures. For the limit,
 * a charge of the fixture takes up all but a chosen number of bytes. The functions that work out a
 * size without making anything have to agree with what is held, even for sides whose product comes
 * near the range of 64 bits.
 */
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "core/Streamable.h"
#include "rend/Classes.h"
#include "rend/Framebuffer.h"
#include "rend/InternalTexture.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Holds the renderer and the filler charge, and resets the total on both sides of a test. A test
// that makes something past the limit calls leaveRoom() first and then expectRefusedNaming().
class MemoryTotalGLTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, as render targets need this
        // extension.
        ASSERT_TRUE(GLEW_EXT_framebuffer_object);
        // Charges name their class in the registry's words.
        Rend::registerClasses();
        Core::MemoryTotal::reset();
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        // Takes an error left from before the test off the GL, so that the check in TearDown
        // speaks for this test.
        glGetError();
    }
    void TearDown() override
    {
        // The renderer goes back to "screen" before its resources are released, so that no
        // released target stays current.
        renderer.setRenderTarget("screen");
        renderer.releaseResources();
        Rend::TextureLibrary::destroy();
        Core::CreatorRegistry::destroyInstance();
        Core::MemoryTotal::reset();
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    // Leaves `bytes` of room in the total.
    void leaveRoom(std::uint64_t bytes) { m_rest.set(Core::MemoryTotal::getRoom() - bytes, "the rest"); }

    // Passes when make() throws a runtime_error whose message contains the name. Returning
    // normally is recorded as a failure, and an exception of another type leaves this function and
    // fails the test.
    static void expectRefusedNaming(const std::function<void()>& make, const std::string& name)
    {
        try {
            make();
            ADD_FAILURE() << name << " was made past the total";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }

    GLTest::TestRenderer renderer;
    // The filler that leaveRoom() sets: with all but n bytes charged here, a request for n + 1
    // bytes is the smallest one to be refused.
    Core::MemoryCharge m_rest;
};

// Colour and depth, four bytes a pixel each.
TEST_F(MemoryTotalGLTest, ARenderTargetHoldsItsTexturesUntilDestroyedAndIsRefusedPastTheTotal)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("glow", 64, 32, false);
    // 64 x 32 pixels at 8 bytes make 16384.
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 64u * 32u * 8u);
    target->destroy();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);
    // A side of one pixel is charged as any other, both ways round.
    for (const auto& [width, height] : {std::pair<int, int>{1, 16}, {16, 1}}) {
        const Core::Ref<Rend::PBuffer> line = renderer.createRenderTarget("line", width, height, false);
        EXPECT_EQ(Core::MemoryTotal::getHeld(), 16u * 8u) << width << " x " << height;
        EXPECT_EQ(Rend::Framebuffer::bytesFor(width, height, false), 16u * 8u) << "the writer's figure";
        line->destroy();
    }

    // The target needs 32768 bytes and 32767 are free, so a single missing byte has to be enough.
    leaveRoom(64u * 64u * 8u - 1u);
    expectRefusedNaming([this] { renderer.createRenderTarget("shadow", 64, 64, false); }, "render target \"shadow\"");
    // The refusal leaves nothing behind: neither the target nor the depth texture that would be
    // listed under the target's name with "Depth" added.
    EXPECT_FALSE(renderer.findRenderTarget("shadow"));
    EXPECT_FALSE(Rend::TextureLibrary::instance()->find("shadowDepth")) << "no depth texture published";
}

TEST_F(MemoryTotalGLTest, AnInternalTextureCountsItsStorageAndEachWholeCopy)
{
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    texture->setName("copy");
    texture->setSize(32, 16, 8);
    texture->create();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 32u * 16u * 4u);
    // The copy gives the texture a new size. Its 16384 bytes replace the 2048 charged by create();
    // added to them they would make 18432.
    texture->copyFramebuffer(0, 0, 64, 64);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 64u * 64u * 4u) << "the copy's size in place of the stored one";
    texture->destroy();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);

    // One byte less than the 2048 that the texture took at its first create().
    leaveRoom(32u * 16u * 4u - 1u);
    expectRefusedNaming([&texture] { texture->create(); }, "internal texture \"copy\"");
    // A name of 0 means that no GL texture was left behind by the refused call.
    EXPECT_EQ(texture->getGLName(), 0u);
}

}

namespace {

// Only the colour texture has mipmaps: a third more of its bytes, none of
// the depth texture's.
TEST_F(MemoryTotalGLTest, AMipmappedTargetAddsAThirdOfItsColourOnly)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("glow", 64, 32, true);
    // One level is 8192 bytes and a third of it, rounded down, 2730, so the target holds 8192 +
    // 2730 + 8192 = 19114.
    const std::uint64_t level = 64u * 32u * 4u;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), level + level / 3 + level);
    EXPECT_EQ(Rend::Framebuffer::bytesFor(64, 32, true), Core::MemoryTotal::getHeld()) << "the writer's figure";
}

// Read from a package, the storage is charged at once: binding it in a
// frame charges nothing more, and past the total the read is refused.
TEST_F(MemoryTotalGLTest, AnInternalTextureReadFromAPackageIsChargedWhenRead)
{
    Rend::InternalTexture stored;
    stored.setName("small");
    stored.setSize(256, 256, 8);
    std::stringstream bytes;
    stored.write(bytes);
    // The total starts again at zero, so that what is held below comes from the read alone.
    Core::MemoryTotal::reset();

    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    bytes.seekg(0);
    texture->read(bytes);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 256u * 256u * 4u);
    EXPECT_EQ(texture->getStorageBytes(), Core::MemoryTotal::getHeld()) << "the writer's figure";
    // Binding makes the GL texture, as the name checked below shows, but its storage has been paid
    // for by the read.
    texture->bind();
    texture->unbind();
    EXPECT_NE(texture->getGLName(), 0u);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 256u * 256u * 4u);
    texture->destroy();

    leaveRoom(256u * 256u * 4u - 1u);
    Core::Ref<Rend::InternalTexture> refused(new Rend::InternalTexture);
    // The first read moved the stream on, so it goes back to the start for the same bytes.
    bytes.seekg(0);
    try {
        refused->read(bytes);
        ADD_FAILURE() << "read past the total";
    } catch (const std::runtime_error& error) {
        // 256 x 256 x 4 is 262144 bytes, the 256 KiB of the message. The whole text is compared
        // here, the figures included.
        EXPECT_EQ(std::string(error.what()),
                  "internal texture \"small\" needs 256 KiB, past the package's 1024 MiB of memory");
    }
}

}

namespace {

// Sides near 2^31 whose bytes, added in 64 bits, would wrap round to less
// than the total.
struct HugeSidesCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    // Works out the bytes for the two sides without making anything; each entry fixes the mipmap
    // setting itself.
    std::function<std::uint64_t(std::int32_t, std::int32_t)> plan;
};

// In the first entry the level alone is about 1.38e19 bytes, which still fits in 64 bits. A third
// more brings it to about 2^64, 1.84e19, where a plain sum would start again near zero. The other
// two reach the same point through the depth texture's bytes.
const HugeSidesCase kHugeSides[] = {
    {"a mipmapped internal texture", 1610628601, 2147462495,
     [](std::int32_t w, std::int32_t h) { return Rend::InternalTexture::storageBytes(w, h, 2); }},
    {"a render target", 1073763499, 2147440299,
     [](std::int32_t w, std::int32_t h) { return Rend::Framebuffer::bytesFor(w, h, false); }},
    {"a mipmapped render target", 920359201, 2147462494,
     [](std::int32_t w, std::int32_t h) { return Rend::Framebuffer::bytesFor(w, h, true); }},
};

// The first level is a lower bound that itself fits in 64 bits for these sides, so a sum that
// wrapped would fall below it and show.
TEST_F(MemoryTotalGLTest, APlanOfHugeSidesIsNeverLessThanItsFirstLevel)
{
    for (const HugeSidesCase& c : kHugeSides)
        EXPECT_GE(c.plan(c.width, c.height), std::uint64_t(c.width) * std::uint64_t(c.height) * 4u) << c.name;

    // Read so from a package, the texture is refused by name.
    const HugeSidesCase& huge = kHugeSides[0];
    // The stored form is written field by field, in the order read() takes it, so no texture of
    // this size has to be set up first.
    std::stringstream bytes;
    Core::writeI32(bytes, 2);
    Core::writeString(bytes, "huge");
    Core::writeI32(bytes, huge.width);
    Core::writeI32(bytes, huge.height);
    Core::writeI32(bytes, 8);
    Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
    expectRefusedNaming([&] { texture->read(bytes); }, "internal texture \"huge\"");
    // The refused read has charged nothing.
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);
}

}
