// Each post-processing effect drawn once over a 1024 x 768 viewport with
// 1024 x 768 textures, against the same pass written as raw GL calls (same
// programs, textures and copies), in a hidden window under Xvfb on
// llvmpipe. glFinish ends every iteration on both sides; the time is real
// time, since llvmpipe rasterises on threads of its own.
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/PostEffectsBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line). Each effect E has the pair E and E/raw.

#include "BenchWindow.h"
#include "RawPasses.h"
#include "TestRenderer.h"
#include "core/Resource.h"
#include "params/Variable.h"
#include "efx/Effect.h"
#include "efx/image/BoxBlurEffects.h"
#include "efx/image/ColorFilterEffects.h"
#include "efx/image/DepthEffects.h"
#include "efx/image/DisplacementEffect.h"
#include "efx/image/FilterEffects.h"
#include "efx/image/GLSLBlurEffects.h"
#include "efx/image/NoiseEffects.h"
#include "efx/image/RadialBlurEffects.h"
#include "img/Image.h"
#include "rend/DepthTexture.h"
#include "rend/GLSLProgram.h"
#include "rend/InternalTexture.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures effect classes against hand-written GL passes by registering, before main, two
// benchmarks for each entry of cases(). On first use world() builds the shared context, textures,
// programs and configured effects, and warmWorld() then draws both sides a few times before a
// timing loop starts. The loops call either the effect's draw or the raw function, each followed
// by glFinish. Both sides work on the same textures and programs, so a parameter set on an effect
// has its twin among the literals of the raw pass, and the two must change together. The case name
// ties the parts: it is the key into the effects map and the name of the benchmark.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Ends with the marker line of the fragment part, so appending a fragment source to this text
// gives one complete two-part program. The texture coordinate goes through the texture matrix of
// unit 0, so a change to that matrix reaches the shaders too.
const char* const kVertex = "#vertexprogram\n"
                            "void main()\n"
                            "{\n"
                            "    gl_Position = ftransform();\n"
                            "    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;\n"
                            "}\n"
                            "#fragmentprogram\n";

// The fragment parts of the programs, by program name.
const std::map<std::string, std::string>& fragments()
{
    // The keys are the names the programs are registered under, and some are also given to effects
    // as parameters ("filter.glsl", "blend.glsl"). An empty source means that world() takes the
    // blur source instead. Terms multiplied by 0.0 mention a uniform without changing the colour.
    // Posterize with level 16 turns 0.55 into floor(8.8) / 16 = 0.5; pixelate with size 32 moves u
    // = 0.51 to floor(16.32) / 32 = 0.5, which makes 32 blocks across the picture.
    static const std::map<std::string, std::string> s_fragments = {
        {"blur.glsl", "uniform sampler2D Texture0; uniform float factor; uniform vec3 color; uniform vec2 scale;\n"
                      "void main() { vec2 uv = gl_TexCoord[0].st; vec4 c = texture2D(Texture0, uv) * 0.4\n"
                      " + (texture2D(Texture0, uv + scale) + texture2D(Texture0, uv - scale)) * 0.3;\n"
                      " gl_FragColor = c * factor + vec4(color, 0.0); }\n"},
        {"glow.glsl", ""},
        {"displacement.glsl",
         "uniform sampler2D DisplacementMap; uniform sampler2D Texture; uniform vec2 TexelSize, Offset,\n"
         " DisplacementScale; uniform vec4 Color;\n"
         "void main() { vec2 uv = gl_TexCoord[0].st; vec2 d = texture2D(DisplacementMap, uv).rg * 16.0;\n"
         " gl_FragColor = texture2D(Texture, uv + (d + Offset) * DisplacementScale * TexelSize) * Color; }\n"},
        {"tonemapping.glsl", "uniform sampler2D Texture; uniform vec4 Color;\n"
                             "void main() { vec4 c = texture2D(Texture, gl_TexCoord[0].st);\n"
                             " gl_FragColor = vec4(c.rgb / (c.rgb + vec3(0.5)), c.a) * Color; }\n"},
        {"pixelate.glsl", "uniform sampler2D Texture; uniform vec4 Color; uniform float PixelateSize;\n"
                          "void main() { vec2 uv = floor(gl_TexCoord[0].st * PixelateSize) / PixelateSize;\n"
                          " gl_FragColor = texture2D(Texture, uv) * Color; }\n"},
        {"posterize.glsl", "uniform sampler2D Texture; uniform vec4 Color; uniform float PosterizeLevel;\n"
                           "void main() { vec4 c = texture2D(Texture, gl_TexCoord[0].st);\n"
                           " gl_FragColor = floor(c * PosterizeLevel) / PosterizeLevel * Color; }\n"},
        {"filter.glsl", "uniform sampler2D Texture0; uniform vec4 Color; uniform vec2 TexelSize;\n"
                        "void main() { vec2 uv = gl_TexCoord[0].st;\n"
                        " gl_FragColor = (texture2D(Texture0, uv + TexelSize) - texture2D(Texture0, uv - TexelSize)\n"
                        "  + 0.5) * Color; }\n"},
        {"blend.glsl", "uniform sampler2D Texture0; uniform sampler2D Texture1; uniform vec4 Color;\n"
                       "void main() { vec2 uv = gl_TexCoord[0].st;\n"
                       " gl_FragColor = texture2D(Texture0, uv) * texture2D(Texture1, uv) * Color; }\n"},
        {"dither_average.glsl",
         "uniform sampler2D Texture; uniform vec4 Color; uniform float Treshold; uniform vec2 Size;\n"
         "void main() { vec4 c = texture2D(Texture, gl_TexCoord[0].st);\n"
         " float l = dot(c.rgb, vec3(0.3, 0.59, 0.11)) + Size.x * 0.0;\n"
         " gl_FragColor = vec4(vec3(step(Treshold, l)), 1.0) * Color; }\n"},
        {"dof.glsl", "uniform sampler2D Base; uniform sampler2D Depth; uniform sampler2D Blurred;\n"
                     "uniform float Aperture, FocalLength, PlaneInFocus; uniform vec2 CameraRange;\n"
                     "void main() { vec2 uv = gl_TexCoord[0].st; float z = texture2D(Depth, uv).r;\n"
                     " float blur = clamp(abs(z - PlaneInFocus) * Aperture / FocalLength, 0.0, 1.0);\n"
                     " gl_FragColor = mix(texture2D(Base, uv), texture2D(Blurred, uv), blur)\n"
                     "  + vec4(0.0 * CameraRange.x); }\n"},
        {"ssao.glsl", "uniform sampler2D Base; uniform sampler2D Depth; uniform vec2 CameraRange, ScreenSize;\n"
                      "void main() { vec2 uv = gl_TexCoord[0].st; vec2 d = 1.0 / ScreenSize;\n"
                      " float z = texture2D(Depth, uv).r; float o = 0.0;\n"
                      " o += step(z, texture2D(Depth, uv + vec2(d.x, 0.0)).r);\n"
                      " o += step(z, texture2D(Depth, uv - vec2(d.x, 0.0)).r);\n"
                      " gl_FragColor = texture2D(Base, uv) * (0.5 + 0.25 * o) + vec4(0.0 * CameraRange.x); }\n"},
    };
    return s_fragments;
}

void ensureContext()
{
    BenchWindow::ensureContext(kWidth, kHeight, BenchWindow::kAlphaDepthStencil);
}

// Makes a test picture whose bytes depend on position and seed, so that two seeds give two
// different patterns. The name is set on the image, not on the texture. A current GL context is
// needed by the time the texture is first bound, which world() sees to.
Core::Ref<Rend::TextureImage> imageTexture(const std::string& name, int seed)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->allocate(kWidth, kHeight, Img::PixelFormat::RGBA);
    // Three bytes hold x, y and x + y times the seed, modulo 256, and the lowest byte is 255. With
    // seed 3 the pixel (100, 50) gives 300 & 255 = 44, 150 and 450 & 255 = 194, so the value is
    // 0x2C96C2FF. The casts come before the shifts because a byte of 128 or more shifted left by
    // 24 does not fit a signed int.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image->setPixel(x, y, std::uint32_t((x * seed) & 255) << 24 | std::uint32_t((y * seed) & 255) << 16 |
                                      std::uint32_t(((x + y) * seed) & 255) << 8 | 0xff);
    image->setName(name);
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(image);
    return texture;
}

// Pairs a program with its raw GL handle: the raw passes bind the handle directly, while the
// reference keeps the program object alive and answers lookups by name.
struct Program {
    Core::Ref<Rend::GLSLProgram> program;
    GLhandleARB object = 0;
    // Looked up again on each call, so the raw passes carry the cost of these lookups inside their
    // timed loops.
    GLint location(const char* name) const { return program->getUniformLocation(name); }
};

// The renderer, the textures, the programs and one configured effect of
// each class, made once.
struct World {
    std::unique_ptr<GLTest::TestRenderer> renderer;
    Core::Ref<Rend::TextureImage> picture;
    Core::Ref<Rend::TextureImage> pattern;
    Core::Ref<Rend::InternalTexture> internal;
    Core::Ref<Rend::DepthTexture> depth;
    // Keyed by program name, as in fragments(). The raw passes use at(), which throws
    // std::out_of_range for a name that was not loaded.
    std::map<std::string, Program> programs;
    // Keyed by the case name, which has to match an entry of cases() exactly.
    std::map<std::string, Core::Ref<EFX::Effect>> effects;

    GLuint pictureName() const { return picture->getGLName(); }
    GLuint patternName() const { return pattern->getGLName(); }
    GLuint internalName() const { return internal->getGLName(); }
    GLuint depthName() const { return depth->getGLName(); }
};

// Creates a T and sets its string parameters from name and value pairs; parameters not listed keep
// what the constructor gave them. Each key must name a string parameter of T: the result of find
// is dereferenced directly, and the cast to a reference throws std::bad_cast for a variable of
// another type.
template <class T>
Core::Ref<EFX::Effect> effect(const std::map<std::string, std::string>& strings)
{
    Core::Ref<EFX::Effect> e(new T);
    for (const auto& [name, value] : strings)
        dynamic_cast<Core::StringVariable&>(*e->find(name)).setValue(value);
    return e;
}

// Builds the shared World on the first call and returns the same one afterwards. The order inside
// matters: the context comes before anything that makes GL calls, and the textures and programs
// are registered before the effects that refer to them by name. The World is never deleted, so its
// destructors do not run during static destruction at exit.
World& world()
{
    static World* s_world = [] {
        ensureContext();
        auto* w = new World;
        w->renderer = std::make_unique<GLTest::TestRenderer>();
        w->renderer->setSize(kWidth, kHeight);
        // Called once for the whole run: the draws of the benchmarks follow without another
        // beginFrame between them.
        w->renderer->beginFrame();
        w->picture = imageTexture("picture", 3);
        w->pattern = imageTexture("pattern", 7);
        w->internal = new Rend::InternalTexture;
        w->internal->setName("internal");
        w->internal->setSize(kWidth, kHeight, 8);
        w->depth = new Rend::DepthTexture;
        w->depth->setName("depth");
        w->depth->setSize(kWidth, kHeight);
        Rend::TextureLibrary* library = Rend::TextureLibrary::instance();
        // The effects below name their textures by string, so the textures go into the library
        // first. Binding each one here keeps whatever work a first bind does out of the timed
        // loops, and comes before the raw passes ask for the GL names.
        for (const Core::Ref<Rend::Texture>& t : std::vector<Core::Ref<Rend::Texture>>{
                 w->picture, w->pattern, w->internal, w->depth}) {
            library->add(t);
            t->bind();
            t->unbind();
        }
        for (const auto& [name, fragment] : fragments()) {
            // With an empty fragment the blur source is used, so "glow.glsl" becomes a second
            // program object built from the same text as "blur.glsl". Blur and Glow therefore
            // differ in how the passes are drawn, not in their shader.
            const std::string text = kVertex + (fragment.empty() ? fragments().at("blur.glsl") : fragment);
            Core::Ref<Core::Resource> resource(new Core::Resource);
            // The buffer holds exactly the characters of the text with no terminating zero; the
            // length travels beside it, and ownership moves to the resource.
            std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[text.size()]);
            std::memcpy(bytes.get(), text.data(), text.size());
            resource->setData(std::move(bytes), static_cast<std::uint32_t>(text.size()));
            Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
            program->setName(name);
            program->load(resource);
            w->renderer->addProgram(program);
            // The handle is taken after load, once the source has been handed to the program.
            w->programs[name] = {program, program->getProgramObject()};
        }
        // The feedback effects share one destination, so each run overwrites what the one before
        // left in "internal". That does no harm to the comparison as long as a pass starts from
        // "picture" or from the frame buffer.
        const std::map<std::string, std::string> feedback = {{"Source", "picture"}, {"Destination", "internal"}};
        w->effects["BoxBlur"] = effect<EFX::BoxBlurEffect>(feedback);
        w->effects["CopyTexture"] = effect<EFX::CopyTextureEffect>({{"Destination", "internal"}});
        w->effects["RadialBlur"] = effect<EFX::RadialBlurEffect>(feedback);
        w->effects["SpiralBlur"] = effect<EFX::SpiralBlurEffect>(feedback);
        // The same 90 degrees are written in rawZoom as zoom.twist; changing one alone would make
        // the pair measure different work.
        dynamic_cast<Core::FloatVariable&>(*w->effects["SpiralBlur"]->find("Twist")).setValue(90.0f);
        w->effects["Blur"] = effect<EFX::BlurEffect>(feedback);
        w->effects["Glow"] = effect<EFX::GlowEffect>(feedback);
        w->effects["Displacement"] =
            effect<EFX::DisplacementEffect>({{"Displacement Map", "pattern"}, {"Texture", "picture"}});
        w->effects["Tonemapping"] = effect<EFX::TonemappingEffect>({{"Texture", "picture"}});
        w->effects["Pixelate"] = effect<EFX::PixelateEffect>({{"Texture", "picture"}});
        w->effects["Posterize"] = effect<EFX::PosterizeEffect>({{"Texture", "picture"}});
        w->effects["Filter"] = effect<EFX::FilterEffect>({{"Texture", "picture"}, {"Filter", "filter.glsl"}});
        w->effects["Blend"] =
            effect<EFX::BlendEffect>({{"Base", "picture"}, {"Decal", "pattern"}, {"Blender", "blend.glsl"}});
        w->effects["Noise"] = effect<EFX::NoiseEffect>({{"Noise", "pattern"}});
        w->effects["Dither"] = effect<EFX::DitherEffect>({{"Texture", "picture"}});
        w->effects["Dissolve"] = effect<EFX::DissolveEffect>({{"Texture", "picture"}, {"Pattern", "pattern"}});
        // The pattern plays the part of the blurred picture; rawDepth binds the same texture to
        // its "Blurred" sampler.
        w->effects["DepthOfField"] =
            effect<EFX::DepthOfFieldEffect>({{"Base", "picture"}, {"Depth", "depth"}, {"Blurred", "pattern"}});
        w->effects["SSAO"] = effect<EFX::SSAOEffect>({{"Base", "picture"}, {"Depth", "depth"}});
        return w;
    }();
    return *s_world;
}

// The raw side: the GL calls of the passes, written out.

using namespace RawPasses;

// Every feedback area of these passes is the whole viewport.
constexpr Area kArea{kWidth, kHeight, kWidth, kHeight};

// Describes the copy target for the raw passes. It is marked as Internal, unlike pictureTexture(),
// which leaves the kind at its default.
Texture internalTexture()
{
    Texture texture;
    texture.name = world().internalName();
    texture.kind = Kind::Internal;
    texture.width = kWidth;
    texture.height = kHeight;
    return texture;
}

Texture pictureTexture()
{
    Texture texture;
    texture.name = world().pictureName();
    texture.width = kWidth;
    texture.height = kHeight;
    return texture;
}

// Binds the program and sets "time" to 0, the same time the benchmark gives to draw. The sources
// in fragments() declare no such uniform, and GL ignores a uniform call for location -1. The
// uniform calls that follow in a pass act on the program bound here, so this has to come first.
void useProgram(const Program& p)
{
    glUseProgramObjectARB(p.object);
    glUniform1fARB(p.location("time"), 0.0f);
}

// The colour filters' screen pass: one program over "Texture".
void rawColorFilter(const char* name, const char* parameter, float value)
{
    const Program& p = world().programs.at(name);
    ColorFilter filter;
    // A null parameter name, as tonemapping passes, becomes location -1, which GL ignores when a
    // uniform is set.
    filter.program = {p.object, p.location("time"), p.location("Color"), parameter ? p.location(parameter) : -1,
                      0};
    filter.texture = pictureTexture();
    filter.parameter = value;
    colorFilter(filter);
}

// Copies what has been drawn into the internal texture from its corner at 0, 0. This is what lets
// the next step of a feedback pass read the result of the last one.
void copyBack()
{
    copyInto(internalTexture(), 0, 0);
}

void beginFeedback(bool yDown, bool push = true)
{
    RawPasses::beginFeedback(kArea, yDown, push);
}

// Closes beginFeedback; pop here should match the push given there. rawBoxBlur leaves both at
// true.
void endFeedback(bool pop = true)
{
    RawPasses::endFeedback(kArea, pop);
}

// Sets up one of the two fixed-function units that together average two samples. Unit 0 gives
// vertex colour times texel, which is the plain texel for a white quad. Unit 1 interpolates
// between that result and its own texel with a constant of one half: previous * 0.5 + texel * 0.5,
// so 200 and 100 give 150. Only the RGB combiner is set. The callers pass flip as true for the
// internal texture and false for the picture.
void averagingUnit(int unit, GLuint name, bool flip)
{
    bindUnit(unit, name, flip);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    if (unit == 0) {
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    } else {
        const GLfloat half[] = {0.5f, 0.5f, 0.5f, 0.5f};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
        // GL_INTERPOLATE computes source0 * source2 + source1 * (1 - source2), so source2 has to
        // be the constant set above. Source0 is the output of unit 0, which is why both units must
        // be active for the quad.
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
    }
}

// Draws the whole area with two sets of coordinates: unit 0 runs from 0 to 1, unit 1 from du to 1
// - du and likewise for dv. The second sample is thus inset by du at the left edge, equal at the
// centre and inset by du at the right edge. With du = 8 / 2048 it runs from 0.00390625 to
// 0.99609375, which is four texels in from each side.
void averagingQuad(float du, float dv)
{
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& c : corners) {
        // The coordinates of both units come before glVertex2f, since that call emits the vertex
        // with whatever attributes are current.
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, c[0], c[1]);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, du + c[0] * (1.0f - 2.0f * du), dv + c[1] * (1.0f - 2.0f * dv));
        glVertex2f(c[0] * kWidth, c[1] * kHeight);
    }
    glEnd();
}

// Runs four rounds with i = 1, 2, 4 and 8, each a horizontal and then a vertical average, which
// makes eight quads and eight copies. Only the very first quad reads the picture; the later ones
// read the internal texture that the previous copy filled.
void rawBoxBlur()
{
    World& w = world();
    beginFeedback(false);
    for (int i = 1; i <= 8; i *= 2) {
        const bool first = i == 1;
        averagingUnit(0, first ? w.pictureName() : w.internalName(), !first);
        averagingUnit(1, first ? w.pictureName() : w.internalName(), !first);
        // The inset is i half texels: 1 / 2048 in the first round and 8 / 2048 in the last.
        averagingQuad(float(i) / (2.0f * kWidth), 0.0f);
        unbindUnit(1, !first);
        unbindUnit(0, !first);
        // Has to come before the vertical step, which reads the internal texture; without it that
        // step would average the content from before the horizontal one.
        copyBack();
        averagingUnit(0, w.internalName(), true);
        averagingUnit(1, w.internalName(), true);
        averagingQuad(0.0f, float(i) / (2.0f * kHeight));
        unbindUnit(1, true);
        unbindUnit(0, true);
        copyBack();
    }
    endFeedback();
}

void rawCopy()
{
    copyBack();
}

void rawZoom(bool spiral)
{
    ZoomBlur zoom;
    zoom.source = pictureTexture();
    zoom.destination = internalTexture();
    zoom.area = kArea;
    // "Center" (0.5, 0.5) and "Origin" (0.49, 0.49): the radial blur zooms
    // towards origin - center, the spiral towards center - origin.
    zoom.dx = spiral ? 0.5f - 0.49f : 0.49f - 0.5f;
    // Both points have equal x and y, so one difference serves for both axes: about -0.01 for the
    // radial blur and 0.01 for the spiral.
    zoom.dy = zoom.dx;
    zoom.spiral = spiral;
    zoom.twist = 90.0f;
    zoomBlur(zoom);
}

// One function serves both blurs: the flag picks the program and is passed on to the pass. The
// sampler unit is asked from the program, since the pass must bind the source where "Texture0"
// looks for it.
void rawGLSLBlur(bool glow)
{
    const Program& p = world().programs.at(glow ? "glow.glsl" : "blur.glsl");
    GLSLBlur blur;
    blur.program = {p.object, p.location("time"), p.location("factor"), p.location("color"), p.location("scale"),
                    p.program->getSamplerUnit("Texture0")};
    blur.source = pictureTexture();
    blur.destination = internalTexture();
    blur.area = kArea;
    blur.glow = glow;
    glslBlur(blur);
}

void rawDisplacement()
{
    World& w = world();
    const Program& p = w.programs.at("displacement.glsl");
    beginScreen(0, 640, 0, 480);
    blendSrcOver();
    useProgram(p);
    // The pass draws in a 640 x 480 coordinate system whatever the viewport, and the texel size
    // follows that system, not the 1024 x 768 textures.
    glUniform2fARB(p.location("TexelSize"), 1.0f / 640.0f, 1.0f / 480.0f);
    glUniform2fARB(p.location("Offset"), 0.0f, 0.0f);
    glUniform2fARB(p.location("DisplacementScale"), 1.0f, 1.0f);
    glUniform4fARB(p.location("Color"), 1.0f, 1.0f, 1.0f, 1.0f);
    const int mapUnit = p.program->getSamplerUnit("DisplacementMap");
    const int textureUnit = p.program->getSamplerUnit("Texture");
    bindUnit(mapUnit, w.patternName(), false);
    modulate();
    bindUnit(textureUnit, w.pictureName(), false);
    // Displaced coordinates can leave the range 0 to 1. A map value of 1 shifts u by 16 / 640 =
    // 0.025, so u = 0.99 becomes 1.015 and wraps round to 0.015. The calls act on the unit bound
    // last, so they must stay after the picture's bind.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    modulate();
    quad(0, 0, 640, 480);
    unbindUnit(textureUnit, false);
    unbindUnit(mapUnit, false);
    glUseProgramObjectARB(0);
    endBlend();
    endScreen();
}

void rawFilter()
{
    World& w = world();
    const Program& p = w.programs.at("filter.glsl");
    beginScreen(0, 640, 0, 480);
    // Moves the origin to the middle of the screen, so the quad from -320, -240 to 320, 240 covers
    // the same area as 0, 0 to 640, 480 in the other passes.
    glTranslatef(320.0f, 240.0f, 0.0f);
    blendSrcOver();
    useProgram(p);
    glUniform4fARB(p.location("Color"), 1.0f, 1.0f, 1.0f, 1.0f);
    // A fixed step of 1 / 256, not the size of a real texel: on a 1024 x 768 picture it is 4
    // texels across and 3 down, so the shader's two samples lie 8 and 6 texels apart.
    glUniform2fARB(p.location("TexelSize"), 1.0f / 256.0f, 1.0f / 256.0f);
    bindUnit(0, w.pictureName(), false);
    modulate();
    quad(-320, -240, 320, 240);
    unbindUnit(0, false);
    glUseProgramObjectARB(0);
    endBlend();
    endScreen();
}

// Acts on the texture of the active unit, so it must directly follow that texture's bindUnit. Wrap
// modes are stored in the texture object, and other passes set GL_REPEAT on the same picture and
// pattern; since the benchmarks may run in any order, a pass that depends on a wrap mode sets it
// itself.
void blendTextureSetup()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    modulate();
}

void rawBlend()
{
    World& w = world();
    const Program& p = w.programs.at("blend.glsl");
    beginScreen(0, 640, 0, 480);
    blendSrcOver();
    useProgram(p);
    glUniform4fARB(p.location("Color"), 1.0f, 1.0f, 1.0f, 1.0f);
    // Both textures go to the units their samplers refer to; swapping the names would bind them to
    // each other's sampler.
    const int base = p.program->getSamplerUnit("Texture0");
    const int decal = p.program->getSamplerUnit("Texture1");
    bindUnit(base, w.pictureName(), false);
    blendTextureSetup();
    bindUnit(decal, w.patternName(), false);
    blendTextureSetup();
    quad(0, 0, 640, 480);
    unbindUnit(decal, false);
    unbindUnit(base, false);
    glUseProgramObjectARB(0);
    endBlend();
    endScreen();
}

void rawNoise()
{
    World& w = world();
    // The last two arguments are 480, 0 here and in rawDissolve, where the passes with a program
    // above and below give 0, 480.
    beginScreen(0, 640, 480, 0);
    blendSrcOver();
    bindUnit(0, w.patternName(), false);
    modulate();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    quad(0, 0, 640, 480);
    unbindUnit(0, false);
    endBlend();
    endScreen();
}

void rawDither()
{
    World& w = world();
    const Program& p = w.programs.at("dither_average.glsl");
    // The false here is repeated in endScreen(false) at the end; the two belong together, as the
    // default values do in the other passes.
    beginScreen(0, 640, 0, 480, false);
    glTranslatef(320.0f, 240.0f, 0.0f);
    blendSrcOver();
    useProgram(p);
    glUniform4fARB(p.location("Color"), 1.0f, 1.0f, 1.0f, 1.0f);
    // The spelling must match the uniform in the shader source. The shader turns a luminance of at
    // least 0.5 white and anything lower black: the weights 0.3, 0.59 and 0.11 add up to 1, so a
    // grey of 0.6 becomes white and one of 0.4 black.
    glUniform1fARB(p.location("Treshold"), 0.5f);
    bindUnit(p.program->getSamplerUnit("Texture"), w.pictureName(), false);
    glUniform2fARB(p.location("Size"), 1.0f / kWidth, 1.0f / kHeight);
    quad(-320, -240, 320, 240);
    unbindUnit(p.program->getSamplerUnit("Texture"), false);
    glUseProgramObjectARB(0);
    // Texture calls act on the active unit, so the pass leaves unit 0 selected for the code that
    // follows.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    endBlend();
    endScreen(false);
}

// Works without a program: unit 0 supplies the picture's colour, unit 1 passes that colour on and
// replaces the alpha with the pattern's, and the alpha test then decides for each fragment whether
// it is drawn. The environment calls apply to the active unit, so each group has to stay behind
// its own bindUnit.
void rawDissolve()
{
    World& w = world();
    beginScreen(0, 640, 480, 0, true, false);
    bindUnit(0, w.pictureName(), false);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    bindUnit(1, w.patternName(), false);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    // Keeps fragments whose alpha is at most 0.5: a pattern alpha of 0.3 lets the picture through,
    // one of 0.8 drops the fragment.
    glAlphaFunc(GL_LEQUAL, 0.5f);
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& c : corners) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, c[0], c[1]);
        // Unit 1 needs coordinates of its own; without them it would use one constant coordinate
        // over the whole quad.
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, c[0], c[1]);
        glVertex2f(c[0] * 640.0f, c[1] * 480.0f);
    }
    glEnd();
    unbindUnit(1, false);
    unbindUnit(0, false);
    endScreen();
}

// Depth of field and ambient occlusion: opaque, textures by sampler, the
// depth read as plain values.
void rawDepth(bool dof)
{
    World& w = world();
    const Program& p = w.programs.at(dof ? "dof.glsl" : "ssao.glsl");
    beginScreen(0, 640, 0, 480);
    blendOpaque();
    useProgram(p);
    if (dof) {
        // With these values the shader's blur is abs(z - 0.1) * 1 / 0.1, clamped to 1: a depth of
        // 0.15 mixes the two pictures half and half, and from 0.2 on only the blurred one shows.
        glUniform1fARB(p.location("Aperture"), 1.0f);
        glUniform1fARB(p.location("FocalLength"), 0.1f);
        glUniform1fARB(p.location("PlaneInFocus"), 0.1f);
    }
    glUniform2fARB(p.location("CameraRange"), 1.0f, 256.0f);
    if (!dof)
        glUniform2fARB(p.location("ScreenSize"), 1024.0f, 1024.0f);
    const int base = p.program->getSamplerUnit("Base");
    const int depth = p.program->getSamplerUnit("Depth");
    bindUnit(base, w.pictureName(), false);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The depth texture's own bind sets comparison, which the pass turns off.
    bindUnit(depth, w.depthName(), false);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With comparison on, a lookup returns the result of a depth test instead of the stored depth.
    // The shaders read the red channel as the depth itself, so this must be in force before the
    // quad is drawn.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Stays -1 for ambient occlusion, which has no third texture; the unbind below is guarded by
    // the same condition as the bind.
    int blurred = -1;
    if (dof) {
        blurred = p.program->getSamplerUnit("Blurred");
        bindUnit(blurred, w.patternName(), false);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    quad(0, 0, 640, 480);
    if (dof)
        unbindUnit(blurred, false);
    // The unit is selected first, and the compare mode is set before binding 0, because the
    // parameter goes to whichever texture is bound; after the bind it would reach the default
    // texture instead.
    glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + depth));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_NONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    unbindUnit(base, false);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glUseProgramObjectARB(0);
    endBlend();
    endScreen();
}

// One pair of benchmarks: the name finds the effect in World::effects, and raw draws the same pass
// by hand.
struct Case {
    const char* name;
    std::function<void()> raw;
};

const std::vector<Case>& cases()
{
    // A new effect needs an entry here and one of the same name in world(); a name missing there
    // makes at() throw std::out_of_range during the warm-up.
    static const std::vector<Case> s_cases = {
        {"BoxBlur", rawBoxBlur},
        {"CopyTexture", rawCopy},
        {"RadialBlur", [] { rawZoom(false); }},
        {"SpiralBlur", [] { rawZoom(true); }},
        {"Blur", [] { rawGLSLBlur(false); }},
        {"Glow", [] { rawGLSLBlur(true); }},
        {"Displacement", rawDisplacement},
        {"Tonemapping", [] { rawColorFilter("tonemapping.glsl", nullptr, 0.0f); }},
        {"Pixelate", [] { rawColorFilter("pixelate.glsl", "PixelateSize", 32.0f); }},
        {"Posterize", [] { rawColorFilter("posterize.glsl", "PosterizeLevel", 16.0f); }},
        {"Filter", rawFilter},
        {"Blend", rawBlend},
        {"Noise", rawNoise},
        {"Dither", rawDither},
        {"Dissolve", rawDissolve},
        {"DepthOfField", [] { rawDepth(true); }},
        {"SSAO", [] { rawDepth(false); }},
    };
    return s_cases;
}

// Mesa builds a shader variant for each new combination of program and
// state at its first draw: every pass runs a few times before any timing.
World& warmWorld()
{
    // The static makes this run once, in whichever benchmark starts first and before its timing
    // loop. It draws both sides of all the cases, not only the one about to be timed, because
    // random interleaving can start with any of them.
    static const bool s_warm = [] {
        World& w = world();
        for (int round = 0; round < 3; ++round)
            for (const Case& c : cases()) {
                w.effects.at(c.name)->draw(*w.renderer, 0.0f);
                c.raw();
            }
        // Waits for the queued warm-up draws, so that none of them is still running when the first
        // timing begins.
        glFinish();
        return true;
    }();
    (void)s_warm;
    return world();
}

// Runs during static initialisation, before main, and only registers: no window or GL call is
// needed until a benchmark body calls warmWorld(). It reads cases(), whose table is built on first
// call, so it does not depend on the order of other globals.
const bool s_registered = [] {
    for (const Case& c : cases()) {
        const std::string name = c.name;
        // The name is captured by value because the local string is gone by the time the benchmark
        // runs.
        benchmark::RegisterBenchmark(name.c_str(), [name](benchmark::State& state) {
            World& w = warmWorld();
            EFX::Effect& effect = *w.effects.at(name);
            for (auto _ : state) {
                // The effect is looked up before the loop, so an iteration times only the draw and
                // the wait for it to finish.
                effect.draw(*w.renderer, 0.0f);
                glFinish();
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.1);
        const std::function<void()> raw = c.raw;
        benchmark::RegisterBenchmark((name + "/raw").c_str(), [raw](benchmark::State& state) {
            warmWorld();
            for (auto _ : state) {
                raw();
                glFinish();
            }
        })->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.1);
    }
    return true;
}();

}
