// Drawing with the renderer's textures in a hidden window, against the same
// GL calls made by hand; glFinish ends every frame on both sides, and the
// times are the benchmark thread's CPU time.
//   xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/TextureBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line).
// Uploads: a 2048 x 2048 RGBA image through Rend::TextureImage (create,
// destroy) against glGenTextures, glTexImage2D and glDeleteTextures of the
// same bytes; with filter 5, against a bare gluBuild2DMipmaps.
// Text: Rend::Font::drawText of a 1,000-character string in 20 lines per
// frame inside begin and end, against the pushes, translations and
// glCallLists that it makes; microseconds per frame.

#include "img/Image.h"
#include "rend/Font.h"
#include "rend/TextureImage.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "TextureBench: %s\n", what.c_str());
    std::exit(1);
}

// One hidden window with a compatibility context, current for the whole run,
// with a pixel space of y down over it.
class HiddenWindow {
public:
    HiddenWindow()
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            fail(std::string("SDL_Init: ") + SDL_GetError());
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        m_window = SDL_CreateWindow("TextureBench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                    kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window)
            fail(std::string("SDL_CreateWindow: ") + SDL_GetError());
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context || SDL_GL_MakeCurrent(m_window, m_context) != 0)
            fail(std::string("GL context: ") + SDL_GetError());
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK)
            fail("glewInit() failed");
        glGetError();
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, kWidth, kHeight, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~HiddenWindow()
    {
        SDL_GL_DeleteContext(m_context);
        SDL_DestroyWindow(m_window);
    }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

void needWindow()
{
    static HiddenWindow window;
}

// ---- Uploads.

constexpr std::int32_t kSide = 2048;

// A picture that is not one colour, so no driver shortcut applies.
const Core::Ref<Img::Image>& picture()
{
    static const Core::Ref<Img::Image> image = [] {
        Core::Ref<Img::Image2D> made(new Img::Image2D);
        if (!made->allocate(kSide, kSide, Img::PixelFormat::RGBA))
            fail("cannot allocate the picture");
        std::uint8_t* bytes = made->getData();
        for (std::size_t i = 0; i < made->getDataSize(); ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        return Core::Ref<Img::Image>(made);
    }();
    return image;
}

// The texture kind's upload, with its first upload made before any timing.
void uploadThroughTexture(benchmark::State& state, std::int32_t filter)
{
    needWindow();
    const Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setFilter(filter);
    texture->setImage(picture());
    texture->create();
    texture->destroy();
    glFinish();
    for (auto _ : state) {
        texture->create();
        texture->destroy();
        glFinish();
    }
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("GL error");
}

void BM_UploadTexture(benchmark::State& state)
{
    uploadThroughTexture(state, 1);
}
BENCHMARK(BM_UploadTexture)->Unit(benchmark::kMillisecond);

void BM_UploadTextureMipmapped(benchmark::State& state)
{
    uploadThroughTexture(state, 5);
}
BENCHMARK(BM_UploadTextureMipmapped)->Unit(benchmark::kMillisecond);

// The bare GL calls on the same bytes, level 0 only or GLU's mipmaps.
void uploadByHand(benchmark::State& state, bool mipmaps)
{
    needWindow();
    const auto& image = static_cast<const Img::Image2D&>(*picture());
    const auto upload = [&] {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (mipmaps)
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, image.getData());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.getData());
        glDeleteTextures(1, &name);
        glFinish();
    };
    upload();
    for (auto _ : state)
        upload();
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("GL error");
}

void BM_UploadByHand(benchmark::State& state)
{
    uploadByHand(state, false);
}
BENCHMARK(BM_UploadByHand)->Unit(benchmark::kMillisecond);

void BM_UploadMipmappedByHand(benchmark::State& state)
{
    uploadByHand(state, true);
}
BENCHMARK(BM_UploadMipmappedByHand)->Unit(benchmark::kMillisecond);

// ---- Text.

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kFontSize = 12.0f;
constexpr float kTextX = 8.0f;
constexpr float kTextY = 16.0f;

// 19 lines of 49 printable characters, each with its line feed, and a last
// line of 50: 1,000 bytes.
const std::string& text()
{
    static const std::string lines = [] {
        std::string result;
        char next = ' ';
        auto put = [&](int count) {
            for (int i = 0; i < count; ++i) {
                result += next;
                next = next == '~' ? ' ' : static_cast<char>(next + 1);
            }
        };
        for (int line = 0; line < 19; ++line) {
            put(49);
            result += '\n';
        }
        put(50);
        return result;
    }();
    return lines;
}

// Drawn once before any timing: the driver readies each texture at its first use.
Rend::Font& font()
{
    static const Core::Ref<Rend::Font> loaded = [] {
        needWindow();
        Core::Ref<Rend::Font> sans(new Rend::Font);
        sans->loadFromFile(kSans, kFontSize);
        sans->begin();
        sans->drawText(kTextX, kTextY, text());
        sans->end();
        glFinish();
        return sans;
    }();
    return *loaded;
}

void BM_DrawText(benchmark::State& state)
{
    Rend::Font& sans = font();
    const std::string& lines = text();
    for (auto _ : state) {
        sans.begin();
        sans.drawText(kTextX, kTextY, lines);
        sans.end();
        glFinish();
    }
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

void BM_DrawTextByHand(benchmark::State& state)
{
    Rend::Font& sans = font();
    std::vector<std::string_view> lines;
    const std::string_view all = text();
    for (std::size_t start = 0;;) {
        const std::size_t feed = all.find('\n', start);
        lines.push_back(all.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start));
        if (feed == std::string_view::npos)
            break;
        start = feed + 1;
    }
    const float lineHeight = kFontSize / 0.63f;
    for (auto _ : state) {
        sans.begin();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            glPushMatrix();
            glTranslatef(kTextX, kTextY + static_cast<float>(i) * lineHeight, 0.0f);
            glCallLists(static_cast<GLsizei>(lines[i].size()), GL_UNSIGNED_BYTE, lines[i].data());
            glPopMatrix();
        }
        sans.end();
        glFinish();
    }
}
BENCHMARK(BM_DrawTextByHand)->Unit(benchmark::kMicrosecond);

}
