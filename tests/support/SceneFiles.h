#pragma once

#include <string>

namespace SceneFiles {

// A scene file (what a scene resource holds after its resource record) with
// one scene "hills" whose root "root" holds `count` terrains "hill 0", ...
// over the height image `heightName` of side x side pixels, each built when
// the scene is read. The scene classes must be registered. Building them
// here charges this process's memory total, which is left as it was found.
std::string terrains(int count, const std::string& heightName, int side);

// A scene file with one scene "arm" whose root "root" holds the bone
// `boneName` with `weights` weights (and rest positions) of its own.
std::string bone(const std::string& boneName, int weights);

}
