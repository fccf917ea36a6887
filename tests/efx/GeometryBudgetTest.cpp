// The work budgets of the geometry effects: the cheaper knife cut and
// tentacle solver give what the plain walks give, and the products of sizes
// that a package sets stop at their budgets.
#include "GeometryTestSupport.h"
#include "TestSupport.h"
#include "efx/geometry/BlocksEffect.h"
#include "efx/geometry/DeformerEffect.h"
#include "efx/geometry/DistortEffect.h"
#include "efx/geometry/KnifeExplosionEffect.h"
#include "efx/geometry/TentacleEffect.h"
#include "efx/geometry/TunnelEffect.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <ostream>
#include <vector>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setInteger;
using GeometryTest::setString;
using GeometryTest::setVector2;
using Knife = EFX::KnifeExplosionEffect;
using Tentacle = EFX::TentacleEffect;

class GeometryBudget : public GeometryTest::Fixture {};

// The cut as a walk over every piece, each split one at a time to the front
// of the list.
std::list<std::vector<Knife::PieceVertex>> plainCuts(std::int32_t knives)
{
    // Corners run counterclockwise with x to the right and y up, and each texture coordinate is
    // the position plus 0.5. The start corner and the order matter, because the test compares
    // vertex by vertex.
    std::list<std::vector<Knife::PieceVertex>> pieces{{
        {Math::Vector3(0.5f, 0.5f, -5.0f), Math::Vector2(1.0f, 1.0f)},
        {Math::Vector3(-0.5f, 0.5f, -5.0f), Math::Vector2(0.0f, 1.0f)},
        {Math::Vector3(-0.5f, -0.5f, -5.0f), Math::Vector2(0.0f, 0.0f)},
        {Math::Vector3(0.5f, -0.5f, -5.0f), Math::Vector2(1.0f, 0.0f)},
    }};
    // A knife splits a piece into at most two, so starting only at or below half the budget keeps
    // the count within kMaxPieces afterwards.
    for (std::int32_t i = 0; i < knives && pieces.size() <= Knife::kMaxPieces / 2; ++i) {
        // Each knife takes two random numbers, the start before the end. Separate statements fix
        // that order, which C++ leaves open for calls inside one argument list, and the effect has
        // to draw the same sequence for the pieces to match.
        const float q1 = Math::nextRandom();
        const float q2 = Math::nextRandom();
        const float u1 = Math::lerp(-0.5f, 0.5f, q1);
        const float u2 = Math::lerp(-0.5f, 0.5f, q2);
        // Even knives run from bottom to top and odd ones from left to right. The ends lie at 0.6,
        // past the quad's edge at 0.5, so the cut line spans the whole quad.
        const Math::Vector3 a = i % 2 == 1 ? Math::Vector3(-0.6f, u1, -5.0f) : Math::Vector3(u1, -0.6f, -5.0f);
        const Math::Vector3 b = i % 2 == 1 ? Math::Vector3(0.6f, u2, -5.0f) : Math::Vector3(u2, 0.6f, -5.0f);
        // The third point sits at z = -10 behind the middle of the cut, so the plane contains the
        // z direction and its normal has no z part. With u1 = u2 = 0 the cross product is (-6, 0,
        // 0) and the normal (-1, 0, 0).
        const Math::Vector3 m = (a + b) * 0.5f + Math::Vector3(0.0f, 0.0f, -5.0f);
        const Math::Vector3 normal = (b - a).cross(m - a).normalize();
        const Math::Plane plane(normal, -normal.dot(a));
        // Halves go to the front, behind the iterator, so this knife doesn't visit them again. The
        // order turns round on the way: A, B becomes B2, B1, A2, A1, where 1 and 2 stand for
        // halves[0] and halves[1].
        for (auto it = pieces.begin(); it != pieces.end();) {
            std::vector<Knife::PieceVertex> halves[2];
            // Starting from the last vertex includes the closing edge. The pointer reaches into
            // the piece itself, which stays in place while halves are pushed and is erased only
            // after the loop.
            const Knife::PieceVertex* prev = &it->back();
            int prevSide = Knife::classify(plane.distance(prev->position));
            for (const Knife::PieceVertex& cur : *it) {
                const int side = Knife::classify(plane.distance(cur.position));
                // Side 0 is on the plane, 1 and 2 are its two sides. An edge needs a crossing only
                // when it runs from one side to the other; a vertex on the plane already goes into
                // both halves below, and a crossing there would double it.
                if (side != prevSide && side != 0 && prevSide != 0) {
                    const Math::Vector3 edge = cur.position - prev->position;
                    // Solves distance(prev) + k * normal.dot(edge) = 0. With distances 0.2 and
                    // -0.3 at the ends, the dot product is -0.5 and k is 0.4. It is not zero here,
                    // since the ends lie on opposite sides.
                    const float k = -plane.distance(prev->position) / normal.dot(edge);
                    const Knife::PieceVertex crossing{prev->position + edge * k,
                                                      prev->texCoord + (cur.texCoord - prev->texCoord) * k};
                    halves[0].push_back(crossing);
                    halves[1].push_back(crossing);
                }
                if (side != 2)
                    halves[0].push_back(cur);
                if (side != 1)
                    halves[1].push_back(cur);
                prev = &cur;
                prevSide = side;
            }
            // Fewer than three vertices make no area: the far half of a missed piece is empty or
            // holds only vertices on the plane. The other half then holds the whole piece and
            // takes its place.
            for (auto& half : halves)
                if (half.size() > 2)
                    pieces.push_front(half);
            it = pieces.erase(it);
        }
    }
    return pieces;
}

Core::Ref<Knife> knives(std::int32_t count)
{
    GeometryTest::addGridTexture("grid");
    Core::Ref<Knife> effect(new Knife);
    setString(*effect, "Texture", "grid");
    // The seed comes before Knives because setting the count makes the cuts, which draw from the
    // random sequence.
    Math::setRandomSeed(2024);
    setInteger(*effect, "Knives", count);
    return effect;
}

// Cutting in place with the list read backwards every other knife gives
// the pieces, in the order and with the vertices, of the plain walk.
TEST_F(GeometryBudget, KnivesCutAsThePlainWalkDoes)
{
    for (const std::int32_t count : {1, 2, 7, 24, Knife::kMaxKnives}) {
        const auto effect = knives(count);
        // The effect has used up numbers from the sequence, so the plain walk needs the same seed
        // again to see the same knives.
        Math::setRandomSeed(2024);
        const auto expected = plainCuts(count);
        // Fatal, because the loop below advances want once per piece and would run past the end of
        // a shorter list.
        ASSERT_EQ(effect->getPieces().size(), expected.size()) << count;
        auto want = expected.begin();
        for (const Knife::Piece& piece : effect->getPieces()) {
            const Knife::Vertices corners = effect->verticesOf(piece);
            ASSERT_EQ(corners.size(), want->size()) << count;
            for (std::size_t k = 0; k < want->size(); ++k) {
                // Positions are compared exactly, not within a tolerance, so both ways have to do
                // the same arithmetic in the same order.
                EXPECT_EQ(corners[k].position, (*want)[k].position) << count;
                EXPECT_EQ(corners[k].texCoord.x, (*want)[k].texCoord.x) << count;
                EXPECT_EQ(corners[k].texCoord.y, (*want)[k].texCoord.y) << count;
            }
            ++want;
        }
    }
}

TEST_F(GeometryBudget, KnivesStopBeforeThePiecesPassTheirBudget)
{
    const auto effect = knives(Knife::kMaxKnives);
    EXPECT_LE(effect->getPieces().size(), Knife::kMaxPieces);
    EXPECT_GT(effect->getPieces().size(), Knife::kMaxPieces / 2) << "cuts run up to the budget";
}

// A piece the plane misses comes back as a fresh piece: what init gave it
// is gone, as when split makes it anew.
TEST_F(GeometryBudget, APieceAKnifeMissesLosesWhatInitGaveIt)
{
    const auto effect = knives(0);
    ASSERT_NE(effect->getPieces().front().axis, Math::Vector3(0, 0, 0));
    // The distance to this plane is x - 2, so the quad, with x from -0.5 to 0.5, lies wholly on
    // one side and keeps its four corners.
    effect->cut(Math::Plane(Math::Vector3(1, 0, 0), -2.0f));
    ASSERT_EQ(effect->getPieces().size(), 1u);
    EXPECT_EQ(effect->getPieces().front().axis, Math::Vector3(0, 0, 0));
    EXPECT_EQ(effect->verticesOf(effect->getPieces().front()).size(), 4u);
}

// The solver as a walk that carries every turn down the chain at once.
void plainPass(std::vector<Tentacle::Joint>& joints, const Math::Vector2& effector, float most, float minAngle,
               float maxAngle)
{
    // The minus sign makes a growing angle point towards smaller y. At angle 0 the direction is
    // (1, 0) and the normal (0, 1).
    const auto orient = [](Tentacle::Joint& j) {
        j.direction = Math::Vector2(std::cos(j.angle), -std::sin(j.angle));
        j.normal = Math::Vector2(-j.direction.y, j.direction.x);
    };
    // Runs from the last joint but one back to the first; the last joint turns only when one
    // before it does. The chain must have at least one joint, or size() - 1 wraps.
    for (std::size_t ci = joints.size() - 1; ci-- > 0;) {
        Tentacle::Joint& c = joints[ci];
        // Any offset of one unit or more along the normal gives the full step. For a joint at (0,
        // 240) with angle 0 and an effector at (320, 40), the dot product is 200; times 0.05 that
        // is 10, clamped to 0.05, which turns the joint towards smaller y.
        const float step = Math::clamp(c.normal.dot(c.position - effector) * most, -most, most);
        const float a = Math::clamp(c.angle + step, c.minLimit, c.maxLimit);
        // The turn left after the limits, not the step asked for, is what the later joints
        // receive, so a joint held at its limit moves nothing behind it.
        const float delta = a - c.angle;
        c.angle = a;
        orient(c);
        if (!(std::fabs(delta) > 1e-6f))
            continue;
        // Goes from front to back because each position builds on the joint before it, already
        // updated. The limits move with each carried angle, while the joint that started the turn
        // keeps its own.
        for (std::size_t vi = ci + 1; vi < joints.size(); ++vi) {
            const Tentacle::Joint& u = joints[vi - 1];
            Tentacle::Joint& v = joints[vi];
            v.position = u.position + u.direction * u.length;
            v.angle += delta;
            v.minLimit = v.angle + minAngle;
            v.maxLimit = v.angle + maxAngle;
            orient(v);
        }
    }
}

struct ChainCase {
    const char* name;
    std::int32_t joints;
    float minAngle;
    float maxAngle;
    float maxChange;
    Math::Vector2 effector;
};

// GoogleTest finds this overload by argument type and prints the name in place of the struct's
// bytes.
void PrintTo(const ChainCase& c, std::ostream* out)
{
    *out << c.name;
}

class GeometryBudgetChains : public GeometryBudget, public ::testing::WithParamInterface<ChainCase> {};

// Frame after frame, bit for bit: angles, limits, directions and positions.
TEST_P(GeometryBudgetChains, TheSolverTurnsAsThePlainWalkDoes)
{
    const ChainCase& c = GetParam();
    Core::Ref<Tentacle> effect(new Tentacle);
    effect->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
    setInteger(*effect, "Num. Joints", c.joints);
    setFloat(*effect, "Min. Angle", c.minAngle);
    setFloat(*effect, "Max. Angle", c.maxAngle);
    setFloat(*effect, "Max. Change", c.maxChange);
    setVector2(*effect, "Effector", c.effector.x, c.effector.y);
    setInteger(*effect, "Num. Iterations", 3);
    // Copied once all the settings that shape the chain are in place. From here the copy and the
    // effect advance separately, so a difference in one frame carries on into the next.
    std::vector<Tentacle::Joint> expected = effect->getJoints();
    for (int frame = 0; frame < 4; ++frame) {
        effect->animate(5.0f);
        // Three passes match the "Num. Iterations" set above, and the two numbers have to change
        // together.
        for (int pass = 0; pass < 3; ++pass)
            plainPass(expected, c.effector, c.maxChange, c.minAngle, c.maxAngle);
        const auto& joints = effect->getJoints();
        ASSERT_EQ(joints.size(), expected.size());
        for (std::size_t i = 0; i < joints.size(); ++i) {
            const Tentacle::Joint& got = joints[i];
            const Tentacle::Joint& want = expected[i];
            EXPECT_EQ(got.angle, want.angle) << "frame " << frame << ", joint " << i;
            EXPECT_EQ(got.minLimit, want.minLimit) << "frame " << frame << ", joint " << i;
            EXPECT_EQ(got.maxLimit, want.maxLimit) << "frame " << frame << ", joint " << i;
            EXPECT_EQ(got.position.x, want.position.x) << "frame " << frame << ", joint " << i;
            EXPECT_EQ(got.position.y, want.position.y) << "frame " << frame << ", joint " << i;
            EXPECT_EQ(got.direction.x, want.direction.x) << "frame " << frame << ", joint " << i;
            EXPECT_EQ(got.direction.y, want.direction.y) << "frame " << frame << ", joint " << i;
            EXPECT_EQ(got.normal.x, want.normal.x) << "frame " << frame << ", joint " << i;
            EXPECT_EQ(got.normal.y, want.normal.y) << "frame " << frame << ", joint " << i;
        }
    }
}

// Each case aims at one branch of the walk. In LimitsThatStop a pass turns a joint by at most
// 0.004, so five passes one way use up the 0.02, and the test runs twelve. SingleAngle has equal
// limits, which leave a carried joint no room of its own.
const ChainCase kChains[] = {
    {"WideLimits", 24, -3.0f, 3.0f, 0.05f, {320.0f, 40.0f}},
    {"LimitsThatStop", 16, -0.01f, 0.02f, 0.004f, {100.0f, 400.0f}},
    // Steps below the threshold turn the joint but are not carried on.
    {"TinySteps", 12, -1.0f, 1.0f, 5e-7f, {600.0f, 100.0f}},
    {"SingleAngle", 8, 3.1415927f, 3.1415927f, 0.002f, {320.0f, 240.0f}},
    {"TwoJoints", 2, -2.0f, 2.0f, 0.3f, {10.0f, 10.0f}},
};

INSTANTIATE_TEST_SUITE_P(Chains, GeometryBudgetChains, ::testing::ValuesIn(kChains), TestSupport::CaseName());

TEST_F(GeometryBudget, LongChainsRunFewerIterations)
{
    const std::int32_t most = Tentacle::kMaxIterations;
    EXPECT_EQ(Tentacle::frameIterations(most, 64), most) << "a long chain of a real show keeps them all";
    EXPECT_EQ(Tentacle::frameIterations(10, 8), 10);
    // An empty chain costs nothing and keeps the full count.
    EXPECT_EQ(Tentacle::frameIterations(most, 0), most);
    const std::size_t joints = Tentacle::kMaxJoints;
    const std::int32_t fewer = Tentacle::frameIterations(most, joints);
    EXPECT_GE(fewer, 1);
    EXPECT_LT(fewer, most);
    // The work of a frame is iterations times joints times joints plus a fixed cost for each, as
    // every joint may turn all those behind it. The product is taken in 64 bits so that it can't
    // overflow before the comparison.
    EXPECT_LE(fewer * std::int64_t(joints) * (std::int64_t(joints) + Tentacle::kOrientWork),
              Tentacle::kMaxFrameWork);
}

// Grids keep the rows and columns asked up to their budget; past it every
// 2nd (3rd, ...) row and column alike, over the whole extent.
struct GridSize {
    std::int32_t rows;
    std::int32_t cols;
};

struct GridCase {
    const char* name;
    // Builds one kind of effect with the size asked for and returns the size it settled on, which
    // lets one test body cover all the grid classes.
    std::function<GridSize(std::int32_t rows, std::int32_t cols)> built;
    std::int32_t rows;
    std::int32_t cols;
    GridSize expected;
};

void PrintTo(const GridCase& c, std::ostream* out)
{
    *out << c.name;
}

class GeometryBudgetGrids : public GeometryBudget, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GeometryBudgetGrids, KeepTheWholeExtentCoarserBothWays)
{
    const GridCase& c = GetParam();
    // Registered first, because grid() names this texture on the effect it builds.
    GeometryTest::addGridTexture("grid");
    const GridSize built = c.built(c.rows, c.cols);
    EXPECT_EQ(built.rows, c.expected.rows);
    EXPECT_EQ(built.cols, c.expected.cols);
}

template <class E>
Core::Ref<E> grid(std::int32_t rows, std::int32_t cols)
{
    Core::Ref<E> effect(new E);
    effect->setTimeRange(EFX::TimeRange(0.0f, 1.0f));
    setString(*effect, "Texture", "grid");
    setInteger(*effect, "Rows", rows);
    setInteger(*effect, "Cols", cols);
    return effect;
}

// The blocks' size gives their rows and columns; the last block ends at the
// far corner.
GridSize blocks(std::int32_t rows, std::int32_t cols)
{
    const auto effect = grid<EFX::BlocksEffect>(rows, cols);
    const auto& last = effect->getBlocks().back();
    EXPECT_FLOAT_EQ(last.center.x + effect->getHalfWidth(), 1.0f);
    EXPECT_FLOAT_EQ(last.center.y + effect->getHalfHeight(), 1.0f);
    // A grid of n blocks has a half size of 0.5 / n, so 64 columns give 0.0078125 and back 64.
    // Rounding matters: for 50 the float quotient may fall just under, and a plain cast would give
    // 49.
    const auto count = [](float half) { return static_cast<std::int32_t>(std::lround(0.5f / half)); };
    EXPECT_EQ(effect->getBlocks().size(),
              std::size_t(count(effect->getHalfHeight())) * std::size_t(count(effect->getHalfWidth())));
    return {count(effect->getHalfHeight()), count(effect->getHalfWidth())};
}

// The last point of the grid is the far corner.
GridSize distort(std::int32_t rows, std::int32_t cols)
{
    const auto effect = grid<EFX::DistortEffect>(rows, cols);
    EXPECT_EQ(effect->getPositions().back().x, 1.0f);
    EXPECT_EQ(effect->getPositions().back().y, 1.0f);
    return {effect->getRows(), effect->getCols()};
}

GridSize deformer(std::int32_t rows, std::int32_t cols)
{
    const auto effect = grid<EFX::DeformerEffect>(rows, cols);
    // The point at (cols, rows) exists, so rows and columns count cells here and there is one more
    // point than cells each way.
    EXPECT_EQ(effect->getPoint(effect->getCols(), effect->getRows()).x, 1.0f);
    EXPECT_EQ(effect->getPoint(effect->getCols(), effect->getRows()).y, 1.0f);
    return {effect->getRows(), effect->getCols()};
}

GridSize tunnel(std::int32_t rows, std::int32_t cols)
{
    const auto effect = grid<EFX::TunnelEffect>(rows, cols);
    // Here rows and columns count the vertices themselves, with no extra row or column.
    EXPECT_EQ(effect->getVertices().size(), std::size_t(effect->getRows()) * std::size_t(effect->getCols()));
    return {effect->getRows(), effect->getCols()};
}

// Two of these multiply to 2^60, so a budget check has to work in more than 32 bits to reach the
// sizes expected below.
constexpr std::int32_t kHuge = 1 << 30;

// Sizes past the budget divide both sides by one stride: 1000 by 300 at stride 2 gives 500 by 150.
// DistortLong uses stride 5, where 5000 gives 1000 and 3 / 5 is raised to 1; it has fewer cells
// than DistortWithin, so the length of a side counts too. TunnelHuge fits the 131072 vertices of
// TunnelWithin: 362 squared is 131044, while 363 squared is 131769.
const GridCase kGrids[] = {
    {"BlocksWithin", blocks, 32, 64, {32, 64}},
    {"BlocksPast", blocks, 100, 100, {50, 50}},
    {"BlocksHuge", blocks, kHuge, kHuge, {64, 64}},
    {"DistortWithin", distort, 200, 300, {200, 300}},
    {"DistortHuge", distort, kHuge, kHuge, {256, 256}},
    {"DistortLong", distort, 3, 5000, {1, 1000}},
    {"DeformerWithin", deformer, 240, 256, {240, 256}},
    {"DeformerOrdinary", deformer, 129, 129, {129, 129}},
    {"DeformerPast", deformer, 1000, 1000, {250, 250}},
    {"TunnelWithin", tunnel, 256, 512, {256, 512}},
    {"TunnelPast", tunnel, 1000, 300, {500, 150}},
    {"TunnelHuge", tunnel, kHuge, kHuge, {362, 362}},
};

INSTANTIATE_TEST_SUITE_P(Grids, GeometryBudgetGrids, ::testing::ValuesIn(kGrids), TestSupport::CaseName());

}
