#include "efx/geometry/Frame.h"

#include "params/Value.h"
#include "rend/Renderer.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>

#include <cmath>


namespace EFX {
namespace Frame {

void openDrawMode(Core::VariableMap& map)
{
    const Core::Ref<Core::Variable> drawMode = map.find("DrawMode");
    if (!drawMode)
        return;
    drawMode->setReinitOnChange(true);
    drawMode->setHidden(false);
}

void declareMeshSize(Core::VariableMap& map, const std::string& name, std::int32_t value)
{
    auto& size = declare<Core::IntegerVariable>(map, name, "mesh resolution");
    size.setValue(value);
    size.setConstant(true);
    size.setReinitOnChange(true);
}

void declareTexture(Core::VariableMap& map)
{
    auto& texture = declare<Core::StringVariable>(map, "Texture", "texture");
    texture.setConstant(true);
    texture.setReinitOnChange(true);
}

float readFloat(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::FloatValue>(map, name, t);
}

std::int32_t readInteger(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::IntegerValue>(map, name, t);
}

Math::Vector2 readVector2(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::Vector2Value>(map, name, t);
}

Math::Vector4 readVector4(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::Vector4Value>(map, name, t);
}

std::string readString(Core::VariableMap& map, std::string_view name, float t)
{
    return Core::evaluateAs<Core::StringValue>(map, name, t);
}

Core::Ref<Rend::Texture> findTexture(Core::VariableMap& map, std::string_view name)
{
    return Rend::TextureLibrary::instance()->find(readString(map, name, 0.0f));
}

std::int64_t boundedCount(float value, std::int64_t most)
{
    // Written so that NaN fails the first test.
    if (!(value >= 1.0f) || std::isinf(value))
        return 0;
    if (value >= static_cast<float>(most))
        return most;
    return static_cast<std::int64_t>(value);
}

void bindTexture(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture, Wrap wrap)
{
    renderer.bindTexture(0, texture);
    const GLint mode = wrap == Wrap::Repeat ? GL_REPEAT : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void pushOrtho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(left, right, bottom, top, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void popMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void beginOverlay(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture,
                  const OverlayOptions& options)
{
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    if (options.disableCulling)
        glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    if (options.screen == Screen::UnitSquare)
        pushOrtho(0.0, 1.0, 1.0, 0.0, -1.0, 1.0);
    else
        pushOrtho(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);
    bindTexture(renderer, texture, options.wrap);
}

void endOverlay(Rend::Renderer& renderer)
{
    renderer.unbindTexture(0, nullptr);
    popMatrices();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

}
}
