#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "params/Value.h"
#include "params/Variable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Core {

class Node;
class VariableMap;

// A name whose lookup a map keeps until its entries next change: for values
// that a node evaluates every frame. Names a string that outlives the slot.
class VariableSlot {
public:
    explicit VariableSlot(std::string_view name) : m_name(name) {}

private:
    friend class VariableMap;
    std::string_view m_name;
    const VariableMap* m_map = nullptr;
    std::uint64_t m_revision = 0;
    Variable* m_variable = nullptr;
};

// The animatable parameters of one node, by name in byte-wise order, and
// the owner that the variables inserted from now on notify.
class VariableMap : public virtual Streamable {
public:
    // Deepest nesting of maps inside the objects a map holds that a stream
    // may contain; deeper data is refused when read.
    static constexpr int kMaxReadDepth = 64;

    using Variables = std::map<std::string, Ref<Variable>, std::less<>>;

    VariableMap() = default;
    VariableMap(const VariableMap&) = delete;
    VariableMap& operator=(const VariableMap&) = delete;
    // Variables that something else keeps alive no longer reach the owner.
    ~VariableMap() override;

    // Names the variable and inserts it; an empty handle is ignored.
    void add(const std::string& name, const Ref<Variable>& variable,
             const std::string& description);
    // Gives the variable the map's owner and puts it under its name,
    // replacing what was there; an empty handle is ignored.
    void insert(const Ref<Variable>& variable);
    // Erases the entry under the variable's name, whatever object it holds,
    // and empties the given variable's owner; nothing when there is none.
    void remove(const Ref<Variable>& variable);
    // Empty when the name is not in the map.
    Ref<Variable> find(std::string_view name) const;
    // A name that is not in the map leaves out as it was.
    void evaluate(std::string_view name, float t, Value* out);
    // The same as by the slot's name, without the lookup while the map's
    // entries stay as they were.
    void evaluate(VariableSlot& slot, float t, Value* out);

    // A back link that does not count; variables already in the map keep
    // their owner.
    void setOwner(Node* owner) { m_owner = owner; }
    Node* owner() const { return m_owner; }

    void shiftTimes(float dt);
    void scaleTimes(float origin, float factor);

    const Variables& variables() const { return m_variables; }

    // Reading adds to the map: a stored variable replaces the entry of its
    // name, declared ones the stream lacks stay.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Node* m_owner = nullptr;
    Variables m_variables;
    // Counts the changes of m_variables; a slot taken at another count looks
    // its name up again. Starts above a new slot's 0.
    std::uint64_t m_revision = 1;
};

using VariableMapCreator = TypedCreator<VariableMap>;

// The value at t through a fresh holder of kind V, so a name that is not in
// the map reads as the holder's default.
template <class V>
auto evaluateAs(VariableMap& map, std::string_view name, float t)
{
    V value;
    map.evaluate(name, t, &value);
    return value.value();
}

}
