#pragma once

#include "core/Ref.h"
#include "rend/Shader.h"

#include <string>

namespace SG {

// Materials of meshes and nodes, by name, from the process-wide shader library.
namespace Materials {

// The library's shader of that name; empty when none, and for an empty name.
Core::Ref<Rend::Shader> find(const std::string& name);
// find, else a new shader of that name with no states, added to the library;
// empty for an empty name.
Core::Ref<Rend::Shader> findOrCreate(const std::string& name);
// Appends a shader to the library.
void add(const Core::Ref<Rend::Shader>& shader);

}

}
