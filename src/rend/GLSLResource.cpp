#include "rend/GLSLResource.h"

#include "rend/GLSLProgram.h"
#include "rend/Renderer.h"

#include <stdexcept>

namespace Rend {

void GLSLResource::read(std::istream& in)
{
    Core::Resource::read(in);
    // Without the renderer there is no context to build in and no list to join.
    if (!Renderer::instance)
        throw std::runtime_error("unable to read GLSL resource without a renderer");
    const Core::Ref<GLSLProgram> program(new GLSLProgram);
    program->setName(getName());
    program->load(Core::Ref<Core::Resource>(this));
    Renderer::instance->addProgram(program);
    whenReleased([program] {
        // Without the renderer no list holds it.
        if (Renderer::instance)
            Renderer::instance->removeProgram(program);
    });
}

}
