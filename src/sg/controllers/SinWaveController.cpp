/*
 * Sends ripples through a mesh by shifting vertices along one axis, in place. apply evaluates the
 * variables once; the deform lambda then takes a vertex's distance from Center, an amplitude from
 * its direction, and a damped sine of the distance, and adds the product to a single coordinate.
 */
#include "sg/controllers/SinWaveController.h"

#include "math/Scalar.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/mesh/Mesh.h"

#include <cmath>
#include <type_traits>
#include <vector>

namespace SG {

namespace CV = ControllerVariables;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

}

SinWaveController::SinWaveController()
{
    setTypeName("SinWave");
    CV::declareInteger(*this, "Axis", "axis", 1, true);
    CV::declareFloat(*this, "Amplitude 1", "amplitude", 1.0f);
    CV::declareFloat(*this, "Amplitude 2", "amplitude", 1.0f);
    CV::declareFloat(*this, "Wave", "wavelength", 1.0f);
    CV::declareFloat(*this, "Phase", "phase", 0.0f);
    CV::declareFloat(*this, "Decay", "decay", 0.0f);
    // Flex scales the whole shift, so at its default 0 the vertices stay where they are.
    CV::declareFloat(*this, "Flex", "flex", 0.0f);
    CV::declareVector3(*this, "Center", "position", Math::Vector3(0, 0, 0));
}

void SinWaveController::apply(float t)
{
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const int axis = Math::clamp(CV::evaluateInteger(*this, "Axis", t), 0, 2);
    const float a1 = CV::evaluateFloat(*this, "Amplitude 1", t);
    const float a2 = CV::evaluateFloat(*this, "Amplitude 2", t);
    const float wave = CV::evaluateFloat(*this, "Wave", t);
    const float phase = CV::evaluateFloat(*this, "Phase", t);
    const float decay = CV::evaluateFloat(*this, "Decay", t);
    const float flex = CV::evaluateFloat(*this, "Flex", t);
    const Math::Vector3 center = CV::evaluateVector3(*this, "Center", t);
    // l / kk below works out as l · Wave, so Wave 2 gives two ripples per unit of distance. kk is
    // never 0, which keeps that division defined.
    const float k = wave != 0.0f ? 1.0f / wave : 0.0f;
    const float kk = k != 0.0f ? k : 0.000001f;
    Core::ChargedArray<Vertex>& vertices = mesh->getVertices();
    const auto deform = [&](auto along) {
        for (Vertex& v : vertices) {
            float d[3] = {v.position.x - center.x, v.position.y - center.y, v.position.z - center.z};
            const float l = Math::Vector3(d[0], d[1], d[2]).length();
            float amp = a1;
            if (a1 != a2) {
                // The centre has no direction to measure: d / l would be 0 / 0.
                if (l == 0.0f) {
                    amp = 0.0f;
                } else {
                    // Rounding can take the quotient just past ±1.
                    float a = std::acos(Math::clamp(d[along] / l, -1.0f, 1.0f)) / kPi;
                    // Folds the angle so that both ends of the axis count alike: 135 degrees gives
                    // 0.75, then 0.25. g runs from 0 along the axis to 1 across it; here it is
                    // 0.5, the mean of the two amplitudes.
                    if (a > 0.5f)
                        a = 1.0f - a;
                    const float g = 2.0f * a;
                    amp = (1.0f - g) * a1 + a2 * g;
                }
            }
            // phase counts whole turns while t is in radians, so with the other values fixed the
            // motion repeats after 2π of t. Decay 1 cuts the ripple to about 0.37 at distance 1.
            const float w = std::sin((l / kk + phase) * kTwoPi + t) * amp * std::exp(-decay * Math::abs(l));
            d[along] = d[along] + flex * w;
            v.position.set(d[0] + center.x, d[1] + center.y, d[2] + center.z);
        }
    };
    // The axis as a constant, so the coordinates stay in registers: written
    // through a runtime index they went through memory, and reading the
    // vector back stalled on each vertex.
    if (axis == 0)
        deform(std::integral_constant<int, 0>());
    else if (axis == 1)
        deform(std::integral_constant<int, 1>());
    else
        deform(std::integral_constant<int, 2>());
}

}
