/*
 * Redirects later drawing to a named render target and optionally clears that target's buffers.
 * The constructor declares the variables, init fixes the target's name, and draw reads the clear
 * values at the current time. The variable names here must match those of the header's slots.
 */
#include "efx/image/RenderTargetEffect.h"

#include "params/Value.h"
#include "params/Variable.h"
#include "math/Vector4.h"
#include "rend/Renderer.h"

#include <array>
#include <cstdint>

namespace EFX {

namespace {

struct ClearItem {
    const char* name;
    // The sum of the chosen bits: "color, stencil" is 1 + 4 = 5.
    std::int32_t mask;
};

// In the order they are stored, which is not the order of the values.
constexpr std::array<ClearItem, 8> kClearItems{{
    {"(none)", 0},
    {"color", 1},
    {"depth", 2},
    {"stencil", 4},
    {"color, depth", 3},
    {"color, stencil", 5},
    {"depth, stencil", 6},
    {"color, depth, stencil", 7},
}};

}

RenderTargetEffect::RenderTargetEffect()
{
    const Math::Vector4 white(1.0f, 1.0f, 1.0f, 1.0f);
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA Color")->setValue(white);
    declareVariable<Core::Vector4Variable>(*this, "Accum", "RGBA Accumulation color")->setValue(white);
    declareVariable<Core::FloatVariable>(*this, "Depth", "Depth clear value")->setValue(1.0f);
    declareVariable<Core::IntegerVariable>(*this, "Stencil", "Stencil clear value")->setValue(0);
    const Core::Ref<Core::EnumVariable> clearMask =
        declareVariable<Core::EnumVariable>(*this, "ClearMask", "Buffer clear mask");
    for (const ClearItem& item : kClearItems)
        clearMask->addItem(item.name, item.mask);
    // Selected by name, so it relies on the items added just above; the mask is then 2.
    clearMask->selectByName("depth");
    const Core::Ref<Core::StringVariable> target =
        declareVariable<Core::StringVariable>(*this, "RenderTarget", "render target");
    target->setValue("screen");
    target->setConstant(true);
    // Last: the map is complete by the time a change re-initialises.
    target->setReinitOnChange(true);
}

void RenderTargetEffect::init()
{
    Core::StringValue name;
    // "screen" is what remains if the evaluation writes nothing.
    name.setValue("screen");
    evaluate("RenderTarget", 0.0f, &name);
    m_targetName = name.value();
}

void RenderTargetEffect::draw(Rend::Renderer& renderer, float t)
{
    Core::IntegerValue mask;
    evaluate(m_clearMaskSlot, t, &mask);
    // The switch comes before the mask test, so a mask of 0 still redirects drawing, and before
    // the clear, which must hit the new target.
    renderer.setRenderTarget(m_targetName);
    if (mask.value() == 0)
        return;

    Core::Vector4Value color;
    Core::Vector4Value accum;
    Core::FloatValue depth;
    Core::IntegerValue stencil;
    evaluate(m_colorSlot, t, &color);
    evaluate(m_accumSlot, t, &accum);
    evaluate(m_depthSlot, t, &depth);
    evaluate(m_stencilSlot, t, &stencil);
    const Math::Vector4& c = color.value();
    const Math::Vector4& a = accum.value();
    // The clear uses the values current when it runs, so all four are set first.
    renderer.setClearColor(c.x, c.y, c.z, c.w);
    renderer.setClearDepth(depth.value());
    renderer.setClearStencil(stencil.value());
    renderer.setClearAccum(a.x, a.y, a.z, a.w);
    // The conversion wraps a negative mask: -1 is handed on as 4294967295.
    renderer.clear(static_cast<unsigned>(mask.value()));
}

}
