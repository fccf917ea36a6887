#pragma once

namespace EFX {

// Registers the streamable classes of EFX with the creator registry, in the
// order of the class list; called after the Core, Math and SG classes.
void registerClasses();

}
