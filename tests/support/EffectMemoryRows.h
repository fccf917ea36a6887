#pragma once

// The values that size each class EFX registers, for the effects' memory
// walk (what an effect holds is what it charges) and the writer's (what the
// writer counts is what the effect charges): one table, so that both walk
// the same sizes and a class registered without a row fails the effects'.

#include "GeometryTestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/Node.h"
#include "efx/Classes.h"
#include "efx/Node.h"
#include "efx/Track.h"
#include "efx/geometry/TunnelEffect.h"
#include "math/Classes.h"
#include "params/Variable.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EffectMemoryRows {

using Setter = std::function<void(EFX::Node&)>;

struct SizedRow {
    // The values that size it, its textures put into the library first;
    // null for a class that sizes nothing of its own.
    Setter size;
    // Values that size it smaller, and values that build nothing.
    Setter smaller;
    Setter empty;
};

inline Setter texture(const char* variable)
{
    return [variable](EFX::Node& node) {
        GeometryTest::addGridTexture("grid");
        GeometryTest::setString(node, variable, "grid");
    };
}

inline Setter both(Setter first, Setter second)
{
    return [first, second](EFX::Node& node) {
        first(node);
        second(node);
    };
}

inline Setter integer(const char* variable, std::int32_t value)
{
    return [variable, value](EFX::Node& node) { GeometryTest::setInteger(node, variable, value); };
}

inline Setter floating(const char* variable, float value)
{
    return [variable, value](EFX::Node& node) { GeometryTest::setFloat(node, variable, value); };
}

inline Setter text(const char* variable, const char* value)
{
    return [variable, value](EFX::Node& node) { GeometryTest::setString(node, variable, value); };
}

inline Setter grid(std::int32_t rows, std::int32_t cols)
{
    return both(integer("Rows", rows), integer("Cols", cols));
}

inline Setter picture(int width, int height)
{
    return [width, height](EFX::Node& node) {
        const std::string name = "picture " + std::to_string(width);
        GeometryTest::addImageTexture(name, width, height, Img::PixelFormat::RGB,
                                      std::vector<std::uint8_t>(std::size_t(width) * height * 3, 90));
        GeometryTest::setString(node, "Texture", name);
    };
}

// By stream name; each sized row holds a few hundred KiB or more, well past
// the slack the effects' walk allows. The effects run over 0 to 10 s. A
// class that draws library textures and targets, which the render section
// charges, or groups effects sizes nothing of its own: an empty row.
inline const std::map<std::string, SizedRow>& rows()
{
    static const SizedRow kSizedByNothing{};
    static const std::map<std::string, SizedRow> s_rows = {
        {"Track", kSizedByNothing},
        {"Sequence", kSizedByNothing},
        {"ImageEffect", kSizedByNothing},
        {"TextEffect", kSizedByNothing},
        {"RenderTargetEffect", kSizedByNothing},
        {"BoxBlurEffect", kSizedByNothing},
        {"CopyTextureEffect", kSizedByNothing},
        {"RadialBlurEffect", kSizedByNothing},
        {"SpiralBlurEffect", kSizedByNothing},
        {"BlurEffect", kSizedByNothing},
        {"GlowEffect", kSizedByNothing},
        {"DisplacementEffect", kSizedByNothing},
        {"TonemappingEffect", kSizedByNothing},
        {"PixelateEffect", kSizedByNothing},
        {"PosterizeEffect", kSizedByNothing},
        {"FilterEffect", kSizedByNothing},
        {"BlendEffect", kSizedByNothing},
        {"NoiseEffect", kSizedByNothing},
        {"DitherEffect", kSizedByNothing},
        {"DissolveEffect", kSizedByNothing},
        {"DepthOfFieldEffect", kSizedByNothing},
        {"SSAOEffect", kSizedByNothing},
        {"DiffusionEffect",
         {both(texture("Texture"), integer("Resolution", 128)), integer("Resolution", 16), integer("Resolution", 0)}},
        {"CreationRaysEffect",
         {both(texture("Texture"), floating("Frequency", 1000.0f)), floating("Frequency", 10.0f),
          floating("Frequency", 0.0f)}},
        {"CreationQuadsEffect",
         {both(texture("Texture"), floating("Frequency", 1000.0f)), floating("Frequency", 10.0f),
          floating("Frequency", 0.0f)}},
        {"BlocksEffect", {both(texture("Texture"), grid(64, 64)), grid(8, 8), grid(0, 8)}},
        {"DistortEffect", {both(texture("Texture"), grid(128, 128)), grid(16, 16), grid(0, 16)}},
        // A smaller picture keeps fewer sprites and a shorter run of corners.
        {"BitmapExplosionEffect", {picture(200, 150), picture(64, 32), texture("Texture")}},
        {"KnifeExplosionEffect",
         {both(texture("Texture"), integer("Knives", 256)), integer("Knives", 3), text("Texture", "")}},
        {"SplineBrushEffect",
         {both(both(texture("Texture"), texture("Brush")), both(floating("Segments", 2000.0f), floating("BrushSize", 1.0f))),
          floating("Segments", 10.0f), text("Brush", "")}},
        // A hundred deformations, each touching a quarter of the grid.
        {"DeformerEffect",
         {both(both(texture("Texture"), grid(64, 64)),
               both(floating("Segments", 10.0f), both(floating("Radius", 0.25f), floating("Duration", 1.0f)))),
          floating("Segments", 1.0f), grid(0, 64)}},
        {"TunnelEffect", {both(texture("Texture"), grid(128, 128)), grid(16, 16), text("Texture", "")}},
        {"TentacleEffect", {integer("Num. Joints", 1024), integer("Num. Joints", 8), integer("Num. Joints", 0)}},
    };
    return s_rows;
}

// Classes the walks do not make, with the reason.
inline const std::map<std::string, const char*>& excluded()
{
    static const std::map<std::string, const char*> s_excluded = {
        {"TrackResource", "read, not made: a resource holds a track, whose effects' charges a case of its own reads"},
    };
    return s_excluded;
}

// What the registry holds of EFX's own: the names registering it adds to
// the Core and Math classes, in a fresh registry left with them all.
inline std::vector<std::string> effectClassNames()
{
    Core::CreatorRegistry::destroyInstance();
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    Math::registerClasses();
    const std::vector<std::string> before = registry.streamNames();
    EFX::registerClasses();
    std::vector<std::string> added;
    for (const std::string& name : registry.streamNames())
        if (std::find(before.begin(), before.end(), name) == before.end())
            added.push_back(name);
    return added;
}

// Gives the node the values as a description gives them: no variable that
// re-initialises its owner on a change does so meanwhile.
inline void setQuietly(EFX::Node& node, const std::vector<Setter>& values)
{
    std::vector<std::unique_ptr<Core::QuietChange>> quiet;
    for (const auto& entry : node.variables())
        quiet.push_back(std::make_unique<Core::QuietChange>(*entry.second));
    for (const Setter& value : values)
        value(node);
}

// A node of the class by its stream name, named "sized", over 0 to 10 s,
// given the values in order: as its variables set them, or quietly, as the
// writer holds a description's node, never initialised.
inline Core::Ref<Core::Streamable> made(const std::string& name, const std::vector<Setter>& values,
                                        bool quietly = false)
{
    Core::Ref<Core::Streamable> object = Core::CreatorRegistry::instance().createByName(name);
    if (auto* node = dynamic_cast<EFX::Node*>(object.get())) {
        node->setName("sized");
        node->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
        if (quietly)
            setQuietly(*node, values);
        else
            for (const Setter& value : values)
                value(*node);
    }
    return object;
}

// A track of one sequence holding two 64 x 64 tunnels over "grid", given
// their values quietly, as the writer stores a description's: the grid
// texture is in the library.
inline Core::Ref<EFX::Track> twoTunnels()
{
    GeometryTest::addGridTexture("grid");
    Core::Ref<EFX::Track> track(new EFX::Track);
    track->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
    Core::Ref<EFX::Sequence> sequence(new EFX::Sequence);
    sequence->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
    track->addChild(sequence);
    for (const char* name : {"tunnel 1", "tunnel 2"}) {
        Core::Ref<EFX::TunnelEffect> tunnel(new EFX::TunnelEffect);
        tunnel->setName(name);
        tunnel->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
        setQuietly(*tunnel, {text("Texture", "grid"), integer("Rows", 64), integer("Cols", 64)});
        sequence->addChild(tunnel);
    }
    return track;
}

}
