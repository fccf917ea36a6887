#pragma once

#include "core/CreatorRegistry.h"
#include "sg/Controller.h"

#include <cstdint>

namespace SG {

// Drives a terrain's level-of-detail thresholds every frame ("Movement
// Delta", "Rotation Delta" in radians) and rebuilds it from its height image
// when "Scale" or "PatchSize" (9 to 257) differs from the terrain's own.
// Linking reserves the terrain's room for the patch size at time 0, so the
// rebuild in a frame charges nothing; past the total the link throws naming
// the controller and the room it adds. A patch size that would need more
// than the room held leaves the terrain as it is. Nothing on an owner of
// another kind.
class TerrainController : public Controller {
public:
    TerrainController();
    void link(const Core::Ref<Node>& root) override;
    void apply(float t) override;
    // "PatchSize" at time 0, the size the link reserves room for.
    std::int32_t linkedPatchSize() const;
    // The room its link adds to its terrain's, beside the room of the
    // terrain controllers before it on the terrain.
    std::uint64_t chargedBytes() const override;
    bool chargesWhenLinked() const override { return true; }
};

using TerrainControllerCreator = Core::TypedCreator<TerrainController>;

}
