/*
 * Draws one texture over the unit square through a grid of quads whose corners stay fixed while a
 * formula bends their texture coordinates. init sizes and allocates the grid from Resolution at
 * time 0; draw has warp refill the coordinates for the current time, then passes both point arrays
 * to Frame::drawQuads inside an overlay. Both arrays and the index list share one layout, so i
 * must stay the outer index in every loop that fills them.
 */
#include "efx/geometry/DiffusionEffect.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"

#include <GL/glew.h>

#include <cmath>

namespace EFX {

namespace {

// The position in this list is the value of Type and the case number in warp. Moving a name would
// pair it with another formula.
constexpr const char* kTypes[] = {
    "(none)",       "top left",        "towards center", "round bottom right",
    "circle center", "spiral center",  "trumpet center", "out from center",
    "wobbly sinus", "wild z 1",        "wild z 2",
};

struct Point {
    float u;
    float v;
};

// Subtracts the centre before a formula and adds it back after.
template <class Formula>
Point centred(Point p, Formula&& formula)
{
    const Point q = formula(Point{p.u - 0.5f, p.v - 0.5f});
    return Point{q.u + 0.5f, q.v + 0.5f};
}

}

DiffusionEffect::DiffusionEffect()
{
    Frame::openDrawMode(*this);
    Frame::declareMeshSize(*this, "Resolution", 16);
    auto& type = Frame::declare<Core::EnumVariable>(*this, "Type", "diffusion type");
    std::int32_t value = 0;
    for (const char* name : kTypes)
        type.addItem(name, value++);
    type.selectByName("(none)");
    Frame::declare<Core::Vector4Variable>(*this, "Color", "rgba color")
        .setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    Frame::declare<Core::Vector2Variable>(*this, "Scale", "scaling factors")
        .setValue(Math::Vector2(1.0f, 1.0f));
    Frame::declareTexture(*this);
}

// init and chargedBytes both size the grid through this, so the bytes announced follow the same
// plan as the build. A negative Resolution gives 0, and 300 gives 256.
std::int32_t DiffusionEffect::plannedResolution() const
{
    return Frame::boundedSize(Frame::readInteger(*this, "Resolution", 0.0f), kMaxResolution);
}

void DiffusionEffect::init()
{
    initDrawMode();
    m_texture = Frame::findTexture(*this, "Texture");
    m_grid.clear();
    m_positions.clear();
    m_quads.clear();
    // Stays 0 until the memory check below has passed, so an early return or a throw leaves an
    // effect that draws nothing.
    m_resolution = 0;
    const std::int32_t resolution = plannedResolution();
    if (resolution < 1)
        return;
    Frame::checkRoom(*this, Frame::gridBytes(resolution, resolution, 2));
    m_resolution = resolution;
    const std::size_t side = static_cast<std::size_t>(m_resolution) + 1;
    const std::string what = chargeName();
    m_grid.assign(side * side, Math::Vector2(0.0f, 0.0f), what);
    m_positions.reserve(side * side, what);
    const float fn = static_cast<float>(m_resolution);
    for (std::int32_t i = 0; i <= m_resolution; ++i)
        for (std::int32_t j = 0; j <= m_resolution; ++j)
            m_positions.emplace_back(static_cast<float>(i) / fn, static_cast<float>(j) / fn);
    m_quads.adopt(Frame::gridQuads(m_resolution, m_resolution, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}), what);
}

// Leaves m_resolution as it was, so the drawing methods must also test the grid for emptiness.
void DiffusionEffect::release()
{
    m_grid.clear();
    m_positions.clear();
    m_quads.clear();
}

std::uint64_t DiffusionEffect::chargedBytes() const
{
    const std::int32_t resolution = plannedResolution();
    return Frame::gridBytes(resolution, resolution, 2);
}

void DiffusionEffect::describeLowered(std::vector<std::string>& lowered) const
{
    const std::int32_t asked = Frame::readInteger(*this, "Resolution", 0.0f);
    if (asked > kMaxResolution)
        lowered.push_back("the grid at " + std::to_string(kMaxResolution) + " x " + std::to_string(kMaxResolution) +
                          " cells, not " + std::to_string(asked) + " x " + std::to_string(asked));
}

void DiffusionEffect::warp(float t)
{
    if (m_grid.empty() || m_resolution < 1)
        return;
    const std::int32_t type = Frame::readInteger(*this, "Type", t);
    const Math::Vector2 scale = Frame::readVector2(*this, "Scale", t);
    const float sx = scale.x;
    const float sy = scale.y;
    const std::int32_t n = m_resolution;
    // Whole-number half, so di and dj count steps from a grid point: for N = 5, h is 2 and di runs
    // from -2 to 3, while realHalf is 2.5.
    const std::int32_t h = n / 2;
    const float fn = static_cast<float>(n);
    const float realHalf = fn / 2.0f;
    // The last row and column reach N / (N - 1): stored tracks show the
    // repeated first texels there. One point per side has no N - 1.
    const float divisor = n == 1 ? 1.0f : static_cast<float>(n - 1);
    // The angle di * pi / k6 comes to di * 1.1170107 / N, so its span hardly depends on the
    // resolution: N = 16 gives k6 = 45, and di = 8 gives about 0.56 radians.
    const float k6 = fn * Frame::kPi / 1.1170107f;
    const float m8 = 2.0f * fn * fn;
    const float w8 = 16.0f / fn * 0.03225f;
    const float c4 = static_cast<float>(h) * Frame::kPi / 0.7853982f;
    const float piOver32 = Frame::kPi / 32.0f;

    Math::Vector2* out = m_grid.data();
    for (std::int32_t i = 0; i <= n; ++i) {
        const float fi = static_cast<float>(i);
        const float di = static_cast<float>(i - h);
        for (std::int32_t j = 0; j <= n; ++j) {
            const float fj = static_cast<float>(j);
            const float dj = static_cast<float>(j - h);
            Point p{fi / divisor, fj / divisor};
            switch (type) {
            case 1:
                p.u += 0.01f * sx;
                p.v += 0.01f * sy;
                break;
            case 2:
                // The push counts cells, so it grows with Resolution: at a scale of 1 the last
                // column moves by 0.008 for N = 16 and by 0.128 for N = 256.
                p.u += sx * ((fi - realHalf) * 0.001f);
                p.v += sy * ((fj - realHalf) * 0.001f);
                break;
            case 3: {
                const float a = fn / 0.32f;
                const float b = fn / 0.16f;
                // Multiplies p without centring, so the shrinking pulls towards coordinate 0. The
                // cosine is 1 where i + j = N and falls to about 0.54 at points (0, 0) and (N, N).
                p.u = sx * std::cos(Frame::kPi * static_cast<float>(i + j - n) / a) * p.u;
                p.v = sy * std::cos(Frame::kPi * static_cast<float>(i - j) / b) * p.v;
                break;
            }
            case 4: {
                p.u += (fi - realHalf) * 0.003f;
                p.v += (fj - realHalf) * 0.003f;
                const float a = std::cos(piOver32 + di * Frame::kPi / c4);
                const float b = std::sin(piOver32 + dj * Frame::kPi / c4);
                p = centred(p, [&](Point q) {
                    return Point{sx * (a * q.u - b * q.v), sy * (a * q.v + b * q.u)};
                });
                break;
            }
            case 5: {
                const float d = std::sqrt(di * di + dj * dj);
                // Scale multiplies the angle here, not the result. With both at 1 this is a
                // rotation that grows with distance, pi / 8 at d = 8.
                const float a = std::cos(sx * d * Frame::kPi / 64.0f);
                const float b = std::sin(sy * d * Frame::kPi / 64.0f);
                p = centred(p, [&](Point q) {
                    return Point{a * q.u - b * q.v, a * q.v + b * q.u};
                });
                break;
            }
            case 6: {
                const float a = std::cos(static_cast<float>(i + j - n) * Frame::kPi / k6);
                const float b = std::cos(dj * Frame::kPi / k6);
                p = centred(p, [&](Point q) {
                    return Point{sx * a * q.u, sy * (b * b * b) * q.v};
                });
                break;
            }
            case 7:
                p = centred(p, [&](Point q) {
                    return Point{std::cos(sx * di * Frame::kPi / k6) * q.u,
                                 std::cos(sy * dj * Frame::kPi / k6) * q.v};
                });
                break;
            case 8: {
                const float d = std::sqrt(di * di + dj * dj);
                const float a = std::cos(d * Frame::kPi / m8);
                const float b = std::sin(d * Frame::kPi / m8);
                p = centred(p, [&](Point q) {
                    // Both sine terms are added, so this skews rather than rotates. The cosines
                    // take whole grid steps as radians, and w8 weakens that wave on finer grids:
                    // 0.03225 at N = 16, half that at N = 32.
                    return Point{a * q.u + b * q.v + sx * std::cos(dj) * w8,
                                 a * q.v + b * q.u + sy * std::cos(di) * w8};
                });
                break;
            }
            case 9:
            case 10: {
                const float a = std::cos(type == 9 ? dj : di);
                const float b = std::sin(type == 9 ? di : dj);
                p = centred(p, [&](Point q) {
                    // The bend is added to q, so a scale of 0 leaves the coordinate alone; in
                    // cases 4 and 6 it would collapse the axis to 0.5.
                    return Point{q.u + sx * (a * q.u + b * q.v), q.v + sy * (a * q.v + b * q.u)};
                });
                break;
            }
            default:
                break;
            }
            out->set(p.u, p.v);
            ++out;
        }
    }
}

void DiffusionEffect::drawGrid() const
{
    if (m_grid.empty() || m_resolution < 1)
        return;
    Frame::drawQuads(m_positions.data(), m_grid.data(), m_quads);
}

void DiffusionEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_texture || m_resolution < 1 || m_grid.empty())
        return;
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    warp(t);
    Frame::OverlayOptions options;
    // The quads run right first, then down. With y pointing down that is clockwise on screen, a
    // back face under GL's default winding, which culling would drop.
    options.disableCulling = true;
    Frame::beginOverlay(renderer, m_texture, options);
    drawInMode(getDrawMode(), [&] {
        glColor4fv(&colour.x);
        drawGrid();
    });
    Frame::endOverlay(renderer);
}

std::vector<Need> DiffusionEffect::needs() const
{
    return {Need::variable("Texture")};
}

}
