#pragma once

#include "core/Ref.h"
#include "math/Vector2.h"
#include "math/Vector4.h"
#include "rend/GLSLProgram.h"
#include "rend/Texture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Core {
class VariableMap;
}

namespace Rend {
class Renderer;
}

namespace EFX {

// The renderer's texture units are 0 to 7; any other number is no unit.
bool isTextureUnit(int unit);

// The process-wide renderer's program of that name when it is a GLSL
// program; empty without a renderer, for an unknown name or another kind.
Core::Ref<Rend::GLSLProgram> findGLSLProgram(const std::string& name);
Core::Ref<Rend::GLSLProgram> findGLSLProgram(const Rend::Renderer& renderer, const std::string& name);
// Whether GL_ARB_shader_objects, GL_ARB_vertex_shader and GL_ARB_fragment_shader are all present.
bool hasGLSLExtensions();

// The texture library's texture named by the string variable at time 0;
// empty when none answers to it.
Core::Ref<Rend::Texture> findTextureNamedBy(Core::VariableMap& map, const char* variable);

// glOrtho's left, right, bottom and top of a pass.
struct ScreenSpace {
    float left;
    float right;
    float bottom;
    float top;
};
// The 640 by 480 space of the screen effects, y up or y down.
constexpr ScreenSpace kScreenYUp{0.0f, 640.0f, 0.0f, 480.0f};
constexpr ScreenSpace kScreenYDown{0.0f, 640.0f, 480.0f, 0.0f};

// What a pass sets on the active unit after binding a texture there, in
// this order; it is set also when the texture could not be bound, so that
// it reaches whatever the active unit holds.
namespace TextureSetup {
// GL_TEXTURE_COMPARE_MODE GL_NONE on GL_TEXTURE_2D: depth as plain values.
constexpr unsigned kCompareNone = 1u << 0;
// Wrap S and T of GL_TEXTURE_2D.
constexpr unsigned kClampToEdge = 1u << 1;
constexpr unsigned kRepeat = 1u << 2;
// Wrap S and T GL_REPEAT on the texture's own target.
constexpr unsigned kRepeatOwnTarget = 1u << 3;
// Environment GL_MODULATE and texture-coordinate generation off.
constexpr unsigned kModulate = 1u << 4;
}

struct ScreenTexture {
    enum class Binding {
        // The unit the pass's program gives the sampler; none is skipped.
        ProgramUnit,
        // Rend::Renderer::bindTextureToSampler with the sampler's name.
        RendererSampler,
        // A fixed unit.
        Unit,
    };

    Core::Ref<Rend::Texture> texture;
    Binding binding = Binding::ProgramUnit;
    std::string sampler;
    int unit = 0;
    unsigned setup = 0;
    // Any further environment of the unit, after the setup bits.
    void (*environment)() = nullptr;
};

// One GL_QUADS primitive, corners (x0, y0), (x0, y1), (x1, y1), (x1, y0)
// with the texture coordinates (s0, t0) to (s1, t1) in the same order.
struct ScreenQuad {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 640.0f;
    float y1 = 480.0f;
    float s0 = 0.0f;
    float t0 = 0.0f;
    float s1 = 1.0f;
    float t1 = 1.0f;
    Math::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    // The coordinates go to units 0 and 1 (glMultiTexCoord2fARB).
    bool bothUnits = false;
};
// The rectangle rw by rh centred on the origin, showing the whole texture.
ScreenQuad centredQuad(float halfWidth, float halfHeight);

// The drawing of the screen effects: state saved and set, the orthographic
// space, the drawing mode, the program, the textures, the quad once or in
// the mode's two passes, then everything undone in reverse.
struct ScreenPass {
    ScreenSpace space = kScreenYUp;
    // false: nothing is pushed, and the end leaves lighting off and the
    // depth test and culling on, the renderer's defaults.
    bool saveEnables = true;
    // The current colour set to white with the state.
    bool whiteColour = true;
    // A translation of the model-view matrix, for rectangles placed in the space.
    bool translate = false;
    Math::Vector2 origin;
    // Without blend the blend state is left as earlier drawing left it.
    bool blend = true;
    std::int32_t drawMode = 1;
    // false: drawn once whatever the mode.
    bool twoPasses = true;
    // Empty for a fixed-function pass.
    Core::Ref<Rend::GLSLProgram> program;
    // The program's "Color", set with it current before the uniforms; in a
    // drawing mode that blends premultiplied colour, multiplied by its alpha
    // first, as the fixed-function draws' colours are.
    std::optional<Math::Vector4> programColour;
    // Set with the program current, before the textures and after them.
    std::function<void(Rend::GLSLProgram&)> uniforms;
    std::function<void(Rend::GLSLProgram&)> uniformsAfterTextures;
    // Bound in order, unbound in reverse.
    std::vector<ScreenTexture> textures;
    // Last thing before the quad.
    std::function<void()> beforeDraw;
    // Unit 0 made active after the program is released.
    bool activateUnit0 = false;
    // In a y-up space the quad's t follows the rows of the texture at this
    // index, so that its picture shows the right way up whatever its kind;
    // each texture's unit gets the texture matrix that maps those
    // coordinates onto that texture's own rows (identity where they agree),
    // and identity again after the pass.
    std::size_t picture = 0;
    ScreenQuad quad;
};

void drawScreenPass(Rend::Renderer& renderer, const ScreenPass& pass);

// Parts of the pass for the effects that draw otherwise.
void setTextureSetup(unsigned setup, const Rend::Texture* texture);
void drawQuad(const ScreenQuad& quad);

}
