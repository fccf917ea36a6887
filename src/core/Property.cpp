/*
 * Stores properties as stream records: first the name, then the value of the concrete type. Each
 * derived read and write runs the base's first, so both directions must keep that order or the
 * fields after it are misread. A list is a count followed by that many objects, and reading one
 * passes each through add.
 */
#include "core/Property.h"

#include <algorithm>

namespace Core {

void Property::read(std::istream& in)
{
    m_name = readString(in);
}

void Property::write(std::ostream& out) const
{
    writeString(out, m_name);
}

void IntegerProperty::read(std::istream& in)
{
    Property::read(in);
    // The result is not tested: on a short stream m_value keeps its former value and the stream's
    // fail state tells of it.
    readI32(in, m_value);
}

void IntegerProperty::write(std::ostream& out) const
{
    Property::write(out);
    writeI32(out, m_value);
}

void FloatProperty::read(std::istream& in)
{
    Property::read(in);
    readF32(in, m_value);
}

void FloatProperty::write(std::ostream& out) const
{
    Property::write(out);
    writeF32(out, m_value);
}

void StringProperty::read(std::istream& in)
{
    Property::read(in);
    m_value = readString(in);
}

void StringProperty::write(std::ostream& out) const
{
    Property::write(out);
    writeString(out, m_value);
}

void PropertyList::add(const Ref<Property>& property)
{
    if (!property)
        return;
    // Handles compare by pointer, so two objects with equal names both stay.
    if (std::find(m_properties.begin(), m_properties.end(), property) == m_properties.end())
        m_properties.push_back(property);
}

void PropertyList::remove(const Ref<Property>& property)
{
    const auto it = std::find(m_properties.begin(), m_properties.end(), property);
    // One erase is enough, since add lets no object in twice.
    if (it != m_properties.end())
        m_properties.erase(it);
}

Ref<Property> PropertyList::find(const std::string& name) const
{
    for (const Ref<Property>& property : m_properties)
        if (property->getName() == name)
            return property;
    return Ref<Property>();
}

void PropertyList::read(std::istream& in)
{
    m_properties.clear();
    const std::uint32_t count = readCount(in);
    // The count is outside data: each property must arrive before the next is tried.
    for (std::uint32_t i = 0; i < count; ++i)
        add(readObject<Property>(in));
}

void PropertyList::write(std::ostream& out) const
{
    writeU32(out, static_cast<std::uint32_t>(m_properties.size()));
    for (const Ref<Property>& property : m_properties)
        writeObject(out, property);
}

}
