/*
 * Passes lookups and additions to the process's one shader library; findOrCreate looks first and
 * adds only on a miss, so an existing shader is never replaced here.
 */
#include "sg/mesh/Materials.h"

#include "rend/ShaderLibrary.h"

namespace SG {

namespace Materials {

Core::Ref<Rend::Shader> find(const std::string& name) { return Rend::ShaderLibrary::instance()->find(name); }

Core::Ref<Rend::Shader> findOrCreate(const std::string& name)
{
    if (name.empty())
        return {};
    Core::Ref<Rend::Shader> shader = find(name);
    if (!shader) {
        shader = new Rend::Shader(name);
        add(shader);
    }
    return shader;
}

void add(const Core::Ref<Rend::Shader>& shader) { Rend::ShaderLibrary::instance()->add(shader); }

}

}
