/*
 * Keeps scenes by reference in one process-wide list and streams that list as a count followed by
 * the scenes. Lookup walks it in insertion order, so position decides between equal names. Reading
 * goes through add, which keeps nulls and repeats out.
 */
#include "sg/scene/SceneLibrary.h"

#include "core/CreatorRegistry.h"
#include "core/Streamable.h"

#include <algorithm>

namespace SG {

namespace {

SceneLibrary* s_instance = nullptr;

}

SceneLibrary& SceneLibrary::instance()
{
    if (!s_instance)
        s_instance = new SceneLibrary;
    return *s_instance;
}

// References obtained from instance() dangle after this; the next instance() call starts an empty
// library.
void SceneLibrary::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

void SceneLibrary::add(const Core::Ref<Scene>& scene)
{
    if (!scene || std::find(m_scenes.begin(), m_scenes.end(), scene) != m_scenes.end())
        return;
    m_scenes.push_back(scene);
}

void SceneLibrary::remove(const Core::Ref<Scene>& scene)
{
    const auto it = std::find(m_scenes.begin(), m_scenes.end(), scene);
    if (it != m_scenes.end())
        m_scenes.erase(it);
}

Core::Ref<Scene> SceneLibrary::find(const std::string& name) const
{
    if (name.empty())
        return {};
    for (const Core::Ref<Scene>& scene : m_scenes)
        if (scene->getName() == name)
            return scene;
    return {};
}

void SceneLibrary::read(std::istream& in)
{
    m_scenes.clear();
    // Each scene is at least its stream name's 0 byte, and a failed read
    // throws, so a large count ends with the stream.
    const std::uint32_t count = Core::readCount(in);
    // The list can end shorter than count, because add skips a null or repeated scene.
    for (std::uint32_t i = 0; i < count; ++i)
        add(Core::readObject<Scene>(in));
}

void SceneLibrary::write(std::ostream& out) const
{
    Core::writeU32(out, static_cast<std::uint32_t>(m_scenes.size()));
    for (const Core::Ref<Scene>& scene : m_scenes)
        Core::writeObject(out, scene);
}

}
