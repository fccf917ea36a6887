/*
 * Adds typed variables to a map and reads them back as plain values. A declare function creates
 * the variable, adds it under its name and then sets the default; an evaluate function picks the
 * value holder that matches the kind. A name must be evaluated with the function of the kind it
 * was declared with, or the holder's default comes back.
 */
#include "sg/controllers/ControllerVariables.h"

#include "params/Value.h"
#include "params/Variable.h"

namespace SG::ControllerVariables {

// A default of 0 is not set, since an integer already reads as 0. The constant flag is only ever
// switched on here.
void declareInteger(Core::VariableMap& map, const std::string& name, const std::string& description,
                    std::int32_t value, bool constant)
{
    Core::Ref<Core::IntegerVariable> variable(new Core::IntegerVariable);
    map.add(name, variable, description);
    if (constant)
        variable->setConstant(true);
    if (value != 0)
        variable->setValue(value);
}

// A default of 0 leaves the new variable untouched.
void declareFloat(Core::VariableMap& map, const std::string& name, const std::string& description, float value)
{
    Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
    map.add(name, variable, description);
    if (value != 0.0f)
        variable->setValue(value);
}

// Skips the set only when all three components are 0.
void declareVector3(Core::VariableMap& map, const std::string& name, const std::string& description,
                    const Math::Vector3& value)
{
    Core::Ref<Core::Vector3Variable> variable(new Core::Vector3Variable);
    map.add(name, variable, description);
    if (value != Math::Vector3(0, 0, 0))
        variable->setValue(value);
}

// Set without a test for zero, because this kind's holder starts at (0, 0, 0, 1): a default of (0,
// 0, 0, 0) has to be stored to be read back.
void declareVector4(Core::VariableMap& map, const std::string& name, const std::string& description,
                    const Math::Vector4& value)
{
    Core::Ref<Core::Vector4Variable> variable(new Core::Vector4Variable);
    map.add(name, variable, description);
    variable->setValue(value);
}

// 0 for a missing name.
std::int32_t evaluateInteger(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::IntegerValue>(map, name, t);
}

// Reads a variable made by declareFloat.
float evaluateFloat(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::FloatValue>(map, name, t);
}

// (0, 0, 0) for a missing name.
Math::Vector3 evaluateVector3(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::Vector3Value>(map, name, t);
}

// The one kind whose fallback is not all zeros.
Math::Vector4 evaluateVector4(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::Vector4Value>(map, name, t);
}

}
