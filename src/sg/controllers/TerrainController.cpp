/*
 * Feeds a terrain its detail thresholds, scale and patch size from variables, and accounts for the
 * memory that patch size needs. The link reserves room for the size at time 0, and apply later
 * rebuilds inside that room, so the link has to come first. Each entry point looks up the owner
 * again and does nothing, or charges 0, when it is not a Terrain.
 */
#include "sg/controllers/TerrainController.h"

#include "core/MemoryTotal.h"
#include "params/Value.h"
#include "params/Variable.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/nodes/Terrain.h"

#include <cmath>
#include <string>
#include <vector>

namespace SG {

namespace CV = ControllerVariables;

namespace {

// Exact, except that NaN matches NaN: a stored NaN would otherwise rebuild
// the whole grid every frame.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same(const Math::Vector3& a, const Math::Vector3& b)
{
    return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z);
}

}

TerrainController::TerrainController()
{
    setTypeName("TerrainCtrl");
    Core::Ref<Core::Vector3Variable> scale(new Core::Vector3Variable);
    add("Scale", scale, "scale");
    scale->setConstant(true);
    Core::Ref<Core::EnumVariable> patchSize(new Core::EnumVariable);
    add("PatchSize", patchSize, "size");
    for (const std::int32_t size : {9, 17, 33, 65, 129, 257})
        patchSize->addItem("PATCH_SIZE_" + std::to_string(size), size);
    // Selection is by value, not by position in the list, so the items have to be added first.
    patchSize->selectByValue(17);
    patchSize->setConstant(true);
    CV::declareFloat(*this, "Movement Delta", "movement delta", 0.0f);
    CV::declareFloat(*this, "Rotation Delta", "rotation delta", 0.0f);
}

void TerrainController::link(const Core::Ref<Node>&)
{
    auto* terrain = dynamic_cast<Terrain*>(getOwnerNode());
    if (!terrain)
        return;
    // The link's room is this controller's charge, though its terrain's
    // arrays hold it: refused as a whole under its own name, as the writer
    // counts it, before any of them grows.
    Core::MemoryTotal::checkRoom(chargeName(), chargedBytes());
    terrain->reserveRoomFor(linkedPatchSize());
}

std::int32_t TerrainController::linkedPatchSize() const
{
    // Without a "PatchSize" variable the holder keeps the value it was constructed with, and that
    // is returned.
    Core::EnumValue patchSize;
    if (const Core::Ref<Core::Variable> variable = find("PatchSize"))
        variable->evaluate(0.0f, &patchSize);
    return patchSize.value();
}

std::uint64_t TerrainController::chargedBytes() const
{
    const auto* terrain = dynamic_cast<const Terrain*>(getOwnerNode());
    if (!terrain)
        return 0;
    // Collects the sizes of the terrain controllers up to and including this one. The charge is
    // the room for that list less the room for the list without its last entry, so charges add up
    // without counting shared room twice: with sizes 17 and 33 the first pays room{17} − room{}
    // and the second room{17, 33} − room{17}.
    std::vector<std::int32_t> sizes;
    for (const Core::Ref<Controller>& controller : terrain->getControllers())
        if (const auto* other = dynamic_cast<const TerrainController*>(controller.get())) {
            sizes.push_back(other->linkedPatchSize());
            if (other == this)
                break;
        }
    if (sizes.empty())
        return 0;
    const std::uint64_t with = terrain->roomBytesFor(sizes);
    sizes.pop_back();
    return with - terrain->roomBytesFor(sizes);
}

void TerrainController::apply(float t)
{
    auto* terrain = dynamic_cast<Terrain*>(getOwnerNode());
    if (!terrain)
        return;
    Core::Vector3Value scale;
    evaluate("Scale", t, &scale);
    Core::EnumValue patchSize;
    evaluate("PatchSize", t, &patchSize);
    // One holder for both: a missing "Rotation Delta" passes the movement delta on.
    Core::FloatValue delta;
    evaluate("Movement Delta", t, &delta);
    terrain->setMovementDelta(delta.value());
    evaluate("Rotation Delta", t, &delta);
    terrain->setRotationDelta(delta.value());

    // The thresholds are already set by now, so they follow their variables even in frames that
    // need no rebuild.
    if (same(scale.value(), terrain->getScale()) && patchSize.value() == terrain->getPatchSize())
        return;
    const Math::Vector3 scaleBefore = terrain->getScale();
    const std::int32_t patchBefore = terrain->getPatchSize();
    terrain->setScale(scale.value());
    terrain->setPatchSize(patchSize.value());
    // The rebuild takes its scale and size from the terrain, so both are set before the call. When
    // it is refused, both old values go back together; the next apply then sees the difference
    // again and makes another attempt.
    if (!terrain->rebuildInRoom()) {
        terrain->setScale(scaleBefore);
        terrain->setPatchSize(patchBefore);
    }
}

}
