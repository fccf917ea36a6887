#include "writer/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "img/ImageResource.h"
#include "math/Classes.h"

namespace Writer {

// SG::registerClasses joins between Math and EFX, and Rend::registerClasses
// (fonts, GLSL programs, the render configuration) after EFX, once they
// exist. The image resource is registered by the image manager's
// constructor in the player; the writer needs no image manager.
void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    Math::registerClasses();
    EFX::registerClasses();
    registry.registerClass<Img::ImageResource>("ImageResource");
}

}
