#pragma once

#include "core/CreatorRegistry.h"
#include "core/Function.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "params/Value.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Core {

class Node;

// A named animatable parameter of a node. Its value at t is a constant or an
// envelope's value, combined with optional functions of time.
class Variable : public Streamable {
public:
    // Deepest nesting of variables inside the objects a variable holds that a
    // stream may contain; deeper data is refused when read.
    static constexpr int kMaxReadDepth = 64;

    Variable() = default;
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    // The name, the description and the three flags; each kind then reads and
    // writes its own fields.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // Writes the value at t into out when out is of the variable's kind and
    // leaves any other value as it was. Stateful functions advance also when
    // out is null.
    virtual void evaluate(float t, Value* out) = 0;
    virtual void shiftTimes(float dt) = 0;
    virtual void scaleTimes(float origin, float factor) = 0;

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& description() const { return m_description; }
    void setDescription(const std::string& description) { m_description = description; }

    bool isConstant() const { return m_constant != 0; }
    void setConstant(bool constant) { m_constant = constant ? 1 : 0; }
    bool reinitOnChange() const { return m_reinitOnChange != 0; }
    void setReinitOnChange(bool reinit) { m_reinitOnChange = reinit ? 1 : 0; }
    bool isHidden() const { return m_hidden != 0; }
    void setHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }

    // A back link that does not count: a handle made from it inside the
    // owner's constructor would destroy the owner, so none is handed out.
    Node* owner() const { return m_owner; }
    void setOwner(Node* owner) { m_owner = owner; }

    // With an owner and reinitOnChange set: the owner's release, then init.
    void reinitOwner();

private:
    Node* m_owner = nullptr;
    std::string m_name;
    std::string m_description;
    // Stored bytes, kept as read: any byte but 0 is true.
    std::uint8_t m_constant = 0;
    std::uint8_t m_reinitOnChange = 0;
    std::uint8_t m_hidden = 0;
};

// While it lasts, setting the variable's value does not run its owner's
// release and init (an effect acquires its GL objects there, and a tool that
// sets values may have no context); the flag then returns to what it was.
class QuietChange {
public:
    explicit QuietChange(Variable& variable) : m_variable(variable), m_reinit(variable.reinitOnChange())
    {
        m_variable.setReinitOnChange(false);
    }
    ~QuietChange() { m_variable.setReinitOnChange(m_reinit); }
    QuietChange(const QuietChange&) = delete;
    QuietChange& operator=(const QuietChange&) = delete;

private:
    Variable& m_variable;
    bool m_reinit;
};

// The envelope and the per-component functions of the animated kinds, and
// their part of the stream: presence flags, envelope, then the functions.
template <class EnvelopeType, std::size_t Components>
class AnimatedVariable : public Variable {
public:
    static constexpr std::size_t kComponents = Components;

    // Notifies the owner.
    void setEnvelope(const Ref<EnvelopeType>& envelope)
    {
        m_envelope = envelope;
        reinitOwner();
    }
    Ref<EnvelopeType> envelope() const { return m_envelope; }

    // Component 0 = x, 1 = y, 2 = z, 3 = w; other indices are ignored. Does
    // not notify the owner.
    void setFunction(std::size_t component, const Ref<Function>& function)
    {
        if (component < Components)
            m_functions[component] = function;
    }
    Ref<Function> function(std::size_t component) const
    {
        return component < Components ? m_functions[component] : Ref<Function>();
    }

    void shiftTimes(float dt) override
    {
        if (m_envelope)
            m_envelope->shiftTimes(dt);
    }
    void scaleTimes(float origin, float factor) override
    {
        if (m_envelope)
            m_envelope->scaleTimes(origin, factor);
    }

protected:
    void readAnimation(std::istream& in);
    void writeAnimation(std::ostream& out) const;

    // v combined with the function of component i, when there is one.
    float combine(std::size_t component, float v, float t)
    {
        Function* function = m_functions[component].get();
        return function ? function->combine(v, t) : v;
    }

    Ref<EnvelopeType> m_envelope;
    std::array<Ref<Function>, Components> m_functions;
};

// The single-valued animated kinds: one envelope, one function.
class ScalarVariable : public AnimatedVariable<Math::Envelope, 1> {
public:
    using AnimatedVariable::function;
    using AnimatedVariable::setFunction;
    void setFunction(const Ref<Function>& function) { setFunction(0, function); }
    Ref<Function> function() const { return function(0); }
};

class FloatVariable : public ScalarVariable {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Writes a FloatValue.
    void evaluate(float t, Value* out) override;

    // After an evaluation with an envelope: the envelope's value at that t.
    float value() const { return m_value; }
    void setValue(float value);

private:
    float m_value = 0.0f;
};

class IntegerVariable : public ScalarVariable {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Writes an IntegerValue: the floor of the combined value.
    void evaluate(float t, Value* out) override;

    std::int32_t value() const { return m_value; }
    void setValue(std::int32_t value);

private:
    std::int32_t m_value = 0;
};

// A list of named integer items and the position of the current one; an
// envelope drives the position.
class EnumVariable : public ScalarVariable {
public:
    struct Item {
        std::string name;
        std::int32_t value = 0;
    };

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Writes the selected item (the position limited to the list) into an
    // IntegerValue (its value) or an EnumValue (name and value); without
    // items nothing is written.
    void evaluate(float t, Value* out) override;

    void addItem(const std::string& name, std::int32_t value);
    // The first match becomes current and the owner is notified; no match
    // changes nothing.
    void selectByName(const std::string& name);
    void selectByValue(std::int32_t value);

    const std::vector<Item>& items() const { return m_items; }
    // Stored as computed, also outside the list.
    std::int32_t currentIndex() const { return m_index; }
    // Null when the current index designates no item.
    const Item* currentItem() const;
    // 0 when the current index designates no item.
    std::int32_t currentValue() const;

private:
    void select(std::size_t index);

    std::vector<Item> m_items;
    std::int32_t m_index = 0;
};

class StringVariable : public Variable {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Writes a StringValue; t is not used.
    void evaluate(float t, Value* out) override;
    void shiftTimes(float) override {}
    void scaleTimes(float, float) override {}

    const std::string& value() const { return m_value; }
    void setValue(const std::string& value);

private:
    std::string m_value;
};

// The vector kinds differ only in their types and component count.
template <class VectorType, class EnvelopeType, class ValueType, std::size_t Components>
class VectorVariable : public AnimatedVariable<EnvelopeType, Components> {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Writes a value of the same dimension.
    void evaluate(float t, Value* out) override;

    const VectorType& value() const { return m_value; }
    void setValue(const VectorType& value)
    {
        m_value = value;
        this->reinitOwner();
    }

private:
    VectorType m_value;
};

class Vector2Variable
    : public VectorVariable<Math::Vector2, Math::Vector2Envelope, Vector2Value, 2> {};
class Vector3Variable
    : public VectorVariable<Math::Vector3, Math::Vector3Envelope, Vector3Value, 3> {};
// (0, 0, 0, 1) after construction.
class Vector4Variable
    : public VectorVariable<Math::Vector4, Math::Vector4Envelope, Vector4Value, 4> {};

using StringVariableCreator = TypedCreator<StringVariable>;
using IntegerVariableCreator = TypedCreator<IntegerVariable>;
using EnumVariableCreator = TypedCreator<EnumVariable>;
using FloatVariableCreator = TypedCreator<FloatVariable>;
using Vector2VariableCreator = TypedCreator<Vector2Variable>;
using Vector3VariableCreator = TypedCreator<Vector3Variable>;
using Vector4VariableCreator = TypedCreator<Vector4Variable>;

}
