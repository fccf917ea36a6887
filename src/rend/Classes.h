#pragma once

namespace Rend {

// Registers the streamable classes of Rend with the creator registry, in
// the order of the class list; called after the Core, Math, SG and EFX
// registrations.
void registerClasses();

}
