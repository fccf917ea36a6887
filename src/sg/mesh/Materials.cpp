#include "sg/mesh/Materials.h"

#include <vector>

namespace SG {

namespace Materials {

namespace {

// Stands in for the renderer's shader library until it exists.
std::vector<Core::Ref<Rend::Shader>>& library()
{
    static auto* shaders = new std::vector<Core::Ref<Rend::Shader>>;
    return *shaders;
}

}

Core::Ref<Rend::Shader> find(const std::string& name)
{
    if (name.empty())
        return {};
    for (const Core::Ref<Rend::Shader>& shader : library())
        if (shader && shader->getName() == name)
            return shader;
    return {};
}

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

void add(const Core::Ref<Rend::Shader>& shader) { library().push_back(shader); }

}

}
