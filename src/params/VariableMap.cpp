/*
 * Keeps a node's variables in a map ordered by name and passes evaluation, time shifts and stream
 * traffic on to them. Entries come in through insert, which add and read both end in, and go out
 * through remove. Each of these two moves m_revision on, and a VariableSlot compares that count to
 * tell whether its stored pointer still holds.
 */
#include "params/VariableMap.h"

#include "core/DepthGuard.h"

namespace Core {

namespace {

// Depth of the maps being read right now; one thread only.
int s_readDepth = 0;

}

VariableMap::~VariableMap()
{
    if (!m_owner)
        return;
    // A variable that has since been given another owner keeps it; the others would be left
    // pointing at a node that may be gone.
    for (const auto& entry : m_variables)
        if (entry.second->owner() == m_owner)
            entry.second->setOwner(nullptr);
}

void VariableMap::add(const std::string& name, const Ref<Variable>& variable,
                      const std::string& description)
{
    if (!variable)
        return;
    // The name has to be set first, since insert takes the map key from the variable itself.
    variable->setName(name);
    variable->setDescription(description);
    insert(variable);
}

void VariableMap::insert(const Ref<Variable>& variable)
{
    if (!variable)
        return;
    variable->setOwner(m_owner);
    m_variables[variable->name()] = variable;
    ++m_revision;
}

void VariableMap::remove(const Ref<Variable>& variable)
{
    if (!variable)
        return;
    const auto it = m_variables.find(variable->name());
    if (it == m_variables.end())
        return;
    // The given handle keeps the variable alive while the entry goes.
    m_variables.erase(it);
    // Slots hold plain pointers, so without the new count one could go on using a variable that
    // the erase released.
    ++m_revision;
    variable->setOwner(nullptr);
}

Ref<Variable> VariableMap::find(std::string_view name) const
{
    const auto it = m_variables.find(name);
    return it == m_variables.end() ? Ref<Variable>() : it->second;
}

void VariableMap::evaluate(std::string_view name, float t, Value* out)
{
    const auto it = m_variables.find(name);
    if (it != m_variables.end())
        it->second->evaluate(t, out);
}

void VariableMap::evaluate(VariableSlot& slot, float t, Value* out)
{
    // A new slot has no map and count 0 against the map's first 1, so its first use looks the name
    // up. A miss is kept too, as null, and costs no further lookup until the entries change.
    if (slot.m_map != this || slot.m_revision != m_revision) {
        const auto it = m_variables.find(slot.m_name);
        slot.m_variable = it == m_variables.end() ? nullptr : it->second.get();
        slot.m_map = this;
        slot.m_revision = m_revision;
    }
    if (slot.m_variable)
        slot.m_variable->evaluate(t, out);
}

void VariableMap::shiftTimes(float dt)
{
    for (const auto& entry : m_variables)
        entry.second->shiftTimes(dt);
}

void VariableMap::scaleTimes(float origin, float factor)
{
    for (const auto& entry : m_variables)
        entry.second->scaleTimes(origin, factor);
}

void VariableMap::read(std::istream& in)
{
    DepthGuard guard(s_readDepth, kMaxReadDepth, "variable map nested too deeply");
    // Each variable is at least its stream name's 0 byte, and a failed read
    // throws, so a large count ends with the stream.
    const std::uint32_t count = readCount(in);
    for (std::uint32_t i = 0; i < count; ++i)
        insert(readObject<Variable>(in));
}

void VariableMap::write(std::ostream& out) const
{
    writeU32(out, static_cast<std::uint32_t>(m_variables.size()));
    for (const auto& entry : m_variables)
        writeObject(out, entry.second);
}

}
