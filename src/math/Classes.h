#pragma once

namespace Math {

// Registers the envelope and function classes of Math with the creator
// registry; called right after the Core classes.
void registerClasses();

}
