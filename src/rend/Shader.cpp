/*
 * Streams a shader's list of render states and drives the renderer from it. The list keeps one
 * invariant, set up by addState and relied on by write, apply and restore: program states form an
 * unbroken run at the front. A draw calls apply first, which hands the states to the renderer in
 * list order, and restore afterwards, which walks the same list to put the defaults back. The list
 * must not change between the two, or restore undoes other states than were applied.
 */
#include "rend/Shader.h"

#include "core/CreatorRegistry.h"
#include "rend/Renderer.h"

#include <algorithm>
#include <iterator>

namespace Rend {

namespace {

// Views a held state as its concrete class without a run-time check, so call it only under a test
// of the matching kind. The pointer is borrowed: the handle in the list keeps the object alive.
template <class T>
const T* as(const Core::Ref<State>& state)
{
    return static_cast<const T*>(state.get());
}

}

void Shader::read(std::istream& in)
{
    // The name is replaced but the states are added: in a shader already filled, new program
    // states land ahead of the old ones and other states follow them.
    m_name = Core::readString(in);
    const std::uint32_t count = Core::readCount(in);
    // Each object either consumes its bytes or throws, so the loop ends
    // with the stream whatever the count says.
    for (std::uint32_t i = 0; i < count && in; ++i)
        addState(Core::readObject<State>(in));
}

void Shader::write(std::ostream& out) const
{
    Core::writeString(out, m_name);
    // addState lets no empty handle in, so this equals the number of objects the two loops below
    // write.
    Core::writeU32(out, static_cast<std::uint32_t>(m_states.size()));
    // Reading puts each program state at the front, which reverses them:
    // they are written last first, so a shader reads back in its own order.
    const auto firstOther = std::find_if(m_states.begin(), m_states.end(), [](const Core::Ref<State>& state) {
        return state->getKind() != StateKind::Program;
    });
    // With the list P, Q, A, where P and Q are program states, this writes Q then P, and the next
    // loop writes A. Reading inserts Q, puts P ahead of it and appends A, which gives P, Q, A
    // again. Without program states this loop runs zero times.
    for (auto it = std::make_reverse_iterator(firstOther); it != m_states.rend(); ++it)
        Core::writeObject(out, *it);
    for (auto it = firstOther; it != m_states.end(); ++it)
        Core::writeObject(out, *it);
}

void Shader::addState(const Core::Ref<State>& state)
{
    // Dropping empty handles here lets the other methods call getKind on the entries without a
    // test.
    if (!state)
        return;
    if (state->getKind() == StateKind::Program)
        m_states.insert(m_states.begin(), state);
    else
        m_states.push_back(state);
}

void Shader::removeState(const Core::Ref<State>& state)
{
    // Takes out one occurrence, so a state added twice needs two calls. Erasing keeps the order of
    // the rest, and with it the run of program states.
    const auto it = std::find(m_states.begin(), m_states.end(), state);
    if (it != m_states.end())
        m_states.erase(it);
}

bool Shader::containsState(const Core::Ref<State>& state) const
{
    return std::find(m_states.begin(), m_states.end(), state) != m_states.end();
}

bool Shader::isStateEnabled(StateKind kind) const
{
    // The first match decides: a disabled alpha state followed by an enabled one gives false,
    // though apply sends both.
    for (const Core::Ref<State>& state : m_states)
        if (state->getKind() == kind)
            return state->isEnabled();
    return false;
}

void Shader::apply(Renderer& renderer) const
{
    // The kind is fixed by each class's constructor, so the casts hold.
    for (const Core::Ref<State>& state : m_states) {
        // The enabled flag is not tested, so disabled states reach the renderer too. There is no
        // default case: a new kind needs its own case here and in restore.
        switch (state->getKind()) {
        case StateKind::Alpha: renderer.applyAlphaState(as<AlphaState>(state)); break;
        case StateKind::Blend: renderer.applyBlendState(as<BlendState>(state)); break;
        case StateKind::Cull: renderer.applyCullState(as<CullState>(state)); break;
        case StateKind::Dither: renderer.applyDitherState(as<DitherState>(state)); break;
        case StateKind::Fog: renderer.applyFogState(as<FogState>(state)); break;
        case StateKind::LogicOp: renderer.applyLogicOpState(as<LogicOpState>(state)); break;
        case StateKind::Material: renderer.applyMaterialState(as<MaterialState>(state)); break;
        case StateKind::Polygon: renderer.applyPolygonState(as<PolygonState>(state)); break;
        case StateKind::Stencil: renderer.applyStencilState(as<StencilState>(state)); break;
        case StateKind::Texture: renderer.applyTextureState(as<TextureState>(state)); break;
        case StateKind::ZBuffer: renderer.applyZBufferState(as<ZBufferState>(state)); break;
        case StateKind::Program: renderer.applyProgramState(as<ProgramState>(state)); break;
        }
    }
}

void Shader::restore(Renderer& renderer) const
{
    for (const Core::Ref<State>& state : m_states) {
        const StateKind kind = state->getKind();
        // The casts below need the default table to hold, at each kind's index, a state of that
        // kind's class. Texture and Program do not use the default; they are undone from the
        // applied state itself.
        const State* fallback = Renderer::getDefaultState(kind);
        switch (kind) {
        case StateKind::Alpha: renderer.applyAlphaState(static_cast<const AlphaState*>(fallback)); break;
        case StateKind::Blend: renderer.applyBlendState(static_cast<const BlendState*>(fallback)); break;
        case StateKind::Cull: renderer.applyCullState(static_cast<const CullState*>(fallback)); break;
        case StateKind::Dither: renderer.applyDitherState(static_cast<const DitherState*>(fallback)); break;
        case StateKind::Fog: renderer.applyFogState(static_cast<const FogState*>(fallback)); break;
        case StateKind::LogicOp: renderer.applyLogicOpState(static_cast<const LogicOpState*>(fallback)); break;
        case StateKind::Material: renderer.applyMaterialState(static_cast<const MaterialState*>(fallback)); break;
        case StateKind::Polygon: renderer.applyPolygonState(static_cast<const PolygonState*>(fallback)); break;
        case StateKind::Stencil: renderer.applyStencilState(static_cast<const StencilState*>(fallback)); break;
        case StateKind::ZBuffer: renderer.applyZBufferState(static_cast<const ZBufferState*>(fallback)); break;
        case StateKind::Texture: renderer.unapplyTextureState(as<TextureState>(state)); break;
        case StateKind::Program: break;
        }
    }
    // Program states stand first and are undone last, every one of them:
    // the texture states above still saw their program's samplers.
    for (const Core::Ref<State>& state : m_states)
        if (state->getKind() == StateKind::Program)
            renderer.unapplyProgramState(as<ProgramState>(state));
}

bool Shader::stateOrder(const Core::Ref<State>& a, const Core::Ref<State>& b)
{
    // Program has the highest kind number, 11, so comparing numbers alone would put it last. Two
    // states of one kind compare false both ways, and only a stable sort keeps their relative
    // order.
    const bool aProgram = a->getKind() == StateKind::Program;
    const bool bProgram = b->getKind() == StateKind::Program;
    if (aProgram != bProgram)
        return aProgram;
    return static_cast<int>(a->getKind()) < static_cast<int>(b->getKind());
}

}
