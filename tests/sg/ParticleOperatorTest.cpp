/*
 * Applies each particle operator to one record and compares position, velocity, force and energy
 * with values worked out by hand. A row of the table holds a function that builds the operator,
 * the node's rotation, the time step and the record before and after; the test places the operator
 * at a common centre, updates its transform and applies it once. The later tests cover a vortex
 * without a radius and the operators' stream form, in which a mesh is stored by name and looked up
 * in the shared mesh library.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Away from the origin and different on each axis, so an operator that forgot its own position or
// mixed up two axes would miss the expected values.
const Math::Vector3 kCentre(1, 2, 3);
constexpr float kHalfRoot = 0.70710678f;

// Offsets are relative to the operator's centre, so the rows can be read as if the operator stood
// at the origin.
SG::Particle record(const Math::Vector3& offset, const Math::Vector3& velocity = Math::Vector3(0, 0, 0))
{
    SG::Particle p;
    p.position = kCentre + offset;
    p.velocity = velocity;
    return p;
}

// These operators judge a record dead by its energy, not by the time it has left.
SG::Particle dead(SG::Particle p)
{
    p.energy = 0.0f;
    return p;
}

// A square of two triangles in the operator's z = 0 plane, facing +z.
Core::Ref<SG::Mesh> square()
{
    auto mesh = MeshTest::makeMesh({MeshTest::vertex(-1, -1, 0), MeshTest::vertex(1, -1, 0),
                                    MeshTest::vertex(1, 1, 0), MeshTest::vertex(-1, 1, 0)},
                                   {MeshTest::triangle(0, 1, 2), MeshTest::triangle(0, 2, 3)});
    mesh->setName("square");
    mesh->computeNormals();
    return mesh;
}

struct OperatorCase {
    std::string name;
    std::function<Core::Ref<SG::ParticleOperator>()> make;
    // Heading, pitch, bank of the operator node at kCentre.
    Math::Vector3 rotation;
    float dt;
    SG::Particle in;
    SG::Particle out;
    // The world y axis the row's rotation gives the node, where the
    // expected turn was worked out about it.
    std::optional<Math::Vector3> axisY = std::nullopt;
};

void PrintTo(const OperatorCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "dt", c.dt); }

// The set-up runs inside the returned function, when a test asks for the operator, and not while
// the table is built. Each test so gets a new operator, and the mesh row builds its square only
// once the fixture is up.
template <class T>
std::function<Core::Ref<SG::ParticleOperator>()> with(std::function<void(T&)> setUp)
{
    return [setUp] {
        Core::Ref<T> op(new T);
        setUp(*op);
        // Hands the same object to a second reference of the base type. That works only because
        // the count lives in the object; the first reference goes when the function returns.
        return Core::Ref<SG::ParticleOperator>(op.get());
    };
}

SG::Particle withForce(SG::Particle p, const Math::Vector3& force)
{
    p.force = force;
    return p;
}

SG::Particle moved(SG::Particle p, const Math::Vector3& offset)
{
    p.position = kCentre + offset;
    return p;
}

std::vector<OperatorCase> operatorCases()
{
    // At distance 5, half the radius of 10, the strength of 3 gives a force of 1.5. The force is
    // only added to the record, so the time step plays no part.
    const auto radial = with<SG::RadialForce>([](SG::RadialForce& op) {
        op.setRadius(10.0f);
        op.setStrength(3.0f);
    });
    const auto pull = with<SG::RadialForce>([](SG::RadialForce& op) {
        op.setRadius(10.0f);
        op.setStrength(-3.0f);
    });
    const auto sphere = with<SG::ReflectionSphere>([](SG::ReflectionSphere& op) {
        op.setRadius(2.0f);
        op.setFactor(1.0f);
    });
    const auto floor = with<SG::ReflectionPlane>([](SG::ReflectionPlane& op) { op.setFactor(0.0f); });
    const auto softFloor = with<SG::ReflectionPlane>([](SG::ReflectionPlane& op) { op.setFactor(2.0f); });
    const auto force = with<SG::Force>([](SG::Force& op) { op.setStrength(2.0f); });
    // With exponent 0 the distance drops out, so the turn is pi / 2 a second wherever the record
    // is within the radius: a quarter turn for the rows' step of 1.
    const auto vortex = with<SG::VortexForce>([](SG::VortexForce& op) {
        op.setRadius(2.0f);
        op.setStrength(3.1415927f / 2.0f);
        op.setExponent(0.0f);
    });
    // The turn grows with the distance: (d / 2) * pi a second.
    const auto spreadVortex = with<SG::VortexForce>([](SG::VortexForce& op) {
        op.setRadius(2.0f);
        op.setStrength(3.1415927f);
        op.setExponent(1.0f);
    });
    const auto mesh = with<SG::ReflectionMesh>([](SG::ReflectionMesh& op) {
        op.setMesh(square());
        op.setFactor(2.0f);
    });
    const float inf = std::numeric_limits<float>::infinity();
    const Math::Vector3 zAxis(0, 0, 1);

    // The loss of energy is dt / factor, so a factor of 0 takes it to minus infinity, while the
    // position and velocity, which change by multiples of the factor, stay as they were.
    SG::Particle behind = record({0, -1, 0}, {0, -2, 0});
    SG::Particle behindOut = behind;
    behindOut.energy = -inf;
    // With n = (0, 1, 0), v.n = -2 and a depth b = -1, a step of 0.5 adds 2 to the velocity and 1
    // to the height, so both end at 0. The energy falls from 1 to 1 - 0.5 / 2 = 0.75.
    SG::Particle soft = record({0, -1, 0}, {0, -2, 0});
    SG::Particle softOut = soft;
    // v -= n (v.n * 2) dt, p -= n (b * 2) dt, energy -= dt / 2.
    softOut.velocity.set(0, 0, 0);
    softOut.position = kCentre + Math::Vector3(0, 0, 0);
    softOut.energy = 0.75f;
    // The push grows with the difference of the squares: 2 * 2 - 1 * 1 = 3, times the step of 0.5,
    // moves the record out by 1.5. The velocity changes by -1 * 0.5 along the normal, from -1 to
    // -0.5.
    SG::Particle inside = record({1, 0, 0}, {-1, 0, 0});
    SG::Particle insideOut = moved(inside, {1 + 3 * 0.5f, 0, 0});
    insideOut.velocity.set(-0.5f, 0, 0);
    insideOut.energy = 0.5f;
    // Force 2 times inverse mass 0.5 times 0.5 s adds 0.5 to the velocity. The force stays on the
    // record; it is the emitter's step that clears it.
    SG::Particle heavy = withForce(record({5, 0, 0}), {2, 0, 0});
    heavy.inverseMass = 0.5f;
    SG::Particle heavyOut = heavy;
    heavyOut.velocity.set(0.5f, 0, 0);
    // At -4 a second for 0.5 s the record would go from z = 1 to z = -1, through the square.
    // Factor 2 mirrors the velocity: -4 + 2 * 4 = 4. With x = 0.25 the hit is clear of the
    // diagonal the two triangles share.
    SG::Particle front = record({0.25f, 0, 1}, {0, 0, -4});
    SG::Particle frontOut = moved(front, {0.25f, 0, 0});
    frontOut.velocity.set(0, 0, 4);
    SG::Particle back = record({0.25f, 0, -1}, {0, 0, 4});

    return {
        {"RadialForceActsWithinTheRadius", radial, {}, 0.5f, record({5, 0, 0}), withForce(record({5, 0, 0}), {1.5f, 0, 0})},
        {"RadialForceLeavesFarRecords", radial, {}, 0.5f, record({20, 0, 0}), record({20, 0, 0})},
        {"RadialForceLeavesTheCentre", radial, {}, 0.5f, record({0, 0, 0}), record({0, 0, 0})},
        {"RadialForceNegativePulls", pull, {}, 0.5f, record({0, 5, 0}), withForce(record({0, 5, 0}), {0, -1.5f, 0})},
        {"RadialForceSkipsDeadRecords", radial, {}, 0.5f, dead(record({5, 0, 0})), dead(record({5, 0, 0}))},
        {"SpherePushesOutBySquaredPenetration", sphere, {}, 0.5f, inside, insideOut},
        {"PlaneWithFactorZeroKills", floor, {}, 0.5f, behind, behindOut},
        {"PlaneLeavesRecordsInFront", floor, {}, 0.5f, record({0, 1, 0}), record({0, 1, 0})},
        {"PlaneWithFactorTwoPushesBack", softFloor, {}, 0.5f, soft, softOut},
        {"ForceMovesAlongZ", force, {}, 0.5f, record({0, 0, 0}), record({0, 0, 1})},
        {"ForceFollowsTheNodesAxis", force, {3.1415927f / 2.0f, 0, 0}, 0.5f, record({0, 0, 0}), record({1, 0, 0})},
        {"ForceToVelocityUsesInverseMass", with<SG::ForceToVelocity>([](SG::ForceToVelocity&) {}), {}, 0.5f, heavy,
         heavyOut},
        {"VortexAboutZ", vortex, {0, 3.1415927f / 2.0f, 0}, 1.0f, record({1, 0, 0}), record({0, 1, 0}), zAxis},
        {"VortexLeavesRecordsBeyondItsRadius", vortex, {0, 3.1415927f / 2.0f, 0}, 1.0f, record({3, 0, 0}),
         record({3, 0, 0}), zAxis},
        // A quarter turn counter-clockwise seen from the tip of the axis:
        // about y, x goes to -z; the part along the axis stays.
        {"VortexAboutTheNodesY", vortex, {}, 1.0f, record({1, 0.5f, 0}), record({0, 0.5f, -1}),
         Math::Vector3(0, 1, 0)},
        // About x, y goes to z.
        {"VortexAboutX", vortex, {0, 0, -3.1415927f / 2.0f}, 1.0f, record({0.5f, 1, 0}), record({0.5f, 0, 1}),
         Math::Vector3(1, 0, 0)},
        // a = (0, h, h), h = sqrt(1/2); the record (1, 0, 0) + a / 2 at
        // d = sqrt(1.25) turns by d / 2 * pi = 1.7562037: a / 2 + cos (1, 0, 0)
        // + sin (a x (1, 0, 0)), with a x (1, 0, 0) = (0, h, -h).
        {"VortexAboutAnObliqueAxisByTheDistance", spreadVortex, {0, 3.1415927f / 4.0f, 0}, 1.0f,
         record({1, 0.5f * kHalfRoot, 0.5f * kHalfRoot}), record({-0.1843469f, 1.0485412f, -0.3414345f}),
         Math::Vector3(0, kHalfRoot, kHalfRoot)},
        {"MeshReflectsFromTheFront", mesh, {}, 0.5f, front, frontOut},
        {"MeshIgnoresTheBack", mesh, {}, 0.5f, back, back},
        {"MeshPutsADeadRecordOnTheSurface", mesh, {}, 0.5f, dead(front), dead(frontOut)},
    };
}

class Operators : public NodeKinds::Fixture, public testing::WithParamInterface<OperatorCase> {};

TEST_P(Operators, MoveARecord)
{
    const OperatorCase& c = GetParam();
    Core::Ref<SG::ParticleOperator> op = c.make();
    op->setPosition(kCentre);
    op->setRotation(c.rotation);
    // The operators work from the world axes, so the transform has to be updated after the
    // position and rotation are set and before apply.
    op->updateTransform();
    if (c.axisY) {
        for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(op->getWorldAxisY()[k], (*c.axisY)[k], 1e-6f) << "the node's y axis, " << k;
        // The tolerance above would let through an axis a hair away from z. Only an exact 1
        // ensures that the row reaches the operator's special case for that axis.
        if (c.axisY->z == 1.0f) {
            ASSERT_EQ(op->getWorldAxisY().z, 1.0f) << "the axis is the world z axis: the second frame";
        }
    }
    Core::ChargedArray<SG::Particle> records;
    records.push_back(c.in);
    op->apply(records, c.dt);
    const SG::Particle& got = records[0];
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got.position[k], c.out.position[k], 1e-5f) << "position " << k;
        EXPECT_NEAR(got.velocity[k], c.out.velocity[k], 1e-5f) << "velocity " << k;
        EXPECT_NEAR(got.force[k], c.out.force[k], 1e-5f) << "force " << k;
    }
    // The difference of two equal infinities is NaN, which no tolerance accepts, so an infinite
    // energy is compared directly.
    if (std::isinf(c.out.energy))
        EXPECT_EQ(got.energy, c.out.energy);
    else
        EXPECT_NEAR(got.energy, c.out.energy, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Table, Operators, testing::ValuesIn(operatorCases()), TestSupport::CaseName());

// The turn depends on the distance divided by the radius, so a radius of 0 has to be caught before
// that division. The position is compared exactly: even a rounding error would show that a turn
// was computed.
TEST(ParticleOperatorFrame, AVortexWithRadiusZeroDoesNothing)
{
    SG::VortexForce vortex;
    vortex.setRadius(0.0f);
    vortex.setStrength(5.0f);
    vortex.updateTransform();
    Core::ChargedArray<SG::Particle> records;
    records.push_back(record({0.5f, 0, 0}));
    vortex.apply(records, 1.0f);
    EXPECT_EQ(records[0].position, kCentre + Math::Vector3(0.5f, 0, 0));
}

class OperatorStream : public NodeKinds::Fixture {
protected:
    void TearDown() override
    {
        // The library is shared by all tests; a square left in it could be found by name in a
        // later one.
        MeshTest::clearMeshLibrary();
        NodeKinds::Fixture::TearDown();
    }
};

TEST_F(OperatorStream, FieldsFollowTheNodeRecordAndTheMeshGoesByName)
{
    auto mesh = square();
    SG::MeshLibrary::instance().add(mesh);
    std::string body = NodeKinds::nodeRecord("bounce");
    TestSupport::appendString(body, "square");
    TestSupport::appendF32(body, 1.5f);
    std::istringstream in(body);
    SG::ReflectionMesh reflection;
    reflection.read(in);
    EXPECT_EQ(reflection.getMesh(), mesh);
    EXPECT_EQ(reflection.getFactor(), 1.5f);
    EXPECT_EQ(TestSupport::hex(SceneTest::body(reflection)), TestSupport::hex(body));

    std::string missing = NodeKinds::nodeRecord("bounce");
    TestSupport::appendString(missing, "nowhere");
    TestSupport::appendF32(missing, 1.5f);
    std::istringstream none(missing);
    // Reads into the operator that still holds the square, so a name that is not found must clear
    // the mesh rather than keep the old one. The name itself is lost, and the next write stores an
    // empty one.
    reflection.read(none);
    EXPECT_FALSE(reflection.getMesh());
    std::string written = NodeKinds::nodeRecord("bounce");
    TestSupport::appendString(written, "");
    TestSupport::appendF32(written, 1.5f);
    EXPECT_EQ(TestSupport::hex(SceneTest::body(reflection)), TestSupport::hex(written));

    std::string vortexBody = NodeKinds::nodeRecord("swirl");
    // Radius, strength and exponent follow the node record in this order; three different values
    // make a swap visible.
    for (float v : {4.0f, 2.0f, 0.5f})
        TestSupport::appendF32(vortexBody, v);
    std::istringstream vortexIn(vortexBody);
    SG::VortexForce vortex;
    vortex.read(vortexIn);
    EXPECT_EQ(vortex.getRadius(), 4.0f);
    EXPECT_EQ(vortex.getStrength(), 2.0f);
    EXPECT_EQ(vortex.getExponent(), 0.5f);
    EXPECT_EQ(TestSupport::hex(SceneTest::body(vortex)), TestSupport::hex(vortexBody));
}

}
