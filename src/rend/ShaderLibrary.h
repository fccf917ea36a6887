#pragma once

#include "core/Ref.h"
#include "rend/Shader.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Rend {

// The process-wide list of materials, searched by name in insertion order;
// "renderer.rend" fills it (after the textures, which its texture states name).
class ShaderLibrary {
public:
    // Created on the first call.
    static ShaderLibrary* instance();
    // The library when it exists, else null; never creates one.
    static ShaderLibrary* existingInstance();
    // Deletes the library with its handles; the next instance() is a new, empty one.
    static void destroy();
    // Start-up hook; shaders need nothing.
    void init() {}

    // Appends even when the same shader is already listed.
    void add(const Core::Ref<Shader>& shader);
    // Removes the first entry holding the same object.
    void remove(const Core::Ref<Shader>& shader);
    bool contains(const Core::Ref<Shader>& shader) const;
    // The first shader of exactly that name; empty when none has it or the name is empty.
    Core::Ref<Shader> find(const std::string& name) const;

    // Empties the list, then a u32 count and that many streamed shaders; the
    // read ends at the first failed one (an object of another class throws,
    // keeping those read before).
    void read(std::istream& in);
    void write(std::ostream& out) const;

    const std::vector<Core::Ref<Shader>>& getShaders() const { return m_shaders; }

private:
    ShaderLibrary() = default;

    std::vector<Core::Ref<Shader>> m_shaders;
};

}
