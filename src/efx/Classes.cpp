#include "efx/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "efx/image/BoxBlurEffects.h"
#include "efx/image/ColorFilterEffects.h"
#include "efx/image/DepthEffects.h"
#include "efx/image/DisplacementEffect.h"
#include "efx/image/FilterEffects.h"
#include "efx/image/GLSLBlurEffects.h"
#include "efx/image/NoiseEffects.h"
#include "efx/image/RadialBlurEffects.h"

namespace EFX {

// Each class's creator is TypedCreator of it (TrackCreator and so on). The
// effects join in their places in the list as they are built.
void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerClass<Track>("Track");
    registry.registerClass<Sequence>("Sequence");
    registry.registerClass<BoxBlurEffect>("BoxBlurEffect");
    registry.registerClass<CopyTextureEffect>("CopyTextureEffect");
    registry.registerClass<RadialBlurEffect>("RadialBlurEffect");
    registry.registerClass<SpiralBlurEffect>("SpiralBlurEffect");
    registry.registerClass<TrackResource>("TrackResource");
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
