// The Core class list. Its body lives here, above math, because most of its
// classes are the animatable parameters; callers link params.
#include "core/CreatorRegistry.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "params/SEL.h"
#include "params/Variable.h"
#include "params/VariableMap.h"

namespace Core {

void CreatorRegistry::registerCoreClasses()
{
    registerClass<FloatProperty>("FloatProperty");
    registerClass<IntegerProperty>("IntegerProperty");
    registerClass<StringProperty>("StringProperty");
    registerClass<Resource>("Resource");
    registerClass<StringVariable>("StringVariable");
    registerClass<IntegerVariable>("IntegerVariable");
    registerClass<EnumVariable>("EnumVariable");
    registerClass<FloatVariable>("FloatVariable");
    registerClass<Vector2Variable>("Vector2Variable");
    registerClass<Vector3Variable>("Vector3Variable");
    registerClass<Vector4Variable>("Vector4Variable");
    registerClass<VariableMap>("VariableMap");
    registerClass<SEL>("SEL");
}

}
