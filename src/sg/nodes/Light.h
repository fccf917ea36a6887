#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector4.h"
#include "rend/SceneInterface.h"
#include "rend/Shader.h"
#include "sg/Node.h"

#include <istream>
#include <ostream>

namespace SG {

// A scene node the renderer turns into a fixed-function light. Every light
// is drawable, so the collectors hand it to the renderer. Reading stores
// every value as it stands: no setter runs and the bounds keep what the
// constructor gave them.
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

    // The node record, then ambient, diffuse and specular.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Math::Vector4 m_ambient{0, 0, 0, 1};
    Math::Vector4 m_diffuse{0.8f, 0.8f, 0.8f, 1};
    Math::Vector4 m_specular{1, 1, 1, 1};
};

// Bounds of radius 10240 about its origin, so that it is collected wherever
// it stands while any of that sphere is in view.
class DirectionalLight : public Light, public virtual Rend::SceneDirectionalLight {
public:
    DirectionalLight();
};

class SpotLight : public Light, public virtual Rend::SceneSpotLight {
public:
    SpotLight();

    // Degrees.
    void setCutoff(float cutoff) { m_cutoff = cutoff; }
    float getCutoff() const override { return m_cutoff; }
    void setExponent(float exponent) { m_exponent = exponent; }
    float getExponent() const override { return m_exponent; }
    // Also bounds of radius 10 x linear, or 10240 for a linear term that is
    // not above 0.
    void setAttenuation(float constant, float linear, float quadratic);
    void getAttenuation(float& constant, float& linear, float& quadratic) const override;

    // The light record, then cutoff, exponent and the three attenuation terms.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_cutoff = 90.0f;
    float m_exponent = 1.0f;
    float m_constant = 1.0f;
    float m_linear = 0.0f;
    float m_quadratic = 0.0f;
};

// Also marked transparent: its glow is drawn with the transparent nodes.
// Bounds of radius 10240, which setAttenuation leaves as they are.
class PointLight : public Light, public virtual Rend::ScenePointLight {
public:
    PointLight();

    // The glow: drawPointLight.
    void render(Rend::Renderer& renderer) override;

    void setAttenuation(float constant, float linear, float quadratic);
    void getAttenuation(float& constant, float& linear, float& quadratic) const override;
    // The material of the glow; empty for none.
    void setMaterial(const Core::Ref<Rend::Shader>& material) { m_material = material; }
    Core::Ref<Rend::Shader> getMaterial() const { return m_material; }

    // The light record, the three attenuation terms, then the material's
    // name (empty without one).
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_constant = 1.0f;
    float m_linear = 0.0f;
    float m_quadratic = 0.0f;
    Core::Ref<Rend::Shader> m_material;
};

// Given no OpenGL parameters by the renderer; keeps the node's bounds of
// radius 1.
class ProjectiveLight : public Light {
public:
    // Stores max(value, 0).
    void setRange(float range);
    // Degrees, clamped to 1 to 180.
    void setFieldOfView(float degrees);
    float getRange() const { return m_range; }
    float getFieldOfView() const { return m_fieldOfView; }

    // The light record, then range and field of view.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    float m_range = 256.0f;
    float m_fieldOfView = 45.0f;
};

using DirectionalLightCreator = Core::TypedCreator<DirectionalLight>;
using SpotLightCreator = Core::TypedCreator<SpotLight>;
using PointLightCreator = Core::TypedCreator<PointLight>;
using ProjectiveLightCreator = Core::TypedCreator<ProjectiveLight>;

}
