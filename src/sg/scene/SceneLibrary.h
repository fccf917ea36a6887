#pragma once

#include "core/Ref.h"
#include "sg/scene/Scene.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

// The process-wide list of scenes, in the order added, which the scene
// effect searches by name. Created on first use; the run never destroys it.
class SceneLibrary {
public:
    static SceneLibrary& instance();
    static void destroyInstance();

    // Creates the library; nothing else.
    void init() {}

    // The same scene object is listed once.
    void add(const Core::Ref<Scene>& scene);
    void remove(const Core::Ref<Scene>& scene);
    // The first of that name; the empty name finds none.
    Core::Ref<Scene> find(const std::string& name) const;
    const std::vector<Core::Ref<Scene>>& getScenes() const { return m_scenes; }
    void clear() { m_scenes.clear(); }

    // Empties the list, then reads a u32 count and that many streamed
    // scenes, each added as it arrives: a failure leaves those read before.
    void read(std::istream& in);
    void write(std::ostream& out) const;

private:
    SceneLibrary() = default;

    std::vector<Core::Ref<Scene>> m_scenes;
};

}
