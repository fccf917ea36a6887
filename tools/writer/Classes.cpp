#include "writer/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "img/ImageResource.h"
#include "math/Classes.h"
#include "rend/Classes.h"

namespace Writer {

// SG::registerClasses joins between Math and EFX once it exists. The image
// resource is registered by the image manager's constructor in the player;
// the writer makes it without one.
void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    Math::registerClasses();
    EFX::registerClasses();
    Rend::registerClasses();
    registry.registerClass<Img::ImageResource>("ImageResource");
}

}
