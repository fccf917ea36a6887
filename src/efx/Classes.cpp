#include "efx/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "efx/image/ImageEffect.h"
#include "efx/image/TextEffect.h"

namespace EFX {

// Each class's creator is TypedCreator of it (TrackCreator and so on). The
// effects join in their places in the list as they are built.
void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerClass<Track>("Track");
    registry.registerClass<Sequence>("Sequence");
    registry.registerClass<ImageEffect>("ImageEffect");
    registry.registerClass<TextEffect>("TextEffect");
    registry.registerClass<TrackResource>("TrackResource");
}

}
