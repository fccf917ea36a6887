#pragma once

#include <string>
#include <vector>

namespace Core {
class CreatorRegistry;
}

namespace EFX {

// Registers the streamable classes of EFX with the creator registry, in the
// order of the class list; called after the Core, Math and SG classes.
void registerClasses();

// Registers one row of the list.
using ClassRow = void (*)(Core::CreatorRegistry& registry);

// Row 20, "SceneEffect": its class shows scenes and lives in SG, above EFX,
// so SG::registerClasses fills this slot and registerClasses calls it in
// its place. While it is empty the row is left out.
void setSceneEffectRow(ClassRow row);

// The stream names of the class list, in its order, "SceneEffect" among
// them whether or not its row is filled.
std::vector<std::string> classNames();

}
