/*
 * Holds named integer, float and string values and an ordered list of them, all able to read and
 * write themselves on a stream. The base keeps the name, and each derived type adds one value and
 * extends the base's record with it. The list shares its properties through counted handles, so a
 * property lives on while any handle holds it, and a change made through one handle is seen
 * through the others.
 */
#pragma once

#include "core/CreatorRegistry.h"
#include "core/Streamable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Core {

// A named, typed value stored with a resource.
class Property : public Streamable {
public:
    explicit Property(std::string name) : m_name(std::move(name)) {}

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_name;
};

class IntegerProperty : public Property {
public:
    // The name given here lasts until setName or read replaces it.
    IntegerProperty() : Property("Integer") {}
    explicit IntegerProperty(std::string name) : Property(std::move(name)) {}
    IntegerProperty(std::string name, std::int32_t value) : Property(std::move(name)), m_value(value) {}

    std::int32_t getValue() const { return m_value; }
    void setValue(std::int32_t value) { m_value = value; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::int32_t m_value = 0;
};

class FloatProperty : public Property {
public:
    FloatProperty() : Property("Float") {}
    explicit FloatProperty(std::string name) : Property(std::move(name)) {}
    FloatProperty(std::string name, float value) : Property(std::move(name)), m_value(value) {}

    float getValue() const { return m_value; }
    void setValue(float value) { m_value = value; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // Stored as its 32-bit pattern, so a write and a read give back the same bits.
    float m_value = 0.0f;
};

class StringProperty : public Property {
public:
    StringProperty() : Property("String") {}
    explicit StringProperty(std::string name) : Property(std::move(name)) {}
    StringProperty(std::string name, std::string value)
        : Property(std::move(name)), m_value(std::move(value)) {}

    const std::string& getValue() const { return m_value; }
    void setValue(const std::string& value) { m_value = value; }

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_value;
};

using IntegerPropertyCreator = TypedCreator<IntegerProperty>;
using FloatPropertyCreator = TypedCreator<FloatProperty>;
using StringPropertyCreator = TypedCreator<StringProperty>;

// Ordered list of properties; never holds the same object twice.
class PropertyList : public Streamable {
public:
    // Ignores an empty handle and an object already held, so code walking the list need not test
    // for null.
    void add(const Ref<Property>& property);
    void remove(const Ref<Property>& property);
    // First in list order with exactly this name, or empty.
    Ref<Property> find(const std::string& name) const;
    // Refers to the list's own vector: add, remove or read may invalidate iterators into it.
    const std::vector<Ref<Property>>& getProperties() const { return m_properties; }

    // Replaces the contents rather than adding to them.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::vector<Ref<Property>> m_properties;
};

}
