/*
 * Registers the effect classes from one constant table that pairs each stream name with a
 * function. registerClasses walks the table and hands each function the registry and its name,
 * while classNames reads the names alone, so both follow the same order. The scene effect's row
 * goes through a slot instead of naming its class here. That slot has to be filled with
 * setSceneEffectRow before registerClasses runs, as it is read only during that walk.
 */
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

// The plain function pointer hides the class: every row<T> has the same signature, so unrelated
// classes fit in one constexpr array.
struct ListRow {
    const char* streamName;
    void (*registerRow)(Core::CreatorRegistry& registry, const char* streamName);
};

// Each class's creator is TypedCreator of it (TrackCreator and so on).
template <class T>
void row(Core::CreatorRegistry& registry, const char* streamName)
{
    registry.registerClass<T>(streamName);
}

// The table's name is ignored, since a ClassRow takes only the registry; the function in the slot
// has to supply the stream name itself.
void sceneEffectRow(Core::CreatorRegistry& registry, const char*)
{
    // An empty slot is skipped rather than called through null, and the walk goes on with
    // "TrackResource".
    if (s_sceneEffectRow)
        s_sceneEffectRow(registry);
}

// The class list in its order.
constexpr ListRow kRows[] = {
    {"Track", &row<Track>},
    {"Sequence", &row<Sequence>},
    {"ImageEffect", &row<ImageEffect>},
    {"TextEffect", &row<TextEffect>},
    {"RenderTargetEffect", &row<RenderTargetEffect>},
    {"BoxBlurEffect", &row<BoxBlurEffect>},
    {"CopyTextureEffect", &row<CopyTextureEffect>},
    {"RadialBlurEffect", &row<RadialBlurEffect>},
    {"SpiralBlurEffect", &row<SpiralBlurEffect>},
    {"DiffusionEffect", &row<DiffusionEffect>},
    {"CreationRaysEffect", &row<CreationRaysEffect>},
    {"CreationQuadsEffect", &row<CreationQuadsEffect>},
    {"BlocksEffect", &row<BlocksEffect>},
    {"DistortEffect", &row<DistortEffect>},
    {"BitmapExplosionEffect", &row<BitmapExplosionEffect>},
    {"KnifeExplosionEffect", &row<KnifeExplosionEffect>},
    {"SplineBrushEffect", &row<SplineBrushEffect>},
    {"DeformerEffect", &row<DeformerEffect>},
    {"TunnelEffect", &row<TunnelEffect>},
    {"SceneEffect", &sceneEffectRow},
    {"TrackResource", &row<TrackResource>},
    {"TentacleEffect", &row<TentacleEffect>},
    {"BlurEffect", &row<BlurEffect>},
    {"GlowEffect", &row<GlowEffect>},
    {"DisplacementEffect", &row<DisplacementEffect>},
    {"TonemappingEffect", &row<TonemappingEffect>},
    {"PixelateEffect", &row<PixelateEffect>},
    {"PosterizeEffect", &row<PosterizeEffect>},
    {"FilterEffect", &row<FilterEffect>},
    {"BlendEffect", &row<BlendEffect>},
    {"NoiseEffect", &row<NoiseEffect>},
    {"DitherEffect", &row<DitherEffect>},
    {"DissolveEffect", &row<DissolveEffect>},
    {"DepthOfFieldEffect", &row<DepthOfFieldEffect>},
    {"SSAOEffect", &row<SSAOEffect>},
};

}

// A later call replaces the earlier function, and null empties the slot again. Nothing is
// registered here.
void setSceneEffectRow(ClassRow row)
{
    s_sceneEffectRow = row;
}

void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    for (const ListRow& entry : kRows)
        entry.registerRow(registry, entry.streamName);
}

// Reads the table and not the registry, so it works before registerClasses too. With the slot
// empty it still returns 35 names, though only 34 rows register a class.
std::vector<std::string> classNames()
{
    std::vector<std::string> names;
    for (const ListRow& entry : kRows)
        names.emplace_back(entry.streamName);
    return names;
}

}
