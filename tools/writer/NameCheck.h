#pragma once

// The names a package gives that the player looks up when it reads the
// scenes and initialises the track: checked against what the package will
// hold, since a name that finds nothing draws nothing, without a word.

#include "params/Variable.h"
#include "sg/scene/SceneResource.h"
#include "writer/Description.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Writer {

// What an effect variable can name.
enum class NamedKind { Texture, InternalTexture, Program, Font, RenderTarget, Scene };

// The kind of thing a variable names, by the description its class declares
// it with ("texture", "program", "3d scene", ...); none for a variable that
// names nothing.
std::optional<NamedKind> namedKind(const Core::Variable& variable);

// A variable's name value as the description sets it.
struct NamedValue {
    int line = 0;
    NamedKind kind = NamedKind::Texture;
    std::string variable;
    std::string value;
};

// The names of each kind that the package will hold, with those that the
// player provides itself ("screen", a target's depth texture).
struct PackageNames {
    std::set<std::string> textures;
    std::set<std::string> internalTextures;
    std::set<std::string> programs;
    std::set<std::string> fonts;
    std::set<std::string> renderTargets{"screen"};
    std::set<std::string> scenes;
};

// Reports every value that names nothing of its kind, at its line, with
// what it names instead when kindOf tells ("a plain resource"; empty when
// the name names nothing).
void checkNames(const std::vector<NamedValue>& values, const PackageNames& names,
                const std::function<std::string(const std::string&)>& kindOf, Diagnostics& diagnostics);

// Reads a scene file (what a scene resource holds after its resource
// record) into the scene library, as the player reads the scene resource.
// What the reader reports, bytes left after the scenes, and every name a
// scene gives that finds nothing (which scene, which node, which name) are
// reported at the line. False when the file does not read.
bool readSceneFile(SG::SceneResource& scenes, const std::string& bytes, const std::string& fileName, int line,
                   Diagnostics& diagnostics);

}
