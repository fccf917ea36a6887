/*
 * Enters the envelope and function classes of Math in the one shared creator registry, each under
 * a text name.
 */
#include "math/Classes.h"

#include "core/CreatorRegistry.h"
#include "math/Envelope.h"
#include "math/FFTFunction.h"
#include "math/PeriodicFunction.h"
#include "math/RandomFunction.h"
#include "math/VectorEnvelope.h"

namespace Math {

// The names are literals separate from the types, so renaming a class leaves its registered name
// as it was; a class added to Math is registered here only once it has its own line.
void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerClass<Envelope>("Envelope");
    registry.registerClass<Vector2Envelope>("Vector2Envelope");
    registry.registerClass<Vector3Envelope>("Vector3Envelope");
    registry.registerClass<Vector4Envelope>("Vector4Envelope");
    registry.registerClass<RandomFunction>("RandomFunction");
    registry.registerClass<SinusFunction>("SinusFunction");
    registry.registerClass<SawToothFunction>("SawToothFunction");
    registry.registerClass<InvSawToothFunction>("InvSawToothFunction");
    registry.registerClass<TriangleFunction>("TriangleFunction");
    registry.registerClass<QuadFunction>("QuadFunction");
    registry.registerClass<FFTFunction>("FFTFunction");
}

}
