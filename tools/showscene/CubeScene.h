#pragma once

// The sample show's scene "cube", as the scene file that its scene resource
// holds: a camera, a light, the cube model turning on its controller, and a
// ball of sparks above it.

#include <string>

namespace ShowScene {

// The names the scene gives, which the show's description must hold.
constexpr const char* kMeshName = "cube.lwo";
constexpr const char* kSceneName = "cube";
constexpr const char* kSparkMaterial = "Spark";

// The seconds of scene time over which the cube turns, the show's segment.
constexpr float kTurnStart = 10.0f;
constexpr float kTurnEnd = 12.0f;

// What a scene resource holds after its resource record: the scene library
// of the one scene. The model names the mesh that the object's bytes make
// under kMeshName, imported first as the player imports the mesh resource.
// The creator registry must hold the scene graph's classes. Throws
// std::runtime_error when the object makes no mesh.
std::string cubeScenes(const std::string& object);

}
