/*
 * Stores resources the way a package does and reads them back with a live context, so that reading
 * compiles programs and makes render targets. A GLSL resource adds a program to the renderer under
 * its own name. A render configuration carries the texture and shader libraries, whose states
 * refer to programs and textures by name, so a program has to be read before the configuration
 * that uses it. The round trips clear the renderer and the libraries between writing and reading,
 * to prove that the objects come from the bytes.
 */
#include "GLTestEnv.h"
#include "RegistryFixture.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "rend/Classes.h"
#include "rend/DepthTexture.h"
#include "rend/GLSLProgram.h"
#include "rend/GLSLResource.h"
#include "rend/InternalTexture.h"
#include "rend/PBufferTexture.h"
#include "rend/RendResource.h"
#include "rend/ShaderLibrary.h"
#include "rend/State.h"
#include "rend/TextureLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

// Render resources read with the renderer and its context: GLSL programs and
// render configurations with render targets.
namespace {

// The fragment part really samples "image": a uniform that has no effect may be dropped by the
// linker, and its unit could then not be found.
const char* const kGlow = "#vertexprogram\n"
                          "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n"
                          "#fragmentprogram\n"
                          "uniform sampler2D image;\n"
                          "void main() { gl_FragColor = texture2D(image, gl_TexCoord[0].st) * 2.0; }\n";

// Registers the classes, since reading creates objects by their stream name, and keeps a renderer
// that those objects find while they are read.
class RendResourceGL : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        Rend::registerClasses();
        glGetError();
    }
    void TearDown() override
    {
        // The libraries let go of their textures and shaders before the renderer releases its own
        // resources. The error check follows both, so that errors raised by the deletions count as
        // well.
        Rend::ShaderLibrary::destroy();
        Rend::TextureLibrary::destroy();
        renderer.releaseResources();
        EXPECT_NO_THROW(GLTest::checkError("test end"));
        RegistryFixture::TearDown();
    }

    // The resource as the package stores it: stream name, 0 byte, body.
    static std::string stored(const Core::Ref<Core::Resource>& resource)
    {
        std::ostringstream out;
        Core::writeObject(out, resource);
        return out.str();
    }
    // Makes the object named in the stream and lets it read its body. What it adds to the renderer
    // and the libraries stays there for the test to look at, and errors pass through to the
    // caller.
    static Core::Ref<Core::Resource> readStored(const std::string& bytes)
    {
        std::istringstream in(bytes);
        return Core::readObject<Core::Resource>(in);
    }

    // The text is copied without a closing zero, so the size passed along is what marks its end.
    // setData() takes over the ownership of the copy.
    Core::Ref<Core::Resource> glslResource(const std::string& name, const std::string& text)
    {
        Core::Ref<Core::Resource> resource(new Rend::GLSLResource);
        resource->setName(name);
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[text.size()]);
        std::memcpy(data.get(), text.data(), text.size());
        resource->setData(std::move(data), static_cast<std::uint32_t>(text.size()));
        return resource;
    }

    GLTest::TestRenderer renderer;
};

TEST_F(RendResourceGL, AGLSLResourceAddsAProgramFoundByItsName)
{
    const std::string bytes = stored(glslResource("glow.glsl", kGlow));
    const Core::Ref<Core::Resource> read = readStored(bytes);
    const Core::Ref<Rend::Program> program = renderer.findProgram("glow.glsl");
    ASSERT_TRUE(program);
    // findProgram() returns the base class, while the program object and the sampler units belong
    // to the GLSL one.
    const auto* glsl = dynamic_cast<const Rend::GLSLProgram*>(program.get());
    ASSERT_NE(glsl, nullptr);
    EXPECT_NE(glsl->getProgramObject(), 0u);
    EXPECT_GE(glsl->getSamplerUnit("image"), 0);
    EXPECT_EQ(renderer.getPrograms().size(), 1u);
    // The program is not written: the body is the resource part as read.
    EXPECT_EQ(stored(read), bytes);
}

// A configuration as reading leaves it: an internal texture, then a target's
// depth texture (its framebuffer adds it while the target texture is read),
// then the target texture; a shader samples the depth texture under a program.
TEST_F(RendResourceGL, RoundTripsRenderTargetsTheirDepthTexturesAndPrograms)
{
    // The program has to be in the renderer before the program state below can look it up.
    readStored(stored(glslResource("glow.glsl", kGlow)));
    Rend::TextureLibrary& textures = *Rend::TextureLibrary::instance();
    Core::Ref<Rend::InternalTexture> copy(new Rend::InternalTexture);
    copy->setName("copy");
    copy->setSize(128, 128, 8);
    textures.add(copy);
    Core::Ref<Rend::PBufferTexture> target(new Rend::PBufferTexture);
    target->setRenderTarget(renderer.createRenderTarget("shadow", 64, 32, true));
    textures.add(target);
    // Two textures were added by hand; the third is "shadowDepth", which came in when the render
    // target was created.
    ASSERT_EQ(textures.getTextures().size(), 3u);

    Core::Ref<Rend::Shader> shader(new Rend::Shader("lit"));
    Core::Ref<Rend::ProgramState> program(new Rend::ProgramState);
    program->setEnabled(true);
    program->setProgram(renderer.findProgram("glow.glsl"));
    Core::Ref<Rend::TextureState> depth(new Rend::TextureState);
    depth->setEnabled(true);
    depth->setSamplerName("image");
    depth->setTexture(textures.find("shadowDepth"));
    // The states are added in the opposite order to the one checked after reading, where the
    // program state comes first.
    shader->addState(depth);
    shader->addState(program);
    Rend::ShaderLibrary::instance()->add(shader);

    // The new resource has no content of its own: what it writes is what the two libraries hold at
    // this moment.
    const std::string bytes = stored(Core::Ref<Core::Resource>(new Rend::RendResource));
    // The targets, programs and both libraries go, so that the read cannot find any of the old
    // objects by name.
    renderer.releaseResources();
    Rend::TextureLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    // The program comes back first, because the configuration stores just its name.
    readStored(stored(glslResource("glow.glsl", kGlow)));

    const Core::Ref<Core::Resource> read = readStored(bytes);
    ASSERT_EQ(renderer.getRenderTargets().size(), 1u);
    const Core::Ref<Rend::PBuffer> made = renderer.findRenderTarget("shadow");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getWidth(), 64);
    EXPECT_TRUE(made->getMipmaps());
    const auto& list = Rend::TextureLibrary::instance()->getTextures();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->getName(), "copy");
    EXPECT_EQ(list[1]->getName(), "shadowDepth");
    // The depth texture has a GL name without being bound by the test: the framebuffer made it
    // during the read.
    EXPECT_NE(list[1]->getGLName(), 0u);
    EXPECT_EQ(list[2]->getName(), "shadow");

    const Core::Ref<Rend::Shader> lit = Rend::ShaderLibrary::instance()->find("lit");
    ASSERT_TRUE(lit);
    ASSERT_EQ(lit->getStates().size(), 2u);
    const auto* readProgram = dynamic_cast<const Rend::ProgramState*>(lit->getStates()[0].get());
    ASSERT_NE(readProgram, nullptr);
    EXPECT_EQ(readProgram->getProgram(), renderer.findProgram("glow.glsl"));
    const auto* readDepth = dynamic_cast<const Rend::TextureState*>(lit->getStates()[1].get());
    ASSERT_NE(readDepth, nullptr);
    // The state has to share the listed texture itself, as an equal copy would not receive the
    // depth drawn into the target.
    EXPECT_EQ(readDepth->getTexture(), list[1]);
    // Writing the result again gives the same bytes, which also covers the fields not checked one
    // by one.
    EXPECT_EQ(stored(read), bytes);
}

// A configuration's targets go with it: the same configuration read again
// after the first is gone finds the targets it made, not the first's.
TEST_F(RendResourceGL, ATargetGoesWithItsConfiguration)
{
    Core::Ref<Rend::PBufferTexture> target(new Rend::PBufferTexture);
    target->setRenderTarget(renderer.createRenderTarget("shadow", 64, 32, false));
    Rend::TextureLibrary::instance()->add(target);
    const std::string bytes = stored(Core::Ref<Core::Resource>(new Rend::RendResource));
    // The local reference would otherwise keep the first texture and its target alive past the
    // clean-up below.
    target = nullptr;
    renderer.releaseResources();
    Rend::TextureLibrary::destroy();

    Core::Ref<Core::Resource> first = readStored(bytes);
    ASSERT_EQ(renderer.getRenderTargets().size(), 1u);
    // This was the last reference to the configuration, and its target leaves the renderer with
    // it.
    first = nullptr;
    EXPECT_TRUE(renderer.getRenderTargets().empty());
    EXPECT_FALSE(renderer.findRenderTarget("shadow"));

    const Core::Ref<Core::Resource> second = readStored(bytes);
    ASSERT_EQ(renderer.getRenderTargets().size(), 1u);
    const auto* texture =
        dynamic_cast<const Rend::PBufferTexture*>(Rend::TextureLibrary::instance()->find("shadow").get());
    ASSERT_NE(texture, nullptr);
    // The texture in the library and the renderer have to agree on one target; a texture still
    // holding the first configuration's would fail here.
    EXPECT_EQ(renderer.findRenderTarget("shadow"), texture->getRenderTarget());
}

// The target's size is checked while the configuration is read: the error
// ends the read.
TEST_F(RendResourceGL, ATargetOfABadSizeEndsTheRead)
{
    Core::Ref<Rend::PBufferTexture> target(new Rend::PBufferTexture);
    // A plain PBuffer accepts the size without a check, which is how 100000 x 8 gets into the
    // stored bytes. The check comes when the renderer is asked for such a target during the read.
    Core::Ref<Rend::PBuffer> plain(new Rend::PBuffer);
    plain->setName("huge");
    plain->create(100000, 8, false);
    target->setRenderTarget(plain);
    Rend::TextureLibrary::instance()->add(target);
    const std::string bytes = stored(Core::Ref<Core::Resource>(new Rend::RendResource));
    TestSupport::expectRuntimeError([&] { readStored(bytes); }, "render target \"huge\" cannot be 100000 x 8");
    // No target is left registered after the error.
    EXPECT_TRUE(renderer.getRenderTargets().empty());
}

}
