/*
 * Holds one process-wide list of shader handles, created on demand, and searches it from the front
 * by object or by name. Pointers got from instance() are dead after destroy(). Streaming keeps the
 * list order, on which the first match of a name depends.
 */
#include "rend/ShaderLibrary.h"

#include "core/CreatorRegistry.h"

#include <algorithm>
#include <memory>

namespace Rend {

namespace {

std::unique_ptr<ShaderLibrary> s_instance;

}

ShaderLibrary* ShaderLibrary::instance()
{
    // The constructor is private, so std::make_unique could not build the object.
    if (!s_instance)
        s_instance.reset(new ShaderLibrary);
    return s_instance.get();
}

ShaderLibrary* ShaderLibrary::existingInstance()
{
    return s_instance.get();
}

void ShaderLibrary::destroy()
{
    s_instance.reset();
}

void ShaderLibrary::add(const Core::Ref<Shader>& shader)
{
    m_shaders.push_back(shader);
}

void ShaderLibrary::remove(const Core::Ref<Shader>& shader)
{
    const auto it = std::find(m_shaders.begin(), m_shaders.end(), shader);
    if (it != m_shaders.end())
        m_shaders.erase(it);
}

bool ShaderLibrary::contains(const Core::Ref<Shader>& shader) const
{
    return std::find(m_shaders.begin(), m_shaders.end(), shader) != m_shaders.end();
}

Core::Ref<Shader> ShaderLibrary::find(const std::string& name) const
{
    if (name.empty())
        return {};
    // Handles are tested because add accepts an empty one. Of two shaders with the same name the
    // earlier wins.
    for (const Core::Ref<Shader>& shader : m_shaders)
        if (shader && shader->getName() == name)
            return shader;
    return {};
}

void ShaderLibrary::read(std::istream& in)
{
    // Cleared before the count is read, so a failing read leaves no old shaders behind.
    m_shaders.clear();
    const std::uint32_t count = Core::readCount(in);
    // Each object either consumes its bytes or throws: the count never runs
    // the loop past the stream.
    for (std::uint32_t i = 0; i < count && in; ++i)
        add(Core::readObject<Shader>(in));
}

void ShaderLibrary::write(std::ostream& out) const
{
    Core::writeU32(out, static_cast<std::uint32_t>(m_shaders.size()));
    for (const Core::Ref<Shader>& shader : m_shaders)
        Core::writeObject(out, shader);
}

}
