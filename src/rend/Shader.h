#pragma once

#include "core/Ref.h"
#include "core/CreatorRegistry.h"
#include "core/Streamable.h"
#include "rend/State.h"

#include <string>
#include <vector>

namespace Rend {

class Renderer;

// A material: a named list of render states, applied before a draw and
// restored to the renderer's defaults after it. Program states stand before
// all others, so the program is in use when texture states bind by sampler.
class Shader : public Core::Streamable {
public:
    Shader() = default;
    explicit Shader(const std::string& name) : m_name(name) {}

    // Body: name, u32 count, the states as streamed objects, the program
    // states last first. Reading adds to the states already held.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::vector<Core::Ref<State>>& getStates() const { return m_states; }

    // A program state goes to the front, any other to the back; the same
    // handle twice is kept twice.
    void addState(const Core::Ref<State>& state);
    void removeState(const Core::Ref<State>& state);
    bool containsState(const Core::Ref<State>& state) const;
    // The enabled flag of the first state of the kind; false without one.
    bool isStateEnabled(StateKind kind) const;

    void apply(Renderer& renderer) const;
    // Each kind back to its default in list order; texture states are undone
    // while their program is still in use, the program states last.
    void restore(Renderer& renderer) const;

    // Program states first, the others by ascending kind.
    static bool stateOrder(const Core::Ref<State>& a, const Core::Ref<State>& b);

private:
    std::string m_name;
    std::vector<Core::Ref<State>> m_states;
};

using ShaderCreator = Core::TypedCreator<Shader>;

}
