/*
 * Gives the effects short calls to declare typed variables in a variable map and to read them at a
 * time t. The declare functions all go through one template, which creates the variable, adds it,
 * sets its default and applies the flags. The evaluate functions differ only in the value type
 * they hand to Core::evaluateAs.
 */
#include "efx/image/EffectVariables.h"

#include "params/Value.h"

namespace EFX {

namespace {

// VariableType is named by each caller, while ValueType follows from the default passed in. The
// default is set after the add, through the local reference to the same object.
template <class VariableType, class ValueType>
void declare(Core::VariableMap& map, const std::string& name, const std::string& description,
             const ValueType& value, unsigned flags)
{
    Core::Ref<VariableType> variable(new VariableType);
    map.add(name, variable, description);
    variable->setValue(value);
    // Each flag is tested as its own bit, so kResourceName, which is 1 | 2 = 3, switches on both
    // settings.
    if (flags & VariableFlag::kConstant)
        variable->setConstant(true);
    if (flags & VariableFlag::kReinitOnChange)
        variable->setReinitOnChange(true);
}

}

// Takes no default, unlike the other declarations: the variable starts as an empty string.
void declareString(Core::VariableMap& map, const std::string& name, const std::string& description,
                   unsigned flags)
{
    declare<Core::StringVariable>(map, name, description, std::string(), flags);
}

void declareFloat(Core::VariableMap& map, const std::string& name, const std::string& description,
                  float value, unsigned flags)
{
    declare<Core::FloatVariable>(map, name, description, value, flags);
}

void declareInteger(Core::VariableMap& map, const std::string& name, const std::string& description,
                    std::int32_t value, unsigned flags)
{
    declare<Core::IntegerVariable>(map, name, description, value, flags);
}

void declareVector2(Core::VariableMap& map, const std::string& name, const std::string& description,
                    const Math::Vector2& value, unsigned flags)
{
    declare<Core::Vector2Variable>(map, name, description, value, flags);
}

void declareVector4(Core::VariableMap& map, const std::string& name, const std::string& description,
                    const Math::Vector4& value, unsigned flags)
{
    declare<Core::Vector4Variable>(map, name, description, value, flags);
}

void showDrawMode(Core::VariableMap& map)
{
    const Core::Ref<Core::Variable> drawMode = map.find("DrawMode");
    // A map without "DrawMode" is left as it is, so the call does no harm there.
    if (!drawMode)
        return;
    drawMode->setReinitOnChange(true);
    drawMode->setHidden(false);
}

float evaluateFloat(Core::VariableMap& map, const char* name, float t)
{
    return Core::evaluateAs<Core::FloatValue>(map, name, t);
}

std::int32_t evaluateInteger(Core::VariableMap& map, const char* name, float t)
{
    return Core::evaluateAs<Core::IntegerValue>(map, name, t);
}

Math::Vector2 evaluateVector2(Core::VariableMap& map, const char* name, float t)
{
    return Core::evaluateAs<Core::Vector2Value>(map, name, t);
}

Math::Vector4 evaluateVector4(Core::VariableMap& map, const char* name, float t)
{
    return Core::evaluateAs<Core::Vector4Value>(map, name, t);
}

}
