#pragma once

// The raw side of the benchmarks that hold the effects against GL calls
// written out: the passes the image and post-processing effects draw, as
// plain GL with every value and location known in advance. Needs the GL
// context and GLEW.

#include <GL/glew.h>

namespace RawPasses {

// How a texture kind binds: an image texture enables and binds; an internal
// texture also flips the texture matrix (its rows are stored bottom up); a
// render target's texture binds, enables and flips, and unbinds to 0.
enum class Kind { Image, Internal, Target };

struct Texture {
    GLuint name = 0;
    Kind kind = Kind::Image;
    int width = 0;
    int height = 0;
    // The copy into an internal texture of a mipmapped filter turns on
    // GL_GENERATE_MIPMAP_SGIS first.
    bool generateMipmap = false;
};

void disableTexGen();
// Environment GL_MODULATE and texture-coordinate generation off.
void modulate();
void flipTexture();
void unflipTexture();
// On the unit, made active first.
void bind(int unit, const Texture& texture);
void unbind(int unit, const Texture& texture);
// An image texture (flip false) or an internal one (flip true).
void bindUnit(int unit, GLuint name, bool flip);
void unbindUnit(int unit, bool flip);

// The renderer's default states, as each frame resets them; blendEquation
// false leaves out the call GL without EXT_blend_minmax lacks.
void resetStates(bool blendEquation);

// The screen effects' state and orthographic space; push saves the enables,
// white sets the current colour.
void beginScreen(double left, double right, double bottom, double top, bool push = true, bool white = true);
void endScreen(bool pop = true);

// Drawing modes "src over" and "opaque", and the reset after either.
void blendSrcOver();
void blendOpaque();
void endBlend();

// One GL_QUADS primitive in white, corners (x0, y0), (x0, y1), (x1, y1),
// (x1, y0) with the texture coordinates in the same order.
void quad(float x0, float y0, float x1, float y1, float s0 = 0.0f, float t0 = 0.0f, float s1 = 1.0f,
          float t1 = 1.0f, float alpha = 1.0f);

// The part of the framebuffer at (x, y) into the texture's origin.
void copyInto(const Texture& destination, int x, int y);

// A feedback blur's area: the destination's size at the viewport origin,
// inside a viewport of the given size.
struct Area {
    int width = 0;
    int height = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
};
void beginFeedback(const Area& area, bool yDown, bool push = true, bool white = true);
void endFeedback(const Area& area, bool pop = true);

struct BlurProgram {
    GLhandleARB object = 0;
    GLint time = -1;
    GLint factor = -1;
    GLint color = -1;
    GLint scale = -1;
    int unit = 0;
};

// The GLSL blur and glow: iterations pairs of passes, horizontal then
// vertical, from the source and then the destination into the destination.
// The glow's first horizontal pass alone sees multiply and the colour.
struct GLSLBlur {
    BlurProgram program;
    float time = 0.0f;
    Texture source;
    Texture destination;
    Area area;
    int iterations = 1;
    bool glow = false;
    float multiply = 1.0f;
    float factor = 1.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
};
void glslBlur(const GLSLBlur& blur);

// The radial and spiral blurs: passes 1, 2, 4 ... up to passes, each a
// grown quad of the last result over the destination's area, centred on
// (0.5 + dx s, 0.5 + dy s) of it, turned by twist s for the spiral.
struct ZoomBlur {
    Texture source;
    Texture destination;
    Area area;
    int passes = 8;
    float dx = 0.0f;
    float dy = 0.0f;
    bool spiral = false;
    float twist = 0.0f;
};
void zoomBlur(const ZoomBlur& zoom);

struct FilterProgram {
    GLhandleARB object = 0;
    GLint time = -1;
    GLint color = -1;
    // The program's own number, -1 for none.
    GLint parameter = -1;
    int unit = 0;
};

// A colour filter's screen pass in "src over": the program over the
// texture on the 640 by 480 screen, y up.
struct ColorFilter {
    FilterProgram program;
    float time = 0.0f;
    Texture texture;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float parameter = 0.0f;
};
void colorFilter(const ColorFilter& filter);

}
