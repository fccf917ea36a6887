#pragma once

#include "core/Ref.h"
#include "math/Vector4.h"
#include "rend/SceneInterface.h"
#include "rend/Shader.h"
#include "sg/Node.h"

namespace SG {

// A scene node the renderer turns into a fixed-function light. Every light
// is drawable, so the collectors hand it to the renderer.
class Light : public Node, public virtual Rend::SceneLight {
public:
    Light();

    void setAmbient(const Math::Vector4& v) { m_ambient = v; }
    void setDiffuse(const Math::Vector4& v) { m_diffuse = v; }
    void setSpecular(const Math::Vector4& v) { m_specular = v; }
    const Math::Vector4& getAmbient() const override { return m_ambient; }
    const Math::Vector4& getDiffuse() const override { return m_diffuse; }
    const Math::Vector4& getSpecular() const override { return m_specular; }
    // The world Z axis, not normalised.
    Math::Vector3 getDirection() const override { return getWorldAxisZ(); }

private:
    Math::Vector4 m_ambient{0, 0, 0, 1};
    Math::Vector4 m_diffuse{0.8f, 0.8f, 0.8f, 1};
    Math::Vector4 m_specular{1, 1, 1, 1};
};

class DirectionalLight : public Light, public virtual Rend::SceneDirectionalLight {};

class SpotLight : public Light, public virtual Rend::SceneSpotLight {
public:
    SpotLight();

    // Degrees.
    void setCutoff(float cutoff) { m_cutoff = cutoff; }
    float getCutoff() const override { return m_cutoff; }
    void setExponent(float exponent) { m_exponent = exponent; }
    float getExponent() const override { return m_exponent; }
    void setAttenuation(float constant, float linear, float quadratic);
    void getAttenuation(float& constant, float& linear, float& quadratic) const override;

private:
    float m_cutoff = 90.0f;
    float m_exponent = 1.0f;
    float m_constant = 1.0f;
    float m_linear = 0.0f;
    float m_quadratic = 0.0f;
};

// Also marked transparent: its glow is drawn with the transparent nodes.
class PointLight : public Light, public virtual Rend::ScenePointLight {
public:
    PointLight();

    void setAttenuation(float constant, float linear, float quadratic);
    void getAttenuation(float& constant, float& linear, float& quadratic) const override;
    // The material of the glow; empty for none.
    void setMaterial(const Core::Ref<Rend::Shader>& material) { m_material = material; }
    Core::Ref<Rend::Shader> getMaterial() const { return m_material; }

private:
    float m_constant = 1.0f;
    float m_linear = 0.0f;
    float m_quadratic = 0.0f;
    Core::Ref<Rend::Shader> m_material;
};

}
