#include "writer/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "img/ImageResource.h"
#include "math/Classes.h"
#include "rend/Classes.h"
#include "sg/Classes.h"

namespace Writer {

// The image resource is registered by the image manager's constructor in the
// player; the writer makes it without one.
void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    Math::registerClasses();
    SG::registerClasses();
    EFX::registerClasses();
    Rend::registerClasses();
    registry.registerClass<Img::ImageResource>("ImageResource");
}

}
