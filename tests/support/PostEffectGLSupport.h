#pragma once

// What the GL tests of the post-processing effects share: a snapshot of the
// GL state that an effect may touch, a texture kind of the tests' own over
// a real GL texture, an off-screen canvas of any size, the probe programs
// and a fixture with a renderer.

#include "GLTestEnv.h"
#include "ImageFixtures.h"
#include "PixelTexture.h"
#include "TestRenderer.h"
#include "TestSupport.h"
#include "core/Resource.h"
#include "params/Variable.h"
#include "efx/Effect.h"
#include "rend/GLSLProgram.h"
#include "rend/Renderer.h"
#include "rend/Texture.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace PostTest {

using Pixel = std::array<std::uint8_t, 4>;

// Whether the snapshot holds the GL texture each unit has bound. Effects
// that copy the frame buffer into a texture leave that texture's name bound
// (the copy binds it; unbinding only disables the target), so their tests skip it.
enum class GLNames { kCompare, kSkip };

// The state an effect may change, as text: one line per item, so that a
// failed comparison shows the lines that differ.
inline std::string snapshot(const Rend::Renderer& renderer, GLNames names = GLNames::kCompare)
{
    std::ostringstream out;
    const struct {
        GLenum cap;
        const char* name;
    } enables[] = {
        {GL_LIGHTING, "lighting"},     {GL_DEPTH_TEST, "depth test"}, {GL_CULL_FACE, "cull face"},
        {GL_BLEND, "blend"},           {GL_SCISSOR_TEST, "scissor"},  {GL_ALPHA_TEST, "alpha test"},
    };
    for (const auto& e : enables)
        out << e.name << " " << (glIsEnabled(e.cap) ? "on" : "off") << "\n";
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    out << "depth mask " << int(depthMask) << "\n";
    out << "matrix mode " << GLTest::getInteger(GL_MATRIX_MODE) << "\n";
    const auto matrix = [&](const char* name, GLenum which) {
        std::array<float, 16> m{};
        glGetFloatv(which, m.data());
        out << name;
        for (float v : m)
            out << " " << v;
        out << "\n";
    };
    matrix("projection", GL_PROJECTION_MATRIX);
    matrix("modelview", GL_MODELVIEW_MATRIX);
    out << "projection depth " << GLTest::getInteger(GL_PROJECTION_STACK_DEPTH) << "\n";
    out << "modelview depth " << GLTest::getInteger(GL_MODELVIEW_STACK_DEPTH) << "\n";
    out << "blend " << GLTest::getInteger(GL_BLEND_SRC) << " " << GLTest::getInteger(GL_BLEND_DST) << " "
        << GLTest::getInteger(GL_BLEND_EQUATION) << "\n";
    const GLint active = GLTest::getInteger(GL_ACTIVE_TEXTURE);
    out << "active unit " << active - GL_TEXTURE0 << "\n";
    for (int unit = 0; unit < Rend::Renderer::kTextureUnits; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        out << "unit " << unit;
        if (names == GLNames::kCompare)
            out << " texture " << GLTest::getInteger(GL_TEXTURE_BINDING_2D);
        out << " 2D " << int(glIsEnabled(GL_TEXTURE_2D)) << " renderer " << renderer.getBoundTexture(unit).get()
            << "\n";
        matrix("  texture matrix", GL_TEXTURE_MATRIX);
    }
    glActiveTexture(GLenum(active));
    out << "program " << GLTest::getInteger(GL_CURRENT_PROGRAM) << " renderer "
        << renderer.getCurrentProgram().get() << " in use " << renderer.isProgramInUse() << "\n";
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_VIEWPORT, box.data());
    out << "viewport " << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << "\n";
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    out << "scissor " << box[0] << " " << box[1] << " " << box[2] << " " << box[3] << "\n";
    return out.str();
}

using EffectTest::PixelTexture;

inline std::vector<std::uint8_t> solidPixels(int width, int height, Pixel rgba)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return pixels;
}

// Pixels made by a function of (x, y), rows from y = 0.
template <class F>
std::vector<std::uint8_t> makePixels(int width, int height, F&& f)
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel p = f(x, y);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
    return pixels;
}

// An off-screen RGBA8 frame buffer with depth, bound while the canvas
// lives; the renderer's viewport covers it.
class Canvas {
public:
    Canvas(Rend::Renderer& renderer, int width, int height) : m_width(width), m_height(height)
    {
        glGenTextures(1, &m_colour);
        glBindTexture(GL_TEXTURE_2D, m_colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("test canvas incomplete");
        renderer.setViewport(0, 0, width, height);
    }
    ~Canvas()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(1, &m_depth);
        glDeleteTextures(1, &m_colour);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear(float r, float g, float b, float a)
    {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Writes pixels at the lower left corner, whatever the GL state.
    void put(int width, int height, const std::vector<std::uint8_t>& rgba)
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glWindowPos2i(0, 0);
        glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glPopAttrib();
    }
    Pixel at(int x, int y) const { return GLTest::readPixel(x, y); }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width;
    int m_height;
    GLuint m_colour = 0;
    GLuint m_depth = 0;
    GLuint m_framebuffer = 0;
};

inline std::string readProbe(const std::string& file)
{
    std::ifstream in(std::string(TAVRO_TEST_DATA_DIR) + "/probes/" + file, std::ios::binary);
    if (!in)
        throw std::runtime_error("no probe " + file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program of the single-file text, loaded as a GLSL resource loads it
// and added to the renderer under the name.
inline Core::Ref<Rend::GLSLProgram> addProgram(Rend::Renderer& renderer, const std::string& name,
                                               const std::string& text)
{
    Core::Ref<Core::Resource> resource(new Core::Resource);
    resource->setName(name);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[text.size()]);
    std::memcpy(bytes.get(), text.data(), text.size());
    resource->setData(std::move(bytes), static_cast<std::uint32_t>(text.size()));
    Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
    program->setName(name);
    program->load(resource);
    renderer.addProgram(program);
    return program;
}

inline Core::Ref<Rend::GLSLProgram> addProbe(Rend::Renderer& renderer, const std::string& name,
                                             const std::string& file)
{
    return addProgram(renderer, name, readProbe(file));
}

// A uniform's value as the program holds it after a draw.
inline std::vector<float> uniform(Rend::GLSLProgram& program, const std::string& name, int count)
{
    std::vector<float> values(static_cast<std::size_t>(count));
    const GLint location = program.getUniformLocation(name);
    if (location < 0)
        throw std::runtime_error("no uniform " + name);
    glGetUniformfvARB(program.getProgramObject(), location, values.data());
    return values;
}

template <class T>
T& variable(EFX::Effect& effect, const std::string& name)
{
    auto* found = dynamic_cast<T*>(effect.find(name).get());
    if (!found)
        throw std::runtime_error("no variable " + name);
    return *found;
}

inline void setString(EFX::Effect& effect, const std::string& name, const std::string& value)
{
    variable<Core::StringVariable>(effect, name).setValue(value);
}

// A renderer over the test context, an empty texture library and the
// default state the renderer's frame leaves.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_renderer = std::make_unique<GLTest::TestRenderer>();
        m_renderer->setSize(GLTest::kWidth, GLTest::kHeight);
        m_renderer->beginFrame();
    }
    void TearDown() override
    {
        Rend::TextureLibrary::destroy();
        m_renderer.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLTest::checkError("post effect test");
    }

    Core::Ref<PixelTexture> addTexture(const std::string& name, int width, int height,
                                       std::vector<std::uint8_t> rgba, bool depth = false)
    {
        Core::Ref<PixelTexture> texture(new PixelTexture(name, width, height, std::move(rgba), depth));
        Rend::TextureLibrary::instance()->add(texture);
        return texture;
    }
    Core::Ref<PixelTexture> addSolid(const std::string& name, Pixel rgba)
    {
        return addTexture(name, 2, 2, solidPixels(2, 2, rgba));
    }

    Rend::Renderer& renderer() { return *m_renderer; }
    static Pixel at(int x, int y) { return GLTest::readPixel(x, y); }
    static void clearTo(float r, float g, float b, float a = 1.0f)
    {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

private:
    std::unique_ptr<GLTest::TestRenderer> m_renderer;
};

}

namespace PostTest {

// Clears a GLEW extension flag while it lives.
class ExtensionOff {
public:
    explicit ExtensionOff(GLboolean& flag) : m_flag(flag), m_saved(flag) { m_flag = GL_FALSE; }
    ~ExtensionOff() { m_flag = m_saved; }
    ExtensionOff(const ExtensionOff&) = delete;
    ExtensionOff& operator=(const ExtensionOff&) = delete;

private:
    GLboolean& m_flag;
    GLboolean m_saved;
};

inline std::string format(const Pixel& p)
{
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

// Equal channel by channel within the tolerance; alpha is compared only
// when checkAlpha is set.
inline ::testing::AssertionResult pixelNear(const Pixel& actual, const Pixel& expected, int tolerance = 1,
                                            bool checkAlpha = false)
{
    const std::size_t channels = checkAlpha ? 4 : 3;
    for (std::size_t c = 0; c < channels; ++c) {
        const int d = int(actual[c]) - int(expected[c]);
        if (d > tolerance || d < -tolerance)
            return ::testing::AssertionFailure() << format(actual) << " is not " << format(expected);
    }
    return ::testing::AssertionSuccess();
}

}

namespace PostTest {

// The RGBA pixels of a texture's level 0, rows from t = 0.
inline std::vector<Pixel> readTexture(const Rend::Texture& texture, int width, int height)
{
    std::vector<Pixel> pixels(static_cast<std::size_t>(width * height));
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.getGLName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return pixels;
}

// With TAVRO_TEST_PICTURES naming a folder, saves a picture of pixels
// (rows from the bottom) there as <name>.png, the right way up, to be
// looked at.
inline void savePicture(const std::string& name, const std::vector<Pixel>& pixels, int width, int height)
{
    const char* folder = std::getenv("TAVRO_TEST_PICTURES");
    if (!folder)
        return;
    ImageFixtures::PngPicture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    picture.colourType = PNG_COLOR_TYPE_RGBA;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const Pixel& p = pixels[static_cast<std::size_t>(y * width + x)];
            picture.pixels.insert(picture.pixels.end(), p.begin(), p.end());
        }
    TestSupport::writeFile(std::string(folder) + "/" + name + ".png", ImageFixtures::writePng(picture));
}

}
