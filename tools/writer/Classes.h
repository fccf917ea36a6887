#pragma once

namespace Writer {

// Registers every class a description may name with the creator registry,
// in the player's order; the one place to extend as components gain classes.
void registerClasses();

}
