#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "core/MemoryTotal.h"
#include "rend/InternalTexture.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

class MemoryTotalGLTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GLEW_EXT_framebuffer_object);
        Core::MemoryTotal::reset();
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        glGetError();
    }
    void TearDown() override
    {
        renderer.setRenderTarget("screen");
        renderer.releaseResources();
        Rend::TextureLibrary::destroy();
        Core::MemoryTotal::reset();
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    // Leaves `bytes` of room in the total.
    void leaveRoom(std::uint64_t bytes) { m_rest.set(Core::MemoryTotal::getRoom() - bytes, "the rest"); }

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
    Core::MemoryCharge m_rest;
};

// Colour and depth, four bytes a pixel each.
TEST_F(MemoryTotalGLTest, ARenderTargetHoldsItsTexturesUntilDestroyedAndIsRefusedPastTheTotal)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("glow", 64, 32, false);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 64u * 32u * 8u);
    target->destroy();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);

    leaveRoom(64u * 64u * 8u - 1u);
    expectRefusedNaming([this] { renderer.createRenderTarget("shadow", 64, 64, false); }, "render target \"shadow\"");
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
    texture->copyFramebuffer(0, 0, 64, 64);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 64u * 64u * 4u) << "the copy's size in place of the stored one";
    texture->destroy();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);

    leaveRoom(32u * 16u * 4u - 1u);
    expectRefusedNaming([&texture] { texture->create(); }, "internal texture \"copy\"");
    EXPECT_EQ(texture->getGLName(), 0u);
}

}
