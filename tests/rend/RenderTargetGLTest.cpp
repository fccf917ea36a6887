/*
 * Checks off-screen render targets against a live context: drawing into one, switching back to the
 * window, the depth texture it publishes by name, and its teardown. The renderer creates targets
 * and makes one current by name; beginning a target saves GL state and redirects drawing, and
 * ending it restores both. The framebuffer binding and the attribute stack depth therefore serve
 * as the measure of whether begin and end were paired. The remaining tests cover rejected sizes, a
 * context without framebuffer objects, and textures that store a render target in a stream.
 */
#include "GLTestEnv.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "TextureTestSupport.h"
#include "rend/DepthTexture.h"
#include "rend/Framebuffer.h"
#include "rend/PBufferTexture.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using TextureTest::Bytes;
using Pixel = std::array<std::uint8_t, 4>;
using Matrix = std::array<float, 16>;

constexpr int kSide = 64;

// GL returns matrices column by column, so elements 12 to 14 hold the translation.
Matrix matrixOf(GLenum name)
{
    Matrix m{};
    glGetFloatv(name, m.data());
    return m;
}

std::array<GLint, 4> integers(GLenum name)
{
    std::array<GLint, 4> v{};
    glGetIntegerv(name, v.data());
    return v;
}

// Rows are tightly packed with row 0 at the bottom. For x 10, y 10 and width 64 the offset is (10
// * 64 + 10) * 4 = 2600. Coordinates are not checked against the buffer.
Pixel pixelAt(const Bytes& rgba, int width, int x, int y)
{
    const auto at = static_cast<std::size_t>((y * width + x) * 4);
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// glClear obeys the scissor box and the write masks, so it fills the whole target only while those
// let it.
void fillColor(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

class RenderTargetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // context without the extension.
        ASSERT_TRUE(GLEW_EXT_framebuffer_object);
        renderer.setSize(GLTest::kWidth, GLTest::kHeight);
        renderer.resetViewport();
        renderer.setCamera(nullptr);
        renderer.resetStates();
        glGetError();
    }
    void TearDown() override
    {
        // Leaves the current target before anything is destroyed. The library goes after the
        // targets, whose depth textures are listed in it, and the checks at the end then see
        // whether each begin had its end.
        renderer.setRenderTarget("screen");
        renderer.unbindAllTextures();
        renderer.releaseResources();
        Rend::TextureLibrary::destroy();
        renderer.resetViewport();
        // fillColor changes the clear colour, which is context state and would carry over to later
        // tests.
        glClearColor(0, 0, 0, 0);
        EXPECT_EQ(GLTest::getInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
        EXPECT_EQ(GLTest::getInteger(GL_ATTRIB_STACK_DEPTH), 0);
        EXPECT_NO_THROW(GLTest::checkError("test end"));
    }

    // The cast is valid only for an object that really is a Framebuffer, so the exact type is
    // checked first. The reference does not keep the target alive; the caller's handle must.
    Rend::Framebuffer& framebuffer(const Core::Ref<Rend::PBuffer>& target)
    {
        EXPECT_EQ(typeid(*target), typeid(Rend::Framebuffer));
        return static_cast<Rend::Framebuffer&>(*target);
    }

    GLTest::TestRenderer renderer;
};

// Cleared green, a red quad over the left half, then read back through the
// target's texture: the target's rows, bottom-up like the window's.
TEST_F(RenderTargetTest, DrawsIntoItsTextureAndSwitchesBackToTheWindow)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("offscreen", kSide, kSide, false);
    ASSERT_EQ(renderer.findRenderTarget("offscreen"), target);
    renderer.setRenderTarget("offscreen");
    EXPECT_EQ(renderer.getRenderTargetName(), "offscreen");
    EXPECT_EQ(GLTest::getInteger(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(framebuffer(target).getFramebufferName()));
    fillColor(0, 1, 0);
    // Neither depth nor winding should decide whether the rectangle appears, as this test is about
    // where it lands.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor3f(1, 0, 0);
    // Begin loaded identity matrices, so x from -1 to 0 covers columns 0 to 31 of 64. Column 10 is
    // then red and column 50 keeps the green clear colour.
    glRectf(-1.0f, -1.0f, 0.0f, 1.0f);
    glColor3f(1, 1, 1);
    renderer.setRenderTarget("screen");
    // The window has no target name: selecting it with "screen" reads back as an empty string.
    EXPECT_EQ(renderer.getRenderTargetName(), "");
    EXPECT_EQ(GLTest::getInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);

    Core::Ref<Rend::PBufferTexture> texture(new Rend::PBufferTexture);
    texture->setRenderTarget(target);
    EXPECT_TRUE(texture->matchesName("offscreen"));
    renderer.bindTexture(0, texture);
    EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(framebuffer(target).getColorTexture()));
    // texImage reads the texture bound at this moment, so the bind above has to come first.
    const Bytes rgba = TextureTest::texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(kSide * kSide * 4));
    EXPECT_EQ(pixelAt(rgba, kSide, 10, 10), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(rgba, kSide, 50, 10), (Pixel{0, 255, 0, 255}));
    // The render-target texture loads the t-flip; unbinding resets it.
    const Matrix flip = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    // Stored by columns, this matrix turns t into 1 - t: a t of 0.25 becomes 0.75, while s stays
    // as it is.
    EXPECT_EQ(matrixOf(GL_TEXTURE_MATRIX), flip);
    renderer.unbindTexture(0, nullptr);
    EXPECT_EQ(matrixOf(GL_TEXTURE_MATRIX), (Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(RenderTargetTest, PublishesItsDepthTextureWhileItExists)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("shadow", 256, 256, false);
    // The published name is the target's name followed by Depth. Holding the result here keeps the
    // depth texture alive after the target is destroyed, which the end of the test relies on.
    Core::Ref<Rend::Texture> found = Rend::TextureLibrary::instance()->find("shadowDepth");
    ASSERT_TRUE(found);
    const auto* depth = dynamic_cast<const Rend::DepthTexture*>(found.get());
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->getWidth(), 256);
    EXPECT_EQ(depth->getHeight(), 256);
    EXPECT_EQ(depth->getTarget(), static_cast<std::uint32_t>(GL_TEXTURE_2D));
    // Both GL names are taken now because destroying the target sets its own names to 0.
    const GLuint depthName = depth->getGLName(), colorName = framebuffer(target).getColorTexture();
    EXPECT_TRUE(glIsTexture(depthName));
    target->destroy();
    EXPECT_FALSE(Rend::TextureLibrary::instance()->find("shadowDepth"));
    EXPECT_FALSE(glIsTexture(colorName));
    EXPECT_EQ(framebuffer(target).getFramebufferName(), 0u);
    EXPECT_EQ(framebuffer(target).getColorTexture(), 0u);
    // The depth texture owns its GL name: it goes with the last handle.
    EXPECT_TRUE(glIsTexture(depthName));
    // Drops the last reference, after which depth points at a deleted object; only the saved GL
    // name is used from here on.
    found.reset();
    EXPECT_FALSE(glIsTexture(depthName));
}

// At shutdown the texture library is destroyed before the renderer lets go
// of its targets: destroying one must not make a new library.
TEST_F(RenderTargetTest, DestroyAfterTheLibraryWentMakesNoNewLibrary)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("shadow", 32, 32, false);
    Rend::TextureLibrary::destroy();
    target->destroy();
    // existingInstance is used because it does not make a library, so the question does not change
    // the answer.
    EXPECT_EQ(Rend::TextureLibrary::existingInstance(), nullptr);
    renderer.releaseResources();
    EXPECT_EQ(Rend::TextureLibrary::existingInstance(), nullptr);
}

// The attribute stack depth shows the pairing: the first begin raises it to 1, a second begin
// leaves it there, the first end restores everything and a further end does nothing.
TEST_F(RenderTargetTest, BeginTwiceSavesTheMatricesOnceAndOneEndRestoresThem)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("t", kSide, kSide, false);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Both matrices are made different from identity and from each other, so a restore that skips
    // or swaps one is noticed.
    glScalef(2, 2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    const Matrix projection = matrixOf(GL_PROJECTION_MATRIX), modelview = matrixOf(GL_MODELVIEW_MATRIX);
    target->begin();
    EXPECT_EQ(matrixOf(GL_PROJECTION_MATRIX), (Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(GLTest::getInteger(GL_ATTRIB_STACK_DEPTH), 1);
    glMatrixMode(GL_PROJECTION);
    // Drawn-in changes to the projection must not be saved by the second begin, or the end would
    // bring back this matrix instead of the outer one.
    glScalef(3, 3, 3);
    glMatrixMode(GL_MODELVIEW);
    target->begin();
    EXPECT_EQ(GLTest::getInteger(GL_ATTRIB_STACK_DEPTH), 1);
    target->end();
    EXPECT_EQ(matrixOf(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(matrixOf(GL_MODELVIEW_MATRIX), modelview);
    EXPECT_EQ(GLTest::getInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    target->end();
    EXPECT_EQ(GLTest::getInteger(GL_ATTRIB_STACK_DEPTH), 0);
    glLoadIdentity();
}

TEST_F(RenderTargetTest, BeginCoversTheTargetAndEndRestoresViewportAndScissor)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("t", kSide, 32, false);
    // An off-origin rectangle unlike the target's 64 x 32 shows that begin replaces both boxes and
    // that end brings the old ones back.
    renderer.setViewport(10, 20, 100, 50);
    target->begin();
    EXPECT_EQ(integers(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kSide, 32}));
    EXPECT_EQ(integers(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 0, kSide, 32}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // Drawing meant for the target stays inside it, not on the window.
    EXPECT_EQ(GLTest::getInteger(GL_DRAW_BUFFER), GL_COLOR_ATTACHMENT0_EXT);
    target->end();
    EXPECT_EQ(integers(GL_VIEWPORT), (std::array<GLint, 4>{10, 20, 100, 50}));
    EXPECT_EQ(integers(GL_SCISSOR_BOX), (std::array<GLint, 4>{10, 20, 100, 50}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(GLTest::getInteger(GL_DRAW_BUFFER), GL_BACK);
}

TEST_F(RenderTargetTest, AMipmappedTargetRebuildsItsLevelsAtEveryEnd)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("m", kSide, kSide, true);
    // Two rounds with different colours: if the smaller levels were built only once, the second
    // round would still read red.
    const std::array<std::array<float, 3>, 2> colours = {{{1, 0, 0}, {0, 0, 1}}};
    for (const auto& c : colours) {
        target->begin();
        fillColor(c[0], c[1], c[2]);
        target->end();
        target->bindTexture();
        EXPECT_EQ(TextureTest::texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        const Bytes level = TextureTest::texImage(GL_TEXTURE_2D, 1, GL_RGBA, 4);
        // Level 1 halves each side, so it holds 32 * 32 * 4 = 4096 bytes.
        ASSERT_EQ(level.size(), static_cast<std::size_t>(kSide / 2 * kSide / 2 * 4));
        // The colours used are 0 and 1 only, so the truncating cast gives exactly 0 and 255.
        const auto byte = [](float v) { return static_cast<std::uint8_t>(v * 255.0f); };
        EXPECT_EQ(pixelAt(level, kSide / 2, 5, 5), (Pixel{byte(c[0]), byte(c[1]), byte(c[2]), 255}));
        target->releaseTexture();
    }
}

// Sampling a texture while drawing into it has undefined results in GL, so the bind is dropped
// until the target has ended.
TEST_F(RenderTargetTest, ItsTextureIsNotBoundWhileItIsDrawnInto)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("t", kSide, kSide, false);
    target->begin();
    target->bindTexture();
    EXPECT_EQ(GLTest::getInteger(GL_TEXTURE_BINDING_2D), 0);
    target->end();
}

struct StatusCase {
    const char* name;
    GLenum status;
    const char* message;
};

void PrintTo(const StatusCase& c, std::ostream* out)
{
    *out << c.name;
}

// Needs no fixture with a renderer, since statusMessage is called without an object.
class FramebufferStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(FramebufferStatus, NamesTheStatus)
{
    EXPECT_EQ(Rend::Framebuffer::statusMessage(GetParam().status), GetParam().message);
}

// The named statuses map to their own constant's text. The last two rows pin the fallback, which a
// complete status gets just like an unknown number.
INSTANTIATE_TEST_SUITE_P(
    Table, FramebufferStatus,
    testing::Values(
        StatusCase{"Attachment", GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"},
        StatusCase{"MissingAttachment", GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT,
                   "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"},
        StatusCase{"Dimensions", GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"},
        StatusCase{"Formats", GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"},
        StatusCase{"DrawBuffer", GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"},
        StatusCase{"ReadBuffer", GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"},
        StatusCase{"Unsupported", GL_FRAMEBUFFER_UNSUPPORTED_EXT, "GL_FRAMEBUFFER_UNSUPPORTED_EXT"},
        StatusCase{"Complete", GL_FRAMEBUFFER_COMPLETE_EXT, "FBO programmer error"},
        StatusCase{"AnyOther", 0x1234, "FBO programmer error"}),
    TestSupport::CaseName());

// Selecting an unknown name is not an error: the current target is ended and drawing returns to
// the window. Neither the empty name nor "screen" can be looked up as a target.
TEST_F(RenderTargetTest, ScreenAndUnknownNamesDrawOnTheWindow)
{
    renderer.createRenderTarget("t", kSide, kSide, false);
    renderer.setRenderTarget("t");
    renderer.setRenderTarget("nothing by this name");
    EXPECT_FALSE(renderer.getRenderTarget());
    EXPECT_EQ(GLTest::getInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(GLTest::getInteger(GL_ATTRIB_STACK_DEPTH), 0);
    renderer.setRenderTarget("t");
    renderer.setRenderTarget("screen");
    EXPECT_EQ(renderer.getRenderTargetName(), "");
    EXPECT_EQ(GLTest::getInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_FALSE(renderer.findRenderTarget(""));
    EXPECT_FALSE(renderer.findRenderTarget("screen"));
}

// Creating a target does not replace an earlier one of the same name; both stay in the list and
// the lookup returns the older.
TEST_F(RenderTargetTest, TwoTargetsOfOneNameAreBothMadeAndTheFirstIsFound)
{
    const auto first = renderer.createRenderTarget("t", kSide, kSide, false);
    const auto second = renderer.createRenderTarget("t", 32, 32, false);
    EXPECT_EQ(renderer.getRenderTargets().size(), 2u);
    EXPECT_EQ(renderer.findRenderTarget("t"), first);
}

struct SizeCase {
    const char* name;
    int width;
    int height;
    const char* message;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class BadTargetSizes : public RenderTargetTest, public testing::WithParamInterface<SizeCase> {};

// The size is checked before anything is made: no target, no depth texture,
// no texture library, no GL error.
TEST_P(BadTargetSizes, FailBeforeAnyGLObject)
{
    const SizeCase& c = GetParam();
    // Removes any existing library, so that finding none afterwards proves that the failed call
    // did not make one.
    Rend::TextureLibrary::destroy();
    TestSupport::expectRuntimeError([&] { renderer.createRenderTarget("big", c.width, c.height, false); },
                                    c.message);
    EXPECT_TRUE(renderer.getRenderTargets().empty());
    EXPECT_EQ(Rend::TextureLibrary::existingInstance(), nullptr);
    EXPECT_NO_THROW(GLTest::checkError("bad size"));
}

// One side is valid in each row, so the other must cause the failure. The last row needs a size
// limit below 16385.
INSTANTIATE_TEST_SUITE_P(
    Table, BadTargetSizes,
    testing::Values(SizeCase{"ZeroWidth", 0, 64, "render target \"big\" cannot be 0 x 64"},
                    SizeCase{"NegativeHeight", 64, -1, "render target \"big\" cannot be 64 x -1"},
                    SizeCase{"AboveTheLimit", 16385, 64, "render target \"big\" cannot be 16385 x 64"}),
    TestSupport::CaseName());

TEST_F(RenderTargetTest, FramesBeginAndEndTheCurrentTarget)
{
    const Core::Ref<Rend::PBuffer> target = renderer.createRenderTarget("t", kSide, 32, false);
    renderer.setRenderTarget("t");
    // Selecting the target had already begun it. Ending it by hand leaves it current but not
    // bound, so beginFrame has to bind it again.
    target->end();
    const int presents = renderer.getPresentCount();
    renderer.beginFrame();
    EXPECT_TRUE(framebuffer(target).isBound());
    EXPECT_EQ(renderer.getViewportWidth(), kSide);
    EXPECT_EQ(renderer.getViewportHeight(), 32);
    renderer.endFrame();
    EXPECT_FALSE(framebuffer(target).isBound());
    // Ending a frame on a target presents nothing, unlike drawing on the window, and the target
    // remains the current one for the next frame.
    EXPECT_EQ(renderer.getPresentCount(), presents);
    EXPECT_EQ(renderer.getViewportWidth(), GLTest::kWidth);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(renderer.getRenderTarget(), target);
}

TEST_F(RenderTargetTest, ReleaseResourcesDestroysEveryTargetEvenTheOneDrawnInto)
{
    renderer.createRenderTarget("a", kSide, kSide, false);
    const Core::Ref<Rend::PBuffer> b = renderer.createRenderTarget("b", kSide, kSide, false);
    // Makes b the target being drawn into, so releasing has to end it before destroying it;
    // otherwise its saved attributes would stay on the stack.
    renderer.setRenderTarget("b");
    renderer.releaseResources();
    EXPECT_FALSE(renderer.getRenderTarget());
    EXPECT_TRUE(renderer.getRenderTargets().empty());
    EXPECT_EQ(framebuffer(b).getFramebufferName(), 0u);
    EXPECT_FALSE(framebuffer(b).isBound());
    EXPECT_TRUE(Rend::TextureLibrary::instance()->getTextures().empty());
    EXPECT_EQ(GLTest::getInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
    EXPECT_EQ(GLTest::getInteger(GL_ATTRIB_STACK_DEPTH), 0);
}

// Without framebuffer objects a target is a plain one that keeps its name
// and size and does nothing: drawing stays on the window.
TEST_F(RenderTargetTest, WithoutFramebufferObjectsATargetDoesNothing)
{
    // Declared outside the block so that the target can still be examined after cleared has gone
    // out of scope.
    Core::Ref<Rend::PBuffer> target;
    {
        const TextureTest::ClearedFlags cleared({&__GLEW_EXT_framebuffer_object});
        target = renderer.createRenderTarget("t", kSide, 32, true);
        EXPECT_EQ(typeid(*target), typeid(Rend::PBuffer));
        renderer.setRenderTarget("t");
        EXPECT_EQ(GLTest::getInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
        EXPECT_EQ(GLTest::getInteger(GL_ATTRIB_STACK_DEPTH), 0);
        // Switches back while the flag is still cleared, so the plain target is both begun and
        // ended under the same conditions.
        renderer.setRenderTarget("screen");
    }
    EXPECT_EQ(target->getWidth(), kSide);
    EXPECT_EQ(target->getHeight(), 32);
    EXPECT_TRUE(target->getMipmaps());
    EXPECT_FALSE(Rend::TextureLibrary::instance()->find("tDepth"));
}

std::string body(const Core::Streamable& object)
{
    std::ostringstream out;
    object.write(out);
    return out.str();
}

// Reading a render-target texture makes its target through the renderer, and
// the framebuffer publishes its depth texture on the way.
TEST_F(RenderTargetTest, ReadingARenderTargetTextureMakesItsTarget)
{
    // Builds the stored form by hand: the number 1, the name, 128, 64 and a last byte of 1, which
    // comes back as the mipmap setting. Fixing the bytes here catches a format change that reading
    // and writing share.
    std::string stored;
    TestSupport::appendU32(stored, 1);
    TestSupport::appendString(stored, "glow");
    TestSupport::appendU32(stored, 128);
    TestSupport::appendU32(stored, 64);
    stored += '\x01';
    Core::Ref<Rend::PBufferTexture> texture(new Rend::PBufferTexture);
    std::istringstream in(stored);
    // The renderer is not passed in, yet the target must turn up in the fixture's renderer, under
    // the name from the stream.
    texture->read(in);
    ASSERT_TRUE(texture->getRenderTarget());
    EXPECT_EQ(renderer.findRenderTarget("glow"), texture->getRenderTarget());
    EXPECT_TRUE(texture->getRenderTarget()->getMipmaps());
    EXPECT_TRUE(Rend::TextureLibrary::instance()->find("glowDepth"));
    EXPECT_EQ(texture->getName(), "glow");
    EXPECT_EQ(body(*texture), stored);
}

// Round trip of a texture that has no target: reading its own output back must not create one in
// the renderer, must not match even the empty name, and binding it must leave texturing off.
TEST_F(RenderTargetTest, ARenderTargetTextureWithoutATargetWritesNoTargetAndReadsNone)
{
    Rend::PBufferTexture texture;
    const std::string stored = body(texture);
    Core::Ref<Rend::PBufferTexture> read(new Rend::PBufferTexture);
    std::istringstream in(stored);
    read->read(in);
    EXPECT_FALSE(read->getRenderTarget());
    EXPECT_TRUE(renderer.getRenderTargets().empty());
    EXPECT_FALSE(read->matchesName(""));
    renderer.bindTexture(0, read);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}
