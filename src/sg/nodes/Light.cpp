#include "sg/nodes/Light.h"

namespace SG {

Light::Light()
{
    setDrawable(true);
}

SpotLight::SpotLight()
{
    setAttenuation(1.0f, 0.0f, 0.0f);
}

void SpotLight::setAttenuation(float constant, float linear, float quadratic)
{
    m_constant = constant;
    m_linear = linear;
    m_quadratic = quadratic;
}

void SpotLight::getAttenuation(float& constant, float& linear, float& quadratic) const
{
    constant = m_constant;
    linear = m_linear;
    quadratic = m_quadratic;
}

PointLight::PointLight()
{
    markTransparent();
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

}
