/*
 * Follows metaballs from a ball's strength and radius to the triangles drawn for them. Balls add a
 * value and a gradient to the lattice points of an SG::CubeGrid, preUpdate fades that field, and
 * writeSurface or writeCubes turn it into vertices. The first tests drive a bare grid through
 * makeGrid and pointIndex, and surfaceOf and expectClosed judge the resulting surface. The later
 * ones go through streams and whole scenes, where a ball knows its grid by name and reaches it
 * only after linking. There the order of fading, transforming and adding within an update decides
 * the numbers.
 */
#include "NodeKindsTestSupport.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/nodes/MetaBall.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using NodeKinds::appendI32;
using TestSupport::appendF32;
using TestSupport::appendString;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A grid of n cells a side spanning `size`, with its transform applied.
Core::Ref<SG::CubeGrid> makeGrid(std::int32_t n, float size, const Math::Vector3& position = {0, 0, 0})
{
    // The setters come before updateTransform because addBall takes world positions and needs the
    // grid's own transform to place them on the lattice.
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setResolution(n);
    grid->setSize(size);
    grid->setPosition(position);
    grid->updateTransform();
    return grid;
}

// Points are numbered with z running fastest and x slowest. With 8 cells there are 9 points a
// side, so the middle point (4, 4, 4) is (4 * 9 + 4) * 9 + 4 = 364. The used cell count is taken,
// as the stored resolution may lie outside the range.
std::int32_t pointIndex(const SG::CubeGrid& grid, int x, int y, int z)
{
    const int side = grid.getCellsPerSide() + 1;
    return (x * side + y) * side + z;
}

// Lattice of 8 cells over 8 units (points at whole numbers from -4 to 4); a
// ball of radius 3 and strength 2.
struct FalloffCase {
    std::string name;
    Math::Vector3 ball;
    // Coordinates from -4 to 4, not lattice indices; the test adds 4 to turn them into indices.
    int x, y, z;
    float value;
    Math::Vector3 gradient;
};

void PrintTo(const FalloffCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "x", c.x, "y", c.y, "z", c.z);
}

class BallFalloff : public testing::TestWithParam<FalloffCase> {};

// With strength s and radius r, the value is s (1 - 3 (d / r)^2) up to a third of the radius and
// 1.5 s (1 - d / r)^2 from there to the radius. At d = 1 of 3 both give 4/3 for s = 2, so the
// curve has no jump. The gradients are the offset from the ball times 3 / d^2: at d = 0.5 that is
// -0.5 * 12 = -6.
TEST_P(BallFalloff, FollowsTheTwoPiecesOfTheCurve)
{
    auto grid = makeGrid(8, 8);
    const FalloffCase& c = GetParam();
    grid->addBall(c.ball, 2, 3);
    const SG::GridPoint point = grid->getPoint(pointIndex(*grid, c.x + 4, c.y + 4, c.z + 4));
    EXPECT_EQ(point.position, Math::Vector3(float(c.x), float(c.y), float(c.z)));
    EXPECT_NEAR(point.value, c.value, 1e-5f);
    EXPECT_NEAR(point.gradient.x, c.gradient.x, 1e-5f);
    EXPECT_NEAR(point.gradient.y, c.gradient.y, 1e-5f);
    EXPECT_NEAR(point.gradient.z, c.gradient.z, 1e-5f);
}

// The first case has d = 0, where the gradient formula would divide by zero, so it has to stay
// zero there. The points at and past the radius must get neither value nor gradient.
INSTANTIATE_TEST_SUITE_P(
    Points, BallFalloff,
    testing::Values(FalloffCase{"CentreFullStrengthNoGradient", {0, 0, 0}, 0, 0, 0, 2.0f, {0, 0, 0}},
                    FalloffCase{"InsideTheThird", {0.5f, 0, 0}, 0, 0, 0, 11.0f / 6.0f, {-6, 0, 0}},
                    FalloffCase{"ThirdOfTheRadiusTwoThirds", {0, 0, 0}, 1, 0, 0, 4.0f / 3.0f, {3, 0, 0}},
                    FalloffCase{"TwoThirdsOfTheRadius", {0, 0, 0}, 0, -2, 0, 1.5f * 2.0f / 9.0f, {0, -1.5f, 0}},
                    FalloffCase{"AtTheRadiusNothing", {0, 0, 0}, 0, 0, 3, 0.0f, {0, 0, 0}},
                    FalloffCase{"BeyondTheRadiusNothing", {0, 0, 0}, 2, 2, 2, 0.0f, {0, 0, 0}}),
    TestSupport::CaseName());

TEST(BallBox, AddsOnlyToThePointsInsideTheLattice)
{
    // Centre 1 unit past the +x side, relative to the grid's world position.
    auto grid = makeGrid(8, 8, {10, 0, 0});
    // The grid reaches from x = 6 to x = 14 in the world, so index 8 is at 14, index 7 at 13 and
    // index 6 at 12. Their distances of 1, 2 and 3 give 4/3, 1/3 and nothing.
    grid->addBall({15, 0, 0}, 2, 3);
    EXPECT_NEAR(grid->getPoint(pointIndex(*grid, 8, 4, 4)).value, 4.0f / 3.0f, 1e-5f)
        << "d = 1 from the centre: 2/3 of the strength";
    EXPECT_NEAR(grid->getPoint(pointIndex(*grid, 7, 4, 4)).value, 1.5f * 2.0f / 9.0f, 1e-5f);
    EXPECT_EQ(grid->getPoint(pointIndex(*grid, 6, 4, 4)).value, 0.0f);

    // Wholly outside, undrawable, or with a non-finite centre, radius or size.
    const std::vector<std::pair<const char*, std::function<void(SG::CubeGrid&)>>> none = {
        {"outside", [](SG::CubeGrid& g) { g.addBall({30, 0, 0}, 2, 3); }},
        {"below", [](SG::CubeGrid& g) { g.addBall({10, -8, 0}, 2, 3); }},
        {"NaN centre", [](SG::CubeGrid& g) { g.addBall({kNaN, 0, 0}, 2, 3); }},
        {"infinite centre", [](SG::CubeGrid& g) { g.addBall({10, kInf, 0}, 2, 3); }},
        {"NaN radius", [](SG::CubeGrid& g) { g.addBall({10, 0, 0}, 2, kNaN); }},
        {"infinite radius", [](SG::CubeGrid& g) { g.addBall({10, 0, 0}, 2, kInf); }},
        {"infinite size", [](SG::CubeGrid& g) {
             g.setSize(kInf);
             g.addBall({10, 0, 0}, 2, 3);
         }},
        {"zero size", [](SG::CubeGrid& g) {
             g.setSize(0);
             g.addBall({10, 0, 0}, 2, 3);
         }},
        {"undrawable", [](SG::CubeGrid& g) {
             g.setDrawable(false);
             g.addBall({10, 0, 0}, 2, 3);
         }},
    };
    // A fresh grid for each entry, so that no case can hide behind the field or settings of the
    // one before. Non-finite input has to be turned away before any lattice index is made from it,
    // because converting such a float to an integer is undefined in C++.
    for (const auto& [what, add] : none) {
        auto empty = makeGrid(8, 8, {10, 0, 0});
        add(*empty);
        for (std::int32_t i = 0; i < empty->getPointCount(); ++i)
            ASSERT_EQ(empty->getPoint(i).value, 0.0f) << what << ", point " << i;
    }
}

TEST(BallBox, ReachesTheCornersOfTheSmallestGrid)
{
    // One cell over 2 units: corners at -1 and 1. A ball of radius 3 and
    // strength 2 on the corner (1, 1, 1) gives it the whole strength; the
    // corner 2 away gets 1.5 * 2 * (1 - 2/3)^2 = 1/3 and the gradient
    // (-2, 0, 0) * 3 / 4; the far corner, 2 sqrt(3) away, nothing.
    auto grid = makeGrid(1, 2);
    ASSERT_EQ(grid->getCellsPerSide(), 1);
    grid->addBall({1, 1, 1}, 2, 3);
    // The last valid index on each axis equals the cell count, here 1; a range that stopped at the
    // cells would miss this corner.
    const SG::GridPoint on = grid->getPoint(pointIndex(*grid, 1, 1, 1));
    EXPECT_EQ(on.position, Math::Vector3(1, 1, 1));
    EXPECT_NEAR(on.value, 2.0f, 1e-6f);
    const SG::GridPoint near = grid->getPoint(pointIndex(*grid, 0, 1, 1));
    EXPECT_EQ(near.position, Math::Vector3(-1, 1, 1));
    EXPECT_NEAR(near.value, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(near.gradient.x, -1.5f, 1e-6f);
    EXPECT_EQ(grid->getPoint(pointIndex(*grid, 0, 0, 0)).value, 0.0f);
}

// A drawable grid multiplies both the value and the gradient by the decay: 4 becomes 2 and (2, 0,
// -2) becomes (1, 0, -1).
TEST(GridField, FadesByTheDecayEachUpdateWhileDrawable)
{
    auto grid = makeGrid(2, 2);
    grid->setPoint(0, 4, {2, 0, -2});
    grid->setDecay(0.5f);
    grid->preUpdate(0);
    EXPECT_EQ(grid->getPoint(0).value, 2.0f);
    EXPECT_EQ(grid->getPoint(0).gradient, Math::Vector3(1, 0, -1));
    grid->setDrawable(false);
    grid->preUpdate(0);
    // An undrawable grid keeps its field as it was, but its frame counter still goes up, so the
    // counter says nothing about whether the field has faded.
    EXPECT_EQ(grid->getPoint(0).value, 2.0f);
    EXPECT_EQ(grid->getFrameCounter(), 2);
    grid->setDrawable(true);
    grid->setDecay(0);
    grid->preUpdate(0);
    EXPECT_EQ(grid->getPoint(0).value, 0.0f) << "a new grid's decay clears the field";
}

// Three points a side make the index steps 9 along x, 3 along y and 1 along z. Neighbours are
// listed as -x, +x, -y, +y, -z, +z, so point 13 has 4 and 22, 10 and 16, 12 and 14.
TEST(GridLattice, LinksNeighboursAndCellCornersInTheirOrder)
{
    auto grid = makeGrid(2, 4);
    EXPECT_EQ(grid->getPointCount(), 27);
    EXPECT_EQ(grid->getCellCount(), 8);
    const SG::GridPoint middle = grid->getPoint(13);
    EXPECT_EQ(middle.position, Math::Vector3(0, 0, 0));
    EXPECT_EQ(middle.neighbours, (std::array<std::int32_t, 6>{4, 22, 10, 16, 12, 14}));
    const SG::GridPoint corner = grid->getPoint(26);
    EXPECT_EQ(corner.position, Math::Vector3(2, 2, 2));
    // Point 26 is the highest corner: there is nothing beyond it on the plus sides, which is
    // marked by -1. Code that follows a neighbour has to check for that first.
    EXPECT_EQ(corner.neighbours, (std::array<std::int32_t, 6>{17, -1, 23, -1, 25, -1}));
    // Cell (1, 0, 1): lowest corner point (1, 0, 1) = 10.
    EXPECT_EQ(grid->getCell(5).corners, (std::array<std::int32_t, 8>{10, 11, 14, 13, 19, 20, 23, 22}));
}

// Bit e of the edge mask of every case is set exactly when the corners of
// edge e differ; the triangles use only those edges, each at least once.
TEST(CubeTables, EveryCaseCutsExactlyTheEdgesItsCornersCross)
{
    const SG::CubeCaseTables& tables = SG::cubeCaseTables();
    // One case for each combination of the eight corner bits.
    for (int c = 0; c < 256; ++c) {
        unsigned expected = 0;
        for (int e = 0; e < 12; ++e) {
            const int a = SG::CubeCaseTables::kEdgeCorners[e][0], b = SG::CubeCaseTables::kEdgeCorners[e][1];
            // An edge is cut when just one of its two corners has its bit set. In case 1 only
            // corner 0 is set, so the three edges that meet there, 0, 3 and 8, make the mask
            // 0x109.
            if (((c >> a) & 1) != ((c >> b) & 1))
                expected |= 1u << e;
        }
        ASSERT_EQ(tables.edges[std::size_t(c)], expected) << "case " << c;
        unsigned used = 0;
        const auto& row = tables.triangles[std::size_t(c)];
        std::size_t t = 0;
        // A row lists edge numbers in threes and ends at the first negative entry. The size check
        // comes first so that a row without an end mark fails the assertion below instead of being
        // read past its end.
        for (; t < row.size() && row[t] >= 0; ++t) {
            // Checked before the shift, so that the bit stays within the 12 edges.
            ASSERT_LT(row[t], 12) << "case " << c;
            used |= 1u << row[t];
        }
        ASSERT_LT(t, row.size()) << "case " << c << " has its end mark";
        EXPECT_EQ(t % 3, 0u) << "case " << c;
        EXPECT_EQ(used, expected) << "case " << c;
    }
    const auto count = [&](int c) {
        const auto& row = tables.triangles[std::size_t(c)];
        return std::find(row.begin(), row.end(), std::int8_t(-1)) - row.begin();
    };
    // With no corner set, or with all eight set, no edge is crossed and the row is empty.
    EXPECT_EQ(count(0), 0);
    EXPECT_EQ(count(255), 0);
    // 85 is binary 01010101, the corners 0, 2, 4 and 6, and 170 is its complement. No two set
    // corners share an edge, so each is cut off by a triangle of its own: 4 * 3 = 12 entries.
    EXPECT_EQ(count(85), 12) << "alternating corners: four triangles";
    EXPECT_EQ(count(170), 12);
    // One corner below: the triangle of the published rows, in their order.
    EXPECT_EQ((std::vector<int>(tables.triangles[1].begin(), tables.triangles[1].begin() + 3)),
              (std::vector<int>{0, 8, 3}));
    EXPECT_EQ((std::vector<int>(tables.triangles[2].begin(), tables.triangles[2].begin() + 3)),
              (std::vector<int>{0, 1, 9}));
}

struct Surface {
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector3> normals;
};

// Runs writeSurface into a buffer of the given capacity, counted in vertices, and splits the
// vertices it reports into positions (floats 0 to 2) and normals (3 to 5). The rest of the buffer
// is ignored.
Surface surfaceOf(const SG::CubeGrid& grid, std::int32_t capacity = SG::CubeGrid::kSurfaceCapacity)
{
    std::vector<float> data(std::size_t(capacity) * SG::CubeGrid::kVertexFloats);
    const std::int32_t count = grid.writeSurface(data.data(), capacity);
    Surface s;
    for (std::int32_t i = 0; i < count; ++i) {
        const float* v = &data[std::size_t(i) * SG::CubeGrid::kVertexFloats];
        s.positions.emplace_back(v[0], v[1], v[2]);
        s.normals.emplace_back(v[3], v[4], v[5]);
    }
    return s;
}

// Every triangle side, with vertices welded by position, lies in exactly
// two triangles, once in each direction: closed and consistently wound.
void expectClosed(const Surface& s)
{
    std::vector<Math::Vector3> welded;
    // Neighbouring cells write a shared point separately, so points closer than 1e-4 are treated
    // as one and get the number of the first. Without this no two triangles would have a common
    // side.
    const auto weld = [&](const Math::Vector3& p) {
        for (std::size_t i = 0; i < welded.size(); ++i)
            if ((welded[i] - p).length() < 1e-4f)
                return i;
        welded.push_back(p);
        return welded.size() - 1;
    };
    std::map<std::pair<std::size_t, std::size_t>, int> sides;
    ASSERT_EQ(s.positions.size() % 3, 0u);
    // An empty surface has no open side and would pass the loop below, so it is refused here. A
    // failed assertion leaves only this helper; the calling test goes on.
    ASSERT_GT(s.positions.size(), 0u);
    for (std::size_t t = 0; t < s.positions.size(); t += 3) {
        const std::size_t v[3] = {weld(s.positions[t]), weld(s.positions[t + 1]), weld(s.positions[t + 2])};
        // Sides are counted with their direction. Two neighbours wound the same way run along
        // their common side in opposite directions, so each direction appears once; a flipped
        // triangle would give one direction twice and the other not at all.
        for (int k = 0; k < 3; ++k)
            ++sides[{v[k], v[(k + 1) % 3]}];
    }
    for (const auto& [side, n] : sides) {
        ASSERT_EQ(n, 1) << "side " << side.first << "-" << side.second;
        const auto back = sides.find({side.second, side.first});
        ASSERT_TRUE(back != sides.end()) << "open side " << side.first << "-" << side.second;
    }
}

TEST(MarchingCubes, OneBallGivesAClosedSphereFacingOutwards)
{
    auto grid = makeGrid(20, 5);
    // Off the lattice points and off the axes, so the sphere cuts the cells unevenly. The surface
    // reaches about 1.59 from here, well within the 2.5 units the grid extends each way, and is
    // therefore not cut open at its border.
    const Math::Vector3 centre(0.13f, -0.07f, 0.21f);
    grid->addBall(centre, 3, 3);
    const Surface s = surfaceOf(*grid);
    expectClosed(s);
    // 1.5 * 3 (1 - d / 3)^2 = 1 at d = 3 (1 - sqrt(2) / 3).
    const float radius = 3.0f * (1.0f - std::sqrt(2.0f) / 3.0f);
    for (std::size_t i = 0; i < s.positions.size(); ++i) {
        const Math::Vector3 out = s.positions[i] - centre;
        ASSERT_NEAR(out.length(), radius, 0.05f) << "vertex " << i;
        // The cosine between normal and outward direction has to exceed 0.9, about 26 degrees at
        // most. Multiplying by both lengths spares the normals from having to be of unit length.
        ASSERT_GT(s.normals[i].dot(out), 0.9f * s.normals[i].length() * out.length()) << "vertex " << i;
    }
    for (std::size_t t = 0; t < s.positions.size(); t += 3) {
        // The cross product of two sides shows which way the winding faces, independently of the
        // stored normals checked above.
        const Math::Vector3 facing = (s.positions[t + 1] - s.positions[t]).cross(s.positions[t + 2] - s.positions[t]);
        const Math::Vector3 middle = (s.positions[t] + s.positions[t + 1] + s.positions[t + 2]) * (1.0f / 3.0f);
        ASSERT_GT(facing.dot(middle - centre), 0.0f) << "triangle " << t / 3 << " is wound outwards";
    }
}

// Random fields with every lattice border point above the level: every
// case and both kinds of face meet between neighbouring cells.
TEST(MarchingCubes, RandomFieldsGiveClosedSurfaces)
{
    std::uint32_t state = 12345;
    const auto next = [&] {
        // Unsigned arithmetic wraps at 2^32 by definition, so the sequence, and with it each
        // field, is the same on every platform.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the result lies in [0, 1) and cannot round up
        // to 1.
        return float(state >> 8) / float(1u << 24);
    };
    for (int round = 0; round < 8; ++round) {
        auto grid = makeGrid(6, 6);
        for (int x = 0; x <= 6; ++x)
            for (int y = 0; y <= 6; ++y)
                for (int z = 0; z <= 6; ++z) {
                    // Border points get 2, above the level, so the surface cannot run into the
                    // edge of the lattice and end there as an open rim. Inner points get values
                    // from 0 up to but not including 2 and so fall on both sides of the level.
                    const bool border = x == 0 || y == 0 || z == 0 || x == 6 || y == 6 || z == 6;
                    grid->setPoint(pointIndex(*grid, x, y, z), border ? 2.0f : 2.0f * next(), {0, 0, 1});
                }
        SCOPED_TRACE(round);
        expectClosed(surfaceOf(*grid));
    }
}

TEST(MarchingCubes, StopsBeforeTheCapacityAndWritesNothingWithoutCells)
{
    auto grid = makeGrid(20, 5);
    grid->addBall({0.13f, -0.07f, 0.21f}, 3, 3);
    const Surface all = surfaceOf(*grid);
    // Three triangles make 9 vertices; a fourth would make 12, more than the 10 allowed. The
    // output has to stop at a whole triangle and otherwise equal the start of the full surface.
    const Surface cut = surfaceOf(*grid, 10);
    ASSERT_EQ(cut.positions.size(), 9u) << "a triangle that would reach the capacity is dropped";
    EXPECT_TRUE(std::equal(cut.positions.begin(), cut.positions.end(), all.positions.begin()));

    SG::CubeGrid none;
    // Reading is the way to a grid without cells, since setResolution raises its argument to at
    // least 1. The zero bytes after the node record are the resolution (4), three floats and an
    // integer (16), and the end of an empty name (1).
    std::istringstream in(NodeKinds::nodeRecord("g") + std::string(4 + 16 + 1, '\0'));
    none.read(in);
    EXPECT_EQ(none.getPointCount(), 1);
    EXPECT_EQ(none.getCellCount(), 0);
    // The single point is well above the level, so an empty result can only come from there being
    // no cells.
    none.setPoint(0, 5, {0, 0, 0});
    float buffer[24 * 6] = {};
    EXPECT_EQ(none.writeSurface(buffer, 24), 0);
    EXPECT_EQ(none.writeCubes(buffer, 24), 0);
}

// Cubes mode on three points along x at the centre of a 2-cell lattice
// of cell size 1; every other point is 0.
struct CubesCase {
    std::string name;
    float a, b, c;
    int faces;
};

void PrintTo(const CubesCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "a", c.a, "b", c.b, "c", c.c);
}

class Cubes : public testing::TestWithParam<CubesCase> {};

// A face is left out when the cubes on both sides of it are full, which takes a value above the
// level, not equal to it. Three full cubes in a row have 18 faces and two contacts that hide two
// faces each, leaving 14; with two full ones a single contact leaves 16. The value 0.04 is too
// small for a cube and hides nothing, while 0.05 is just enough.
TEST_P(Cubes, HideFacesOnlyBetweenFullNeighbours)
{
    auto grid = makeGrid(2, 2);
    const CubesCase& c = GetParam();
    grid->setPoint(pointIndex(*grid, 0, 1, 1), c.a, {0, 0, 0});
    grid->setPoint(pointIndex(*grid, 1, 1, 1), c.b, {0, 0, 0});
    grid->setPoint(pointIndex(*grid, 2, 1, 1), c.c, {0, 0, 0});
    std::vector<float> data(SG::CubeGrid::kCubeCapacity * SG::CubeGrid::kVertexFloats);
    // The function returns vertices, four for each face.
    EXPECT_EQ(grid->writeCubes(data.data(), SG::CubeGrid::kCubeCapacity), 4 * c.faces);
}

INSTANTIATE_TEST_SUITE_P(Values, Cubes,
                         testing::Values(CubesCase{"FullRow", 2, 2, 2, 14}, CubesCase{"TwoFull", 2, 2, 0.5f, 16},
                                         CubesCase{"FullBesideTiny", 2, 0.04f, 0, 6},
                                         CubesCase{"AtOnePointZeroNotFull", 1, 1, 1, 18},
                                         CubesCase{"AtTheSmallestSize", 0.05f, 0, 0, 6}),
                         TestSupport::CaseName());

TEST(CubesBuild, SizesEachCubeByItsValueAndStopsBeforeTheCapacity)
{
    // Cells are 1 unit wide. The level of 2 turns the value 1 into 0.5 of the level, giving an
    // edge of 0.75 and so corners 0.375 from the point.
    auto grid = makeGrid(2, 2);
    grid->setIsoLevel(2);
    // a = 0.5: edge (1 - 0.25) of the cell; the first face is -x.
    grid->setPoint(pointIndex(*grid, 1, 1, 1), 1, {0, 0, 0});
    // Index 26 comes after the middle point 13, so this cube is the second one written. It is
    // centred on (1, 1, 1) with the full edge 1, and its -x face lies at 1 - 0.5 = 0.5.
    grid->setPoint(pointIndex(*grid, 2, 2, 2), 4, {0, 0, 0});
    std::vector<float> data(64 * SG::CubeGrid::kVertexFloats);
    ASSERT_EQ(grid->writeCubes(data.data(), 64), 48);
    EXPECT_EQ((std::vector<float>(data.begin(), data.begin() + 12)),
              (std::vector<float>{-0.375f, -0.375f, -0.375f, -1, 0, 0, -0.375f, -0.375f, 0.375f, -1, 0, 0}));
    EXPECT_EQ(data[24 * 6], 0.5f) << "full size past the level";
    // The second cube would bring the count to exactly 48, and the count has to stay below the
    // capacity.
    EXPECT_EQ(grid->writeCubes(data.data(), 48), 24) << "a cube starts only with room for 24 vertices";
}

// A stored resolution is kept as read, so that writing gives back the same number, while the
// lattice uses it clamped to 0 ... 128. A stored -5 therefore makes 0 cells and 1 point, and 129
// makes 128 cells and 129^3 = 2146689 points.
TEST(GridRead, ClampsTheLatticeButKeepsTheStoredResolution)
{
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
        {-5, 0}, {0, 0}, {3, 3}, {129, 128}, {std::numeric_limits<std::int32_t>::max(), 128},
        {std::numeric_limits<std::int32_t>::min(), 0}};
    for (const auto& [stored, used] : cases) {
        std::string bytes = NodeKinds::nodeRecord("grid");
        appendI32(bytes, stored);
        for (float v : {2.0f, 0.0f, 1.0f})
            appendF32(bytes, v);
        appendI32(bytes, 0);
        appendString(bytes, "");
        SG::CubeGrid grid;
        std::istringstream in(bytes);
        grid.read(in);
        EXPECT_EQ(grid.getResolution(), stored);
        EXPECT_EQ(grid.getCellsPerSide(), used) << stored;
        EXPECT_EQ(grid.getPointCount(), (used + 1) * (used + 1) * (used + 1)) << stored;
        EXPECT_EQ(grid.getLocalBounds().radius(), 1.0f);
    }
    SG::CubeGrid set;
    // The setter differs from reading: it clamps the resolution itself, and to a minimum of 1
    // rather than 0.
    set.setResolution(-3);
    EXPECT_EQ(set.getResolution(), 1);
    set.setResolution(500);
    EXPECT_EQ(set.getCellsPerSide(), 128);
}

using NodeKinds::StreamCase;

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in Test a second time.
class MetaballStream : public NodeKinds::Fixture, public testing::WithParamInterface<StreamCase> {};

TEST_P(MetaballStream, ReadsAndWritesBackByteForByte)
{
    // The first record names this material, so it has to be registered before the record is read.
    NodeKinds::addShader("mat");
    NodeKinds::expectRoundTrip(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, MetaballStream,
                         testing::Values(StreamCase{"CubeGrid", "CubeGrid",
                                                    [](std::string& b) {
                                                        appendI32(b, 16);
                                                        for (float v : {4.0f, 0.5f, 1.5f})
                                                            appendF32(b, v);
                                                        appendI32(b, 0);
                                                        appendString(b, "mat");
                                                    }},
                                         StreamCase{"CubeGridOutOfRange", "CubeGrid",
                                                    [](std::string& b) {
                                                        // Values the setters would not let through, such as
                                                        // a resolution of -7, have to survive unchanged.
                                                        // Comparing bytes also covers the NaN, which would
                                                        // not compare equal to itself as a float.
                                                        appendI32(b, -7);
                                                        for (float v : {kNaN, -1.0f, 0.0f})
                                                            appendF32(b, v);
                                                        appendI32(b, 9);
                                                        appendString(b, "");
                                                    }},
                                         StreamCase{"MetaBall", "MetaBall",
                                                    [](std::string& b) {
                                                        // The record is the grid name, then the strength,
                                                        // then the radius. Reading keeps a NaN radius as it
                                                        // is, whereas setStrengthRadius raises a negative
                                                        // radius to 0.
                                                        appendString(b, "");
                                                        appendF32(b, -2);
                                                        appendF32(b, kNaN);
                                                    }}),
                         TestSupport::CaseName());

// Also used by the test in the second unnamed namespace below, which within one translation unit
// is the same namespace as this one.
class MetaballScene : public NodeKinds::Fixture {};

TEST_F(MetaballScene, BallsFindTheirGridAddToItAndWriteItsName)
{
    NodeKinds::addShader("glass", true);
    auto root = SceneTest::makeNode<SG::Group>("root");
    auto grid = SceneTest::makeNode<SG::CubeGrid>("grid", {1, 0, 0});
    grid->setResolution(8);
    grid->setSize(8);
    grid->setShader(Rend::ShaderLibrary::instance()->find("glass"));
    EXPECT_TRUE(grid->isTransparent());
    grid->setShader({});
    // Setting a blending material marks the grid as transparent; taking the material away does not
    // undo that.
    EXPECT_TRUE(grid->isTransparent()) << "no material leaves the mark";
    root->addChild(grid);
    // A child of its grid: added after the grid has faded.
    auto inside = SceneTest::makeNode<SG::MetaBall>("inside", {1, 0, 0});
    inside->setGridName("grid");
    inside->setStrengthRadius(2, -1);
    float strength = 0, radius = 0;
    inside->getStrengthRadius(strength, radius);
    EXPECT_EQ(strength, 2.0f);
    EXPECT_EQ(radius, 0.0f);
    inside->setStrengthRadius(2, 3);
    grid->addChild(inside);
    // Names a node that exists but is a group and not a grid, so linking has to leave the ball
    // without one.
    auto wrong = SceneTest::makeNode<SG::MetaBall>("wrong");
    wrong->setGridName("root");
    root->addChild(wrong);
    // Up to here the balls hold only names. The whole tree has to be in place before this call,
    // because the names are looked up in it.
    root->linkAll(root);
    EXPECT_EQ(inside->getGrid().get(), grid.get());
    EXPECT_FALSE(wrong->getGrid());

    // The ball adds where its last transform update put it: the world
    // origin before the first, one unit left of the grid's centre.
    root->update(0);
    // The grid is centred on x = 1, so index 3 is the world origin and index 5 is x = 2, where the
    // ball really belongs: its own 1 on top of its parent's 1.
    EXPECT_EQ(grid->getPoint(pointIndex(*grid, 3, 4, 4)).value, 2.0f);
    root->update(0);
    // The decay of a new grid is 0, so the 2 from the first update is gone. What remains is the
    // share of the ball at x = 2, two units away: 1.5 * 2 / 9 = 1/3.
    EXPECT_NEAR(grid->getPoint(pointIndex(*grid, 3, 4, 4)).value, 1.0f / 3.0f, 1e-5f);
    EXPECT_EQ(grid->getPoint(pointIndex(*grid, 5, 4, 4)).value, 2.0f) << "at world (2, 0, 0)";
    EXPECT_NEAR(grid->getPoint(pointIndex(*grid, 6, 4, 4)).value, 4.0f / 3.0f, 1e-5f);

    const auto body = [](const SG::MetaBall& ball, const std::string& gridName) {
        std::ostringstream record;
        // The qualified call skips the ball's own override and writes just the part common to
        // nodes; the fields of the ball are then appended by hand in the expected order.
        ball.SG::Node::write(record);
        std::string expected = record.str();
        appendString(expected, gridName);
        float s = 0, r = 0;
        ball.getStrengthRadius(s, r);
        appendF32(expected, s);
        appendF32(expected, r);
        // Compared as hex text, so a failure shows zero bytes and other unprintable ones.
        return TestSupport::hex(expected);
    };
    std::ostringstream out;
    inside->write(out);
    EXPECT_EQ(TestSupport::hex(out.str()), body(*inside, "grid"));
    std::ostringstream none;
    wrong->write(none);
    EXPECT_EQ(TestSupport::hex(none.str()), body(*wrong, "root"))
        << "no grid: the name as given, for whoever reads it to find or report";
}

// A scene program names the grid and never links: the name reaches the
// file, and the ball finds its grid when the scene is read back.
TEST_F(MetaballScene, ABallNamedWithoutALinkFindsItsGridOnceReadBack)
{
    auto root = SceneTest::makeNode<SG::Group>("root");
    auto grid = SceneTest::makeNode<SG::CubeGrid>("grid");
    grid->setResolution(8);
    grid->setSize(8);
    root->addChild(grid);
    auto ball = SceneTest::makeNode<SG::MetaBall>("ball");
    ball->setGridName("grid");
    ball->setStrengthRadius(2, 3);
    root->addChild(ball);
    // Setting the name looks nothing up, so the ball must not have a grid yet; otherwise the check
    // after reading would prove nothing.
    ASSERT_FALSE(ball->getGrid());
    const auto reread = SceneTest::reloadScene(SceneTest::storeScene(root, "balls"));
    ASSERT_TRUE(reread);
    // These are plain pointers into the tree that the scene holds, so reread has to outlive their
    // use.
    const auto* readGrid = dynamic_cast<SG::CubeGrid*>(reread->getRoot()->find("grid").get());
    const auto* readBall = dynamic_cast<SG::MetaBall*>(reread->getRoot()->find("ball").get());
    ASSERT_TRUE(readGrid && readBall);
    EXPECT_EQ(readBall->getGridName(), "grid");
    EXPECT_EQ(readBall->getGrid().get(), readGrid);
    reread->update(0);
    // Ball and grid are both at the origin, so the full strength of 2 is there after a single
    // update; the late transform seen in the test above makes no difference here.
    EXPECT_EQ(readGrid->getPoint(pointIndex(*readGrid, 4, 4, 4)).value, 2.0f) << "the ball at the grid's centre";
}

}

namespace {

// As the scene fuzz target does: a scene with a grid and its balls reads,
// links, updates without a renderer and writes back the same bytes.
TEST_F(MetaballScene, ReadsUpdatesWithoutARendererAndWritesBack)
{
    // Registered first, since the grid below looks the material up by name.
    NodeKinds::addShader("mat");
    auto root = SceneTest::makeNode<SG::Group>("root");
    auto grid = SceneTest::makeNode<SG::CubeGrid>("grid", {0, 1, 0});
    grid->setResolution(12);
    grid->setSize(4);
    grid->setDecay(0.5f);
    grid->setMode(0);
    grid->setShader(Rend::ShaderLibrary::instance()->find("mat"));
    root->addChild(grid);
    auto inside = SceneTest::makeNode<SG::MetaBall>("inside", {0.5f, 0, 0});
    inside->setGridName("grid");
    // One ball hangs below its grid and the other beside it under the root, so both places in the
    // tree are linked and updated.
    grid->addChild(inside);
    auto beside = SceneTest::makeNode<SG::MetaBall>("beside", {-0.5f, 1, 0});
    beside->setGridName("grid");
    beside->setStrengthRadius(2, 1.5f);
    // The path is far longer than the grid, which covers x from -2 to 2, so the ball can lie
    // inside the lattice or far outside it.
    NodeKinds::addLinearPath(*beside, {-100, 1, 0}, {100, 1, 0});
    root->addChild(beside);
    // A grid that no ball names and that has no material has to go through reading and updating as
    // well.
    auto cubes = SceneTest::makeNode<SG::CubeGrid>("cubes");
    cubes->setResolution(3);
    root->addChild(cubes);
    const auto reread = SceneTest::reloadScene(SceneTest::storeScene(root, "balls"));
    ASSERT_TRUE(reread);
    // The last time is far beyond the others, to have the path evaluated at an extreme value too.
    for (float t : {0.0f, 0.5f, 1e9f})
        reread->update(t);
    SceneTest::expectScenesRewriteUnchanged();
}

}
