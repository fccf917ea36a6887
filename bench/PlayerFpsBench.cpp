// Frames of the sample show against the same frames as raw GL calls, in the
// player's own full-screen window under one X server with a 1024x768 screen:
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/PlayerFpsBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line).
//   Player/<segment>: the Player made by its own start-up (onInit reads the
//   show's package and initialises the track), the music paused at a time
//   in the middle of the segment; a frame is its onUpdate and onRender,
//   the swap and glFinish.
//   Raw/<segment>: the GL calls of that frame written out, with the same
//   textures, programs, render targets, blend settings and values, known in
//   advance; then the same swap and glFinish.
// Time is real time: llvmpipe rasterises on threads of its own. Before any
// timing, every segment's frame of both sides is read back and must be the
// same picture; with TAVRO_FPS_PICTURES set to a folder, both are saved
// there as PNG files.

#include "BenchShow.h"
#include "RawPasses.h"
#include "ShowFrames.h"
#include "efx/image/BoxBlurEffects.h"
#include "rend/Font.h"
#include "rend/FontLibrary.h"
#include "rend/Framebuffer.h"
#include "rend/GLSLProgram.h"
#include "rend/InternalTexture.h"
#include "rend/PBufferTexture.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using RawPasses::Kind;
using RawPasses::Texture;

// The raw frames take the window to be exactly this size: beginFrame's viewport, the window part
// of each Area and the centre for the frame copy come from these two numbers, not from the
// player's window, so the X screen has to be 1024x768 as well.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

const std::filesystem::path& showFolder()
{
    return BenchShow::showFolder("tavro-fps-");
}

struct Target {
    GLuint framebuffer = 0;
    int width = 0;
    int height = 0;
    bool mipmaps = false;
    // The texture the framebuffer draws into, with the same GL name that textureOf reports for
    // that library texture. endTarget needs it to rebuild the mipmaps.
    GLuint colour = 0;
};

// x and y are the top left corner of the unscaled text box, not its centre. The pivot is measured
// from that corner, so that place() can scale the text about its middle.
struct TextPlacement {
    std::string text;
    float x = 0.0f;
    float y = 0.0f;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    float scale = 1.0f;
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// What the raw frames use, read from the player's libraries once its
// frames have made every object.
struct Objects {
    SDL_Window* window = nullptr;
    Texture quadrants, photo, picture, posterized, blurred, glowing, frame, zoomed;
    Target pictureTarget, posterizedTarget;
    GLuint listBase = 0;
    TextPlacement title, caption;
    RawPasses::BlurProgram blur, glow;
    RawPasses::FilterProgram posterize;
    // Read once, after the warm-up in prepare() has ended on "post", so it is that segment's time.
    // Only rawPost uses it; another raw frame that depends on time would need a value of its own.
    float time = 0.0f;
    int zoomPasses = 0;
};

// Holds just the defaults until readObjects() fills it from the player's libraries, so the raw
// frames can be drawn only after that.
Objects& objects()
{
    static Objects s_objects;
    return s_objects;
}

// glClear writes just the buffers named in bits. A depth clear also obeys the depth mask, so the
// mask must be on here; drawImage and drawText turn it back on when they finish.
void clearTarget(unsigned bits, float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(bits);
}

// Leaves both matrices at identity, and the rest of the frame counts on it: beginTarget and
// endTarget load the identity instead of saving and restoring what was there.
void beginFrame()
{
    clearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 0.0f, 0.0f, 0.0f, 1.0f);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    RawPasses::resetStates(true);
}

void endFrame()
{
    // If the mask stayed off, the depth part of the next frame's clear would do nothing.
    glDepthMask(GL_TRUE);
}

// Every switch in the show happens with both matrices at identity.
void beginTarget(const Target& target)
{
    // Drawing into a texture while sampling it is undefined, and the target's own colour texture
    // may still be bound from an earlier draw.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
    const GLenum attachment = GL_COLOR_ATTACHMENT0_EXT;
    // Draw and read buffers belong to the bound framebuffer object, so they are set after the bind
    // and leave the window's own settings alone.
    glDrawBuffersARB(1, &attachment);
    glDrawBuffer(attachment);
    glReadBuffer(attachment);
    // Saves the window's viewport and scissor state before the target's replace them. The matching
    // pop is in endTarget, so the two calls must come in pairs.
    glPushAttrib(GL_SCISSOR_BIT | GL_VIEWPORT_BIT);
    glViewport(0, 0, target.width, target.height);
    glScissor(0, 0, target.width, target.height);
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void endTarget(const Target& target)
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // The drawing filled level 0 only. The smaller levels are rebuilt here, after the framebuffer
    // is unbound and before anything samples the texture.
    if (target.mipmaps) {
        glBindTexture(GL_TEXTURE_2D, target.colour);
        glGenerateMipmapEXT(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Coordinates run from (0, 0) at the top left to (640, 480) at the bottom right of whatever
// viewport is set. In the window a unit is 1024 / 640 = 1.6 pixels; in a render target the same
// numbers fill the target. Calls must not nest, since GL guarantees a projection stack only two
// deep. The modelview matrix is left current, as place() needs.
void pushVirtualScreen()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void popVirtualScreen()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// GL applies these to a vertex from the last to the first: move the pivot to the origin, scale,
// rotate, move back, then shift by (x, y). With x = 270, pivotX = 50 and scale 2, a box from 0 to
// 100 lands on 220 to 420, so its centre stays at 320.
void place(float x, float y, float pivotX, float pivotY, float angle, float scale)
{
    glTranslatef(x, y, 0.0f);
    glTranslatef(pivotX, pivotY, 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    glScalef(scale, scale, 1.0f);
    glTranslatef(-pivotX, -pivotY, 0.0f);
}

// An image effect in "src over", white, with its rectangle centred on (x, y).
void drawImage(const Texture& texture, float x, float y, float halfWidth, float halfHeight, float angle = 0.0f)
{
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    pushVirtualScreen();
    place(x, y, 0.0f, 0.0f, angle, 1.0f);
    RawPasses::bind(0, texture);
    // Wrap modes are stored in the bound texture object, so they are set after the bind and stay
    // with the texture after this draw.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    RawPasses::modulate();
    RawPasses::blendSrcOver();
    RawPasses::quad(-halfWidth, -halfHeight, halfWidth, halfHeight);
    RawPasses::endBlend();
    RawPasses::unbind(0, texture);
    popVirtualScreen();
    // Fixed states are set here, not the ones found on entry: whatever was on before, depth test,
    // depth writes and culling are on afterwards and lighting is off.
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

// A text effect in "src over": the font's display lists for the bytes.
void drawText(const TextPlacement& text)
{
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    pushVirtualScreen();
    place(text.x, text.y, text.pivotX, text.pivotY, 0.0f, text.scale);
    // The list base, enables, matrix mode and colour changed below come back with the inner pop.
    // The blend and alpha functions are in neither saved group, so those settings outlast the
    // text.
    glPushAttrib(GL_LIST_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    // glCallLists adds this base to each byte of the text, so "T", byte 84, runs list base + 84.
    glListBase(objects().listBase);
    RawPasses::blendSrcOver();
    glColor4f(text.colour[0], text.colour[1], text.colour[2], text.colour[3]);
    // The push and pop keep any movement the glyph lists make on the modelview matrix from
    // reaching later drawing.
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 0.0f);
    glCallLists(static_cast<GLsizei>(text.text.size()), GL_UNSIGNED_BYTE, text.text.data());
    glPopMatrix();
    RawPasses::endBlend();
    glPopAttrib();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    popVirtualScreen();
    // The depth mask is not part of GL_ENABLE_BIT, so the pop below would not bring it back.
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

void rawPicture()
{
    const Objects& o = objects();
    beginFrame();
    drawImage(o.quadrants, 320.0f, 240.0f, 320.0f, 240.0f);
    endFrame();
}

void rawText()
{
    const Objects& o = objects();
    beginFrame();
    // Overwrites the black that beginFrame has just cleared to. Both clears are among the calls
    // being compared, so neither can be dropped as redundant.
    clearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 0.1f, 0.2f, 0.5f, 1.0f);
    drawText(o.title);
    endFrame();
}

void rawTurned()
{
    const Objects& o = objects();
    beginFrame();
    drawImage(o.quadrants, 320.0f, 200.0f, 160.0f, 120.0f, 180.0f);
    drawText(o.caption);
    endFrame();
}

// "back to the screen" clears the depth buffer with its default values.
void backToScreen(const Target& target)
{
    endTarget(target);
    clearTarget(GL_DEPTH_BUFFER_BIT, 1.0f, 1.0f, 1.0f, 1.0f);
}

void rawTarget()
{
    const Objects& o = objects();
    beginFrame();
    // pictureTarget and picture name the same texture, first as something to draw into and then as
    // something to sample. backToScreen has to come between the two uses.
    beginTarget(o.pictureTarget);
    clearTarget(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 0.0f, 0.0f, 0.0f, 1.0f);
    drawImage(o.photo, 320.0f, 240.0f, 320.0f, 240.0f);
    backToScreen(o.pictureTarget);
    drawImage(o.picture, 320.0f, 240.0f, 320.0f, 240.0f);
    endFrame();
}

// Works for render targets and internal textures only: textureOf fills in no size for a plain
// texture.
RawPasses::Area areaOf(const Texture& destination)
{
    return {destination.width, destination.height, kWidth, kHeight};
}

void rawPost()
{
    const Objects& o = objects();
    const unsigned colourAndDepth = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    beginFrame();
    beginTarget(o.pictureTarget);
    clearTarget(colourAndDepth, 0.0f, 0.0f, 0.0f, 1.0f);
    drawImage(o.quadrants, 320.0f, 240.0f, 320.0f, 240.0f);
    // Plain endTarget, because the frame goes straight on to a second target; the window's depth
    // buffer is cleared once, after that one.
    endTarget(o.pictureTarget);
    beginTarget(o.posterizedTarget);
    clearTarget(colourAndDepth, 0.0f, 0.0f, 0.0f, 1.0f);

    RawPasses::ColorFilter posterize;
    posterize.program = o.posterize;
    posterize.time = o.time;
    posterize.texture = o.picture;
    posterize.color[1] = 0.5f;
    posterize.parameter = 2.0f;
    RawPasses::colorFilter(posterize);
    backToScreen(o.posterizedTarget);

    RawPasses::GLSLBlur blur;
    blur.program = o.blur;
    blur.time = o.time;
    blur.source = o.picture;
    blur.destination = o.blurred;
    blur.area = areaOf(o.blurred);
    blur.iterations = 2;
    RawPasses::glslBlur(blur);

    // Starts as a copy, so time, source and the two iterations come from blur. A change to those
    // settings above changes the glow as well.
    RawPasses::GLSLBlur glow = blur;
    glow.program = o.glow;
    glow.destination = o.glowing;
    glow.area = areaOf(o.glowing);
    glow.glow = true;
    glow.multiply = 1.5f;
    glow.color[0] = glow.color[1] = glow.color[2] = 0.2f;
    RawPasses::glslBlur(glow);

    // Drawn only to be captured: copyInto takes the middle of it as the zoom blur's source, and
    // the clear further down wipes it from the window.
    drawImage(o.picture, 320.0f, 240.0f, 320.0f, 240.0f);
    // The copy's default position, the screen's centre, in window pixels.
    RawPasses::copyInto(o.frame, kWidth / 2 - o.frame.width / 2, kHeight / 2 - o.frame.height / 2);

    RawPasses::ZoomBlur zoom;
    zoom.source = o.frame;
    zoom.destination = o.zoomed;
    zoom.area = areaOf(o.zoomed);
    zoom.passes = o.zoomPasses;
    // Both offsets come to about -0.01. The float subtraction rounds differently from the literal
    // -0.01f, which matters when the two pictures must be equal in each channel.
    zoom.dx = 0.49f - 0.5f;
    zoom.dy = 0.49f - 0.5f;
    RawPasses::zoomBlur(zoom);

    clearTarget(colourAndDepth, 0.0f, 0.0f, 0.0f, 1.0f);
    // Four results, one to a quarter of the virtual screen. Centre (160, 120) with half sizes 160
    // and 120 covers 0 to 320 across and 0 to 240 down, the top left quarter.
    drawImage(o.blurred, 160.0f, 120.0f, 160.0f, 120.0f);
    drawImage(o.glowing, 480.0f, 120.0f, 160.0f, 120.0f);
    drawImage(o.posterized, 160.0f, 360.0f, 160.0f, 120.0f);
    drawImage(o.zoomed, 480.0f, 360.0f, 160.0f, 120.0f);
    endFrame();
}

// The name goes into the benchmark names and the picture files. raw must draw what the player
// shows when held at time, or prepare() throws.
struct Segment {
    const char* name;
    float time;
    void (*raw)();
};

// The middle of each 2 s segment of the track but the 3-D one, the last,
// which has no raw copy: that would be the scene graph's drawing of the
// cube, its light and its sparks written out again.
const std::array<Segment, 5> kSegments{{
    {"picture", 1.0f, rawPicture},
    {"text", 3.0f, rawText},
    {"turned", 5.0f, rawTurned},
    {"target", 7.0f, rawTarget},
    {"post", 9.0f, rawPost},
}};

// Held still: the frames below set the position themselves.
ShowFrames::FramePlayer& player()
{
    // Made on the first call and never deleted, so the GL objects whose names the raw frames
    // borrow are not destroyed by a destructor at exit.
    static ShowFrames::FramePlayer* s_player = [] {
        // Changes the working directory of the whole process, so a relative path used later, such
        // as one in TAVRO_FPS_PICTURES, is taken from the show's folder.
        std::filesystem::current_path(showFolder());
        auto* p = new ShowFrames::FramePlayer;
        p->open();
        return p;
    }();
    return *s_player;
}

void holdAt(float t)
{
    player().holdAt(t);
}

void playerFrame()
{
    player().frame();
}

void present()
{
    SDL_GL_SwapWindow(objects().window);
    // Waits until GL has done all the work, so that the rasterising of a frame is counted in that
    // frame and does not spill into the next.
    glFinish();
}

Core::Ref<Rend::Texture> libraryTexture(const std::string& name)
{
    const Core::Ref<Rend::Texture> texture = Rend::TextureLibrary::instance()->find(name);
    if (!texture)
        throw std::runtime_error("no texture " + name);
    return texture;
}

// Tells three sorts of library texture apart by their dynamic type. A render target gives its
// framebuffer's colour texture, an internal texture its own name and size, and anything else must
// be a 2-D texture and gives just its name.
Texture textureOf(const std::string& name)
{
    const Core::Ref<Rend::Texture> texture = libraryTexture(name);
    Texture raw;
    if (auto* target = dynamic_cast<Rend::PBufferTexture*>(texture.get())) {
        auto* framebuffer = dynamic_cast<Rend::Framebuffer*>(target->getRenderTarget().get());
        if (!framebuffer)
            throw std::runtime_error(name + " is no framebuffer object");
        raw.name = framebuffer->getColorTexture();
        raw.kind = Kind::Target;
        raw.width = framebuffer->getWidth();
        raw.height = framebuffer->getHeight();
    } else if (auto* internal = dynamic_cast<Rend::InternalTexture*>(texture.get())) {
        raw.name = internal->getGLName();
        raw.kind = Kind::Internal;
        raw.width = internal->getWidth();
        raw.height = internal->getHeight();
        raw.generateMipmap = internal->getFilter() >= 2 && GLEW_SGIS_generate_mipmap;
    } else {
        if (texture->getTarget() != GL_TEXTURE_2D)
            throw std::runtime_error(name + " is no 2-D texture");
        raw.name = texture->getGLName();
    }
    // Name 0 is GL's default texture, not an object of the library's. Stopping here catches a call
    // made before the player's frames have created the texture.
    if (raw.name == 0)
        throw std::runtime_error(name + " has no GL texture yet");
    return raw;
}

Target targetOf(const std::string& name)
{
    auto* texture = dynamic_cast<Rend::PBufferTexture*>(libraryTexture(name).get());
    // A texture of another type gives null here and falls into the same check as a render target
    // that is no framebuffer object.
    auto* framebuffer = texture ? dynamic_cast<Rend::Framebuffer*>(texture->getRenderTarget().get()) : nullptr;
    if (!framebuffer)
        throw std::runtime_error(name + " is no framebuffer object");
    return {framebuffer->getFramebufferName(), framebuffer->getWidth(), framebuffer->getHeight(),
            framebuffer->getMipmaps(), framebuffer->getColorTexture()};
}

Rend::GLSLProgram& program(const std::string& name)
{
    auto* glsl = dynamic_cast<Rend::GLSLProgram*>(player().findProgram(name).get());
    if (!glsl || glsl->getProgramObject() == 0)
        throw std::runtime_error("no GLSL program " + name);
    return *glsl;
}

// The braces fill BlurProgram by position, so two swapped locations would still compile.
RawPasses::BlurProgram blurProgram(const std::string& name)
{
    Rend::GLSLProgram& p = program(name);
    return {static_cast<GLhandleARB>(p.getProgramObject()), p.getUniformLocation("time"),
            p.getUniformLocation("factor"), p.getUniformLocation("color"), p.getUniformLocation("scale"),
            p.getSamplerUnit("Texture0")};
}

// The text effect's placement: its box centred on the position, scaled
// about its centre, in whole halves.
TextPlacement placeText(const std::string& text, float x, float y, float scale, std::array<float, 4> colour)
{
    const Core::Ref<Rend::Font> font = Rend::FontLibrary::instance()->find("DejaVuSans.ttf");
    if (!font)
        throw std::runtime_error("no font DejaVuSans.ttf");
    int width = 0;
    int height = 0;
    font->getTextSize(text, width, height);
    TextPlacement placement;
    placement.text = text;
    // Integer halves, the same for position and pivot: a text 101 wide centred on 320 gets x = 270
    // and pivotX = 50. The size is the unscaled one; the scale comes in only in place().
    placement.x = x - static_cast<float>(width / 2);
    placement.y = y - static_cast<float>(height / 2);
    placement.pivotX = static_cast<float>(width / 2);
    placement.pivotY = static_cast<float>(height / 2);
    placement.scale = scale;
    placement.colour = colour;
    return placement;
}

// Call it once the player has drawn each segment: it throws if a texture, font or program is not
// there yet.
void readObjects()
{
    Objects& o = objects();
    o.window = SDL_GL_GetCurrentWindow();
    o.quadrants = textureOf("quadrants");
    o.photo = textureOf("photo");
    o.picture = textureOf("picture");
    o.posterized = textureOf("posterized");
    o.blurred = textureOf("blurred");
    o.glowing = textureOf("glowing");
    o.frame = textureOf("frame");
    o.zoomed = textureOf("zoomed");
    o.pictureTarget = targetOf("picture");
    o.posterizedTarget = targetOf("posterized");

    const Core::Ref<Rend::Font> font = Rend::FontLibrary::instance()->find("DejaVuSans.ttf");
    if (!font)
        throw std::runtime_error("no font DejaVuSans.ttf");
    // The list base is read back from GL between begin() and end(), while the font's own drawing
    // state is in force.
    font->begin();
    GLint listBase = 0;
    glGetIntegerv(GL_LIST_BASE, &listBase);
    font->end();
    o.listBase = static_cast<GLuint>(listBase);
    // These texts, positions, scales and colours repeat values of the show, so a change to its
    // text has to be made here too.
    o.title = placeText("Tavro", 320.0f, 240.0f, 2.0f, {1.0f, 1.0f, 1.0f, 1.0f});
    o.caption = placeText("Escape quits", 320.0f, 440.0f, 1.0f, {1.0f, 0.8f, 0.2f, 1.0f});

    o.blur = blurProgram("blur.glsl");
    o.glow = blurProgram("glow.glsl");
    Rend::GLSLProgram& posterize = program("posterize.glsl");
    o.posterize = {static_cast<GLhandleARB>(posterize.getProgramObject()), posterize.getUniformLocation("time"),
                   posterize.getUniformLocation("Color"), posterize.getUniformLocation("PosterizeLevel"),
                   posterize.getSamplerUnit("Texture")};
    o.time = static_cast<float>(player().getTime());
    o.zoomPasses = EFX::largestPowerOfTwo(8.0f);
}

void savePicture(const ShowFrames::Picture& picture, const std::string& file)
{
    if (const char* folder = std::getenv("TAVRO_FPS_PICTURES"))
        ShowFrames::savePng(picture, std::filesystem::path(folder) / file);
}

// A few frames of every segment on both sides make Mesa's shader variants
// and the textures made at first use; then each pair of pictures must match.
void prepare()
{
    // The static makes this run once per process, however many benchmarks call it. If it throws,
    // the static stays unset and the next call starts again.
    static const bool s_prepared = [] {
        player();
        // Each segment uses textures and programs of its own, so all of them are drawn before
        // readObjects() looks the objects up.
        for (int round = 0; round < 3; ++round)
            for (const Segment& segment : kSegments) {
                holdAt(segment.time);
                playerFrame();
                present();
            }
        readObjects();
        for (const Segment& segment : kSegments) {
            holdAt(segment.time);
            for (int round = 0; round < 3; ++round) {
                segment.raw();
                present();
            }
            // Both pictures are taken before the swap, since a swap leaves the back buffer's
            // contents undefined.
            playerFrame();
            const ShowFrames::Picture framework = player().windowPicture();
            present();
            segment.raw();
            const ShowFrames::Picture raw = player().windowPicture();
            present();
            savePicture(framework, std::string(segment.name) + "-player.png");
            savePicture(raw, std::string(segment.name) + "-raw.png");
            std::size_t differing = 0;
            int largest = 0;
            // Compares the first three channels of each pixel. Values 10 and 13 give d = 3, which
            // adds one to differing and may raise largest. There is no tolerance: a single
            // differing channel stops the run.
            for (std::size_t i = 0; i < raw.pixels.size(); ++i)
                for (std::size_t c = 0; c < 3; ++c) {
                    const int d = std::abs(static_cast<int>(raw.pixels[i][c]) - static_cast<int>(framework.pixels[i][c]));
                    differing += d != 0;
                    largest = std::max(largest, d);
                }
            if (differing != 0)
                throw std::runtime_error(std::string("segment ") + segment.name + ": the raw frame differs in " +
                                         std::to_string(differing) + " channels, by up to " +
                                         std::to_string(largest));
        }
        return true;
    }();
    (void)s_prepared;
}

// Registers while statics are initialised, before main() runs the benchmarks. No window is opened
// at this point; that waits for the first prepare().
const bool s_registered = [] {
    for (const Segment& segment : kSegments) {
        benchmark::RegisterBenchmark((std::string("Player/") + segment.name).c_str(),
                                     [segment](benchmark::State& state) {
                                         // The clock starts with the loop below, so the set-up and
                                         // the comparison are not timed.
                                         prepare();
                                         // Needed for each run: with interleaved repetitions
                                         // another segment may have moved the player since.
                                         holdAt(segment.time);
                                         for (auto _ : state) {
                                             playerFrame();
                                             present();
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinWarmUpTime(0.1);
        benchmark::RegisterBenchmark((std::string("Raw/") + segment.name).c_str(),
                                     [segment](benchmark::State& state) {
                                         // No holdAt() here, as the raw frames take their values
                                         // from objects() and never ask the player for its
                                         // position.
                                         prepare();
                                         for (auto _ : state) {
                                             segment.raw();
                                             present();
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinWarmUpTime(0.1);
    }
    return true;
}();

}
