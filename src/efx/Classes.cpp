#include "efx/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "efx/geometry/BitmapExplosionEffect.h"
#include "efx/geometry/BlocksEffect.h"
#include "efx/geometry/CreationEffects.h"
#include "efx/geometry/DeformerEffect.h"
#include "efx/geometry/DiffusionEffect.h"
#include "efx/geometry/DistortEffect.h"
#include "efx/geometry/KnifeExplosionEffect.h"
#include "efx/geometry/SplineBrushEffect.h"
#include "efx/geometry/TentacleEffect.h"
#include "efx/geometry/TunnelEffect.h"
#include "efx/image/ImageEffect.h"
#include "efx/image/RenderTargetEffect.h"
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
    registry.registerClass<RenderTargetEffect>("RenderTargetEffect");
    registry.registerClass<DiffusionEffect>("DiffusionEffect");
    registry.registerClass<CreationRaysEffect>("CreationRaysEffect");
    registry.registerClass<CreationQuadsEffect>("CreationQuadsEffect");
    registry.registerClass<BlocksEffect>("BlocksEffect");
    registry.registerClass<DistortEffect>("DistortEffect");
    registry.registerClass<BitmapExplosionEffect>("BitmapExplosionEffect");
    registry.registerClass<KnifeExplosionEffect>("KnifeExplosionEffect");
    registry.registerClass<SplineBrushEffect>("SplineBrushEffect");
    registry.registerClass<DeformerEffect>("DeformerEffect");
    registry.registerClass<TunnelEffect>("TunnelEffect");
    registry.registerClass<TrackResource>("TrackResource");
    registry.registerClass<TentacleEffect>("TentacleEffect");
}

}
