/*
 * Two deformers that push vertices along a direction by a sine wave measured from Center.
 * WaveController reads the wave from one coordinate of the offset; SinNormalController reads it
 * from the distance and pushes along the vertex normal, so it needs fresh normals before its loop.
 * Both work with the reciprocal of Wavelength, treat a negative Range as 0, and pass the
 * displacement through falloff before adding it.
 */
#include "sg/controllers/WaveControllers.h"

#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

#include <array>
#include <cmath>

namespace SG {

namespace CV = ControllerVariables;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kTwoPi = 6.2831855f;

// Linear falloff to 0 at range; none when range is 0.
float falloff(float d, float l, float range)
{
    // Range 4 at distance 1 keeps three quarters of d. Beyond the range the factor would turn
    // negative and flip the wave, so the result is set to 0 there.
    if (range > 0.0f)
        return l <= range ? d * (1.0f - l / range) : 0.0f;
    return d;
}

// Displace 0..5; 6 is the vertex's own direction from Center.
const std::array<Math::Vector3, 6> kWaveDirections{
    Math::Vector3(1, 0, 0), Math::Vector3(0, 1, 0), Math::Vector3(0, 0, 1),
    Math::Vector3(1, 1, 0), Math::Vector3(1, 0, 1), Math::Vector3(0, 1, 1)};

// The normal components each Axis keeps, 1..7 (x, y, z as 0 or 1).
const std::array<Math::Vector3, 7> kNormalMasks{
    Math::Vector3(0, 1, 0), Math::Vector3(0, 0, 1), Math::Vector3(1, 1, 0), Math::Vector3(1, 0, 1),
    Math::Vector3(0, 1, 1), Math::Vector3(1, 1, 1), Math::Vector3(0, 0, 0)};

}

WaveController::WaveController()
{
    setTypeName("Wave");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareInteger(*this, "Displace", "axis", 7, true);
    CV::declareFloat(*this, "Amplitude", "amplitude", 1.0f);
    CV::declareFloat(*this, "Wavelength", "wavelength", 1.0f);
    CV::declareFloat(*this, "Phase", "phase", 0.0f);
    CV::declareFloat(*this, "Range", "range", 0.0f);
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
}

void WaveController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    const int axis = Math::clamp(CV::evaluateInteger(*this, "Axis", t), 0, 2);
    // The declared default of 7 is clamped to 6, so a new controller displaces outward from
    // Center.
    const int displace = Math::clamp(CV::evaluateInteger(*this, "Displace", t), 0, 6);
    const float amplitude = CV::evaluateFloat(*this, "Amplitude", t);
    const float wavelength = CV::evaluateFloat(*this, "Wavelength", t);
    const float range = Math::max(CV::evaluateFloat(*this, "Range", t), 0.0f);
    const float phase = CV::evaluateFloat(*this, "Phase", t);
    // Wavelength 0 gives k = 0 and not an infinite frequency: the sine then depends on Phase
    // alone, the same for every vertex.
    const float k = wavelength != 0.0f ? 1.0f / wavelength : 0.0f;
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 e = v.position - center;
        const float l = e.length();
        // With Wavelength 4 and Phase 0, an offset of 1 is a quarter period, so the full Amplitude
        // applies before the falloff.
        const float d = falloff(std::sin(e[axis] * k * kTwoPi + phase) * amplitude, l, range);
        // The paired directions are not unit vectors: (1, 1, 0) moves a vertex by d along x and
        // again along y, about 1.41 d in all.
        const Math::Vector3 u = displace == 6 ? e.normalized() : kWaveDirections[static_cast<std::size_t>(displace)];
        e += u * d;
        v.position = e + center;
    }
}

SinNormalController::SinNormalController()
{
    setTypeName("SinNormal");
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareFloat(*this, "Amplitude", "amplitude", 0.0f);
    CV::declareFloat(*this, "Wavelength", "wavelength", 0.0f);
    CV::declareFloat(*this, "Phase", "phase", 0.0f);
    CV::declareFloat(*this, "Range", "range", 0.0f);
}

void SinNormalController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const int axis = Math::clamp(CV::evaluateInteger(*this, "Axis", t), 0, 7);
    if (axis == 0)
        return;
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    const float wavelength = CV::evaluateFloat(*this, "Wavelength", t);
    const float k = wavelength != 0.0f ? 1.0f / wavelength : 0.0f;
    if (k == 0.0f)
        return;
    const float amplitude = CV::evaluateFloat(*this, "Amplitude", t);
    if (amplitude == 0.0f)
        return;
    const float phase = CV::evaluateFloat(*this, "Phase", t);
    const float range = Math::max(CV::evaluateFloat(*this, "Range", t), 0.0f);
    // Normals are taken from the positions as they stand now, including any earlier deformation.
    // Coming after the off tests, this work is skipped when the controller does nothing.
    mesh->computeNormals();
    // Axis is 1 to 7 here, so the index is 0 to 6. Axis 7 picks the all-zero mask, which adds no
    // displacement.
    const Math::Vector3 mask = kNormalMasks[static_cast<std::size_t>(axis - 1)];
    for (Vertex& v : mesh->getVertices()) {
        Math::Vector3 e = v.position - center;
        // The masked normal is not brought back to length 1, so a vertex moves less the more of
        // its normal is dropped.
        const Math::Vector3 u = v.normal.multiply(mask);
        const float l = e.length();
        // s1 repeats every 2 wavelengths of distance and s2 every 4. With Phase 0 the product is 0
        // at Center, about 0.71 at half a wavelength and 0 again at one wavelength.
        const float s1 = std::sin(kPi * l * k + phase);
        const float s2 = std::sin(kHalfPi * l * k + phase / 3.0f);
        const float d = falloff(amplitude * s1 * s2, l, range);
        e += u * d;
        v.position = e + center;
    }
}

}
