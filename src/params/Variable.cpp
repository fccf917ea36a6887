/*
 * Stores, loads and evaluates the animatable parameters. A variable keeps a base value, which an
 * optional envelope replaces at each evaluation; combine() then works on it per component, and the
 * result goes to the caller's Value if its type fits. Each read() takes the fields in the order
 * write() puts them: the common part, the value, then the animation, which string variables lack.
 * The setters store first and then call reinitOwner(), whereas evaluate() changes the base value
 * without restarting the owner.
 */
#include "params/Variable.h"

#include "core/DepthGuard.h"
#include "core/Node.h"

#include <cmath>
#include <limits>

namespace Core {

namespace {

// Depth of the variables being read right now; one thread only.
int s_readDepth = 0;

// floor(v) as an i32; NaN gives 0 and values beyond the range give its ends,
// where a plain conversion would be undefined.
std::int32_t floorToInt32(float v)
{
    const float f = std::floor(v);
    // NaN is the one value unequal to itself, and it would pass both range tests below.
    if (!(f == f))
        return 0;
    // 2^31 is exact in a float but 2^31 - 1 is not, hence >= here. -2^31 is itself a valid i32, so
    // the lower test is strict.
    if (f >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (f < -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

constexpr std::uint16_t kEnvelopeBit = 1;

// Bit 0 is the envelope's, so component 0 gets 2 and component 3 gets 16; a four-component
// variable with everything set writes 31.
constexpr std::uint16_t functionBit(std::size_t component)
{
    return static_cast<std::uint16_t>(2u << component);
}

}

void Variable::read(std::istream& in)
{
    m_name = readString(in);
    m_description = readString(in);
    readU8(in, m_constant);
    readU8(in, m_reinitOnChange);
    readU8(in, m_hidden);
}

void Variable::write(std::ostream& out) const
{
    writeString(out, m_name);
    writeString(out, m_description);
    writeU8(out, m_constant);
    writeU8(out, m_reinitOnChange);
    writeU8(out, m_hidden);
}

// The value must be stored before this call, so that init() runs with the new one in place.
// Without an owner or the flag, a change has no further effect.
void Variable::reinitOwner()
{
    if (!m_owner || !reinitOnChange())
        return;
    m_owner->release();
    m_owner->init();
}

// The flags say which objects follow: the envelope first, then the functions by rising component.
// A clear bit leaves that member as it was.
template <class EnvelopeType, std::size_t Components>
void AnimatedVariable<EnvelopeType, Components>::readAnimation(std::istream& in)
{
    // Envelopes and functions are objects of any registered class, which may
    // hold variables again.
    DepthGuard guard(s_readDepth, kMaxReadDepth, "variable nested too deeply");
    std::uint16_t flags = 0;
    readU16(in, flags);
    if (flags & kEnvelopeBit)
        m_envelope = readObject<EnvelopeType>(in);
    for (std::size_t i = 0; i < Components; ++i)
        if (flags & functionBit(i))
            m_functions[i] = readObject<Function>(in);
}

// Builds the flags from the members present, then writes those objects in the order
// readAnimation() expects. Nothing marks an absent object but its clear bit.
template <class EnvelopeType, std::size_t Components>
void AnimatedVariable<EnvelopeType, Components>::writeAnimation(std::ostream& out) const
{
    std::uint16_t flags = m_envelope ? kEnvelopeBit : 0;
    for (std::size_t i = 0; i < Components; ++i)
        if (m_functions[i])
            flags |= functionBit(i);
    writeU16(out, flags);
    if (m_envelope)
        writeObject(out, m_envelope);
    for (const Ref<Function>& function : m_functions)
        if (function)
            writeObject(out, function);
}

// The member templates are defined in this file, so each combination used elsewhere must be
// instantiated here; a new one needs its own line.
template class AnimatedVariable<Math::Envelope, 1>;
template class AnimatedVariable<Math::Vector2Envelope, 2>;
template class AnimatedVariable<Math::Vector3Envelope, 3>;
template class AnimatedVariable<Math::Vector4Envelope, 4>;

void FloatVariable::read(std::istream& in)
{
    Variable::read(in);
    readF32(in, m_value);
    readAnimation(in);
}

void FloatVariable::write(std::ostream& out) const
{
    Variable::write(out);
    writeF32(out, m_value);
    writeAnimation(out);
}

// The envelope's sample stays in m_value after the call, while the combined result goes only to
// out. A null out or one of another type receives nothing, yet m_value is still updated.
void FloatVariable::evaluate(float t, Value* out)
{
    if (m_envelope)
        m_value = m_envelope->evaluate(t);
    const float v = combine(0, m_value, t);
    if (auto* value = dynamic_cast<FloatValue*>(out))
        value->setValue(v);
}

void FloatVariable::setValue(float value)
{
    m_value = value;
    reinitOwner();
}

void IntegerVariable::read(std::istream& in)
{
    Variable::read(in);
    readI32(in, m_value);
    readAnimation(in);
}

void IntegerVariable::write(std::ostream& out) const
{
    Variable::write(out);
    writeI32(out, m_value);
    writeAnimation(out);
}

// Rounds down twice, the envelope's sample and the combined result: a sample of 2.7 stores 2, and
// a result of -0.5 gives -1, not 0.
void IntegerVariable::evaluate(float t, Value* out)
{
    if (m_envelope)
        m_value = floorToInt32(m_envelope->evaluate(t));
    const float v = combine(0, static_cast<float>(m_value), t);
    if (auto* value = dynamic_cast<IntegerValue*>(out))
        value->setValue(floorToInt32(v));
}

void IntegerVariable::setValue(std::int32_t value)
{
    m_value = value;
    reinitOwner();
}

void EnumVariable::read(std::istream& in)
{
    Variable::read(in);
    readI32(in, m_index);
    std::int32_t count = 0;
    readI32(in, count);
    // The count comes from the stream, so no room is reserved for it, and a failed read ends the
    // loop rather than letting a large count run on. Zero or a negative count reads no items.
    for (std::int32_t i = 0; i < count; ++i) {
        Item item;
        item.name = readString(in);
        if (!readI32(in, item.value))
            break;
        m_items.push_back(std::move(item));
    }
    readAnimation(in);
}

void EnumVariable::write(std::ostream& out) const
{
    Variable::write(out);
    writeI32(out, m_index);
    writeI32(out, static_cast<std::int32_t>(m_items.size()));
    for (const Item& item : m_items) {
        writeString(out, item.name);
        writeI32(out, item.value);
    }
    writeAnimation(out);
}

// The envelope and functions animate the index, not the item's value. m_index takes the sample
// unclamped, even when there is no item to deliver.
void EnumVariable::evaluate(float t, Value* out)
{
    if (m_envelope)
        m_index = floorToInt32(m_envelope->evaluate(t));
    const float v = combine(0, static_cast<float>(m_index), t);
    if (!out || m_items.empty())
        return;
    const std::int32_t last = static_cast<std::int32_t>(m_items.size() - 1);
    std::int32_t i = floorToInt32(v);
    // With three items, a result of 5.2 becomes 5 and then 2, the last item; -0.5 becomes -1 and
    // then 0.
    i = i < 0 ? 0 : (i > last ? last : i);
    const Item& item = m_items[static_cast<std::size_t>(i)];
    if (auto* integer = dynamic_cast<IntegerValue*>(out))
        integer->setValue(item.value);
    else if (auto* enumeration = dynamic_cast<EnumValue*>(out))
        enumeration->set(item.name, item.value);
}

void EnumVariable::addItem(const std::string& name, std::int32_t value)
{
    m_items.push_back(Item{name, value});
}

// The index is not checked against the list; currentItem() answers null for one outside it.
void EnumVariable::select(std::size_t index)
{
    m_index = static_cast<std::int32_t>(index);
    reinitOwner();
}

// The first match wins and goes through select(), so the owner restarts even if that item was
// already selected. Without a match nothing changes.
void EnumVariable::selectByName(const std::string& name)
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].name == name)
            return select(i);
}

void EnumVariable::selectByValue(std::int32_t value)
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].value == value)
            return select(i);
}

// Unlike evaluate(), this does not clamp: an index outside the list gives null. The pointer leads
// to the entry in m_items itself, not to a copy.
const EnumVariable::Item* EnumVariable::currentItem() const
{
    if (m_index < 0 || static_cast<std::size_t>(m_index) >= m_items.size())
        return nullptr;
    return &m_items[static_cast<std::size_t>(m_index)];
}

// 0 stands for no current item as well as for an item whose value is 0; currentItem() tells them
// apart.
std::int32_t EnumVariable::currentValue() const
{
    const Item* item = currentItem();
    return item ? item->value : 0;
}

void StringVariable::read(std::istream& in)
{
    Variable::read(in);
    m_value = readString(in);
}

void StringVariable::write(std::ostream& out) const
{
    Variable::write(out);
    writeString(out, m_value);
}

// The text does not vary with time; a null out or one that is not a StringValue is left alone.
void StringVariable::evaluate(float, Value* out)
{
    if (auto* value = dynamic_cast<StringValue*>(out))
        value->setValue(m_value);
}

void StringVariable::setValue(const std::string& value)
{
    m_value = value;
    reinitOwner();
}

template <class VectorType, class EnvelopeType, class ValueType, std::size_t Components>
void VectorVariable<VectorType, EnvelopeType, ValueType, Components>::read(std::istream& in)
{
    Variable::read(in);
    for (std::size_t i = 0; i < Components; ++i)
        readF32(in, m_value[static_cast<int>(i)]);
    this->readAnimation(in);
}

template <class VectorType, class EnvelopeType, class ValueType, std::size_t Components>
void VectorVariable<VectorType, EnvelopeType, ValueType, Components>::write(std::ostream& out) const
{
    Variable::write(out);
    for (std::size_t i = 0; i < Components; ++i)
        writeF32(out, m_value[static_cast<int>(i)]);
    this->writeAnimation(out);
}

template <class VectorType, class EnvelopeType, class ValueType, std::size_t Components>
void VectorVariable<VectorType, EnvelopeType, ValueType, Components>::evaluate(float t, Value* out)
{
    if (this->m_envelope)
        m_value = this->m_envelope->evaluate(t);
    // A copy, so the combined components do not enter m_value; without an envelope, the next
    // evaluation would otherwise start from this one's result.
    VectorType v = m_value;
    for (std::size_t i = 0; i < Components; ++i)
        v[static_cast<int>(i)] = this->combine(i, v[static_cast<int>(i)], t);
    if (auto* value = dynamic_cast<ValueType*>(out))
        value->setValue(v);
}

template class VectorVariable<Math::Vector2, Math::Vector2Envelope, Vector2Value, 2>;
template class VectorVariable<Math::Vector3, Math::Vector3Envelope, Vector3Value, 3>;
template class VectorVariable<Math::Vector4, Math::Vector4Envelope, Vector4Value, 4>;

}
