/*
 * Bends a textured rectangle by moving its texture coordinates, not its drawn corners. The
 * variables are sampled over the effect's range into a plan, from which init builds the resting
 * grid and a list of deformations sorted by start, each owning a stretch of one shared offset
 * array. Each animate call puts the grid back to rest, fills in offsets that active deformations
 * still lack, and adds those of the active ones. The draw call shows the grid as the last animate
 * left it, so animate has to run first for the same time. The size report and the lowering report
 * recompute the plan from the present variables instead of looking at what was built.
 */
#include "efx/geometry/DeformerEffect.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace EFX {

namespace {

// The position in this list is the number stored by the Operator variable and switched on in
// transform, so the order of both must change together. Number 0 has no case there and falls to
// the default, which moves nothing.
constexpr const char* kOperators[] = {
    "nothing", "twirl", "expand", "trumpet", "reflect", "center out", "wave",
};

// trunc(v * side) limited to [0, side]; false when the product is not
// finite, so the deformation touches no cell.
bool boundingCell(float v, std::int32_t side, std::int32_t& cell)
{
    const float x = v * static_cast<float>(side);
    // Tested before the cast, since converting a non-finite float to an integer is undefined.
    if (!std::isfinite(x))
        return false;
    // The upper limit is side and not side - 1 because a side of n cells has n + 1 points. With 32
    // cells 0.3 gives 9.6 and so 9, while 1.7 is held at 32. A circle wholly outside the square
    // still ends up on an edge column or row, whose points the distance test in writeOffsets then
    // gives zero offsets.
    cell = static_cast<std::int32_t>(Math::clamp(x, 0.0f, static_cast<float>(side)));
    return true;
}

// D = (x, y) moved by the operator; d = |D|, r the radius, (i, j) the point's
// place from the middle of the touched cells, rest its rest coordinate.
Math::Vector2 transform(std::int32_t op, Math::Vector2 delta, float d, float r, std::int32_t i,
                        std::int32_t j, const Math::Vector2& rest)
{
    const float x = delta.x;
    const float y = delta.y;
    const float ti = Frame::kTwoPi * static_cast<float>(i);
    const float tj = Frame::kTwoPi * static_cast<float>(j);
    switch (op) {
    // The turn grows with distance: at d = 0.25 the angle is a quarter circle and (x, y) becomes
    // (y, -x), while points near the centre hardly turn.
    case 1: {
        const float a = Frame::kTwoPi * d;
        const float c = std::cos(a);
        const float s = std::sin(a);
        return Math::Vector2(x * c + y * s, -x * s + y * c);
    }
    case 2:
        return delta;
    // In the middle column i is 0, so the sine is 0 and x does not move there; in the middle row
    // the cosine is 1 and y keeps its full delta.
    case 3: {
        const float c = std::cos(y * tj * d);
        return Math::Vector2(x * std::sin(x * ti * d), y * (c * c * c));
    }
    case 4:
        return Math::Vector2(y, x);
    case 5: {
        // The division relies on the radius being above zero, which the lower limit set in plan
        // ensures.
        const float e = d / r;
        return Math::Vector2(x * std::cos(x * ti * e), y * std::sin(y * tj * e));
    }
    case 6: {
        const float a = std::cos(Frame::kTwoPi * (x + rest.x));
        const float b = std::sin(Frame::kTwoPi * (y + rest.y));
        return Math::Vector2(x * a + y * b, x * b + y * a);
    }
    default:
        return Math::Vector2(0.0f, 0.0f);
    }
}

// A stride whose every stride-th item, from the first, costs at most
// `budget` in all (the first alone at the latest): the smallest wherever
// a larger stride costs no more.
template <class Cost>
std::int64_t evenStride(std::size_t count, std::int64_t budget, Cost cost)
{
    // With four items of cost 10 and a budget of 20, stride 1 costs 40 and fails, and stride 2
    // takes items 0 and 2 for exactly 20 and passes. The sum is 64 bits wide because many large
    // deformations together can exceed 32.
    return Math::smallestStride(static_cast<std::int64_t>(count), [&](std::int64_t stride) {
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < count; k += static_cast<std::size_t>(stride))
            sum += cost(k);
        return sum <= budget;
    });
}

}

DeformerEffect::DeformerEffect()
{
    Frame::openDrawMode(*this);
    Frame::declareTexture(*this);
    // No re-init flag is set here because draw reads the colour every frame and nothing built at
    // init depends on it.
    Frame::declare<Core::Vector4Variable>(*this, "Color", "RGBA Color")
        .setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    // Each default after a re-init flag runs release and init on the
    // variables declared so far.
    auto& position = Frame::declare<Core::Vector2Variable>(*this, "Position", "position");
    position.setReinitOnChange(true);
    position.setValue(Math::Vector2(0.5f, 0.5f));
    auto& pressure = Frame::declare<Core::FloatVariable>(*this, "Pressure", "pressure (per second)");
    pressure.setReinitOnChange(true);
    pressure.setValue(1.0f);
    auto& duration = Frame::declare<Core::FloatVariable>(*this, "Duration", "duration (in seconds)");
    duration.setReinitOnChange(true);
    duration.setValue(-1.0f);
    auto& randomness = Frame::declare<Core::FloatVariable>(*this, "Randomness", "Randomness");
    randomness.setReinitOnChange(true);
    // Init reads this once, at time 0, for the whole range; the same holds for Segments below.
    randomness.setConstant(true);
    randomness.setValue(0.0f);
    auto& radius = Frame::declare<Core::FloatVariable>(*this, "Radius", "radius");
    radius.setReinitOnChange(true);
    radius.setValue(1.0f);
    auto& segments = Frame::declare<Core::FloatVariable>(*this, "Segments", "segments (per second)");
    segments.setReinitOnChange(true);
    segments.setValue(16.0f);
    segments.setConstant(true);
    Frame::declareMeshSize(*this, "Rows", 24);
    Frame::declareMeshSize(*this, "Cols", 32);
    auto& op = Frame::declare<Core::EnumVariable>(*this, "Operator", "deformer operation");
    std::int32_t value = 0;
    for (const char* name : kOperators)
        op.addItem(name, value++);
    op.selectByName("nothing");
}

// Maps a grid index to the unit square: column 8 of 32 lies at 0.25, and column 32 at 1. Both
// sizes must be nonzero, so callers reach it only once a grid exists.
Math::Vector2 DeformerEffect::restPoint(std::int32_t c, std::int32_t r) const
{
    return Math::Vector2(static_cast<float>(c) / static_cast<float>(m_cols),
                         static_cast<float>(r) / static_cast<float>(m_rows));
}

void DeformerEffect::resetGrid()
{
    // Copies in place, which needs both arrays to have the same length; init ensures it by
    // assigning one to the other.
    std::copy(m_rest.begin(), m_rest.end(), m_grid.begin());
}

// Works out sizes and samples without changing the effect. Init, describeLowered and chargedBytes
// all go through it, so what is built, reported and charged follows from the same arithmetic.
DeformerEffect::Plan DeformerEffect::plan() const
{
    Plan plan;
    plan.grid = Frame::fitRowsAndCols(*this, kMaxSide, kMaxCells);
    const std::int32_t rows = plan.grid.rows;
    const std::int32_t cols = plan.grid.cols;
    // Without a cell there is nothing to bend: the plan keeps no samples, and its byte count is 0.
    if (rows < 1 || cols < 1)
        return plan;
    const float start = getTimeRange().getStart();
    const float span = getTimeRange().getEnd() - start;
    // A range of 10 seconds at 16 segments per second asks for 160 samples. They fall 0.0625
    // seconds apart, the last at 9.9375 seconds after the start, one step short of the end.
    plan.asked = std::trunc(span * Frame::readFloat(*this, "Segments", 0.0f));
    const std::int64_t count = Frame::boundedCount(plan.asked, kMaxDeformations);
    // Past the most samples, as many evenly over the whole range.
    const float divisor = count < kMaxDeformations ? plan.asked : static_cast<float>(count);
    for (std::int64_t k = 0; k < count; ++k) {
        Sample sample;
        sample.time = start + span * (static_cast<float>(k) / divisor);
        // The lower limit keeps the later divisions by the radius finite.
        sample.radius = Math::max(Frame::readFloat(*this, "Radius", sample.time), 0.001f);
        sample.position = Frame::readVector2(*this, "Position", sample.time);
        const Math::Vector2& pos = sample.position;
        const float radius = sample.radius;
        sample.touches = boundingCell(pos.x - radius, cols, sample.x0) &&
                         boundingCell(pos.y - radius, rows, sample.y0) &&
                         boundingCell(pos.x + radius, cols, sample.x1) &&
                         boundingCell(pos.y + radius, rows, sample.y1) && sample.x0 <= sample.x1 &&
                         sample.y0 <= sample.y1;
        plan.samples.push_back(sample);
    }
    // The weight is the number of touched points, not the number of samples, so many small
    // deformations can all stay where fewer large ones are thinned.
    plan.stride = evenStride(plan.samples.size(), kMaxOffsets,
                             [&plan](std::size_t k) { return plan.samples[k].cells(); });
    plan.kept = Math::stridedCount(static_cast<std::int64_t>(plan.samples.size()), plan.stride);
    // Must visit the same samples init keeps, as this sum becomes the length of the shared offset
    // array. A sample's cells() equals the points() of the deformation laid out from it.
    for (std::size_t k = 0; k < plan.samples.size(); k += static_cast<std::size_t>(plan.stride))
        plan.offsets += static_cast<std::uint64_t>(plan.samples[k].cells());
    return plan;
}

std::uint64_t DeformerEffect::Plan::bytes() const
{
    if (grid.rows < 1 || grid.cols < 1)
        return 0;
    const std::uint64_t deformations = static_cast<std::uint64_t>(kept);
    return Frame::gridBytes(grid.rows, grid.cols, 2) + Core::ChargedArray<Deformation>::bytesFor(deformations) +
           Core::ChargedArray<Math::Vector2>::bytesFor(offsets) +
           Core::ChargedArray<std::size_t>::bytesFor(deformations);
}

void DeformerEffect::layOut(const Sample& sample, float jitter, Deformation& deformation) const
{
    const float tk = sample.time;
    deformation.start = tk;
    deformation.radius = sample.radius;
    deformation.position = sample.position;
    deformation.pressure = Frame::readFloat(*this, "Pressure", tk);
    float duration = Frame::readFloat(*this, "Duration", tk);
    // Stored tracks rely on tk - (end - start), not end - tk.
    if (duration < 0.001f)
        duration = tk - (getTimeRange().getEnd() - getTimeRange().getStart());
    deformation.duration = duration + jitter;
    deformation.op = Frame::readInteger(*this, "Operator", tk);
    // The spans stay at -1, so points() is 0, no offsets are ever computed and animate passes over
    // it.
    if (!sample.touches)
        return;
    deformation.col0 = sample.x0;
    deformation.row0 = sample.y0;
    deformation.rowSpan = sample.y1 - sample.y0;
    deformation.colSpan = sample.x1 - sample.x0;
}

// Fills a separate list and leaves the stored offsets and the computed flag alone. A deformation
// that touches nothing gives an empty list.
std::vector<Math::Vector2> DeformerEffect::computeOffsets(const Deformation& deformation) const
{
    std::vector<Math::Vector2> offsets(static_cast<std::size_t>(deformation.points()));
    writeOffsets(deformation, offsets.data());
    return offsets;
}

// Writes exactly points() entries, row by row, in the order animate reads them back. The time
// within the deformation plays no part, which is why one computation serves its whole life.
void DeformerEffect::writeOffsets(const Deformation& deformation, Math::Vector2* out) const
{
    const Math::Vector2& pos = deformation.position;
    const float radius = deformation.radius;
    const float radiusSquared = radius * radius;
    for (std::int32_t kk = 0; kk <= deformation.rowSpan; ++kk)
        for (std::int32_t l = 0; l <= deformation.colSpan; ++l) {
            const Math::Vector2 rest = restPoint(deformation.col0 + l, deformation.row0 + kk);
            const Math::Vector2 delta = pos - rest;
            const float d2 = delta.dot(delta);
            // The touched cells form a rectangle around the circle, so its corners can lie
            // outside. They still get an entry, since skipping one would shift all that follow.
            if (d2 > radiusSquared) {
                *out++ = Math::Vector2(0.0f, 0.0f);
                continue;
            }
            // The strength falls from sin(1), about 0.84 of the pressure, at the centre to 0 at
            // the rim, so the bend joins the untouched points without a step. The indices passed
            // on count from the middle: a colSpan of 4 gives -2 to 2.
            const float d = std::sqrt(d2);
            const Math::Vector2 moved = transform(deformation.op, delta, d, radius, l - deformation.colSpan / 2,
                                                  kk - deformation.rowSpan / 2, rest);
            *out++ = moved * (std::sin(1.0f - d / radius) * deformation.pressure);
        }
}

void DeformerEffect::init()
{
    m_deformations.clear();
    m_offsets.clear();
    m_waiting.clear();
    m_grid.clear();
    m_rest.clear();
    m_quads.clear();
    // Set before the early return below, so a grid without cells does not make animate run init
    // again every frame.
    m_built = true;
    m_texture = Frame::findTexture(*this, "Texture");
    initDrawMode();
    const Plan built = plan();
    m_rows = built.grid.rows;
    m_cols = built.grid.cols;
    const float randomness = Frame::readFloat(*this, "Randomness", 0.0f);
    if (m_rows < 1 || m_cols < 1)
        return;
    // Comes before the first reserve, so the whole plan is checked at once and not array by array.
    Frame::checkRoom(*this, built.bytes());
    // A grid of 24 x 32 cells has 25 x 33 = 825 points.
    const std::size_t points = (static_cast<std::size_t>(m_rows) + 1) * (static_cast<std::size_t>(m_cols) + 1);
    // The grid and its points at rest.
    const std::string what = chargeName();
    m_rest.reserve(points, what);
    // Row by row, so that column c of row r lands at r * (cols + 1) + c, the index getPoint and
    // animate use.
    for (std::int32_t r = 0; r <= m_rows; ++r)
        for (std::int32_t c = 0; c <= m_cols; ++c)
            m_rest.push_back(restPoint(c, r));
    m_grid = m_rest;
    m_quads.adopt(Frame::gridQuads(m_rows, m_cols, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}), what);

    m_deformations.reserve(static_cast<std::size_t>(built.kept), what);
    m_waiting.reserve(static_cast<std::size_t>(built.kept), what);
    for (std::size_t k = 0; k < built.samples.size(); ++k) {
        // One number a sample, kept or not: the kept ones jitter as they
        // would with all of them.
        const float jitter = (-1.0f + 2.0f * Math::nextRandom()) * randomness;
        if (k % static_cast<std::size_t>(built.stride) != 0)
            continue;
        Deformation deformation;
        layOut(built.samples[k], jitter, deformation);
        m_deformations.push_back(deformation);
    }
    // Both per-frame loops stop at the first deformation that starts after t, which is only right
    // in this order. It also has to come before the offset positions are handed out below.
    std::stable_sort(m_deformations.begin(), m_deformations.end(),
                     [](const Deformation& a, const Deformation& b) { return a.start < b.start; });
    // Each one's room in the sorted order; the offsets are filled in a frame.
    m_offsets.resize(static_cast<std::size_t>(built.offsets), what);
    // A running total: deformations with 4, 0 and 6 points start at 0, 4 and 4. The empty one
    // shares its position with the next but never reads from it.
    std::size_t first = 0;
    for (Deformation& deformation : m_deformations) {
        deformation.firstOffset = first;
        first += static_cast<std::size_t>(deformation.points());
    }
}

void DeformerEffect::describeLowered(std::vector<std::string>& lowered) const
{
    const Plan planned = plan();
    Frame::describeGrid(planned.grid, "cells", lowered);
    const std::int64_t samples = static_cast<std::int64_t>(planned.samples.size());
    // Both tests are needed: a request for exactly the maximum fills the list too, yet nothing was
    // lowered.
    if (samples == kMaxDeformations && planned.asked > static_cast<float>(kMaxDeformations))
        lowered.push_back("the deformations sampled " + std::to_string(samples) +
                          " times, evenly over the whole range");
    if (planned.stride > 1)
        lowered.push_back("every " + Frame::ordinal(planned.stride) + " deformation kept (" +
                          std::to_string(planned.kept) + " of " + std::to_string(samples) +
                          "), over the whole range");
}

// Depends on the present variables, not on the arrays held, so the figure is the same before init
// and after release.
std::uint64_t DeformerEffect::chargedBytes() const
{
    return plan().bytes();
}

// The texture reference is kept. Animate needs it to get as far as rebuilding, because it returns
// before the m_built test when there is no texture.
void DeformerEffect::release()
{
    m_deformations.clear();
    m_offsets.clear();
    m_waiting.clear();
    m_grid.clear();
    m_rest.clear();
    m_quads.clear();
    m_built = false;
}

void DeformerEffect::computeActiveOffsets(float t)
{
    // The room for one entry per deformation was reserved at init, so refilling the list stays
    // within it.
    m_waiting.clearKeepingRoom();
    for (std::size_t k = 0; k < m_deformations.size(); ++k) {
        const Deformation& deformation = m_deformations[k];
        // Sorted by start: none after this one has begun.
        if (deformation.start > t)
            break;
        // The computed flag keeps finished work: a deformation is listed until its offsets exist,
        // and not again until init rebuilds the list.
        if (t <= deformation.start + deformation.duration && !deformation.computed && deformation.points() > 0)
            m_waiting.push_back(k);
    }
    // Thirty waiting deformations of 16900 points each exceed the budget of 262144, so the stride
    // becomes 2 and 15 of them, 253500 points, are done now. The other 15 fit in the next frame if
    // still active. The first in the list is served whatever its size, so each frame makes
    // progress.
    const std::int64_t stride = evenStride(m_waiting.size(), kMaxFrameOffsets, [this](std::size_t k) {
        return m_deformations[m_waiting[k]].points();
    });
    for (std::size_t k = 0; k < m_waiting.size(); k += static_cast<std::size_t>(stride)) {
        Deformation& deformation = m_deformations[m_waiting[k]];
        writeOffsets(deformation, m_offsets.data() + deformation.firstOffset);
        deformation.computed = true;
    }
}

void DeformerEffect::animate(float t)
{
    if (!m_texture)
        return;
    if (!m_built)
        init();
    if (m_grid.empty())
        return;
    // Summing from rest each time leaves nothing over from earlier frames, so time may jump
    // backwards as well as forwards.
    resetGrid();
    computeActiveOffsets(t);
    // Counted in points, one more than the cells in a row.
    const std::size_t stride = static_cast<std::size_t>(m_cols) + 1;
    for (const Deformation& deformation : m_deformations) {
        if (deformation.start > t)
            break;
        // Over, touching no point, or waiting for its offsets.
        if (!(t <= deformation.start + deformation.duration) || !deformation.computed)
            continue;
        const Math::Vector2* offset = m_offsets.data() + deformation.firstOffset;
        // Only the touched rectangle is visited. With 32 columns, row0 = 2 and col0 = 5, the first
        // row starts at 2 * 33 + 5 = 71 and the next at 104, while the offsets are read straight
        // through. Overlapping deformations simply add up.
        for (std::int32_t k = 0; k <= deformation.rowSpan; ++k) {
            Math::Vector2* row = &m_grid[static_cast<std::size_t>(deformation.row0 + k) * stride +
                                         static_cast<std::size_t>(deformation.col0)];
            for (std::int32_t l = 0; l <= deformation.colSpan; ++l)
                row[l] += *offset++;
        }
    }
}

void DeformerEffect::drawGrid() const
{
    // The resting points give the positions and the bent ones the texture coordinates, so the
    // outline stays fixed while the image moves inside it.
    Frame::drawQuads(m_rest.data(), m_grid.data(), m_quads);
}

void DeformerEffect::draw(Rend::Renderer& renderer, float t)
{
    // An empty grid is the normal state before init, after release and when the sizes give no
    // cells.
    if (!m_texture || m_grid.empty())
        return;
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    Frame::OverlayOptions options;
    options.disableCulling = true;
    Frame::beginOverlay(renderer, m_texture, options);
    drawInMode(getDrawMode(), [&] {
        // Set inside the callback so that each pass of a two-pass mode starts with it. Passing the
        // address of x relies on the four components lying next to each other.
        glColor4fv(&colour.x);
        drawGrid();
    });
    Frame::endOverlay(renderer);
}

std::vector<Need> DeformerEffect::needs() const
{
    return {Need::variable("Texture")};
}

}
