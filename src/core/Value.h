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

class FloatValue : public Value {
public:
    float value() const { return m_value; }
    void setValue(float value) { m_value = value; }

private:
    float m_value = 0.0f;
};

class IntegerValue : public Value {
public:
    std::int32_t value() const { return m_value; }
    void setValue(std::int32_t value) { m_value = value; }

private:
    std::int32_t m_value = 0;
};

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

class StringValue : public Value {
public:
    const std::string& value() const { return m_value; }
    void setValue(const std::string& value) { m_value = value; }

private:
    std::string m_value;
};

class Vector2Value : public Value {
public:
    const Math::Vector2& value() const { return m_value; }
    void setValue(const Math::Vector2& value) { m_value = value; }

private:
    Math::Vector2 m_value;
};

class Vector3Value : public Value {
public:
    const Math::Vector3& value() const { return m_value; }
    void setValue(const Math::Vector3& value) { m_value = value; }

private:
    Math::Vector3 m_value;
};

// (0, 0, 0, 1) until written, the vector type's default.
class Vector4Value : public Value {
public:
    const Math::Vector4& value() const { return m_value; }
    void setValue(const Math::Vector4& value) { m_value = value; }

private:
    Math::Vector4 m_value;
};

}
