#pragma once

// The placement of the image and text effects worked out on the CPU, to
// check drawings against: the picture's own axes scaled, then turned, then
// placed, all about the pivot. Also the placements of likely slips (the
// scale applied after the turn, which a case of Angle alone or Scale alone
// cannot tell from the right order; x and y swapped; the turn reversed), so
// that a case can show it tells them apart.

#include "EffectGLSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace PlacementGeometry {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// x' = xx x + xy y + tx, y' = yx x + yy y + ty.
struct Affine {
    double xx = 1.0, xy = 0.0, yx = 0.0, yy = 1.0, tx = 0.0, ty = 0.0;

    Point apply(const Point& p) const { return {xx * p.x + xy * p.y + tx, yx * p.x + yy * p.y + ty}; }
    // This after `first`.
    Affine after(const Affine& first) const
    {
        return {xx * first.xx + xy * first.yx, xx * first.xy + xy * first.yy,
                yx * first.xx + yy * first.yx, yx * first.xy + yy * first.yy,
                xx * first.tx + xy * first.ty + tx, yx * first.tx + yy * first.ty + ty};
    }
    Affine inverse() const
    {
        const double det = xx * yy - xy * yx;
        const Affine linear{yy / det, -xy / det, -yx / det, xx / det, 0.0, 0.0};
        const Point t = linear.apply({tx, ty});
        return {linear.xx, linear.xy, linear.yx, linear.yy, -t.x, -t.y};
    }
};

inline Affine translation(double x, double y)
{
    return {1.0, 0.0, 0.0, 1.0, x, y};
}

inline Affine scaling(double x, double y)
{
    return {x, 0.0, 0.0, y, 0.0, 0.0};
}

// Degrees from +x towards +y: clockwise on the y-down screen.
inline Affine turn(double degrees)
{
    const double r = degrees * std::acos(-1.0) / 180.0;
    return {std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 0.0, 0.0};
}

// The right order and the slips a drawing must be told from.
enum class Order { ScaleThenTurn, TurnThenScale, ScalesSwapped, AngleFlipped };

inline const char* orderName(Order order)
{
    switch (order) {
    case Order::ScaleThenTurn: return "scale along the picture's axes, then turn";
    case Order::TurnThenScale: return "turn, then scale along the screen's axes";
    case Order::ScalesSwapped: return "x and y scale swapped";
    case Order::AngleFlipped: return "angle turned the other way";
    }
    return "?";
}

constexpr Order kWrongOrders[] = {Order::TurnThenScale, Order::ScalesSwapped, Order::AngleFlipped};

// The drawing's own frame (where the effect draws its quad or its text) to
// the virtual screen: `origin` is where the frame's origin goes unturned and
// unscaled, `pivot` the fixed point relative to it, in the frame's units.
inline Affine placement(Point origin, Point pivot, Point scale, double angle, Order order)
{
    const Affine toPivot = translation(-pivot.x, -pivot.y);
    const Affine back = translation(origin.x + pivot.x, origin.y + pivot.y);
    Affine middle = turn(angle).after(scaling(scale.x, scale.y));
    switch (order) {
    case Order::ScaleThenTurn: break;
    case Order::TurnThenScale: middle = scaling(scale.x, scale.y).after(turn(angle)); break;
    case Order::ScalesSwapped: middle = turn(angle).after(scaling(scale.y, scale.x)); break;
    case Order::AngleFlipped: middle = turn(-angle).after(scaling(scale.x, scale.y)); break;
    }
    return back.after(middle).after(toPivot);
}

// The virtual screen stretched over a target of width by height pixels.
inline Affine virtualToPixels(int width, int height)
{
    return scaling(width / 640.0, height / 480.0);
}

// A convex polygon in pixels, by its edges' inward normals: how far a point
// lies inside it, by its nearest edge (negative outside).
class Convex {
public:
    explicit Convex(const std::vector<Point>& corners)
    {
        double area = 0.0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            area += a.x * b.y - b.x * a.y;
        }
        const double side = area < 0.0 ? -1.0 : 1.0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            const Point normal{-side * (b.y - a.y) / length, side * (b.x - a.x) / length};
            m_edges.push_back({normal, normal.x * a.x + normal.y * a.y});
        }
    }

    double depth(const Point& p) const
    {
        double nearest = 1e30;
        for (const Edge& e : m_edges)
            nearest = std::min(nearest, e.normal.x * p.x + e.normal.y * p.y - e.offset);
        return nearest;
    }

private:
    struct Edge {
        Point normal;
        double offset;
    };
    std::vector<Edge> m_edges;
};

// Every this many pixels in each direction: some 320 across the larger
// side, enough for a margin of a few pixels to leave points to judge.
inline int gridStep(int width, int height)
{
    return std::max(1, std::max(width, height) / 320);
}

// What a pixel centre (x + 0.5, y + 0.5) must show, as a small number the
// test gives meaning to; nothing where it lies too near an edge to tell.
using Expectation = std::function<std::optional<int>(const Point& centre)>;

// An expectation at every `step`-th pixel of a target, row by row; -1 where
// nothing is expected.
struct ExpectedGrid {
    int width = 0;
    int height = 0;
    int step = 1;
    std::vector<int> shows;
};

inline ExpectedGrid expectOverGrid(int width, int height, int step, const Expectation& expect)
{
    ExpectedGrid grid{width, height, step, {}};
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step)
            grid.shows.push_back(expect({x + 0.5, y + 0.5}).value_or(-1));
    return grid;
}

// Pixels of the grid where both expect something and the two differ: a
// wrong placement that differs from the right one in few pixels would pass.
inline int countDifferences(const ExpectedGrid& right, const ExpectedGrid& other)
{
    int differ = 0;
    for (std::size_t i = 0; i < right.shows.size() && i < other.shows.size(); ++i)
        if (right.shows[i] >= 0 && other.shows[i] >= 0 && right.shows[i] != other.shows[i])
            ++differ;
    return differ;
}

// A drawing read back top row first against the grid: how many pixels were
// judged, how many were wrong, and the first few wrong ones.
struct GridResult {
    int checked = 0;
    int wrong = 0;
    std::string firstWrong;
};

inline GridResult compareGrid(const std::vector<EffectGL::Pixel>& pixels, const ExpectedGrid& grid,
                              const std::function<bool(int, const EffectGL::Pixel&)>& matches,
                              const std::function<std::string(int)>& describe)
{
    GridResult result;
    std::ostringstream examples;
    std::size_t i = 0;
    for (int y = 0; y < grid.height; y += grid.step)
        for (int x = 0; x < grid.width; x += grid.step) {
            const int expected = grid.shows[i++];
            if (expected < 0)
                continue;
            ++result.checked;
            const EffectGL::Pixel& p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(grid.width) +
                                              static_cast<std::size_t>(x)];
            if (matches(expected, p))
                continue;
            if (++result.wrong <= 5)
                examples << " pixel (" << x << ", " << y << ") should show " << describe(expected) << " but is "
                         << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "," << int(p[3]) << ";";
        }
    result.firstWrong = examples.str();
    return result;
}

}
