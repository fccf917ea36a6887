#include "writer/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "img/ImageResource.h"
#include "math/Classes.h"
#include "rend/FontResource.h"
#include "sg/Classes.h"

namespace Writer {

// Rend::registerClasses (which takes in the font resource, the GLSL resource
// and the render configuration) in place of the font resource's line. The
// image resource is registered by the image manager's constructor in the
// player; the writer needs no image manager.
void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    Math::registerClasses();
    SG::registerClasses();
    EFX::registerClasses();
    registry.registerClass<Rend::FontResource>("FontResource");
    registry.registerClass<Img::ImageResource>("ImageResource");
}

}
