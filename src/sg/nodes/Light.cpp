/*
 * Keeps the lights' parameters, streams them and sets the bounds they are collected by. A record
 * is positional: a derived read or write runs its base's first, so node fields come before colours
 * and colours before the type's own terms, and each read must take its fields in the order the
 * matching write puts them. The directional, spot and point constructors set the bounds; of the
 * setters here, only the spot light's attenuation changes them later.
 */
#include "sg/nodes/Light.h"

#include "core/Streamable.h"
#include "rend/StreamFields.h"
#include "sg/MissingNames.h"
#include "sg/SceneDrawing.h"

#include <algorithm>

namespace SG {

namespace {

constexpr float kFarRadius = 10240.0f;

const Math::Vector3 kOrigin(0, 0, 0);

// Spot and point lights share this layout; reordering the terms here but not in writeAttenuation
// would swap them on reading.
void readAttenuation(std::istream& in, float& constant, float& linear, float& quadratic)
{
    Core::readF32(in, constant);
    Core::readF32(in, linear);
    Core::readF32(in, quadratic);
}

void writeAttenuation(std::ostream& out, float constant, float linear, float quadratic)
{
    Core::writeF32(out, constant);
    Core::writeF32(out, linear);
    Core::writeF32(out, quadratic);
}

}

Light::Light()
{
    setDrawable(true);
}

void Light::read(std::istream& in)
{
    Node::read(in);
    Rend::readVector4(in, m_ambient);
    Rend::readVector4(in, m_diffuse);
    Rend::readVector4(in, m_specular);
}

void Light::write(std::ostream& out) const
{
    Node::write(out);
    Rend::writeVector4(out, m_ambient);
    Rend::writeVector4(out, m_diffuse);
    Rend::writeVector4(out, m_specular);
}

DirectionalLight::DirectionalLight()
{
    setLocalBounds(Vis::BoundingSphere(kOrigin, kFarRadius));
}

SpotLight::SpotLight()
{
    // The terms equal the field defaults; the call is made for the bounds, which a linear term of
    // 0 sets to the far radius.
    setAttenuation(1.0f, 0.0f, 0.0f);
}

void SpotLight::setAttenuation(float constant, float linear, float quadratic)
{
    m_constant = constant;
    m_linear = linear;
    m_quadratic = quadratic;
    // A linear term of 2 gives radius 20. Zero, negative and NaN terms fail the comparison and
    // take 10240; the constant and quadratic terms have no say.
    setLocalBounds(Vis::BoundingSphere(kOrigin, linear > 0.0f ? 10.0f * linear : kFarRadius));
}

void SpotLight::getAttenuation(float& constant, float& linear, float& quadratic) const
{
    constant = m_constant;
    linear = m_linear;
    quadratic = m_quadratic;
}

void SpotLight::read(std::istream& in)
{
    Light::read(in);
    Core::readF32(in, m_cutoff);
    Core::readF32(in, m_exponent);
    readAttenuation(in, m_constant, m_linear, m_quadratic);
}

void SpotLight::write(std::ostream& out) const
{
    Light::write(out);
    Core::writeF32(out, m_cutoff);
    Core::writeF32(out, m_exponent);
    writeAttenuation(out, m_constant, m_linear, m_quadratic);
}

PointLight::PointLight()
{
    markTransparent();
    setLocalBounds(Vis::BoundingSphere(kOrigin, kFarRadius));
}

void PointLight::render(Rend::Renderer& renderer)
{
    drawPointLight(renderer, *this);
}

void PointLight::setAttenuation(float constant, float linear, float quadratic)
{
    m_constant = constant;
    m_linear = linear;
    m_quadratic = quadratic;
}

void PointLight::getAttenuation(float& constant, float& linear, float& quadratic) const
{
    constant = m_constant;
    linear = m_linear;
    quadratic = m_quadratic;
}

void PointLight::read(std::istream& in)
{
    Light::read(in);
    readAttenuation(in, m_constant, m_linear, m_quadratic);
    // A name of no shader, or the empty name, leaves the glow without material.
    m_material = findMaterial(*this, Core::readString(in));
}

void PointLight::write(std::ostream& out) const
{
    Light::write(out);
    writeAttenuation(out, m_constant, m_linear, m_quadratic);
    // Only the name is stored, so reading needs findMaterial to turn it back into a shader.
    Core::writeString(out, m_material ? m_material->getName() : std::string());
}

void ProjectiveLight::setRange(float range)
{
    m_range = std::max(range, 0.0f);
}

void ProjectiveLight::setFieldOfView(float degrees)
{
    m_fieldOfView = std::clamp(degrees, 1.0f, 180.0f);
}

void ProjectiveLight::read(std::istream& in)
{
    Light::read(in);
    // Bypasses the setters' limits: a streamed field of view of 200 stays 200, where
    // setFieldOfView would store 180.
    Core::readF32(in, m_range);
    Core::readF32(in, m_fieldOfView);
}

void ProjectiveLight::write(std::ostream& out) const
{
    Light::write(out);
    Core::writeF32(out, m_range);
    Core::writeF32(out, m_fieldOfView);
}

}
