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
#include "efx/image/BoxBlurEffects.h"
#include "efx/image/ColorFilterEffects.h"
#include "efx/image/DepthEffects.h"
#include "efx/image/DisplacementEffect.h"
#include "efx/image/FilterEffects.h"
#include "efx/image/GLSLBlurEffects.h"
#include "efx/image/ImageEffect.h"
#include "efx/image/NoiseEffects.h"
#include "efx/image/RadialBlurEffects.h"
#include "efx/image/RenderTargetEffect.h"
#include "efx/image/TextEffect.h"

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
    registry.registerClass<ImageEffect>("ImageEffect");
    registry.registerClass<TextEffect>("TextEffect");
    registry.registerClass<RenderTargetEffect>("RenderTargetEffect");
    registry.registerClass<BoxBlurEffect>("BoxBlurEffect");
    registry.registerClass<CopyTextureEffect>("CopyTextureEffect");
    registry.registerClass<RadialBlurEffect>("RadialBlurEffect");
    registry.registerClass<SpiralBlurEffect>("SpiralBlurEffect");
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
    if (s_sceneEffectRow)
        s_sceneEffectRow(registry);
    registry.registerClass<TrackResource>("TrackResource");
    registry.registerClass<TentacleEffect>("TentacleEffect");
    registry.registerClass<BlurEffect>("BlurEffect");
    registry.registerClass<GlowEffect>("GlowEffect");
    registry.registerClass<DisplacementEffect>("DisplacementEffect");
    registry.registerClass<TonemappingEffect>("TonemappingEffect");
    registry.registerClass<PixelateEffect>("PixelateEffect");
    registry.registerClass<PosterizeEffect>("PosterizeEffect");
    registry.registerClass<FilterEffect>("FilterEffect");
    registry.registerClass<BlendEffect>("BlendEffect");
    registry.registerClass<NoiseEffect>("NoiseEffect");
    registry.registerClass<DitherEffect>("DitherEffect");
    registry.registerClass<DissolveEffect>("DissolveEffect");
    registry.registerClass<DepthOfFieldEffect>("DepthOfFieldEffect");
    registry.registerClass<SSAOEffect>("SSAOEffect");
}

}
