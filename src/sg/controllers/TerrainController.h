#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

namespace SG {

// Drives a terrain's level-of-detail thresholds every frame ("Movement
// Delta", "Rotation Delta" in radians) and rebuilds it from its height image
// when "Scale" or "PatchSize" (9 to 257) differs from the terrain's own.
// Linking reserves the terrain's room for the patch size at time 0, so the
// rebuild in a frame charges nothing; a patch size that would need more
// than the room held leaves the terrain as it is. Nothing on an owner of
// another kind.
class TerrainController : public Controller {
public:
    TerrainController();
    void link(const Core::Ref<Node>& root) override;
    void apply(float t) override;
};

using TerrainControllerCreator = Core::TypedCreator<TerrainController>;

}
