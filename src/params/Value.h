#pragma once

#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <cstdint>
#include <string>

namespace Core {

// The typed result of evaluating a variable; the reader constructs one of
// the parameter's kind, lets the variable map write it and reads it back.
class Value {
public:
    virtual ~Value();
};

// A value of one member; the kinds below differ only in its type. It starts
// as the type's default.
template <class T>
class SingleValue : public Value {
public:
    const T& value() const { return m_value; }
    void setValue(const T& value) { m_value = value; }

private:
    T m_value{};
};

class FloatValue : public SingleValue<float> {};
class IntegerValue : public SingleValue<std::int32_t> {};
class StringValue : public SingleValue<std::string> {};
class Vector2Value : public SingleValue<Math::Vector2> {};
class Vector3Value : public SingleValue<Math::Vector3> {};
// (0, 0, 0, 1) until written, the vector type's default.
class Vector4Value : public SingleValue<Math::Vector4> {};

// The selected item of an enumeration: its name and its value.
class EnumValue : public Value {
public:
    std::int32_t value() const { return m_value; }
    const std::string& itemName() const { return m_name; }
    void set(const std::string& name, std::int32_t value)
    {
        m_name = name;
        m_value = value;
    }

private:
    std::string m_name;
    std::int32_t m_value = 0;
};

}
