#pragma once

// The words a description can use, taken from the creator registry and the
// classes' own properties and variables, so that they cannot drift from what
// the writer takes.

#include "core/Property.h"
#include "params/VariableMap.h"

#include <ostream>
#include <string>
#include <vector>

namespace Writer {

// The stream names a resource line can give: the resource classes but those
// that the render and track sections make.
std::vector<std::string> resourceClasses();
// The stream names a node line can give: sequences and effects.
std::vector<std::string> nodeClasses();

std::vector<std::string> propertyNames(const Core::PropertyList& properties);
std::vector<std::string> variableNames(const Core::VariableMap& variables);
std::vector<std::string> itemNames(const Core::EnumVariable& variable);

// What "Writer --list" prints: every class of the lists above with each
// property or variable, its kind and its default, and the items of each
// enumeration; then the words of the material states.
void printVocabulary(std::ostream& out);

}
