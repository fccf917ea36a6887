/*
 * Spawns rays or quads evenly over the effect's time range, each gliding along a short path in a
 * random direction while it fades out. init samples the variables at each spawn time and stores
 * the finished elements; draw picks those alive at t and computes their place from their age, so
 * frames may be drawn in any order. Both effects share the declarations, the spawning and the two
 * budgets, one on elements stored and one on elements drawn in a frame. They differ in the shape
 * they keep and in how they go through the drawing modes.
 */
#include "efx/geometry/CreationEffects.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"
#include "math/Matrix3.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace EFX {

namespace {

// The variables both effects declare, in their order; the rays put
// "LineSize" after "Color".
void declareVariables(Core::VariableMap& map, bool lineSize)
{
    Frame::openDrawMode(map);
    auto& position = Frame::declare<Core::Vector2Variable>(map, "Position", "position");
    position.setValue(Math::Vector2(0.5f, 0.5f));
    position.setReinitOnChange(true);
    auto& colour = Frame::declare<Core::Vector4Variable>(map, "Color", "RGBA Color");
    colour.setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    colour.setReinitOnChange(true);
    if (lineSize) {
        auto& line = Frame::declare<Core::FloatVariable>(map, "LineSize", "line size");
        line.setValue(1.0f);
        line.setConstant(true);
    }
    auto& size = Frame::declare<Core::FloatVariable>(map, "Size", "ray size");
    size.setValue(0.2f);
    size.setReinitOnChange(true);
    auto& frequency = Frame::declare<Core::FloatVariable>(map, "Frequency", "ray frequency");
    frequency.setValue(5.0f);
    frequency.setConstant(true);
    frequency.setReinitOnChange(true);
    auto& duration = Frame::declare<Core::FloatVariable>(map, "Duration", "ray duration");
    duration.setValue(0.4f);
    duration.setReinitOnChange(true);
    auto& radius = Frame::declare<Core::FloatVariable>(map, "Radius", "ray radius");
    radius.setValue(0.6f);
    radius.setReinitOnChange(true);
    auto& randomness = Frame::declare<Core::FloatVariable>(map, "Randomness", "randomness");
    randomness.setValue(0.4f);
    randomness.setReinitOnChange(true);
    Frame::declareTexture(map);
}

// One element as sampled at its spawn time, jittered; u and w are the
// turned x and y axes (w and the normalising for the quads only).
struct Spawn {
    float time = 0.0f;
    Math::Vector2 position;
    float size = 0.0f;
    float duration = 0.0f;
    float radius = 0.0f;
    Math::Vector2 u;
    Math::Vector2 w;
};

float jitter()
{
    // Centred on 0, so randomness spreads a value around what was asked without shifting its
    // average.
    return Math::lerp(-0.5f, 0.5f, Math::nextRandom());
}

// The elements the effect's range spawns at its values: ceil(span x
// frequency), at most kMaxCreationElements, spread evenly over the range.
struct Spawning {
    float start = 0.0f;
    float span = 0.0f;
    // ceil(span x frequency), as asked.
    float asked = 0.0f;
    std::int64_t count = 0;
    float time(std::int64_t i) const
    {
        // Past the most elements, as many evenly over the whole range.
        const float divisor = count < kMaxCreationElements ? asked : static_cast<float>(count);
        // Rounding the count up packs the elements slightly closer than the frequency says: a span
        // of 0.5 at frequency 5 asks for ceil(2.5) = 3, spawned at 0, 0.167 and 0.333 after the
        // start. The end of the range is not itself a spawn time. Call this only for i below
        // count; with nothing to spawn the divisor may be 0.
        return start + span * (static_cast<float>(i) / divisor);
    }
};

Spawning spawning(const Effect& effect)
{
    Spawning plan;
    plan.start = effect.getTimeRange().getStart();
    plan.span = effect.getTimeRange().getEnd() - plan.start;
    // The frequency is read at time 0, one value for the whole range. init, chargedBytes and
    // describeLowered all come through here and so agree on the count.
    plan.asked = std::ceil(plan.span * Frame::readFloat(effect, "Frequency", 0.0f));
    plan.count = Frame::boundedCount(plan.asked, kMaxCreationElements);
    return plan;
}

// Room for every element the effect spawns, charged before anything is
// made.
template <class Element>
void makeRoom(const Effect& effect, const Spawning& plan, Core::ChargedArray<Element>& elements)
{
    Frame::checkRoom(effect, Core::ChargedArray<Element>::bytesFor(static_cast<std::uint64_t>(plan.count)));
    elements.reserve(static_cast<std::size_t>(plan.count), effect.chargeName());
}

// Calls emit for each element of the effect's range in spawn order. Six
// random values per element: the angle, then the five jitters.
template <class Emit>
void generate(Effect& effect, const Spawning& plan, bool quads, Emit&& emit)
{
    for (std::int64_t i = 0; i < plan.count; ++i) {
        Spawn spawn;
        spawn.time = plan.time(i);
        // Each element takes the values at its own spawn time, so an animated variable changes the
        // elements from one to the next and not during their lives.
        spawn.position = Frame::readVector2(effect, "Position", spawn.time);
        spawn.size = Frame::readFloat(effect, "Size", spawn.time);
        spawn.duration = Frame::readFloat(effect, "Duration", spawn.time);
        spawn.radius = Frame::readFloat(effect, "Radius", spawn.time);
        const float q = Frame::readFloat(effect, "Randomness", spawn.time);
        // Applied before the jitter, which can still take a life below zero: at "Randomness" 0.4
        // it subtracts up to 0.4 x 0.5 x 0.1 = 0.02, turning 0.01 into -0.01. isAlive leaves such
        // elements out.
        if (spawn.duration < 0.01f)
            spawn.duration = 0.01f;
        Math::Matrix3 rotation;
        rotation.setRotationZ(Math::nextRandom() * Frame::kTwoPi);
        spawn.u = rotation.transformPoint(Math::Vector2(1.0f, 0.0f));
        // Takes no random values, so rays and quads use up the random sequence alike.
        if (quads) {
            spawn.w = rotation.transformPoint(Math::Vector2(0.0f, 1.0f));
            spawn.u.normalize();
            spawn.w.normalize();
        }
        spawn.position.x += jitter() * q;
        spawn.position.y += jitter() * q;
        spawn.size += jitter() * q;
        // A tenth of the jitter the others get: at "Randomness" 0.4 a life changes by at most
        // 0.02, while position, size and radius change by up to 0.2.
        spawn.duration += jitter() * q * 0.1f;
        spawn.radius += jitter() * q;
        emit(spawn);
    }
}

// Alive from its spawn time to the end of its life, both included; a life
// of 0 or less never shows (its age would be 0 / 0).
template <class Element>
bool isAlive(const Element& element, float t)
{
    return element.duration > 0.0f && element.time <= t && t <= element.time + element.duration;
}

// Every how many of the elements alive at t a frame draws.
template <class Elements>
std::int64_t aliveStride(const Elements& elements, float t)
{
    std::int64_t alive = 0;
    for (const auto& element : elements)
        alive += isAlive(element, t) ? 1 : 0;
    // Rounded up, so that one element above the limit already gives 2 and a frame never draws more
    // than the limit. At least 1, because the callers use it as a divisor even when nothing is
    // alive.
    return std::max<std::int64_t>(1, (alive + kMaxDrawnCreationElements - 1) / kMaxDrawnCreationElements);
}

// What the budgets lower at the effect's values: the spawns, and the most
// alive at once (their lives read at their spawn times, without jitter).
void describeCreation(const Effect& effect, std::vector<std::string>& lowered)
{
    const Spawning plan = spawning(effect);
    const std::int64_t count = plan.count;
    // The count alone cannot tell a range that asks for exactly the limit from one that was cut to
    // it.
    if (count == kMaxCreationElements && plan.asked > static_cast<float>(kMaxCreationElements))
        lowered.push_back("the elements spawned " + std::to_string(count) + " times, evenly over the whole range");
    // Fewer spawns than a frame may draw cannot exceed that limit, whatever their lives.
    if (count <= kMaxDrawnCreationElements)
        return;
    std::vector<float> births;
    std::vector<float> deaths;
    for (std::int64_t i = 0; i < count; ++i) {
        const float time = plan.time(i);
        births.push_back(time);
        deaths.push_back(time + Math::max(Frame::readFloat(effect, "Duration", time), 0.01f));
    }
    // Births already rise with i, but varying lives can put the deaths out of order, and the sweep
    // below needs both sorted.
    std::sort(deaths.begin(), deaths.end());
    std::int64_t alive = 0;
    std::int64_t most = 0;
    std::size_t ended = 0;
    // The number alive can only peak at a birth, so it is enough to look there: the births so far
    // less the deaths already past. With births at 0, 1, 2, 3 and lives of 2, the deaths are 2, 3,
    // 4, 5; at birth 2 none has ended and 3 are alive, at birth 3 one has ended and 4 - 1 = 3 are.
    for (const float birth : births) {
        // Strictly before, since isAlive still counts an element at the very end of its life.
        while (ended < deaths.size() && deaths[ended] < birth)
            ++ended;
        ++alive;
        most = std::max(most, alive - static_cast<std::int64_t>(ended));
    }
    if (most > kMaxDrawnCreationElements)
        lowered.push_back("where more than " + std::to_string(kMaxDrawnCreationElements) +
                          " elements are alive, every 2nd (3rd, ...) of them drawn");
}

template <class Element>
void sortByTime(Core::ChargedArray<Element>& elements)
{
    // Elements of equal time stay in spawn order. The order matters beyond tidiness: it decides
    // what is blended over what, and which elements a stride skips.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const Element& a, const Element& b) { return a.time < b.time; });
}

}

CreationRaysEffect::CreationRaysEffect()
{
    declareVariables(*this, true);
}

void CreationRaysEffect::init()
{
    initDrawMode();
    m_texture = Frame::findTexture(*this, "Texture");
    m_rays.clear();
    const Spawning plan = spawning(*this);
    makeRoom(*this, plan, m_rays);
    generate(*this, plan, false, [this](const Spawn& spawn) {
        Ray ray;
        // The spawn position is the middle of the path and the radius its full length: from (0.5,
        // 0.5) with radius 0.6 along x, the ray travels from (0.2, 0.5) to (0.8, 0.5).
        const Math::Vector2 u = spawn.u * spawn.radius;
        ray.start = spawn.position - u * 0.5f;
        ray.end = ray.start + u;
        // The ends of the path double as texture coordinates, so the moving line shows the strip
        // of the picture along its whole path, fixed at spawn.
        ray.texCoords = {ray.start, ray.end};
        ray.size = spawn.size;
        ray.time = spawn.time;
        ray.duration = spawn.duration;
        m_rays.push_back(ray);
    });
    sortByTime(m_rays);
}

void CreationRaysEffect::release()
{
    // An empty list is enough to make draw return at once.
    m_rays.clear();
}

std::uint64_t CreationRaysEffect::chargedBytes() const
{
    // Counts the same plan that init reserves room for, without building any rays.
    return Core::ChargedArray<Ray>::bytesFor(static_cast<std::uint64_t>(spawning(*this).count));
}

void CreationRaysEffect::describeLowered(std::vector<std::string>& lowered) const
{
    describeCreation(*this, lowered);
}

void CreationRaysEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_texture || m_rays.empty())
        return;
    const float lineSize = Frame::readFloat(*this, "LineSize", t);
    Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    const float alpha = colour.w;
    Frame::OverlayOptions options;
    options.wrap = Frame::Wrap::Clamp;
    Frame::beginOverlay(renderer, m_texture, options);
    const std::int32_t mode = getDrawMode();
    // One draw whatever the mode: stored tracks show the rays so.
    beginBlend(mode);
    glEnable(GL_LINE_SMOOTH);
    // GL rejects a width of 0 or less, so the current width stays in force then.
    if (lineSize > 0.0f)
        glLineWidth(lineSize);
    const std::int64_t stride = aliveStride(m_rays, t);
    glBegin(GL_LINES);
    std::int64_t alive = 0;
    for (const Ray& ray : m_rays) {
        // The counter moves only for living rays, as the second test is skipped for the others. At
        // stride 2 the first, third and fifth living rays are drawn.
        if (!isAlive(ray, t) || alive++ % stride != 0)
            continue;
        // Age as a share of the life, from 0 at the spawn to 1 at the end; isAlive has ruled out a
        // duration of 0.
        const float f = (t - ray.time) / ray.duration;
        const Math::Vector2 path = ray.end - ray.start;
        const Math::Vector2 centre = ray.start + path * f;
        // Works on a copy because normalize changes its vector, and path is still the true travel.
        // The line reaches half its size to each side of the centre: 0.1 each way at size 0.2.
        const Math::Vector2 half = Math::Vector2(path).normalize() * 0.5f * ray.size;
        const Math::Vector2 p1 = centre - half;
        const Math::Vector2 p2 = centre + half;
        // Computed from the saved alpha, since colour.w is overwritten for each ray; fading from
        // colour.w itself would pile up from ray to ray. A quarter into its life a ray has 0.75 of
        // the full alpha.
        colour.w = (1.0f - f) * alpha;
        glColor4fv(&colour.x);
        glTexCoord2fv(&ray.texCoords[0].x);
        glVertex2fv(&p1.x);
        glTexCoord2fv(&ray.texCoords[1].x);
        glVertex2fv(&p2.x);
    }
    glEnd();
    endBlend(mode);
    renderer.unbindTexture(0, nullptr);
    glLineWidth(1.0f);
    Frame::popMatrices();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

CreationQuadsEffect::CreationQuadsEffect()
{
    declareVariables(*this, false);
}

void CreationQuadsEffect::init()
{
    initDrawMode();
    m_texture = Frame::findTexture(*this, "Texture");
    m_quads.clear();
    const Spawning plan = spawning(*this);
    makeRoom(*this, plan, m_quads);
    generate(*this, plan, true, [this](const Spawn& spawn) {
        Quad quad;
        const Math::Vector2 path = spawn.u * spawn.radius;
        quad.start = spawn.position - path * 0.5f;
        quad.end = quad.start + path;
        const float h = spawn.size * 0.5f;
        const Math::Vector2& u = spawn.u;
        const Math::Vector2& w = spawn.w;
        // Offsets from the moving centre, in order around the square as GL_QUADS needs. For size
        // 0.2, u = (1, 0) and w = (0, 1) they are (-0.1, 0.1), (0.1, 0.1), (0.1, -0.1) and (-0.1,
        // -0.1).
        quad.corners = {(w - u) * h, (u + w) * h, (u - w) * h, (-u - w) * h};
        for (std::size_t k = 0; k < 4; ++k)
            quad.texCoords[k] = quad.start + quad.corners[k];
        quad.size = spawn.size;
        quad.time = spawn.time;
        quad.duration = spawn.duration;
        m_quads.push_back(quad);
    });
    sortByTime(m_quads);
}

void CreationQuadsEffect::release()
{
    m_quads.clear();
}

std::uint64_t CreationQuadsEffect::chargedBytes() const
{
    return Core::ChargedArray<Quad>::bytesFor(static_cast<std::uint64_t>(spawning(*this).count));
}

void CreationQuadsEffect::describeLowered(std::vector<std::string>& lowered) const
{
    describeCreation(*this, lowered);
}

void CreationQuadsEffect::drawQuads(float t, float alpha, Math::Vector4 colour) const
{
    // Depends on the quads and t alone, so repeated passes within a frame pick the same quads.
    const std::int64_t stride = aliveStride(m_quads, t);
    glBegin(GL_QUADS);
    std::int64_t alive = 0;
    for (const Quad& quad : m_quads) {
        if (!isAlive(quad, t) || alive++ % stride != 0)
            continue;
        const float f = (t - quad.time) / quad.duration;
        const Math::Vector2 centre = quad.start + (quad.end - quad.start) * f;
        // The colour is this call's own copy, so a further pass starts again from the full alpha.
        colour.w = (1.0f - f) * alpha;
        glColor4fv(&colour.x);
        for (std::size_t k = 0; k < 4; ++k) {
            const Math::Vector2 corner = centre + quad.corners[k];
            glTexCoord2fv(&quad.texCoords[k].x);
            glVertex2fv(&corner.x);
        }
    }
    glEnd();
}

void CreationQuadsEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_texture || m_quads.empty())
        return;
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    Frame::OverlayOptions options;
    options.wrap = Frame::Wrap::Clamp;
    Frame::beginOverlay(renderer, m_texture, options);
    // Unlike the rays, the quads leave it to the drawing mode how often they are drawn.
    drawInMode(getDrawMode(), [&] { drawQuads(t, colour.w, colour); });
    Frame::endOverlay(renderer);
}

std::vector<Need> CreationRaysEffect::needs() const
{
    // Without a texture draw returns before emitting anything.
    return {Need::variable("Texture")};
}

std::vector<Need> CreationQuadsEffect::needs() const
{
    return {Need::variable("Texture")};
}

}
