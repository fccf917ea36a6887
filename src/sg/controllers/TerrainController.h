#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Drives a terrain's level-of-detail thresholds every frame ("Movement
// Delta", "Rotation Delta" in radians) and rebuilds it from its height image
// when "Scale" or "PatchSize" (9 to 257) differs from the terrain's own.
// Nothing on an owner of another kind.
class TerrainController : public Controller {
public:
    TerrainController();
    void apply(float t) override;
};

using TerrainControllerCreator = Core::TypedCreator<TerrainController>;

}
