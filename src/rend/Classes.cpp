/*
 * Ties each streamable class of the renderer to a name in the shared creator registry: the render
 * states first, then shader, texture and resource classes. It has to run before objects of these
 * classes are read by name.
 */
#include "rend/Classes.h"

#include "core/CreatorRegistry.h"
#include "rend/DepthTexture.h"
#include "rend/FontResource.h"
#include "rend/GLSLResource.h"
#include "rend/InternalTexture.h"
#include "rend/PBufferTexture.h"
#include "rend/RendResource.h"
#include "rend/Shader.h"
#include "rend/State.h"
#include "rend/TextureEnv.h"
#include "rend/TextureImage.h"

namespace Rend {

void registerClasses()
{
    // The strings are independent of the C++ identifiers, so renaming a class does not require its
    // string to change. A string that did change would no longer match the name held in data
    // stored earlier. A new streamable class needs its own line here as well as its header above.
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerClass<AlphaState>("AlphaState");
    registry.registerClass<BlendState>("BlendState");
    registry.registerClass<CullState>("CullState");
    registry.registerClass<DitherState>("DitherState");
    registry.registerClass<FogState>("FogState");
    registry.registerClass<LogicOpState>("LogicOpState");
    registry.registerClass<MaterialState>("MaterialState");
    registry.registerClass<PolygonState>("PolygonState");
    registry.registerClass<ProgramState>("ProgramState");
    registry.registerClass<StencilState>("StencilState");
    registry.registerClass<TextureState>("TextureState");
    registry.registerClass<ZBufferState>("ZBufferState");
    registry.registerClass<Shader>("Shader");
    registry.registerClass<TextureEnv>("TextureEnv");
    registry.registerClass<DepthTexture>("DepthTexture");
    registry.registerClass<TextureImage>("TextureImage");
    registry.registerClass<RendResource>("RendResource");
    registry.registerClass<FontResource>("FontResource");
    registry.registerClass<GLSLResource>("GLSLResource");
    registry.registerClass<PBufferTexture>("PBufferTexture");
    registry.registerClass<InternalTexture>("InternalTexture");
}

}
