#pragma once

#include "params/VariableMap.h"
#include "math/Vector3.h"
#include "math/Vector4.h"

#include <cstdint>
#include <string>
#include <string_view>

// The declaring and reading pattern every controller kind shares: a variable
// of the parameter's kind added under its name, its default set afterwards;
// each evaluation writes into a fresh holder of the kind, so a name that is
// missing, or stored under another kind, reads as 0 (0, 0, 0).
namespace SG::ControllerVariables {

// constant: the integer selectors of the deformers carry the constant flag.
void declareInteger(Core::VariableMap& map, const std::string& name, const std::string& description,
                    std::int32_t value, bool constant);
void declareFloat(Core::VariableMap& map, const std::string& name, const std::string& description, float value);
void declareVector3(Core::VariableMap& map, const std::string& name, const std::string& description,
                    const Math::Vector3& value);
void declareVector4(Core::VariableMap& map, const std::string& name, const std::string& description,
                    const Math::Vector4& value);

std::int32_t evaluateInteger(Core::VariableMap& map, std::string_view name, float t);
float evaluateFloat(Core::VariableMap& map, std::string_view name, float t);
Math::Vector3 evaluateVector3(Core::VariableMap& map, std::string_view name, float t);
// (0, 0, 0, 1) when nothing is written, the holder's own default.
Math::Vector4 evaluateVector4(Core::VariableMap& map, std::string_view name, float t);

}
