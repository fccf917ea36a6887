/*
 * Checks what mesh deformers do to vertices, the rest pose, normals and the owning model. A table
 * gives a controller factory, a start position and an expected position for each row; a
 * parameterised test puts a triangle there, adds the controller to a model, updates the model once
 * and compares vertex 0. The remaining tests cover what one vertex and one update cannot show:
 * composing and accumulating over frames, static and hidden meshes, declared variables, and the
 * rotation and captured positions of the lagging deformers. The table also feeds the static and
 * hidden test, which picks its deformers by the rows' tolerance and preparation. Noise tables are
 * set up per test, so expectations that need noise are functions called inside the test.
 */
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "math/Envelope.h"
#include "math/Perlin.h"
#include "math/VectorEnvelope.h"
#include "sg/controllers/LaggingControllers.h"
#include "sg/controllers/MeltController.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/controllers/PerlinController.h"
#include "sg/controllers/PoleControllers.h"
#include "sg/controllers/SinWaveController.h"
#include "sg/controllers/TaperControllers.h"
#include "sg/controllers/TransformController.h"
#include "sg/controllers/TwistControllers.h"
#include "sg/controllers/WaveControllers.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = kPi / 2.0f;

// The type of the argument picks the overload, and the overload picks the variable type: 2 goes to
// an IntegerVariable and 2.0f to a FloatVariable. A whole number written without the f for a float
// variable compiles, then throws std::bad_cast from the reference cast when the case runs. The
// name must be one the controller declares, since the result of find is dereferenced unchecked.
void set(SG::Controller& c, const char* name, int value)
{
    dynamic_cast<Core::IntegerVariable&>(*c.find(name)).setValue(value);
}
// Values need the f suffix: a plain double such as 0.5 converts equally well to int and to float,
// so the call would be ambiguous and would not compile.
void set(SG::Controller& c, const char* name, float value)
{
    dynamic_cast<Core::FloatVariable&>(*c.find(name)).setValue(value);
}
void set(SG::Controller& c, const char* name, const Math::Vector3& value)
{
    dynamic_cast<Core::Vector3Variable&>(*c.find(name)).setValue(value);
}

template <class T>
Core::Ref<T> make()
{
    return Core::Ref<T>(new T);
}

// A dynamic mesh of one triangle (p, p + x, p + y), facing +z.
Core::Ref<SG::Mesh> triangleAt(const Math::Vector3& p, std::uint16_t flags = SG::MESH_DYNAMIC)
{
    // The winding 0, 1, 2 gives the cross product x × y = +z, the normal that the SinNormal and
    // normal-driven Perlin rows rely on.
    auto mesh = MeshTest::makeMesh({vertex(p.x, p.y, p.z), vertex(p.x + 1, p.y, p.z), vertex(p.x, p.y + 1, p.z)},
                                   {triangle(0, 1, 2)});
    // The flags are set before the mesh reaches a model, so setMesh already sees whether it is
    // dynamic.
    mesh->setFlags(flags);
    return mesh;
}

Core::Ref<SG::Model> modelOf(const Core::Ref<SG::Mesh>& mesh)
{
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(mesh);
    return model;
}

// x = t along a line: position (t, 0, 0).
Core::Ref<SG::TransformController> movingAlongX()
{
    // The y and z channels share one envelope without keys, which stands for a constant 0. Between
    // the keys at 0 and 10 the x channel equals the time, so t = 1 gives (1, 0, 0) and t = 0.75
    // gives (0.75, 0, 0).
    Core::Ref<Math::Envelope> x(new Math::Envelope), zero(new Math::Envelope);
    x->insertKey(Math::EnvelopeKey::createLinear(0.0f, 0.0f));
    x->insertKey(Math::EnvelopeKey::createLinear(10.0f, 10.0f));
    Core::Ref<Core::Vector3Variable> position(new Core::Vector3Variable);
    position->setEnvelope(Core::Ref<Math::Vector3Envelope>(new Math::Vector3Envelope(x, zero, zero)));
    auto transform = make<SG::TransformController>();
    transform->add("Position", position, "position");
    return transform;
}

// The rows in cases() fill this by position, so the order of the fields is part of the table's
// format. A new field belongs at the end with a default, or every row has to change.
struct DeformCase {
    std::string name;
    // A factory instead of a controller: each call builds a new one with its settings, so tests
    // that take the same row share no state through it.
    std::function<Core::Ref<SG::Controller>()> controller;
    // Where vertex 0 starts. The other two vertices sit one unit along x and along y from it, and
    // only vertex 0 is compared.
    Math::Vector3 in;
    // Computed when the case runs: the Perlin rows read the noise tables.
    std::function<Math::Vector3()> out;
    // The time handed to the model's update. The SinWave rows add it to the angle of the sine, so
    // kHalfPi gives sin(pi / 2) = 1 at the center, the full amplitude.
    float t = 0.0f;
    // Zero demands an exact match and also marks a row whose vertex must stay put:
    // movingDeformers() leaves such rows out. Giving a moving row a tolerance of 0 would silently
    // drop its deformer from the static and hidden checks.
    float tolerance = 1e-5f;
    // Runs on the model before the deformer is added.
    std::function<void(SG::Model&)> prepare = {};
};

// GoogleTest finds this overload by the argument's namespace and uses it to name the row in
// failure messages; without it the struct would be printed as raw bytes.
void PrintTo(const DeformCase& c, std::ostream* out)
{
    *out << c.name << " at t " << c.t;
}

// Wraps a fixed position in the same function type that computed expectations use. The three
// floats are captured by value, so the function outlives the call.
std::function<Math::Vector3()> at(float x, float y, float z)
{
    return [=] { return Math::Vector3(x, y, z); };
}

// T is written out at each use because it cannot be deduced from a lambda. That also fixes the
// type for the rows' generic lambdas, whose auto& becomes T&. The set-up is copied into the
// factory and runs on each controller it makes.
template <class T>
std::function<Core::Ref<SG::Controller>()> with(std::function<void(T&)> setUp)
{
    return [setUp] {
        auto c = make<T>();
        setUp(*c);
        return Core::Ref<SG::Controller>(c);
    };
}

// The vortex of Axis 3 and 4 about the origin: one angle per coordinate,
// Angle (1 - L / r) cos(c / r * pi / 2), applied as X(ax) Y(ay) Z(az) to the
// column m, Z first; each turn as its matrix rows give it.
Math::Vector3 vortexXYZ(Math::Vector3 m, float angle, float radius)
{
    // Falls from 1 at the center to 0 at the radius, so a vertex on the sphere's surface gets no
    // turn on any axis. The radius must not be 0 here.
    const float near = 1 - m.length() / radius;
    const auto turn = [&](float c) { return angle * (near * std::cos(c / radius * kHalfPi)); };
    // The three angles come from the coordinates before any turn. They have to be computed ahead
    // of the lines below, which overwrite m; otherwise the later turns would use coordinates
    // already moved by the earlier ones.
    const float ax = turn(m.x), ay = turn(m.y), az = turn(m.z);
    // Turns x toward -y for a positive angle; the next line turns x toward z, and the last one y
    // toward -z. The turns do not commute, so swapping these lines gives another position.
    m = Math::Vector3(std::cos(az) * m.x + std::sin(az) * m.y, -std::sin(az) * m.x + std::cos(az) * m.y, m.z);
    m = Math::Vector3(std::cos(ay) * m.x - std::sin(ay) * m.z, m.y, std::sin(ay) * m.x + std::cos(ay) * m.z);
    return Math::Vector3(m.x, std::cos(ax) * m.y + std::sin(ax) * m.z, -std::sin(ax) * m.y + std::cos(ax) * m.z);
}

// The radius of the arc that a unit length makes when bent through a quarter turn: length / angle
// = 1 / (pi / 2), about 0.6366. The point (0, 1, 0) at the end of that length therefore lands at
// (kBendK, kBendK, 0).
const float kBendK = 1.0f / kHalfPi;

// Rows set only what differs from a controller's defaults, so they pin those defaults too.
// WaveDefaultsMoveOutwardFromCenter sets nothing and expects 0.25 to become 1.25, which needs a
// wavelength and an amplitude of 1: sin(2 pi * 0.25) = 1. Changing a default in a controller can
// therefore break rows that never mention it.
std::vector<DeformCase> cases()
{
    using V = Math::Vector3;
    // Some rows worked out. Pole1DCosineFalloff: distance 0.5 at Radius -1 is half the radius
    // whatever its sign, so y gets 2 cos(pi / 4) = 1.414. Taper1DGrowsAlongY: height 2 equals the
    // radius, so x and z take the whole Factor 3. Below the center the ramp stops at 0.01, giving
    // 1 + (3 - 1) * 0.01 = 1.02. Taper2DEachFactorItsCoordinate leaves FactorB at its default 0,
    // which flattens z to 0 while y is tripled.
    return {
        {"BendQuarterTurnAboutZ", with<SG::BendController>([](auto& c) {
             set(c, "Axis", 2);
             set(c, "Angle", kHalfPi);
         }),
         V(0, 1, 0), at(kBendK, kBendK, 0)},
        {"BendAxisYCarriesTheOffsetToBendSpace", with<SG::BendController>([](auto& c) { set(c, "Angle", kHalfPi); }),
         V(0, 1, 0), at(0, kBendK, kBendK)},
        {"BendOnTheBendLineWhateverItsY", with<SG::BendController>([](auto& c) {
             set(c, "Axis", 7);
             set(c, "Angle", kHalfPi);
         }),
         V(kBendK, 5, 0), at(kBendK, 0, 0)},
        {"BendWithTinyAngleLeavesTheVertex", with<SG::BendController>([](auto& c) { set(c, "Angle", 0.0001f); }),
         V(0.3f, 1, 0), at(0.3f, 1, 0), 0.0f, 0.0f},
        {"Pole1DMovesCenterByDirectionTimesFactor", with<SG::Pole1DController>([](auto& c) {
             set(c, "Direction", V(0, 2, 0));
             set(c, "Radius", 1.0f);
             set(c, "Factor", 1.0f);
         }),
         V(0, 0, 0), at(0, 2, 0)},
        {"Pole1DCosineFalloff", with<SG::Pole1DController>([](auto& c) {
             set(c, "Direction", V(0, 2, 0));
             set(c, "Radius", -1.0f);
             set(c, "Factor", 1.0f);
         }),
         V(0.5f, 0, 0), at(0.5f, 2 * std::cos(kPi / 4), 0)},
        {"Pole1DAtTheRadiusStays", with<SG::Pole1DController>([](auto& c) {
             set(c, "Direction", V(0, 2, 0));
             set(c, "Radius", 0.5f);
             set(c, "Factor", 1.0f);
         }),
         V(0.5f, 0, 0), at(0.5f, 0, 0), 0.0f, 0.0f},
        {"Pole2DNormalisesDirection", with<SG::Pole2DController>([](auto& c) {
             set(c, "Direction", V(0, 2, 0));
             set(c, "Radius", 1.0f);
             set(c, "FactorA", 1.0f);
             set(c, "FactorB", 0.001f);
         }),
         V(0, 0, 0), at(0, 1, 0)},
        {"Pole2DPushesOutward", with<SG::Pole2DController>([](auto& c) {
             set(c, "Direction", V(0, 2, 0));
             set(c, "Radius", 1.0f);
             set(c, "FactorA", 1.0f);
             set(c, "FactorB", 0.5f);
         }),
         V(0.5f, 0, 0), at(0.5f + 0.5f * std::cos(kPi / 4), std::cos(kPi / 4), 0)},
        {"Pole2DWithoutFactorBDoesNothing", with<SG::Pole2DController>([](auto& c) {
             set(c, "Direction", V(0, 2, 0));
             set(c, "Radius", 1.0f);
             set(c, "FactorA", 1.0f);
         }),
         V(0, 0, 0), at(0, 0, 0), 0.0f, 0.0f},
        {"Taper1DGrowsAlongY", with<SG::Taper1DController>([](auto& c) {
             set(c, "Radius", 2.0f);
             set(c, "Factor", 3.0f);
         }),
         V(1, 2, 1), at(3, 2, 3), 0.0f, 1e-6f},
        {"Taper1DBelowCenterKeepsTheFloor", with<SG::Taper1DController>([](auto& c) {
             set(c, "Radius", 2.0f);
             set(c, "Factor", 3.0f);
         }),
         V(1, -2, 1), at(1.02f, -2, 1.02f), 0.0f, 1e-6f},
        {"Taper1DOtherAxisTapersAlongZ", with<SG::Taper1DController>([](auto& c) {
             set(c, "Axis", 5);
             set(c, "Radius", 2.0f);
             set(c, "Factor", 3.0f);
         }),
         V(1, 1, 2), at(3, 3, 2), 0.0f, 1e-6f},
        {"Taper1DRadiusZeroMovesNothing", with<SG::Taper1DController>([](auto& c) { set(c, "Factor", 3.0f); }),
         V(1, 2, 1), at(1, 2, 1), 0.0f, 0.0f},
        {"Taper2DEachFactorItsCoordinate", with<SG::Taper2DController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Radius", 2.0f);
             set(c, "FactorA", 3.0f);
         }),
         V(2, 1, 1), at(2, 3, 0), 0.0f, 1e-6f},
        {"Taper2DOtherAxisLeavesTheMesh", with<SG::Taper2DController>([](auto& c) {
             set(c, "Axis", 5);
             set(c, "Radius", 2.0f);
             set(c, "FactorA", 3.0f);
         }),
         V(2, 1, 1), at(2, 1, 1), 0.0f, 0.0f},
        {"TwistQuarterTurnAboutY", with<SG::TwistController>([](auto& c) { set(c, "Angle", kHalfPi); }), V(1, 1, 0),
         at(0, 1, 1)},
        {"TwistSectionThroughCenterStays", with<SG::TwistController>([](auto& c) { set(c, "Angle", kHalfPi); }),
         V(1, 0, 0), at(1, 0, 0), 0.0f, 0.0f},
        // A turn of Angle * (u / Radius) about the axis, u the offset along it.
        {"TwistAboutX", with<SG::TwistController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Angle", kHalfPi);
         }),
         V(0.5f, 1, 2), [] {
             // The offset along x is 0.5 and the radius is left at its default of 1, so half of
             // the quarter turn applies: a = pi / 4.
             const float a = kHalfPi * 0.5f;
             // A positive twist about x turns y toward z: (1, 2) becomes (-0.7071, 2.1213). The
             // vortex about x below turns the other way, so the signs of the two must not be made
             // alike.
             return V(0.5f, std::cos(a) - 2 * std::sin(a), std::sin(a) + 2 * std::cos(a));
         }},
        // e = (1, 2, 1) from Center; a = pi * (1 / 2).
        {"TwistAboutZFromItsCenter", with<SG::TwistController>([](auto& c) {
             set(c, "Axis", 2);
             set(c, "Radius", 2.0f);
             set(c, "Angle", kPi);
             set(c, "Center", V(1, 0, -0.5f));
         }),
         V(2, 2, 0.5f), [] {
             const float c = std::cos(kHalfPi), s = std::sin(kHalfPi);
             // With c = 0 and s = 1 this is (-1, 1, 0.5). The + 1 puts back the center's x; its y
             // is 0, and z is the untouched input because the twist runs along z.
             return V(c - 2 * s + 1, s + 2 * c, 0.5f);
         }},
        // e = (1, 0.5, 0) from a Center off the origin in y: a = pi / 2 * 0.5.
        {"TwistAboutYFromACenterAboveTheOrigin", with<SG::TwistController>([](auto& c) {
             set(c, "Angle", kHalfPi);
             set(c, "Center", V(0.5f, 2, -1));
         }),
         V(1.5f, 2.5f, -1), at(0.5f + std::cos(kPi / 4), 2.5f, -1 + std::sin(kPi / 4))},
        // Not clamped: -1 is "any other value", the z axis, not x.
        {"TwistAxisMinusOneTurnsAboutZ", with<SG::TwistController>([](auto& c) {
             set(c, "Axis", -1);
             set(c, "Angle", kHalfPi);
         }),
         V(1, 0, 0.5f), at(std::cos(kPi / 4), std::sin(kPi / 4), 0.5f)},
        // L = sqrt(1.25), k = L / 2, A = Angle (1 - k) cos(m.x / 2 * pi / 2).
        {"VortexAboutX", with<SG::VortexController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Radius", 2.0f);
             set(c, "Angle", kHalfPi);
         }),
         V(0.5f, 1, 0), [] {
             // In numbers: 1 - 1.1180 / 2 = 0.4410, times cos(pi / 8) = 0.9239, times pi / 2,
             // gives a turn of about 0.640. The cosine takes the coordinate along the axis (0.5 of
             // a radius of 2), while the length takes all three.
             const float a = kHalfPi * ((1 - std::sqrt(1.25f) / 2) * std::cos(0.25f * kHalfPi));
             // The input y = 1, z = 0 turns toward -z, to about (0.5, 0.802, -0.597).
             return V(0.5f, std::cos(a), -std::sin(a));
         }},
        // m = (0.5, 0.25, 0.75), L = sqrt(0.875).
        {"VortexAxisMinusOneActsAsX", with<SG::VortexController>([](auto& c) {
             set(c, "Axis", -1);
             set(c, "Radius", 2.0f);
             set(c, "Angle", 1.0f);
             set(c, "Center", V(1, 1, 1));
         }),
         V(1.5f, 1.25f, 1.75f), [] {
             // Angle is 1, so it drops out: 0.5323 * 0.9239, about 0.492. The cosine takes m.x,
             // which is what shows that Axis -1 selects x here, whereas
             // TwistAxisMinusOneTurnsAboutZ expects z for the same value.
             const float a = (1 - std::sqrt(0.875f) / 2) * std::cos(0.25f * kHalfPi);
             const float c = std::cos(a), s = std::sin(a);
             // The turn acts on the offsets 0.25 and 0.75 and the center's 1 is added afterwards,
             // giving about (1.5, 1.575, 1.543). The x coordinate lies along the axis and stays.
             return V(1.5f, 1 + c * 0.25f + s * 0.75f, 1 - s * 0.25f + c * 0.75f);
         }},
        // m = (0.5, 0.25, -0.5), L = 0.75: one angle per axis, turned by
        // X(ax) Y(ay) Z(az) as a column, so Z first.
        {"VortexAllAxesThroughTheMatrix", with<SG::VortexController>([](auto& c) {
             set(c, "Axis", 3);
             set(c, "Radius", 2.0f);
             set(c, "Angle", 1.2f);
             set(c, "Center", V(0.25f, 0, 0.5f));
         }),
         V(0.75f, 0.25f, 0), [] { return V(0.25f, 0, 0.5f) + vortexXYZ(V(0.5f, 0.25f, -0.5f), 1.2f, 2.0f); }},
        {"VortexAxisFiveActsAsFour", with<SG::VortexController>([](auto& c) {
             set(c, "Axis", 5);
             set(c, "Radius", 2.0f);
             set(c, "Angle", -0.8f);
         }),
         V(-0.5f, 0.75f, 0.25f), [] { return vortexXYZ(V(-0.5f, 0.75f, 0.25f), -0.8f, 2.0f); }},
        {"VortexAboutZ", with<SG::VortexController>([](auto& c) {
             set(c, "Axis", 2);
             set(c, "Radius", 2.0f);
             set(c, "Angle", kHalfPi);
         }),
         V(1, 0, 0), at(std::cos(kPi / 4), -std::sin(kPi / 4), 0)},
        // The default Axis 1: m = (0.5, 1, 0.25), L = 1.1456439, k = 0.5728220;
        // the height 1 gives f = cos(pi / 4), so A = pi / 2 * 0.4271780 *
        // 0.7071068 = 0.4744755 (cos 0.8895325, sin 0.4568720), and x, z turn
        // to (c 0.5 - s 0.25, s 0.5 + c 0.25).
        {"VortexAboutTheDefaultYTurnsByTheHeight", with<SG::VortexController>([](auto& c) {
             set(c, "Radius", 2.0f);
             set(c, "Angle", kHalfPi);
         }),
         V(0.5f, 1, 0.25f), at(0.3305482f, 1, 0.4508191f)},
        {"VortexAtTheSurfaceStays", with<SG::VortexController>([](auto& c) {
             set(c, "Radius", 2.0f);
             set(c, "Angle", kHalfPi);
         }),
         V(2, 0, 0), at(2, 0, 0), 0.0f, 0.0f},
        {"VortexRadiusZeroLeavesAVertexOnCenter", with<SG::VortexController>([](auto& c) {
             set(c, "Angle", kHalfPi);
             set(c, "Center", V(1, 1, 1));
         }),
         V(1, 1, 1), at(1, 1, 1), 0.0f, 0.0f},
        {"SinWaveAtCenter", with<SG::SinWaveController>([](auto& c) { set(c, "Flex", 1.0f); }), V(0, 0, 0),
         at(0, 1, 0), kHalfPi},
        {"SinWaveOneWaveOut", with<SG::SinWaveController>([](auto& c) { set(c, "Flex", 1.0f); }), V(1, 0, 0),
         at(1, 1, 0), kHalfPi},
        {"SinWaveAcrossTheAxisTakesAmplitude2", with<SG::SinWaveController>([](auto& c) {
             set(c, "Flex", 1.0f);
             set(c, "Amplitude 2", 3.0f);
         }),
         V(1, 0, 0), at(1, 3, 0), kHalfPi},
        // |v.y| / L is just above 1 by rounding: acos would give NaN.
        {"SinWaveRoundingPastOneOnTheAxis", with<SG::SinWaveController>([](auto& c) {
             set(c, "Flex", 1.0f);
             set(c, "Amplitude 2", 3.0f);
         }),
         V(0, 3.74339238e-23f, 0), at(0, 1, 0), kHalfPi},
        // Damped by exp(-Decay L): v = (0.3, 0.4, 0) from Center, L = 0.5,
        // w = sin((L Wave + Phase) 2 pi + t) amp exp(-Decay L).
        {"SinWaveDecaysWithTheDistanceFromCenter", with<SG::SinWaveController>([](auto& c) {
             set(c, "Flex", 0.5f);
             set(c, "Amplitude 1", 1.5f);
             set(c, "Amplitude 2", 1.5f);
             set(c, "Wave", 2.0f);
             set(c, "Phase", 0.125f);
             set(c, "Decay", 2.0f);
             set(c, "Center", V(1, 0, 0));
         }),
         V(1.3f, 0.4f, 0), at(1.3f, 0.4f + 0.5f * 1.5f * std::sin(1.125f * 2 * kPi + 0.7f) * std::exp(-1.0f), 0),
         0.7f},
        // Along -z from Center (Axis 2), L = 1.25: Amplitude 1, a smaller
        // decay, a later time.
        {"SinWaveDecaysAlongTheAxis", with<SG::SinWaveController>([](auto& c) {
             set(c, "Axis", 2);
             set(c, "Flex", 2.0f);
             set(c, "Amplitude 1", 0.75f);
             set(c, "Amplitude 2", 3.0f);
             set(c, "Wave", 0.5f);
             set(c, "Phase", 0.25f);
             set(c, "Decay", 0.8f);
             set(c, "Center", V(0, 0.5f, 1));
         }),
         V(0, 0.5f, -0.25f),
         at(0, 0.5f, -0.25f + 2.0f * 0.75f * std::sin(0.875f * 2 * kPi + 2.5f) * std::exp(-0.8f * 1.25f)), 2.5f},
        {"WaveDefaultsMoveOutwardFromCenter", with<SG::WaveController>([](auto&) {}), V(0, 0.25f, 0),
         at(0, 1.25f, 0)},
        {"WaveAlongXWithRange", with<SG::WaveController>([](auto& c) {
             set(c, "Displace", 0);
             set(c, "Range", 0.5f);
         }),
         V(0, 0.25f, 0), at(0.5f, 0.25f, 0)},
        {"WaveWavelengthZeroMovesByTheSineOfThePhase", with<SG::WaveController>([](auto& c) {
             set(c, "Displace", 0);
             set(c, "Wavelength", 0.0f);
             set(c, "Amplitude", 2.0f);
             set(c, "Phase", 0.5f);
         }),
         V(0.3f, 0.7f, 0.2f), at(0.3f + 2 * std::sin(0.5f), 0.7f, 0.2f)},
        // The offset along the axis is 0.125 in each: d = sin(pi / 4).
        {"WaveDisplace3AlongXAndY", with<SG::WaveController>([](auto& c) {
             set(c, "Displace", 3);
             set(c, "Center", V(0, 0.5f, 0));
         }),
         V(0.5f, 0.625f, 0.25f), at(0.5f + std::sin(kPi / 4), 0.625f + std::sin(kPi / 4), 0.25f)},
        {"WaveDisplace4AlongXAndZ", with<SG::WaveController>([](auto& c) {
             set(c, "Axis", 2);
             set(c, "Displace", 4);
         }),
         V(0.3f, 0.6f, 0.125f), at(0.3f + std::sin(kPi / 4), 0.6f, 0.125f + std::sin(kPi / 4))},
        // Falloff 1 - L / 2 with L = sqrt(0.465625).
        {"WaveDisplace5AlongYAndZWithRange", with<SG::WaveController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Displace", 5);
             set(c, "Amplitude", 0.5f);
             set(c, "Range", 2.0f);
         }),
         V(0.125f, 0.3f, 0.6f), [] {
             // The wave is read along x, where the offset 0.125 is an eighth of the default
             // wavelength: sin(pi / 4) = 0.7071. Halved by the amplitude and scaled by the falloff
             // 0.6588, that makes d about 0.233. The falloff uses the full distance from the
             // center, not just the offset along the axis.
             const float d = std::sin(kPi / 4) * 0.5f * (1 - std::sqrt(0.465625f) / 2);
             // One displacement goes to both y and z, to about 0.533 and 0.833; x only supplies
             // the wave's position and is left alone.
             return V(0.125f, 0.3f + d, 0.6f + d);
         }},
        {"SinNormalAlongTheNormal", with<SG::SinNormalController>([](auto& c) {
             set(c, "Axis", 6);
             set(c, "Amplitude", 1.0f);
             set(c, "Wavelength", 1.0f);
         }),
         V(0.5f, 0, 0), at(0.5f, 0, std::sin(kPi / 4))},
        {"SinNormalAxisOneKeepsOnlyNy", with<SG::SinNormalController>([](auto& c) {
             set(c, "Amplitude", 1.0f);
             set(c, "Wavelength", 1.0f);
         }),
         V(0.5f, 0, 0), at(0.5f, 0, 0)},
        // As along the normal above, but with no component kept.
        {"SinNormalAxisSevenMovesNothing", with<SG::SinNormalController>([](auto& c) {
             set(c, "Axis", 7);
             set(c, "Amplitude", 1.0f);
             set(c, "Wavelength", 1.0f);
         }),
         V(0.5f, 0, 0), at(0.5f, 0, 0), 0.0f, 0.0f},
        {"PerlinDefaultsMoveXByNoiseOfY", with<SG::PerlinController>([](auto&) {}), V(0.5f, 0.3f, 0),
         [] { return Math::Vector3(0.5f + Math::Perlin::instance().noise1(0.3f), 0.3f, 0); }},
        {"PerlinNoise3AlongNormalZ", with<SG::PerlinController>([](auto& c) {
             set(c, "Type", 2);
             set(c, "Displace", 32 | 2);
             set(c, "Scale", V(1, 3, 2));
             set(c, "Offset", V(0.25f, 0.5f, 0));
         }),
         V(0.75f, 1.5f, 0.5f), [] {
             // The noise is sampled at the vertex minus Offset: (0.75, 1.5, 0.5) - (0.25, 0.5, 0).
             // It reads the same tables as the controller did, so the row holds for whatever
             // values those tables contain.
             const float w = Math::Perlin::instance().noise3(0.5f, 1.0f, 0.5f);
             // Bit 2 of Displace moves y, scaled by Scale.y = 3. Bit 32 moves z by way of the
             // normal's z, which is 1 on this triangle, scaled by Scale.z = 2. Scale multiplies
             // the result and not the sample position.
             return Math::Vector3(0.75f, 1.5f + 3 * w, 0.5f + 2 * w);
         }},
        {"PerlinTurbulenceBelowFrequencyOne", with<SG::PerlinController>([](auto& c) {
             set(c, "Type", 3);
             set(c, "Frequency", 0.5f);
         }),
         V(0.5f, 0.3f, 0), at(0.5f, 0.3f, 0), 0.0f, 0.0f},
        {"PerlinDisplaceZero", with<SG::PerlinController>([](auto& c) { set(c, "Displace", 0); }), V(0.5f, 0.3f, 0),
         at(0.5f, 0.3f, 0), 0.0f, 0.0f},
        // v = (0.3, 0.75, 1.1) from Offset: noise2 of (x, y), (y, z), (z, y).
        {"PerlinNoise2AboutX", with<SG::PerlinController>([](auto& c) {
             set(c, "Type", 1);
             set(c, "Axis", 0);
             set(c, "Offset", V(0.25f, 0.5f, 0));
             set(c, "Scale", V(2, 1, 1));
         }),
         V(0.55f, 1.25f, 1.1f), [] { return V(0.55f + 2 * Math::Perlin::instance().noise2(0.3f, 0.75f), 1.25f, 1.1f); }},
        {"PerlinNoise2AboutY", with<SG::PerlinController>([](auto& c) {
             set(c, "Type", 1);
             set(c, "Offset", V(0.25f, 0.5f, 0));
             set(c, "Scale", V(2, 1, 1));
         }),
         V(0.55f, 1.25f, 1.1f), [] { return V(0.55f + 2 * Math::Perlin::instance().noise2(0.75f, 1.1f), 1.25f, 1.1f); }},
        {"PerlinNoise2AboutZTakesZThenY", with<SG::PerlinController>([](auto& c) {
             set(c, "Type", 1);
             set(c, "Axis", 2);
             set(c, "Offset", V(0.25f, 0.5f, 0));
             set(c, "Scale", V(2, 1, 1));
         }),
         V(0.55f, 1.25f, 1.1f), [] { return V(0.55f + 2 * Math::Perlin::instance().noise2(1.1f, 0.75f), 1.25f, 1.1f); }},
        // Frequency 4: the octaves 4, 2 and 1; y and z move.
        {"PerlinTurbulenceMovesYAndZ", with<SG::PerlinController>([](auto& c) {
             set(c, "Type", 3);
             set(c, "Frequency", 4.0f);
             set(c, "Displace", 2 | 4);
             set(c, "Offset", V(0.25f, 0.5f, 0));
             set(c, "Scale", V(1, 2, 3));
         }),
         V(0.55f, 1.25f, 1.1f), [] {
             // The sample point is again the vertex minus Offset, (0.3, 0.75, 1.1), with Frequency
             // passed on as the last argument.
             const float w = Math::Perlin::instance().turbulence(0.3f, 0.75f, 1.1f, 4.0f);
             return V(0.55f, 1.25f + 2 * w, 1.1f + 3 * w);
         }},
        {"MeltDropsInsideTheRim", with<SG::MeltController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Neg Axis", 1);
             set(c, "Vis Value", 1.0f);
             set(c, "Bulge", 1.0f);
         }),
         V(0, 0, 0.5f), at(0, 0, 0.5f - std::sqrt(2.0f))},
        {"MeltStopsAtTheFloor", with<SG::MeltController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Neg Axis", 1);
             set(c, "Vis Value", 1.0f);
             set(c, "Bulge", 1.0f);
         }),
         V(3, 0, 0), at(3, 0, -1)},
        {"MeltBelowTheFloorStays", with<SG::MeltController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Neg Axis", 1);
             set(c, "Vis Value", 1.0f);
             set(c, "Bulge", 1.0f);
         }),
         V(0, 0, -2), at(0, 0, -2), 0.0f, 0.0f},
        {"MeltOriginStartsFromOnes", with<SG::MeltController>([](auto&) {}), V(0, 0, 0), at(1, 1, 1)},
        // Neg Axis 0: Rr * Bulge inside the rim, Rr = sqrt(2), is added
        // and stops at the ceiling hi = 3.
        {"MeltRisesInsideTheRim", with<SG::MeltController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Vis Value", 1.0f);
             set(c, "Bulge", 0.5f);
             set(c, "Size", V(1, 1, 3));
         }),
         V(0, 0, 0.5f), at(0, 0, 0.5f + std::sqrt(2.0f) * 0.5f)},
        {"MeltStopsAtTheCeiling", with<SG::MeltController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Vis Value", 1.0f);
             set(c, "Bulge", 1.0f);
             set(c, "Size", V(1, 1, 3));
         }),
         V(4, 0, 0), at(4, 0, 3)},
        // The lower of hi and hi + ZBR.
        {"MeltCeilingLoweredByZBR", with<SG::MeltController>([](auto& c) {
             set(c, "Axis", 0);
             set(c, "Vis Value", 1.0f);
             set(c, "Bulge", 1.0f);
             set(c, "ZBR", -0.5f);
             set(c, "Size", V(1, 1, 3));
         }),
         V(4, 0, 0), at(4, 0, 2.5f)},
        // Along y: x spreads by |0.5 * kk| * Bulge * YBR with kk = 1 / |d|,
        // and with Vis 1 the drop inside the rim is Rr = sqrt(2) whatever
        // the spread.
        {"MeltAlongYSpreadsAcrossAndDrops", with<SG::MeltController>([](auto& c) {
             set(c, "Neg Axis", 1);
             set(c, "Vis Value", 1.0f);
             set(c, "Bulge", 1.0f);
             set(c, "YBR", 0.5f);
         }),
         V(0.5f, 0.5f, 0), at(0.5f + std::sqrt(2.0f) / 4, 0.5f - std::sqrt(2.0f), 0)},
        // Along x about its own Center: d = (1, 0.25, -0.5), sMax 2, Rr =
        // sqrt(2), spread 0.5, vis 2.
        {"MeltAlongXAboutItsCenter", with<SG::MeltController>([](auto& c) {
             set(c, "Axis", 2);
             set(c, "Neg Axis", 1);
             set(c, "Vis Value", 2.0f);
             set(c, "Bulge", 0.5f);
             set(c, "YBR", 1.0f);
             set(c, "Center", V(0.5f, 0, 0));
             set(c, "Size", V(2, 1, 1));
         }),
         V(1.5f, 0.25f, -0.5f), [] {
             // kk is the largest side over the distance from the center, 2 / 1.1456 = 1.7457,
             // where 1.3125 = 1 + 0.0625 + 0.25 is the squared length of d.
             const float kk = 2 / std::sqrt(1.3125f);
             // The spread pushes outward on each side of the axis: z is negative, so its share is
             // subtracted and it ends near -0.936, while y on the next line grows to about 0.468.
             const float z = -0.5f - 0.5f * kk * 0.5f;
             const float y = 0.25f + 0.25f * kk * 0.5f;
             // The distance from the axis is taken after the spread, about 1.047. Using the
             // coordinates before the spread would give another drop.
             const float e = std::hypot(z, y);
             // The gap to the rim is divided by Vis Value: (1.4142 - 1.0470) / 2 + 1.0470 =
             // 1.2306. With Vis Value 1 the two e terms cancel and the drop is the rim radius
             // itself, as in the row along y above.
             const float drop = (std::sqrt(2.0f) - e) / 2 + e;
             // The 0.5 is Bulge, so x falls by 0.6153 to about 0.885. It starts from the vertex's
             // own 1.5, not from its offset to the center.
             return V(1.5f - drop * 0.5f, y, z);
         }},
        {"VectorSlimeTakesTheRotation", with<SG::VectorSlimeController>([](auto&) {}), V(1, 0, 0), at(0, 0, 1), 0.0f,
         1e-6f, [](SG::Model& m) { m.setRotation({kHalfPi, 0, 0}); }},
        {"VectorSlimeInverted", with<SG::VectorSlimeController>([](auto& c) { set(c, "Invert", 1); }), V(1, 0, 0),
         at(0, 0, -1), 0.0f, 1e-6f, [](SG::Model& m) { m.setRotation({kHalfPi, 0, 0}); }},
        // The node moves along x at unit speed: a vertex at distance 1 sits
        // where the transform of 0.25 s ago put it.
        {"LazyPointsLagThePosition", with<SG::LazyPointsController>([](auto&) {}), V(1, 0, 0), at(0.75f, 0, 0), 1.0f,
         1e-6f, [](SG::Model& m) { m.addController(movingAlongX()); }},
    };
}

// Holds the noise tables for the length of one test. They must exist before a Perlin controller
// runs or a row's expected noise is computed.
class SGDeformer : public SceneTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        // A fixed seed makes the tables, and with them any failure, the same from run to run.
        Math::Perlin::instance().init(7);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the noise goes first, then what the base fixture
        // set up.
        Math::Perlin::release();
        Fixture::TearDown();
    }
};

// Adds the parameter to an existing fixture. WithParamInterface is used because SGDeformer already
// derives from testing::Test; TestWithParam would bring in a second copy of that base.
class SGDeformerTable : public SGDeformer, public testing::WithParamInterface<DeformCase> {};

// Runs a row through a model's whole update instead of calling the deformer directly, so attaching
// it, the rest pose and the order of steps are exercised as well.
TEST_P(SGDeformerTable, MovesTheVertex)
{
    const DeformCase& c = GetParam();
    const auto model = modelOf(triangleAt(c.in));
    // An empty function would throw when called, hence the check. For LazyPointsLagThePosition
    // this step adds the moving transform ahead of the deformer that has to lag behind it.
    if (c.prepare)
        c.prepare(*model);
    model->addController(c.controller());
    model->update(c.t);
    const Math::Vector3 got = model->getMesh()->getVertex(0).position;
    // Called here, inside the fixture's lifetime, because Perlin rows read the tables that SetUp
    // filled.
    const Math::Vector3 want = c.out();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], c.tolerance) << "component " << i;
}

// The rows are built while tests are being registered, before any SetUp has run. Nothing in
// cases() may therefore use the noise tables directly; such work belongs in the functions a row
// holds.
INSTANTIATE_TEST_SUITE_P(Table, SGDeformerTable, testing::ValuesIn(cases()), TestSupport::CaseName());

// One deformer of each kind with the values that make it move.
std::vector<Core::Ref<SG::Controller>> movingDeformers()
{
    std::vector<Core::Ref<SG::Controller>> all;
    // Leaves out rows that expect no movement and rows that need a prepared model, which are those
    // of the two lagging deformers. A kind with several remaining rows appears once for each, with
    // that row's settings.
    for (const DeformCase& c : cases())
        if (c.tolerance != 0.0f && !c.prepare)
            all.push_back(c.controller());
    return all;
}

// The outputs are compared exactly, since both routes apply the same operations to the same
// floats.
TEST_F(SGDeformer, TwoBendsComposeOnTheRestPoseEveryFrame)
{
    auto bend = [] {
        auto c = make<SG::BendController>();
        set(*c, "Axis", 2);
        set(*c, "Angle", kHalfPi);
        set(*c, "Center", Math::Vector3(0.25f, 0, 0));
        return c;
    };
    const auto twice = modelOf(triangleAt({0, 1, 0}));
    twice->addController(bend());
    twice->addController(bend());
    twice->update(0.0f);
    // A copy, because the later update of the same model writes over the mesh's vertices.
    const std::vector<SG::Vertex> first = twice->getMesh()->getVertices();

    // The second bend acts on what the first left.
    const auto once = modelOf(triangleAt({0, 1, 0}));
    once->addController(bend());
    once->update(0.0f);
    // The output of a single bend becomes the starting mesh of another model, so its rest pose is
    // the once-bent shape. Bending that once must match the model that carries both bends.
    const auto again = modelOf(MeshTest::makeMesh(once->getMesh()->getVertices(), {triangle(0, 1, 2)}));
    again->getMesh()->setFlags(SG::MESH_DYNAMIC);
    // The flag changed after modelOf had already handed the mesh over. Setting the mesh again
    // gives the model a mesh that is dynamic when it arrives, the order that triangleAt and
    // modelOf produce.
    again->setMesh(again->getMesh());
    again->addController(bend());
    again->update(0.0f);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(first[i].position, again->getMesh()->getVertex(i).position) << i;

    // If the deformers worked on the last frame's output, this update would amount to four bends.
    // Equality with the first frame shows that it starts over from the rest positions.
    twice->update(0.0f);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(twice->getMesh()->getVertex(i).position, first[i].position) << "restored, then bent again: " << i;
    // The rest positions still hold the original vertex after two frames, so deforming does not
    // write into them.
    EXPECT_EQ(twice->getRestPositions()[0], Math::Vector3(0, 1, 0));
}

// One controller object is handed from owner to owner, so each block removes it before the next
// adds it.
TEST_F(SGDeformer, StaticMeshesHiddenModelsAndOtherOwnersAreUntouched)
{
    for (const Core::Ref<SG::Controller>& deformer : movingDeformers()) {
        const std::string name = deformer->getTypeName();
        const auto still = modelOf(triangleAt({0.5f, 0.25f, 0.5f}, SG::MESH_STATIC));
        still->addController(deformer);
        // At this time the sine in the SinWave rows' set-up is not stuck at zero, as it would be
        // at t = 0 for a vertex at a whole number of waves. An unmoved vertex thus says more about
        // the static flag.
        still->update(kHalfPi);
        EXPECT_EQ(still->getMesh()->getVertex(0).position, Math::Vector3(0.5f, 0.25f, 0.5f)) << name << ": static";
        still->removeController(deformer);

        const auto hidden = modelOf(triangleAt({0.5f, 0.25f, 0.5f}));
        // The mesh is dynamic here, so hiding the model is the only thing that keeps the vertex in
        // place.
        hidden->setDrawable(false);
        hidden->addController(deformer);
        hidden->update(kHalfPi);
        EXPECT_EQ(hidden->getMesh()->getVertex(0).position, Math::Vector3(0.5f, 0.25f, 0.5f)) << name << ": hidden";
        hidden->removeController(deformer);

        // An owner that is not a model offers no vertex to compare. This part passes if the update
        // returns without throwing or crashing.
        const auto group = SceneTest::makeNode<SG::Group>("g");
        group->addController(deformer);
        group->update(kHalfPi);
        group->removeController(deformer);
        // Called with no owner at all, after the group has let go of it; this too only has to
        // return.
        deformer->apply(kHalfPi);
    }
}

// Only a dynamic mesh is put back to rest before its deformers run; one
// neither static nor dynamic takes each frame's turn on top of the last.
TEST_F(SGDeformer, AMeshNeitherStaticNorDynamicAccumulates)
{
    const struct {
        const char* name;
        std::uint16_t flags;
        // The total turn expected after two updates of pi / 4 each: one turn if the mesh is
        // restored in between, two if it is not.
        float turned;
    } cases[] = {
        {"dynamic", SG::MESH_DYNAMIC, kPi / 4},
        {"neither", 0, kPi / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto twist = make<SG::TwistController>();
        set(*twist, "Angle", kPi / 4);
        const auto model = modelOf(triangleAt({1, 1, 0}, c.flags));
        model->addController(twist);
        // Both updates use the same time, so a difference between them can come only from the
        // mesh's state. The twist keeps y at 1, so the second pass turns by the same angle as the
        // first.
        model->update(0.0f);
        model->update(0.0f);
        // (1, 1, 0) turned about y by the total angle.
        const Math::Vector3 p = model->getMesh()->getVertex(0).position;
        // The dynamic row gives (0.7071, 1, 0.7071), the other one (0, 1, 1).
        EXPECT_NEAR(p.x, std::cos(c.turned), 1e-6f);
        EXPECT_NEAR(p.y, 1.0f, 1e-6f);
        EXPECT_NEAR(p.z, std::sin(c.turned), 1e-6f);
    }
}

// A mesh neither static nor dynamic: only the deformer itself recomputes
// its normals, here from a normal left wrong on purpose.
TEST_F(SGDeformer, SineNormalRecomputesTheNormalsUnlessItReturnsFirst)
{
    // Two rows get as far as recomputing the normals and two return earlier. None of them moves
    // the vertex, so the normal is the only thing that tells them apart.
    const struct {
        const char* name;
        int axis;
        float amplitude;
        bool recomputed;
    } cases[] = {
        {"axis 7 moves nothing", 7, 1.0f, true},
        {"axis 9 acts as 7", 9, 1.0f, true},
        {"axis 0 is off", 0, 1.0f, false},
        {"amplitude 0", 7, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = modelOf(triangleAt({0.5f, 0, 0}, 0));
        // The triangle faces +z, so (1, 0, 0) survives only if nobody recomputes the normals.
        for (SG::Vertex& v : model->getMesh()->getVertices())
            v.normal.set(1, 0, 0);
        auto sine = make<SG::SinNormalController>();
        set(*sine, "Axis", c.axis);
        set(*sine, "Amplitude", c.amplitude);
        set(*sine, "Wavelength", 1.0f);
        model->addController(sine);
        model->update(0.0f);
        const SG::Vertex& v = model->getMesh()->getVertex(0);
        EXPECT_EQ(v.position, Math::Vector3(0.5f, 0, 0));
        // Exact comparison works because the edges are the unit vectors x and y, whose cross
        // product is (0, 0, 1) without rounding.
        EXPECT_EQ(v.normal, c.recomputed ? Math::Vector3(0, 0, 1) : Math::Vector3(1, 0, 0));
    }
}

TEST_F(SGDeformer, AHiddenModelKeepsItsShapeUntilShownThenStartsFromRest)
{
    auto twist = make<SG::TwistController>();
    set(*twist, "Angle", kHalfPi);
    const auto model = modelOf(triangleAt({1, 1, 0}));
    model->addController(twist);
    model->update(0.0f);
    // Copied before the next updates can change the mesh: (1, 1, 0) after a quarter turn, close to
    // (0, 1, 1).
    const Math::Vector3 twisted = model->getMesh()->getVertex(0).position;
    model->setDrawable(false);
    model->update(0.0f);
    EXPECT_EQ(model->getMesh()->getVertex(0).position, twisted) << "not restored while hidden";
    model->setDrawable(true);
    model->update(0.0f);
    // Without the restore a second quarter turn would be added and the vertex would end near (-1,
    // 1, 0).
    EXPECT_EQ(model->getMesh()->getVertex(0).position, twisted) << "restored, then twisted once";
}

TEST_F(SGDeformer, DeclaresItsVariablesWithTypeNameAndConstantSelectors)
{
    struct Declared {
        Core::Ref<SG::Controller> controller;
        const char* typeName;
        // Names of the variables that must report isConstant; the loop below requires the
        // controller's remaining ones not to.
        std::vector<const char*> constants;
        // Counts the variables a controller declares, selectors included. Adding a variable to a
        // controller means raising this number.
        std::size_t count;
    };
    const std::vector<Declared> all = {
        {make<SG::BendController>(), "Bend", {"Axis"}, 5},
        {make<SG::Pole1DController>(), "Pole1D", {}, 4},
        {make<SG::Pole2DController>(), "Pole2D", {}, 5},
        {make<SG::Taper1DController>(), "Taper1D", {"Axis"}, 4},
        {make<SG::Taper2DController>(), "Taper2D", {"Axis"}, 5},
        {make<SG::TwistController>(), "Twist", {"Axis"}, 4},
        {make<SG::VortexController>(), "Vortex", {"Axis"}, 4},
        {make<SG::SinWaveController>(), "SinWave", {"Axis"}, 8},
        {make<SG::WaveController>(), "Wave", {"Axis", "Displace"}, 7},
        {make<SG::SinNormalController>(), "SinNormal", {"Axis"}, 6},
        {make<SG::PerlinController>(), "Perlin", {"Axis", "Displace", "Type"}, 6},
        {make<SG::MeltController>(), "Melt", {"Axis", "Neg Axis"}, 8},
        {make<SG::VectorSlimeController>(), "VectorSlime", {"Invert"}, 2},
        {make<SG::LazyPointsController>(), "LazyPointsController", {"Invert"}, 2},
    };
    for (const Declared& d : all) {
        EXPECT_EQ(d.controller->getTypeName(), d.typeName);
        EXPECT_EQ(d.controller->variables().size(), d.count) << d.typeName;
        for (const auto& [name, variable] : d.controller->variables()) {
            // Checked in both directions: a listed selector that is not constant fails, and so
            // does a constant variable that is not listed.
            const bool selector = std::find(d.constants.begin(), d.constants.end(), name) != d.constants.end();
            EXPECT_EQ(variable->isConstant(), selector) << d.typeName << " " << name;
        }
    }
    const auto perlin = make<SG::PerlinController>();
    EXPECT_EQ(dynamic_cast<Core::Vector3Variable&>(*perlin->find("Scale")).value(), Math::Vector3(1, 1, 1));
    const auto lag = make<SG::LazyPointsController>();
    // LazyPointsLagThePosition depends on this default: at t = 1 the transform of 0.25 earlier
    // puts the vertex at x = 0.75.
    EXPECT_EQ(dynamic_cast<Core::FloatVariable&>(*lag->find("LagRate")).value(), 0.25f);
}

// The deformer takes the rotation over from the node: it reads it, turns the vertices itself and
// sets it to zero, so the turn is not applied twice. With LagRate 0 it leaves both rotation and
// vertices alone.
TEST_F(SGDeformer, LaggingDeformersClearTheRotationUnlessLagRateIsZero)
{
    for (const Core::Ref<SG::Controller>& lagging :
         {Core::Ref<SG::Controller>(make<SG::VectorSlimeController>()),
          Core::Ref<SG::Controller>(make<SG::LazyPointsController>())}) {
        const auto model = modelOf(triangleAt({1, 0, 0}));
        // The first component of the rotation turns about y, not x: in the table it takes (1, 0,
        // 0) to (0, 0, 1), a vertex that a turn about x would not move.
        model->setRotation({kHalfPi, 0, 0});
        model->addController(lagging);
        model->update(0.0f);
        EXPECT_EQ(model->getRotation(), Math::Vector3(0, 0, 0)) << lagging->getTypeName();
        // No transform controller: the cleared rotation is what the next
        // frame samples, so the vertices return to rest.
        model->update(1.0f);
        EXPECT_EQ(model->getMesh()->getVertex(0).position, Math::Vector3(1, 0, 0)) << lagging->getTypeName();

        set(*lagging, "LagRate", 0.0f);
        // A second model with the same deformer, now at LagRate 0. It needs its own rotation
        // because the first model's was cleared.
        const auto still = modelOf(triangleAt({1, 0, 0}));
        still->setRotation({kHalfPi, 0, 0});
        // Taken off the first model before the second one gets it, so that it has one owner at a
        // time.
        model->removeController(lagging);
        still->addController(lagging);
        still->update(0.0f);
        EXPECT_EQ(still->getRotation(), Math::Vector3(kHalfPi, 0, 0)) << lagging->getTypeName();
        // The vertex is still at rest although the rotation is set, so the deformer returned
        // before sampling it.
        EXPECT_EQ(still->getMesh()->getVertex(0).position, Math::Vector3(1, 0, 0)) << lagging->getTypeName();
    }
}

TEST_F(SGDeformer, LaggingDeformersRecaptureWhenTheVertexCountChanges)
{
    auto slime = make<SG::VectorSlimeController>();
    const auto model = modelOf(triangleAt({1, 0, 0}));
    model->setRotation({kHalfPi, 0, 0});
    model->addController(slime);
    // The first call captures the positions of three vertices and clears the rotation.
    model->update(0.0f);
    // Another mesh of another size: the next call captures its positions.
    auto bigger = MeshTest::makeMesh({vertex(2, 0, 0), vertex(0, 2, 0), vertex(0, 0, 2), vertex(1, 1, 1)},
                                     {triangle(0, 1, 2)});
    bigger->setFlags(SG::MESH_DYNAMIC);
    model->setMesh(bigger);
    // Set again because the update above cleared it; without this line the new mesh would stay at
    // rest and the checks below would fail.
    model->setRotation({kHalfPi, 0, 0});
    model->update(0.0f);
    // A quarter turn about y takes x to z, so (2, 0, 0) ends at z = 2. The positions captured from
    // the old mesh would give 1.
    EXPECT_NEAR(bigger->getVertex(0).position.z, 2.0f, 1e-6f);
    // Vertex 3 has no counterpart in the three-vertex capture. It turns from (1, 1, 1) to (-1, 1,
    // 1), which needs positions taken from the new mesh.
    EXPECT_NEAR(bigger->getVertex(3).position.x, -1.0f, 1e-6f);
    EXPECT_NEAR(bigger->getVertex(3).position.z, 1.0f, 1e-6f);
}

}
