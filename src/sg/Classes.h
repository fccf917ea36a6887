#pragma once

#include <string>
#include <vector>

namespace SG {

// Registers the streamable classes of SG with the creator registry, in the
// order of the class list, and fills the scene effect's row of
// EFX::registerClasses; called after the Core and Math classes and before
// the EFX and Rend ones.
void registerClasses();

// The stream names registerClasses registers, in its order.
std::vector<std::string> classNames();

}
