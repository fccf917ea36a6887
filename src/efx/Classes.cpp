#include "efx/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"

namespace EFX {

namespace {

ClassRow s_sceneEffectRow = nullptr;

}

void setSceneEffectRow(ClassRow row)
{
    s_sceneEffectRow = row;
}

// Each class's creator is TypedCreator of it (TrackCreator and so on). The
// effects join in their places in the list as they are built.
void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerClass<Track>("Track");
    registry.registerClass<Sequence>("Sequence");
    if (s_sceneEffectRow)
        s_sceneEffectRow(registry);
    registry.registerClass<TrackResource>("TrackResource");
}

}
