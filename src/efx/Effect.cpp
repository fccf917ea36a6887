#include "efx/Effect.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "rend/Renderer.h"

#include <GL/glew.h>

#include <array>

namespace EFX {

namespace {

struct BlendSetting {
    GLenum source;
    GLenum destination;
    GLenum equation;
};

struct DrawMode {
    const char* name;
    BlendSetting blend;
    bool twoPasses;
};

// Indexed by the draw mode; for a two-pass mode, its first pass. Colour
// dodge, colour burn, hard light and soft light have no blend of their own:
// each takes the pair of passes, of the colour factors and the five
// equations, each pass clamped and rounded to 8 bits as the frame buffer
// does, that leaves the picture as it is under the mode's neutral source
// and of those misses its formula over the colour cube (source s,
// destination d) by the least at worst, ties going to the smaller mean
// square. No pair that depends on s is exact at mid grey, so the two light
// modes keep the pair nearest their formula and miss the picture there:
// - colour dodge d / (1 - s): d (1 + s), then that again: d (1 + s)^2.
//   Exact at s = 0. Largest error 0.98, at s near 1 over d near 0, where
//   the formula jumps to 1 and no pair of passes follows it; 0.23 while
//   s <= 3/4.
// - colour burn 1 - (1 - d) / s: d - s (1 - s), then kept. Exact at s = 1.
//   Largest error 0.996 (254 of 255), at s = 0 under d near 1, where the
//   formula jumps from 0 to 1; 0.56 while s >= 1/4. The pair nearer the
//   formula there (0.98, and 0.31) reads d^2 + d^4 at s = 1, 55 of 255 off.
// - hard light 2 s d below s = 1/2, 1 - 2 (1 - s)(1 - d) above: 2 s d,
//   then s^2 + (1 - s) x that. Largest error 0.25 (64 of 255), at s = 1/2
//   over black or white, where the formula's halves meet; also 64 of 255
//   off the picture at mid grey (s = 128 of 255).
// - soft light d^2 + 2 s d (1 - d): d (s + d), then kept. Largest error
//   0.22; 56 of 255 off the picture at mid grey.
constexpr std::array<DrawMode, kDrawModeCount> kDrawModes{{
    {"src", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false},
    {"src over", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false},
    {"dst over", {GL_ONE_MINUS_DST_ALPHA, GL_ONE, GL_FUNC_ADD}, false},
    {"src in", {GL_DST_ALPHA, GL_ZERO, GL_FUNC_ADD}, false},
    {"dst in", {GL_ZERO, GL_SRC_ALPHA, GL_FUNC_ADD}, false},
    {"multiply", {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false},
    {"screen", {GL_DST_COLOR, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}, true},
    {"darken", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_MIN}, false},
    {"lighten", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_MAX}, false},
    {"additive", {GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD}, false},
    {"subtractive", {GL_SRC_ALPHA, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}, false},
    {"invert", {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_ADD}, false},
    {"inverse subtract", {GL_ONE, GL_SRC_ALPHA, GL_FUNC_REVERSE_SUBTRACT}, false},
    {"opaque", {GL_SRC_ALPHA, GL_ZERO, GL_FUNC_ADD}, false},
    {"dst", {GL_ZERO, GL_ONE, GL_FUNC_ADD}, false},
    {"src out", {GL_ONE_MINUS_DST_ALPHA, GL_ZERO, GL_FUNC_ADD}, false},
    {"dst out", {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false},
    {"src atop", {GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false},
    {"dst atop", {GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA, GL_FUNC_ADD}, false},
    {"xor", {GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD}, false},
    {"overlay", {GL_DST_COLOR, GL_ONE, GL_FUNC_ADD}, true},
    {"color dodge", {GL_DST_COLOR, GL_ONE, GL_FUNC_ADD}, true},
    {"color burn", {GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}, true},
    {"hard light", {GL_DST_COLOR, GL_SRC_COLOR, GL_FUNC_ADD}, true},
    {"soft light", {GL_DST_COLOR, GL_DST_COLOR, GL_FUNC_ADD}, true},
    {"difference", {GL_ONE, GL_ONE, GL_FUNC_SUBTRACT}, false},
    {"exclusion", {GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_REVERSE_SUBTRACT}, true},
}};
static_assert(kDrawModes.size() == static_cast<std::size_t>(kDrawModeCount));

// Both: the second pass of a mode whose first pass beginBlend sets only
// with both extensions, so that without them neither pass changes the
// blend state.
enum class Extension { BlendMinMax, BlendSubtract, Both };

struct SecondPass {
    std::int32_t mode;
    Extension needs;
    BlendSetting blend;
};

constexpr std::array<SecondPass, 7> kSecondPasses{{
    {6, Extension::BlendSubtract, {GL_ONE, GL_ONE, GL_FUNC_ADD}},
    {20, Extension::BlendMinMax, {GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_FUNC_REVERSE_SUBTRACT}},
    {21, Extension::Both, {GL_DST_COLOR, GL_ONE, GL_FUNC_ADD}},
    {22, Extension::Both, {GL_ZERO, GL_ONE, GL_FUNC_ADD}},
    {23, Extension::Both, {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_FUNC_ADD}},
    {24, Extension::Both, {GL_ZERO, GL_ONE, GL_FUNC_ADD}},
    {26, Extension::BlendSubtract, {GL_ONE, GL_ONE, GL_FUNC_ADD}},
}};

bool isDrawMode(std::int32_t mode)
{
    return mode >= 0 && mode < kDrawModeCount;
}

bool hasExtension(Extension extension)
{
    const bool minMax = GLEW_EXT_blend_minmax != GL_FALSE;
    const bool subtract = GLEW_EXT_blend_subtract != GL_FALSE;
    switch (extension) {
    case Extension::BlendMinMax: return minMax;
    case Extension::BlendSubtract: return subtract;
    case Extension::Both: break;
    }
    return minMax && subtract;
}

bool hasBlendExtensions()
{
    return hasExtension(Extension::Both);
}

// A driver may name the subtract extension without the entry point, which
// comes with min/max; a null pointer is never called.
void setEquation(GLenum equation)
{
    if (glBlendEquationEXT)
        glBlendEquationEXT(equation);
}

void apply(const BlendSetting& blend)
{
    setEquation(blend.equation);
    glBlendFunc(blend.source, blend.destination);
}

}

Effect::Effect()
{
    Core::Ref<Core::EnumVariable> drawMode(new Core::EnumVariable);
    add("DrawMode", drawMode, "drawing modes");
    drawMode->setConstant(true);
    drawMode->setHidden(true);
    drawMode->setReinitOnChange(false);
    for (std::int32_t mode = 0; mode < kDrawModeCount; ++mode)
        drawMode->addItem(kDrawModes[static_cast<std::size_t>(mode)].name, mode);
    drawMode->selectByName("src over");
}

const char* Effect::drawModeName(std::int32_t mode)
{
    return isDrawMode(mode) ? kDrawModes[static_cast<std::size_t>(mode)].name : nullptr;
}

bool Need::holdsFor(const Core::VariableMap& map) const
{
    if (onlyWhile.empty())
        return true;
    const Core::Ref<Core::Variable> variable = map.find(onlyWhile);
    if (!variable)
        return false;
    Core::IntegerValue value;
    variable->evaluate(0.0f, &value);
    return value.value() == item;
}

std::vector<Need> Effect::needs() const
{
    return {};
}

std::string Effect::neededProgram() const
{
    for (const Need& need : needs())
        if (need.kind == Need::Kind::Program && need.holdsFor(*this))
            return need.name;
    return {};
}

void Effect::initDrawMode()
{
    Core::IntegerValue mode;
    evaluate("DrawMode", 0.0f, &mode);
    setDrawMode(mode.value());
}

void Node::beginBlend(std::int32_t mode)
{
    if (!isDrawMode(mode) || !hasBlendExtensions())
        return;
    glEnable(GL_BLEND);
    apply(kDrawModes[static_cast<std::size_t>(mode)].blend);
    if (blendsPremultiplied(mode) && Rend::Renderer::instance)
        Rend::Renderer::instance->beginPremultiplying();
}

// The source is added whole or by a destination factor, the destination
// kept by one minus the source alpha: only a premultiplied colour fades so.
// Darken and lighten share the factors, but their equations take none: a
// premultiplied colour there would turn a faded darken black. "dst out"
// adds none of the source.
bool Node::blendsPremultiplied(std::int32_t mode)
{
    if (!isDrawMode(mode) || !hasBlendExtensions())
        return false;
    const BlendSetting& blend = kDrawModes[static_cast<std::size_t>(mode)].blend;
    return blend.destination == GL_ONE_MINUS_SRC_ALPHA && blend.equation == GL_FUNC_ADD
           && blend.source != GL_SRC_ALPHA && blend.source != GL_ZERO;
}

bool Node::needsSecondPass(std::int32_t mode)
{
    return isDrawMode(mode) && kDrawModes[static_cast<std::size_t>(mode)].twoPasses;
}

void Node::beginFirstPass(std::int32_t)
{
}

void Node::beginSecondPass(std::int32_t mode)
{
    for (const SecondPass& pass : kSecondPasses)
        if (pass.mode == mode && hasExtension(pass.needs))
            apply(pass.blend);
}

void Node::endBlend(std::int32_t)
{
    if (Rend::Renderer::instance)
        Rend::Renderer::instance->endPremultiplying();
    if (!hasBlendExtensions())
        return;
    setEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
}

}
