#pragma once

#include "params/Variable.h"
#include "params/VariableMap.h"
#include "math/Vector2.h"
#include "math/Vector4.h"

#include <cstdint>
#include <string>

namespace EFX {

// Flags of a declared variable.
namespace VariableFlag {
constexpr unsigned kNone = 0;
constexpr unsigned kConstant = 1u << 0;
constexpr unsigned kReinitOnChange = 1u << 1;
// The flags of a variable that names a texture or a program.
constexpr unsigned kResourceName = kConstant | kReinitOnChange;
}

// The declarations of the effects: add, the default, then the flags, so
// that setting the default runs no init while the effect is being built.
void declareString(Core::VariableMap& map, const std::string& name, const std::string& description,
                   unsigned flags);
void declareFloat(Core::VariableMap& map, const std::string& name, const std::string& description,
                  float value, unsigned flags = VariableFlag::kNone);
void declareInteger(Core::VariableMap& map, const std::string& name, const std::string& description,
                    std::int32_t value, unsigned flags = VariableFlag::kNone);
void declareVector2(Core::VariableMap& map, const std::string& name, const std::string& description,
                    const Math::Vector2& value, unsigned flags = VariableFlag::kNone);
void declareVector4(Core::VariableMap& map, const std::string& name, const std::string& description,
                    const Math::Vector4& value, unsigned flags = VariableFlag::kNone);

// "DrawMode" of the drawing effects: reinitOnChange set, hidden cleared.
void showDrawMode(Core::VariableMap& map);

// The values at t; a name the map lacks gives the value as constructed.
float evaluateFloat(Core::VariableMap& map, const char* name, float t);
std::int32_t evaluateInteger(Core::VariableMap& map, const char* name, float t);
Math::Vector2 evaluateVector2(Core::VariableMap& map, const char* name, float t);
Math::Vector4 evaluateVector4(Core::VariableMap& map, const char* name, float t);

}
