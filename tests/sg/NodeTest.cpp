/*
 * Checks how a node turns position, rotation, scale and pivot into world values, and how cameras
 * and lights build on that. Setters just store their input; the world matrix follows when
 * updateTransform runs on the node, or update on an ancestor, and a parent has to be done before
 * its children because they read its result. The tables give one point or one radius per row, with
 * the outcome worked out by hand. Further tests cover the depth limit of the tree walk, the
 * defaults, the clamping in camera setters and the frustum planes.
 */
#include "sg/Node.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Light.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr float kHalfPi = 1.5707963f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The sine and cosine of a float half pi are not exactly 1 and 0, so transformed points are
// compared with a tolerance.
void expectNear(const Math::Vector3& actual, const Math::Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(SGNode, RotatesHeadingPitchBankAsTheSceneConventionSays)
{
    Core::Ref<SG::Node> node(new SG::Node);
    node->setRotation({kHalfPi, 0, 0});
    node->updateTransform();
    expectNear(node->getLocalMatrix().transformPoint({1, 0, 0}), {0, 0, 1});
    node->setRotation({0, 0, kHalfPi});
    node->updateTransform();
    expectNear(node->getLocalMatrix().transformPoint({1, 0, 0}), {0, -1, 0});
    // The second setRotation replaced the first, so no heading is left over. Without a parent the
    // world rotation is the node's own.
    EXPECT_EQ(node->getWorldRotation(), Math::Vector3(0, 0, kHalfPi));
}

TEST(SGNode, ScalesAboutThePivot)
{
    Core::Ref<SG::Node> node(new SG::Node);
    node->setPivotPoint({1, 0, 0});
    node->setScale({2, 2, 2});
    // A point p goes to pivot + scale * (p - pivot). The pivot itself stays at 1, and the origin
    // goes to 1 + 2 * (0 - 1) = -1.
    node->updateTransform();
    expectNear(node->getLocalMatrix().transformPoint({1, 0, 0}), {1, 0, 0});
    expectNear(node->getLocalMatrix().transformPoint({0, 0, 0}), {-1, 0, 0});
    // The world position is where the origin ends up, so scaling about a pivot moves it although
    // no position was set.
    expectNear(node->getWorldPosition(), {-1, 0, 0});
}

TEST(SGNode, ChildrenComposeTheirParentsWorldValues)
{
    Core::Ref<SG::Node> parent(new SG::Node), child(new SG::Node);
    // The child is handed over as a second Ref made from the raw pointer, which works because the
    // count lives in the object and both Refs share it.
    parent->addChild(Core::Ref<Core::Node>(child.get()));
    parent->setPosition({5, 0, 0});
    parent->setScale({2, 3, 4});
    parent->setRotation({0.5f, 0.25f, 0});
    child->setPosition({1, 0, 0});
    child->setScale({0.5f, 1, 1});
    child->setRotation({0.25f, 0, 0.125f});
    parent->updateTransform();
    child->updateTransform();
    // Rotations add up by component, 0.5 + 0.25 = 0.75 for the heading, and scales multiply, 2 *
    // 0.5 = 1 for x. These inputs are exact in binary, so plain equality holds.
    EXPECT_EQ(child->getWorldRotation(), Math::Vector3(0.75f, 0.25f, 0.125f));
    EXPECT_EQ(child->getWorldScale(), Math::Vector3(1, 3, 4));
    // The position, unlike rotation and scale, goes through the parent's whole matrix and so feels
    // its scale and rotation too.
    expectNear(child->getWorldPosition(), parent->getWorldMatrix().transformPoint({1, 0, 0}));
    expectNear(child->getWorldAxisZ(), Math::Vector3(child->getWorldMatrix().get(2, 0),
                                                     child->getWorldMatrix().get(2, 1),
                                                     child->getWorldMatrix().get(2, 2)));

    Core::Ref<SG::Node> plain(new SG::Node), moved(new SG::Node);
    plain->setPosition({5, 0, 0});
    plain->addChild(Core::Ref<Core::Node>(moved.get()));
    moved->setPosition({1, 0, 0});
    plain->updateTransform();
    moved->updateTransform();
    expectNear(moved->getWorldPosition(), {6, 0, 0});
}

// A point through a node of the given transform, as one update of the
// parent (at position parentPosition) and the node leaves its world matrix.
struct TransformCase {
    std::string name;
    Math::Vector3 rotation;
    Math::Vector3 pivot;
    Math::Vector3 scale;
    Math::Vector3 parentPosition;
    // Given in the child's own space; the expected point is in world space.
    Math::Vector3 point;
    Math::Vector3 expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failure would print the case as raw bytes.
void PrintTo(const TransformCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class SGTransform : public testing::TestWithParam<TransformCase> {};

TEST_P(SGTransform, MapsThePointThroughTheWorldMatrix)
{
    const TransformCase& c = GetParam();
    Core::Ref<SG::Node> parent(new SG::Node), child(new SG::Node);
    parent->addChild(Core::Ref<Core::Node>(child.get()));
    parent->setPosition(c.parentPosition);
    child->setRotation(c.rotation);
    child->setPivotPoint(c.pivot);
    child->setScale(c.scale);
    // One call on the parent also updates the child, parent first, so no separate updateTransform
    // is needed.
    parent->update(0.0f);
    expectNear(child->getWorldMatrix().transformPoint(c.point), c.expected);
}

// The fields are rotation, pivot, scale, parent position, point and expected point. In the last
// row the child has no position of its own, so 1 + 5 = 6 comes from the parent.
INSTANTIATE_TEST_SUITE_P(
    Table, SGTransform,
    testing::Values(
        TransformCase{"HeadingTurnsXTowardsZ", {kHalfPi, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        TransformCase{"BankTurnsXTowardsMinusY", {0, 0, kHalfPi}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, -1, 0}},
        TransformCase{"PitchTurnsYTowardsMinusZ", {0, kHalfPi, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        TransformCase{"PivotStaysUnderScale", {0, 0, 0}, {1, 0, 0}, {2, 2, 2}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        TransformCase{"ScaleMovesTheOriginAwayFromThePivot", {0, 0, 0}, {1, 0, 0}, {2, 2, 2}, {0, 0, 0}, {0, 0, 0}, {-1, 0, 0}},
        TransformCase{"ChildAddsItsParentsPosition", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {5, 0, 0}, {1, 0, 0}, {6, 0, 0}}),
    TestSupport::CaseName());

struct BoundsCase {
    std::string name;
    Math::Vector3 parentScale;
    Math::Vector3 scale;
    float localRadius;
    float expected;
};

void PrintTo(const BoundsCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "local radius", c.localRadius);
}

class SGWorldBounds : public testing::TestWithParam<BoundsCase> {};

// The radius is the local radius times the largest absolute world scale of the three axes, which
// keeps the sphere around a node that is stretched unevenly or mirrored.
TEST_P(SGWorldBounds, RadiusTakesTheLargestScaleByMagnitude)
{
    const BoundsCase& c = GetParam();
    Core::Ref<SG::Node> parent(new SG::Node), child(new SG::Node);
    parent->addChild(Core::Ref<Core::Node>(child.get()));
    parent->setScale(c.parentScale);
    parent->setPosition({1, 2, 3});
    child->setScale(c.scale);
    child->setLocalBounds(Vis::BoundingSphere({1, 0, 0}, c.localRadius));
    parent->update(0.0f);
    EXPECT_EQ(child->getWorldBounds().radius(), c.expected);
    const Math::Vector3 centre = child->getWorldMatrix().transformPoint({1, 0, 0});
    for (int i = 0; i < 3; ++i) {
        const float actual = child->getWorldBounds().center()[i];
        // A NaN scale can make the centre NaN as well, and NaN never equals NaN, so two NaNs count
        // as a match.
        EXPECT_TRUE(actual == centre[i] || (std::isnan(actual) && std::isnan(centre[i]))) << i;
    }
}

// In the third row the scales multiply to 6, 1 and 4, and 6 * 0.5 gives 3. In the last one no
// comparison with NaN is true, so the 2 found on x remains the largest.
INSTANTIATE_TEST_SUITE_P(
    Table, SGWorldBounds,
    testing::Values(BoundsCase{"YWinsZTiesWithIt", {1, 1, 1}, {2, 3, 3}, 1, 3},
                    BoundsCase{"MirroredAxesGiveAPositiveRadius", {1, 1, 1}, {-4, -5, -6}, 1, 6},
                    BoundsCase{"ScalesMultiplyDownTheTree", {2, 1, 1}, {3, 1, 4}, 0.5f, 3},
                    BoundsCase{"NaNScaleKeepsTheEarlierAxis", {1, 1, 1}, {2, kNaN, 1}, 1, 2}),
    TestSupport::CaseName());

TEST(SGNodeUpdate, RunsEachNodesStepsParentFirstAndStopsAtTheDepthLimit)
{
    // A chain deeper than a stored tree can be: the walk stops at the limit
    // instead of running off the stack.
    Core::Ref<SG::Node> root(new SG::Node);
    // A raw pointer is enough to walk down, since each parent keeps its child alive once the local
    // Ref is gone.
    SG::Node* last = root.get();
    for (int i = 0; i < SG::Node::kMaxTraversalDepth + 50; ++i) {
        Core::Ref<SG::Node> child(new SG::Node);
        // One unit per level makes a node's world x equal to its depth below the root.
        child->setPosition({1, 0, 0});
        last->addChild(Core::Ref<Core::Node>(child.get()));
        last = child.get();
    }
    root->update(0.0f);
    // Linking has to get through the same overlong chain and return.
    root->linkAll(root);
    const SG::Node* node = root.get();
    // Takes kMaxTraversalDepth - 1 steps down from the root, to the deepest node that the update
    // still reaches.
    for (int depth = 1; depth < SG::Node::kMaxTraversalDepth; ++depth)
        node = dynamic_cast<const SG::Node*>(node->getChildren().front().get());
    EXPECT_EQ(node->getWorldPosition().x, static_cast<float>(SG::Node::kMaxTraversalDepth - 1));
    const auto* below = dynamic_cast<const SG::Node*>(node->getChildren().front().get());
    // A node that was updated would have 1 here, as nothing is scaled or rotated; the 0 is the
    // matrix as constructed.
    EXPECT_EQ(below->getWorldMatrix().get(0, 0), 0.0f) << "not reached";
}

TEST(SGNode, FlagsAfterConstruction)
{
    Core::Ref<SG::Node> node(new SG::Node);
    EXPECT_TRUE(node->isLit());
    EXPECT_FALSE(node->isDrawable());
    EXPECT_FALSE(node->castsShadows());
    EXPECT_FALSE(node->isTransparent());
    EXPECT_EQ(node->getCameraDistance(), 100000000.0f);
    Core::Ref<SG::PointLight> point(new SG::PointLight);
    EXPECT_TRUE(point->isDrawable());
    EXPECT_TRUE(point->isTransparent());
    EXPECT_FALSE(point->getMaterial());
    Core::Ref<SG::Camera> camera(new SG::PerspectiveCamera);
    EXPECT_FALSE(camera->isDrawable());
}

TEST(SGCamera, SettersClampAndDefaultsHold)
{
    SG::PerspectiveCamera* camera = new SG::PerspectiveCamera;
    Core::Ref<SG::Node> hold(camera);
    EXPECT_EQ(camera->getNear(), 1.0f);
    EXPECT_EQ(camera->getFar(), 256.0f);
    EXPECT_EQ(camera->getFieldOfView(), 45.0f);
    // Near and far are put in order, near is kept at 0.000001 or more, and far at least 1 beyond
    // near. So 10 and 2 become 2 and 10, while 5 and 5.5 become 5 and 6.
    const struct {
        float a, b, nearValue, farValue;
    } cases[] = {{10, 2, 2, 10}, {0, 0, 0.000001f, 1.000001f}, {5, 5.5f, 5, 6}};
    for (const auto& c : cases) {
        camera->setNearFar(c.a, c.b);
        EXPECT_FLOAT_EQ(camera->getNear(), c.nearValue);
        EXPECT_FLOAT_EQ(camera->getFar(), c.farValue);
    }
    // Angles are limited to 1 to 179 degrees, and a value in between passes unchanged.
    for (const auto& [given, stored] : {std::pair{0.0f, 1.0f}, {200.0f, 179.0f}, {90.0f, 90.0f}}) {
        camera->setFieldOfView(given);
        EXPECT_EQ(camera->getFieldOfView(), stored);
    }
    Core::Ref<SG::OrthographicCamera> ortho(new SG::OrthographicCamera);
    EXPECT_EQ(ortho->getWidth(), 256.0f);
    // Width and far are raised to 1 when given less; the height of 3 is large enough to stay.
    ortho->setWidth(0.5f);
    ortho->setHeight(3);
    ortho->setFar(-1);
    EXPECT_EQ(ortho->getWidth(), 1.0f);
    EXPECT_EQ(ortho->getHeight(), 3.0f);
    EXPECT_EQ(ortho->getFar(), 1.0f);
}

TEST(SGLight, DefaultsAndAttenuation)
{
    Core::Ref<SG::SpotLight> spot(new SG::SpotLight);
    EXPECT_EQ(spot->getCutoff(), 90.0f);
    EXPECT_EQ(spot->getExponent(), 1.0f);
    float c = 0, l = 0, q = 0;
    spot->getAttenuation(c, l, q);
    EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(l, 0.0f);
    spot->setAttenuation(1, 0.5f, 0.25f);
    spot->getAttenuation(c, l, q);
    EXPECT_EQ(q, 0.25f);
    EXPECT_EQ(spot->getAmbient().w, 1.0f);
    EXPECT_FLOAT_EQ(spot->getDiffuse().x, 0.8f);
    EXPECT_EQ(spot->getSpecular().x, 1.0f);
    // Turned away from its default heading, so the direction must follow the world matrix to
    // match. The matrix is current only after updateTransform.
    spot->setRotation({kHalfPi, 0, 0});
    spot->updateTransform();
    expectNear(spot->getDirection(), spot->getWorldAxisZ());
}

// The perspective camera's own planes: 4 lies in the near rectangle and 5
// in the far one; every side plane holds two near and two far corners, and
// the middle of the view volume, ahead of the eye along its -Z axis, lies
// inside all six.
TEST(SGCamera, PerspectiveFrustumPlanesRunThroughTheCorners)
{
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setPosition({1, 2, 3});
    camera->setRotation({0.4f, 0, 0});
    // Planes and corners are both taken in world space, so the transform has to be current before
    // either is computed.
    camera->updateTransform();
    Vis::Frustum frustum;
    camera->computeFrustumPlanes(frustum);
    Math::Vector3 c[8];
    camera->computeCorners(c);
    // The corner numbers work as bits: bit 0 tells planes 0 and 1 apart, bit 1 planes 2 and 3, and
    // bit 2 near from far. Corner 6, binary 110, thus lies on planes 1, 2 and 5.
    const int onPlane[6][4] = {{1, 3, 5, 7}, {0, 2, 4, 6}, {2, 3, 6, 7}, {0, 1, 4, 5}, {0, 1, 2, 3}, {4, 5, 6, 7}};
    for (int plane = 0; plane < 6; ++plane)
        for (int corner : onPlane[plane])
            EXPECT_NEAR(frustum.plane(plane).distance(c[corner]), 0.0f, 1e-2f) << plane << " " << corner;
    // Subtracting the position leaves a pure direction, of length 1 because the camera is not
    // scaled.
    const Math::Vector3 ahead =
        camera->getWorldMatrix().transformPoint({0, 0, -1}) - camera->getWorldPosition();
    // With the default near of 1 and far of 256, 128 units ahead is about halfway. Distances are
    // positive on the inner side of a plane, so the check also fails if a plane faces outwards.
    const Math::Vector3 middle = camera->getWorldPosition() + ahead * 128.0f;
    for (int plane = 0; plane < 6; ++plane)
        EXPECT_GT(frustum.plane(plane).distance(middle), 1.0f) << plane;
}

}
