// The renderer's half of the render states: the index tables and one apply
// operation per kind, the texture environment, and the reset to defaults.
#include "rend/Renderer.h"

#include "rend/GLSLProgram.h"
#include "rend/RendererStates.h"

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <iterator>

namespace Rend {

// One default per StateKind, indexed by the kind's number and static, so the renderers share one
// set. resetStates reads it through defaultOf, which relies on each slot holding an object of its
// kind's own class.
std::array<Core::Ref<State>, kStateKindCount> Renderer::defaultStates;

namespace {

// Index tables: stored indices select an entry; an index outside its table
// skips the call it would feed. The named ones give the tools their words.
struct Named {
    // Handed to GL as it stands once the index has passed inTable.
    GLenum value;
    // Null for an entry that has no word to offer: the "no equation" entry of kBlendEquation is
    // one, and stateNames leaves it out.
    const char* name;
};

// Position is meaning here: stored states hold the index, so moving an entry changes what they
// draw. The order is not that of kDepthCompare: index 2 is "equal" here and "lequal" there.
constexpr Named kAlphaCompare[] = {{GL_NEVER, "never"},     {GL_LESS, "less"},         {GL_EQUAL, "equal"},
                                   {GL_LEQUAL, "lequal"},   {GL_GREATER, "greater"},   {GL_NOTEQUAL, "notequal"},
                                   {GL_GEQUAL, "gequal"},   {GL_ALWAYS, "always"}};
// Serves the stencil comparison as well as the depth one, so a change of order reaches both
// applyZBufferState and applyStencilState.
constexpr Named kDepthCompare[] = {{GL_NEVER, "never"},     {GL_LESS, "less"},         {GL_LEQUAL, "lequal"},
                                   {GL_GREATER, "greater"}, {GL_GEQUAL, "gequal"},     {GL_EQUAL, "equal"},
                                   {GL_NOTEQUAL, "notequal"}, {GL_ALWAYS, "always"}};
// Source and destination indices are not interchangeable. Index 2 is dst_color here but src_color
// for the destination, and src_alpha_saturate at 8 moves the constants up by one: constant_color
// is 9 here and 8 there.
constexpr Named kBlendSource[] = {{GL_ZERO, "zero"},
                                  {GL_ONE, "one"},
                                  {GL_DST_COLOR, "dst_color"},
                                  {GL_ONE_MINUS_DST_COLOR, "one_minus_dst_color"},
                                  {GL_SRC_ALPHA, "src_alpha"},
                                  {GL_ONE_MINUS_SRC_ALPHA, "one_minus_src_alpha"},
                                  {GL_DST_ALPHA, "dst_alpha"},
                                  {GL_ONE_MINUS_DST_ALPHA, "one_minus_dst_alpha"},
                                  {GL_SRC_ALPHA_SATURATE, "src_alpha_saturate"},
                                  {GL_CONSTANT_COLOR, "constant_color"},
                                  {GL_ONE_MINUS_CONSTANT_COLOR, "one_minus_constant_color"},
                                  {GL_CONSTANT_ALPHA, "constant_alpha"},
                                  {GL_ONE_MINUS_CONSTANT_ALPHA, "one_minus_constant_alpha"}};
constexpr Named kBlendDestination[] = {{GL_ZERO, "zero"},
                                       {GL_ONE, "one"},
                                       {GL_SRC_COLOR, "src_color"},
                                       {GL_ONE_MINUS_SRC_COLOR, "one_minus_src_color"},
                                       {GL_SRC_ALPHA, "src_alpha"},
                                       {GL_ONE_MINUS_SRC_ALPHA, "one_minus_src_alpha"},
                                       {GL_DST_ALPHA, "dst_alpha"},
                                       {GL_ONE_MINUS_DST_ALPHA, "one_minus_dst_alpha"},
                                       {GL_CONSTANT_COLOR, "constant_color"},
                                       {GL_ONE_MINUS_CONSTANT_COLOR, "one_minus_constant_color"},
                                       {GL_CONSTANT_ALPHA, "constant_alpha"},
                                       {GL_ONE_MINUS_CONSTANT_ALPHA, "one_minus_constant_alpha"}};
// Entry 0 is no equation.
constexpr Named kBlendEquation[] = {{0, nullptr},
                                    {GL_FUNC_ADD, "add"},
                                    {GL_MIN, "min"},
                                    {GL_MAX, "max"},
                                    {GL_FUNC_SUBTRACT, "subtract"},
                                    {GL_FUNC_REVERSE_SUBTRACT, "reverse_subtract"}};
// Back comes first here, while kFace starts with front: index 0 culls back faces in a cull state
// but names the front face in a material or polygon state.
constexpr Named kCullFace[] = {{GL_BACK, "back"}, {GL_FRONT, "front"}, {GL_FRONT_AND_BACK, "both"}};
constexpr Named kFrontFace[] = {{GL_CW, "cw"}, {GL_CCW, "ccw"}};
constexpr GLenum kFogMode[] = {GL_LINEAR, GL_EXP, GL_EXP2};
constexpr GLenum kFogHint[] = {GL_FASTEST, GL_NICEST};
// The order differs from that of GL's own values, so an index cannot be turned into an operation
// by adding it to GL_CLEAR; it has to go through the table.
constexpr GLenum kLogicOperation[] = {GL_CLEAR, GL_SET, GL_COPY, GL_COPY_INVERTED, GL_NOOP, GL_INVERT,
                                      GL_AND, GL_NAND, GL_OR, GL_NOR, GL_XOR, GL_EQUIV,
                                      GL_AND_REVERSE, GL_AND_INVERTED, GL_OR_REVERSE, GL_OR_INVERTED};
// Entry 0: the material colours are set directly.
constexpr Named kColorMaterial[] = {{0, "none"},
                                    {GL_AMBIENT, "ambient"},
                                    {GL_DIFFUSE, "diffuse"},
                                    {GL_SPECULAR, "specular"},
                                    {GL_AMBIENT_AND_DIFFUSE, "ambient_diffuse"}};
constexpr Named kFace[] = {{GL_FRONT, "front"}, {GL_BACK, "back"}, {GL_FRONT_AND_BACK, "both"}};
constexpr GLenum kPolygonMode[] = {GL_POINT, GL_LINE, GL_FILL};
constexpr GLenum kShadeModel[] = {GL_FLAT, GL_SMOOTH};
constexpr GLenum kStencilOperation[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                        GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The sizes are pinned because stored indices depend on them: an entry added or dropped by
// accident stops the build. Two swapped entries would still pass, so order has to be kept by hand.
static_assert(std::size(kAlphaCompare) == 8 && std::size(kDepthCompare) == 8);
static_assert(std::size(kBlendSource) == 13 && std::size(kBlendDestination) == 12);
static_assert(std::size(kBlendEquation) == 6 && std::size(kCullFace) == 3 && std::size(kFrontFace) == 2);
static_assert(std::size(kFogMode) == 3 && std::size(kFogHint) == 2 && std::size(kLogicOperation) == 16);
static_assert(std::size(kColorMaterial) == 5 && std::size(kFace) == 3 && std::size(kPolygonMode) == 3);
static_assert(std::size(kShadeModel) == 2 && std::size(kStencilOperation) == 8);

constexpr Named kEnvMode[] = {{GL_REPLACE, "replace"}, {GL_DECAL, "decal"}, {GL_MODULATE, "modulate"},
                              {GL_BLEND, "blend"},     {GL_ADD, "add"},     {GL_COMBINE_ARB, "combine"}};
constexpr GLenum kCombineFunction[] = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED_ARB,
                                       GL_SUBTRACT_ARB, GL_INTERPOLATE_ARB, GL_DOT3_RGB_EXT,
                                       GL_DOT3_RGBA_EXT};
// Index 0 is the unit's own texture and 1 to 8 name units 0 to 7, so unit n is index n + 1: index
// 3 reads GL_TEXTURE2_ARB.
constexpr GLenum kCombineSource[] = {GL_TEXTURE, GL_TEXTURE0_ARB, GL_TEXTURE1_ARB, GL_TEXTURE2_ARB,
                                     GL_TEXTURE3_ARB, GL_TEXTURE4_ARB, GL_TEXTURE5_ARB, GL_TEXTURE6_ARB,
                                     GL_TEXTURE7_ARB, GL_PRIMARY_COLOR_ARB, GL_CONSTANT_ARB,
                                     GL_PREVIOUS_ARB};
constexpr GLenum kCombineOperand[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA};
// Plain factors, not GL names: index 2 means a scale of 4.
constexpr GLint kCombineScale[] = {1, 2, 4};
static_assert(std::size(kEnvMode) == 6 && std::size(kCombineFunction) == 8);
static_assert(std::size(kCombineSource) == 12 && std::size(kCombineOperand) == 4 && std::size(kCombineScale) == 3);

// These two are positions in kEnvMode, where entry 3 is GL_BLEND and entry 5 is GL_COMBINE_ARB.
// applyTextureEnv compares the stored mode with them, so they must move along with the table.
constexpr int kEnvModeBlend = 3;
constexpr int kEnvModeCombine = 5;

// The gate before each entry call on a stored index. For a table of 8, indices 0 to 7 pass, while
// -1 and 8 fail and the caller leaves out the GL call.
template <class T, std::size_t N>
bool inTable(const T (&)[N], std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N;
}

// Does no range check of its own: the caller must have had true from inTable for the same table
// and index, otherwise this reads outside the array.
template <class T, std::size_t N>
T entry(const T (&table)[N], std::int32_t index)
{
    return table[static_cast<std::size_t>(index)];
}

// Overload resolution prefers this one for Named tables because it is the more specialized, so
// callers get the GL value and not the pair with its name.
template <std::size_t N>
GLenum entry(const Named (&table)[N], std::int32_t index)
{
    return table[static_cast<std::size_t>(index)].value;
}

// True when at least one of the bits is set, not when all are. That matters for a value of several
// bits: one bit in common is enough.
bool maskHas(std::uint32_t mask, std::uint32_t bits)
{
    return (mask & bits) != 0;
}

// The kind's number is the shift, so a kind must stay below 32 to have a bit in the 32-bit mask:
// kind 3 gives 8.
constexpr std::uint32_t bitOf(StateKind kind)
{
    return 1u << static_cast<std::uint32_t>(kind);
}

void color4(const Math::Vector4& c)
{
    glColor4f(c.x, c.y, c.z, c.w);
}

// The GL calls ending in v read four consecutive floats. Copying by name gives them that without
// relying on how Vector4 lays out its members.
void vector4fv(const Math::Vector4& v, float out[4])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

// One wrap mode of an axis: the lowest set bit among the axis's own bits,
// by the order of the modes; none set gives no call.
struct WrapMode {
    // The flag of this mode on each axis. A 0 means the mode cannot be chosen on that axis, since
    // masking the flags with 0 never matches.
    std::uint16_t s, t, r;
    GLenum value;
    // A function and not a value, because the table is built at compile time while GLEW learns the
    // extensions only once a context exists.
    bool (*available)();
    // Null keeps the mode out of the list that wrapNames builds; sendWrap still honours its flag.
    const char* name;
};

// For modes that need no extension, so sendWrap can call available without a null test.
bool always() { return true; }
bool borderClamp() { return GLEW_ARB_texture_border_clamp != 0; }
bool edgeClamp() { return GLEW_EXT_texture_edge_clamp != 0 || GLEW_SGIS_texture_edge_clamp != 0; }
bool mirrorOnce() { return GLEW_ATI_texture_mirror_once != 0; }

// The search in sendWrap takes the first match, so order is precedence: flags with both kClampS
// and kRepeatS set give GL_CLAMP on S.
constexpr WrapMode kWrapModes[] = {
    {TextureEnv::kClampS, TextureEnv::kClampT, TextureEnv::kClampR, GL_CLAMP, always, "clamp"},
    {TextureEnv::kRepeatS, TextureEnv::kRepeatT, TextureEnv::kRepeatR, GL_REPEAT, always, "repeat"},
    {TextureEnv::kClampToBorderS, TextureEnv::kClampToBorderT, TextureEnv::kClampToBorderR,
     GL_CLAMP_TO_BORDER_ARB, borderClamp, "border"},
    {TextureEnv::kClampToEdgeS, TextureEnv::kClampToEdgeT, TextureEnv::kClampToEdgeR, GL_CLAMP_TO_EDGE,
     edgeClamp, "edge"},
    {TextureEnv::kMirrorOnceS, TextureEnv::kMirrorOnceT, TextureEnv::kMirrorOnceR, GL_MIRROR_CLAMP_ATI,
     mirrorOnce, "mirror"},
    // Of S alone: no word sets it on both axes.
    {TextureEnv::kMirrorOnceToEdgeS, 0, 0, GL_MIRROR_CLAMP_TO_EDGE_ATI, mirrorOnce, nullptr},
};

// The member pointer picks which column of kWrapModes to test, so one loop serves three axes. The
// setting goes into the texture bound to target on the active unit and stays with it, so the
// texture must be bound first.
void sendWrap(GLenum target, GLenum parameter, std::uint16_t flags, std::uint16_t WrapMode::*axis)
{
    for (const WrapMode& mode : kWrapModes) {
        if ((flags & mode.*axis) != 0) {
            // A mode the driver lacks becomes GL_CLAMP and ends the search; it is not skipped in
            // favour of a later flag. With kClampToEdgeS set and neither edge clamp extension
            // present, S gets GL_CLAMP.
            glTexParameteri(target, parameter, static_cast<GLint>(mode.available() ? mode.value : GL_CLAMP));
            return;
        }
    }
}

void setTexGen(std::initializer_list<GLenum> coordinates, GLint mode)
{
    for (GLenum coordinate : coordinates)
        glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, mode);
}

void enableAll(std::initializer_list<GLenum> capabilities)
{
    for (GLenum capability : capabilities)
        glEnable(capability);
}

void disableAll(std::initializer_list<GLenum> capabilities)
{
    for (GLenum capability : capabilities)
        glDisable(capability);
}

// GL multiplies eye planes by the inverse of the modelview matrix current at this call, so for
// GL_EYE_PLANE the result depends on the transform loaded now. Object planes are stored as given.
void setPlanes(GLenum plane, const TextureEnv& env)
{
    const Math::Vector4 planes[] = {env.getPlaneS(), env.getPlaneT(), env.getPlaneR(), env.getPlaneQ()};
    const GLenum coordinates[] = {GL_S, GL_T, GL_R, GL_Q};
    for (std::size_t i = 0; i < 4; ++i) {
        float values[4];
        vector4fv(planes[i], values);
        glTexGenfv(coordinates[i], plane, values);
    }
}

}

void Renderer::applyAlphaState(const AlphaState* state)
{
    // A kind masked out, or a null state, makes no GL call here, so whatever was set before stays
    // in force. The other apply methods start with the same test, but applyCullState answers it
    // with a reset.
    if (!maskHas(m_stateMask, bitOf(StateKind::Alpha)) || !state)
        return;
    if (state->isEnabled()) {
        glEnable(GL_ALPHA_TEST);
        if (inTable(kAlphaCompare, state->getCompareFunction()))
            glAlphaFunc(entry(kAlphaCompare, state->getCompareFunction()), state->getReference());
    } else {
        glDisable(GL_ALPHA_TEST);
        // Goes back to GL's initial function, which passes each fragment. If the next state
        // enables the test with an index outside the table, nothing is discarded.
        glAlphaFunc(GL_ALWAYS, 0.0f);
    }
}

void Renderer::applyBlendState(const BlendState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::Blend)) || !state)
        return;
    if (!state->isEnabled()) {
        if (GLEW_EXT_blend_minmax)
            glBlendEquationEXT(GL_FUNC_ADD);
        // Ordinary transparency is left behind as the function even though blending goes off. An
        // enabled state whose factors are outside their tables then blends that way instead of
        // with the factors of some earlier state.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // Equation 0 is no equation: GL would refuse it and keep the current one.
    if (GLEW_EXT_blend_minmax && inTable(kBlendEquation, state->getEquation()) && state->getEquation() != 0)
        glBlendEquationEXT(entry(kBlendEquation, state->getEquation()));
    // Both factors travel in one call, so one bad index drops the pair: source 9 with destination
    // 12 sends nothing, since the destination table ends at 11.
    const bool colorInTable = inTable(kBlendSource, state->getSourceColor())
        && inTable(kBlendDestination, state->getDestinationColor());
    // Without the extension a separate state falls through to the plain call, and its colour
    // factors serve alpha too. With the extension, an alpha index outside its table sends nothing
    // at all; there is no fallback to the colour pair.
    if (state->isSeparate() && GLEW_EXT_blend_func_separate) {
        if (colorInTable && inTable(kBlendSource, state->getSourceAlpha())
            && inTable(kBlendDestination, state->getDestinationAlpha()))
            glBlendFuncSeparateEXT(entry(kBlendSource, state->getSourceColor()),
                                   entry(kBlendDestination, state->getDestinationColor()),
                                   entry(kBlendSource, state->getSourceAlpha()),
                                   entry(kBlendDestination, state->getDestinationAlpha()));
    } else if (colorInTable) {
        glBlendFunc(entry(kBlendSource, state->getSourceColor()),
                    entry(kBlendDestination, state->getDestinationColor()));
    }
}

// Counter-clockwise front faces, back faces chosen, one-sided lighting and culling off are GL's
// own initial values.
void Renderer::resetCulling()
{
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDisable(GL_CULL_FACE);
}

void Renderer::applyCullState(const CullState* state)
{
    // Culling differs from the other kinds: masked out or null means back to the defaults, not
    // hands off, so an earlier cull state cannot linger.
    if (!maskHas(m_stateMask, bitOf(StateKind::Cull)) || !state) {
        resetCulling();
        return;
    }
    if (state->isEnabled())
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, state->isTwoSidedLighting() ? 1 : 0);
    // Sent even when culling is off, because the winding also decides which side two-sided
    // lighting takes a polygon to show.
    if (inTable(kFrontFace, state->getFrontFace()))
        glFrontFace(entry(kFrontFace, state->getFrontFace()));
    if (inTable(kCullFace, state->getCullFace()))
        glCullFace(entry(kCullFace, state->getCullFace()));
}

void Renderer::applyDitherState(const DitherState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::Dither)) || !state)
        return;
    if (state->isEnabled())
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
}

void Renderer::applyFogState(const FogState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::Fog)) || !state)
        return;
    if (!state->isEnabled()) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    if (inTable(kFogMode, state->getMode()))
        glFogi(GL_FOG_MODE, static_cast<GLint>(entry(kFogMode, state->getMode())));
    // Density counts for the two exponential modes, start and end for the linear one. Sending the
    // three regardless of mode keeps values of an earlier fog state from surviving a change of
    // mode.
    glFogf(GL_FOG_DENSITY, state->getDensity());
    glFogf(GL_FOG_START, state->getStart());
    glFogf(GL_FOG_END, state->getEnd());
    float color[4];
    vector4fv(state->getColor(), color);
    glFogfv(GL_FOG_COLOR, color);
    if (inTable(kFogHint, state->getHint()))
        glHint(GL_FOG_HINT, entry(kFogHint, state->getHint()));
}

void Renderer::applyLogicOpState(const LogicOpState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::LogicOp)) || !state)
        return;
    if (!state->isEnabled()) {
        glDisable(GL_COLOR_LOGIC_OP);
        return;
    }
    // While this is on, GL applies the logic operation in place of blending, whatever
    // applyBlendState has set.
    glEnable(GL_COLOR_LOGIC_OP);
    if (inTable(kLogicOperation, state->getOperation()))
        glLogicOp(entry(kLogicOperation, state->getOperation()));
}

void Renderer::applyMaterialState(const MaterialState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::Material)) || !state)
        return;
    // glColorMaterial comes before the enable: while colour material is on,
    // changing the tracked parameter would first copy the current colour
    // into the one tracked before.
    if (!state->isEnabled()) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        // With tracking on, this colour becomes the ambient and diffuse material of both faces. It
        // is also the current colour, which is what unlit geometry is drawn with.
        color4(state->getDiffuse());
        return;
    }
    const bool faceInTable = inTable(kFace, state->getFace());
    // Tracking path: the diffuse colour feeds whichever parameter is tracked, and the state's
    // ambient, specular, emission and shininess are not sent. With a face or index outside its
    // table, tracking is still enabled, on the parameter chosen before.
    if (state->getColorMaterial() != 0) {
        if (faceInTable && inTable(kColorMaterial, state->getColorMaterial()))
            glColorMaterial(entry(kFace, state->getFace()), entry(kColorMaterial, state->getColorMaterial()));
        glEnable(GL_COLOR_MATERIAL);
        color4(state->getDiffuse());
        return;
    }
    // Must come before the glMaterialfv calls: while tracking is on, GL ignores values given for
    // the tracked parameter. The current colour is left alone on this path.
    glDisable(GL_COLOR_MATERIAL);
    if (!faceInTable)
        return;
    const GLenum face = entry(kFace, state->getFace());
    const std::pair<GLenum, Math::Vector4> colors[] = {{GL_AMBIENT, state->getAmbient()},
                                                       {GL_DIFFUSE, state->getDiffuse()},
                                                       {GL_SPECULAR, state->getSpecular()},
                                                       {GL_EMISSION, state->getEmission()}};
    for (const auto& [parameter, value] : colors) {
        float values[4];
        vector4fv(value, values);
        glMaterialfv(face, parameter, values);
    }
    // A single number, so it stays out of the loop of four-component colours. GL accepts 0 to 128
    // and refuses anything else, keeping the old value.
    glMaterialf(face, GL_SHININESS, state->getShininess());
}

void Renderer::applyPolygonState(const PolygonState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::Polygon)) || !state)
        return;
    const bool faceInTable = inTable(kFace, state->getFace());
    if (!state->isEnabled()) {
        // Only the face the state names goes back to filled; with face index 0 the back face keeps
        // its mode.
        if (faceInTable)
            glPolygonMode(entry(kFace, state->getFace()), GL_FILL);
        glShadeModel(GL_SMOOTH);
        return;
    }
    if (faceInTable && inTable(kPolygonMode, state->getMode()))
        glPolygonMode(entry(kFace, state->getFace()), entry(kPolygonMode, state->getMode()));
    if (inTable(kShadeModel, state->getShadeModel()))
        glShadeModel(entry(kShadeModel, state->getShadeModel()));
}

void Renderer::applyStencilState(const StencilState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::Stencil)) || !state)
        return;
    if (!state->isEnabled()) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    // The three operations share one call, so a single index outside the table leaves the earlier
    // three in place.
    if (inTable(kStencilOperation, state->getFailOperation())
        && inTable(kStencilOperation, state->getDepthFailOperation())
        && inTable(kStencilOperation, state->getPassOperation()))
        glStencilOp(entry(kStencilOperation, state->getFailOperation()),
                    entry(kStencilOperation, state->getDepthFailOperation()),
                    entry(kStencilOperation, state->getPassOperation()));
    // The index is read by the depth table's order, so 2 means lequal. The mask here limits which
    // bits are compared; the write mask is a separate GL setting that this method does not change.
    if (inTable(kDepthCompare, state->getCompareFunction()))
        glStencilFunc(entry(kDepthCompare, state->getCompareFunction()), state->getReference(),
                      state->getMask());
}

void Renderer::applyZBufferState(const ZBufferState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::ZBuffer)) || !state)
        return;
    if (state->isEnabled())
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    if (inTable(kDepthCompare, state->getCompareFunction()))
        glDepthFunc(entry(kDepthCompare, state->getCompareFunction()));
    // Set whether or not the test is enabled. GL writes no depth while the test is off, but the
    // mask also governs clearing: after a state without depth write, a clear of the depth buffer
    // has no effect.
    glDepthMask(state->isDepthWrite() ? GL_TRUE : GL_FALSE);
}

// Decides whether a texture state gets its own level on unit 0's texture matrix stack. It is asked
// once on apply and again on unapply, so the pushed transforms, the program in use and the state's
// unit and environment must give the same answer both times, or push and pop no longer pair.
// Generation 2 (sphere) on unit 0 gives false; generation 0 under one pushed transform, with no
// program, gives true.
bool Renderer::takesOwnCoordinates(const TextureState& state) const
{
    constexpr std::int32_t kNoGeneration = 0;
    return m_pushedTransforms > 0 && !m_programInUse && state.getUnit() == 0 && state.getTextureEnv() &&
           state.getTextureEnv()->getTexGen() == kNoGeneration;
}

void Renderer::applyTextureState(const TextureState* state)
{
    // A disabled texture state does nothing; it does not unbind. Removing a texture is the work of
    // unapplyTextureState.
    if (!maskHas(m_stateMask, bitOf(StateKind::Texture)) || !state || !state->isEnabled())
        return;
    // A level of its own, before the bind, so that a texture's own matrix
    // (the t-flip of an internal texture) stands and the node's comes back
    // with the unapply.
    if (takesOwnCoordinates(*state)) {
        // Each unit has its own texture matrix stack, so the unit is selected before the push.
        selectTextureUnit(0);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        // Back to modelview, so that matrix calls made after this do not land on the texture
        // matrix.
        glMatrixMode(GL_MODELVIEW);
    }
    // With a program in use the texture is found by sampler name and the state's unit is not
    // passed; without one the unit decides.
    if (m_programInUse)
        bindTextureToSampler(state->getSamplerName(), state->getTexture());
    else
        bindTexture(state->getUnit(), state->getTexture());
    const Core::Ref<Texture>& texture = state->getTexture();
    // The environment follows the bind because its wrap modes are written into the bound texture.
    // A target of 0 gives glTexParameteri nothing to address, so the environment is skipped.
    if (texture && texture->getTarget() != 0)
        applyTextureEnv(state->getTextureEnv(), texture->getTarget());
}

void Renderer::unapplyTextureState(const TextureState* state)
{
    if (!maskHas(m_stateMask, bitOf(StateKind::Texture)) || !state || !state->isEnabled())
        return;
    // Takes the same branch as the apply only if m_programInUse has not changed since, so a
    // program must not be switched between the two.
    if (m_programInUse)
        unbindTextureFromSampler(state->getSamplerName(), state->getTexture());
    else
        unbindTexture(state->getUnit(), state->getTexture());
    const Core::Ref<Texture>& texture = state->getTexture();
    if (texture && texture->getTarget() != 0)
        unapplyTextureEnv(state->getTextureEnv(), texture->getTarget());
    // Reverses the apply: the level pushed before the bind is popped after the unbind.
    if (takesOwnCoordinates(*state)) {
        selectTextureUnit(0);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
}

void Renderer::applyProgramState(const ProgramState* state)
{
    if (!maskHas(m_stateMask, kProgramStateBits) || !state || !state->isEnabled())
        return;
    // The cast yields null both for a missing program and for one of another class, and either is
    // passed over without a call.
    if (dynamic_cast<GLSLProgram*>(state->getProgram().get()))
        useProgram(state->getProgram());
}

void Renderer::unapplyProgramState(const ProgramState* state)
{
    if (!maskHas(m_stateMask, kProgramStateBits) || !state || !state->isEnabled())
        return;
    // The same tests as on apply, so a program that was passed over there is not taken out of use
    // here.
    if (dynamic_cast<GLSLProgram*>(state->getProgram().get()))
        unuseProgram(state->getProgram());
}

namespace {

// The table's entries are of their kind's class: the constructor put them there.
template <class T>
const T* defaultOf(StateKind kind)
{
    // Unchecked cast: T must be the class that belongs to kind. A mismatched pair would compile
    // and then read the wrong object.
    return static_cast<const T*>(Renderer::getDefaultState(kind));
}

}

void Renderer::resetStates()
{
    // These calls go through the state mask like any other, so a masked kind keeps its GL
    // settings. Culling is the exception, since applyCullState resets when masked.
    applyAlphaState(defaultOf<AlphaState>(StateKind::Alpha));
    applyBlendState(defaultOf<BlendState>(StateKind::Blend));
    applyCullState(defaultOf<CullState>(StateKind::Cull));
    applyDitherState(defaultOf<DitherState>(StateKind::Dither));
    applyFogState(defaultOf<FogState>(StateKind::Fog));
    applyLogicOpState(defaultOf<LogicOpState>(StateKind::LogicOp));
    applyMaterialState(defaultOf<MaterialState>(StateKind::Material));
    applyPolygonState(defaultOf<PolygonState>(StateKind::Polygon));
    applyStencilState(defaultOf<StencilState>(StateKind::Stencil));
    applyZBufferState(defaultOf<ZBufferState>(StateKind::ZBuffer));
    // Textures, lights and the program are removed instead of being given a default state. The
    // program goes last, so the textures are unbound while it is still current.
    unbindAllTextures();
    removeAllLights();
    if (m_currentProgram)
        unuseProgram(m_currentProgram);
}

namespace {

// The coordinate generations that the switches of applyTextureEnv and
// unapplyTextureEnv take; 1 is none of them.
constexpr StateName kTexGenNames[] = {{"off", 0}, {"sphere", 2},     {"object", 3},
                                      {"eye", 4}, {"reflection", 5}, {"normal", 6}};

// Takes each value from the entry's position, so names and apply methods cannot disagree about an
// index: "lequal" becomes 2 from the depth table and 3 from the alpha table.
template <std::size_t N>
constexpr std::array<StateName, N> namesOf(const Named (&table)[N])
{
    std::array<StateName, N> names{};
    for (std::size_t i = 0; i < N; ++i)
        names[i] = StateName{table[i].name, static_cast<std::int32_t>(i)};
    return names;
}

// The modes that set both axes, by their S and T bits.
constexpr std::array<StateName, std::size(kWrapModes)> wrapNames()
{
    // Sized for the whole table because the named count is not used in the type. The five named
    // modes are packed to the front and the sixth slot stays empty, which is why stateNames passes
    // the count.
    std::array<StateName, std::size(kWrapModes)> names{};
    std::size_t count = 0;
    for (const WrapMode& mode : kWrapModes)
        if (mode.name)
            names[count++] = StateName{mode.name, static_cast<std::int32_t>(mode.s | mode.t)};
    return names;
}

// Gives 5 for the present table, the length of the filled part of kWrapNames.
constexpr std::size_t namedWrapModes()
{
    std::size_t count = 0;
    for (const WrapMode& mode : kWrapModes)
        count += mode.name ? 1 : 0;
    return count;
}

// These arrays live at namespace scope because StateNames points into them; a local array would be
// gone when stateNames returns.
constexpr auto kAlphaCompareNames = namesOf(kAlphaCompare);
constexpr auto kDepthCompareNames = namesOf(kDepthCompare);
constexpr auto kBlendSourceNames = namesOf(kBlendSource);
constexpr auto kBlendDestinationNames = namesOf(kBlendDestination);
constexpr auto kBlendEquationNames = namesOf(kBlendEquation);
constexpr auto kCullFaceNames = namesOf(kCullFace);
constexpr auto kFrontFaceNames = namesOf(kFrontFace);
constexpr auto kFaceNames = namesOf(kFace);
constexpr auto kColorMaterialNames = namesOf(kColorMaterial);
constexpr auto kEnvModeNames = namesOf(kEnvMode);
constexpr auto kWrapNames = wrapNames();

// count is the end position in the array, not the number after skip: skip 1 with the default count
// of 6 yields 5 names. The result points into names, so a temporary array must not be passed.
template <std::size_t N>
StateNames namesFrom(const std::array<StateName, N>& names, std::size_t skip = 0, std::size_t count = N)
{
    return StateNames{names.data() + skip, count - skip};
}

}

StateNames stateNames(StateField field)
{
    switch (field) {
    case StateField::AlphaCompare: return namesFrom(kAlphaCompareNames);
    case StateField::DepthCompare: return namesFrom(kDepthCompareNames);
    case StateField::BlendSource: return namesFrom(kBlendSourceNames);
    case StateField::BlendDestination: return namesFrom(kBlendDestinationNames);
    // Skips the nameless entry 0. The values are not renumbered, so "add" is still 1.
    // ColorMaterial keeps its entry 0, which has the word "none".
    case StateField::BlendEquation: return namesFrom(kBlendEquationNames, 1);
    case StateField::CullFace: return namesFrom(kCullFaceNames);
    case StateField::FrontFace: return namesFrom(kFrontFaceNames);
    case StateField::Face: return namesFrom(kFaceNames);
    case StateField::ColorMaterial: return namesFrom(kColorMaterialNames);
    case StateField::TextureEnvironment: return namesFrom(kEnvModeNames);
    case StateField::Wrap: return namesFrom(kWrapNames, 0, namedWrapModes());
    case StateField::TextureCoordinateGeneration: return StateNames{kTexGenNames, std::size(kTexGenNames)};
    }
    // Reached when field matches none of the cases.
    return {};
}

void Renderer::applyTextureEnv(const Core::Ref<TextureEnv>& environment, unsigned target)
{
    // Without an environment the unit keeps the mode, generation and wrap it has.
    if (!environment)
        return;
    const TextureEnv& env = *environment;
    if (inTable(kEnvMode, env.getMode()))
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(entry(kEnvMode, env.getMode())));
    if (env.getMode() == kEnvModeBlend) {
        float color[4];
        vector4fv(env.getEnvironmentColor(), color);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
    } else if (env.getMode() == kEnvModeCombine && GLEW_ARB_texture_env_combine) {
        // Each index is tested on its own, so a bad one leaves out just its own parameter and the
        // rest of the combiner is still set.
        const std::pair<GLenum, std::int32_t> functions[] = {{GL_COMBINE_RGB_ARB, env.getCombineRGB()},
                                                             {GL_COMBINE_ALPHA_ARB, env.getCombineAlpha()}};
        for (const auto& [parameter, index] : functions)
            if (inTable(kCombineFunction, index))
                glTexEnvi(GL_TEXTURE_ENV, parameter, static_cast<GLint>(entry(kCombineFunction, index)));
        const std::pair<GLenum, std::int32_t> sources[] = {
            {GL_SOURCE0_RGB_ARB, env.getSource0RGB()},     {GL_SOURCE1_RGB_ARB, env.getSource1RGB()},
            {GL_SOURCE2_RGB_ARB, env.getSource2RGB()},     {GL_SOURCE0_ALPHA_ARB, env.getSource0Alpha()},
            {GL_SOURCE1_ALPHA_ARB, env.getSource1Alpha()}, {GL_SOURCE2_ALPHA_ARB, env.getSource2Alpha()}};
        for (const auto& [parameter, index] : sources)
            if (inTable(kCombineSource, index))
                glTexEnvi(GL_TEXTURE_ENV, parameter, static_cast<GLint>(entry(kCombineSource, index)));
        const std::pair<GLenum, std::int32_t> operands[] = {
            {GL_OPERAND0_RGB_ARB, env.getOperand0RGB()},     {GL_OPERAND1_RGB_ARB, env.getOperand1RGB()},
            {GL_OPERAND2_RGB_ARB, env.getOperand2RGB()},     {GL_OPERAND0_ALPHA_ARB, env.getOperand0Alpha()},
            {GL_OPERAND1_ALPHA_ARB, env.getOperand1Alpha()}, {GL_OPERAND2_ALPHA_ARB, env.getOperand2Alpha()}};
        for (const auto& [parameter, index] : operands)
            if (inTable(kCombineOperand, index))
                glTexEnvi(GL_TEXTURE_ENV, parameter, static_cast<GLint>(entry(kCombineOperand, index)));
        // Unlike the loops above it needs no cast, since kCombineScale already holds GLint
        // factors.
        if (inTable(kCombineScale, env.getRgbScale()))
            glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, entry(kCombineScale, env.getRgbScale()));
    }

    // Value 1 and others without a case change nothing, so the unit goes on with the generation it
    // had; 0 is the value that turns it off.
    switch (env.getTexGen()) {
    case 0:
        disableAll({GL_TEXTURE_GEN_Q, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T});
        break;
    case 2:
        // Sphere mapping yields two coordinates, so R and Q are left as they are.
        setTexGen({GL_S, GL_T}, GL_SPHERE_MAP);
        enableAll({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T});
        break;
    case 3:
        setTexGen({GL_S, GL_T, GL_R, GL_Q}, GL_OBJECT_LINEAR);
        enableAll({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q});
        setPlanes(GL_OBJECT_PLANE, env);
        break;
    case 4:
        setTexGen({GL_S, GL_T, GL_R, GL_Q}, GL_EYE_LINEAR);
        enableAll({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q});
        // Relies on the modelview matrix of this moment, as GL transforms the planes when they are
        // given. Applying the state under another transform moves the projected texture.
        setPlanes(GL_EYE_PLANE, env);
        break;
    case 5:
    case 6:
        if (GLEW_ARB_texture_cube_map) {
            // Both modes give a three-component direction, so Q is not generated. Without cube map
            // support GL does not know these modes, and neither this case nor its counterpart in
            // unapplyTextureEnv does anything.
            setTexGen({GL_S, GL_T, GL_R}, env.getTexGen() == 5 ? GL_REFLECTION_MAP_ARB : GL_NORMAL_MAP_ARB);
            enableAll({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R});
        }
        break;
    default:
        break;
    }

    const GLenum glTarget = static_cast<GLenum>(target);
    sendWrap(glTarget, GL_TEXTURE_WRAP_S, env.getWrapFlags(), &WrapMode::s);
    sendWrap(glTarget, GL_TEXTURE_WRAP_T, env.getWrapFlags(), &WrapMode::t);
    // The R axis parameter came with 3D textures, so without the extension GL would refuse it.
    if (GLEW_EXT_texture3D)
        sendWrap(glTarget, GL_TEXTURE_WRAP_R, env.getWrapFlags(), &WrapMode::r);
}

// Undoes coordinate generation alone. The environment mode, combiner and wrap stay until another
// environment replaces them. The switches act on the active unit, so it has to be the one the
// environment was applied to.
void Renderer::unapplyTextureEnv(const Core::Ref<TextureEnv>& environment, unsigned)
{
    if (!environment)
        return;
    switch (environment->getTexGen()) {
    case 2:
        disableAll({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T});
        break;
    case 3:
    case 4:
        disableAll({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q});
        break;
    case 5:
    case 6:
        if (GLEW_ARB_texture_cube_map)
            disableAll({GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R});
        break;
    default:
        break;
    }
}

}
