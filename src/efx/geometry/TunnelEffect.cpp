/*
 * Draws a tube of rings along z, seen by a camera looking along it, with ripples running over its
 * wall. init takes the grid from plan, as chargedBytes does, and writes the quad indices and each
 * vertex's z and fading alpha once. animate then rewrites x, y, normal and texture coordinate of
 * the same vertices for time t, using the ring and column counts init stored, and draw hands both
 * arrays to OpenGL from memory. Without a texture init leaves the arrays empty, and animate and
 * draw return at once.
 */
#include "efx/geometry/TunnelEffect.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace EFX {

namespace {

// Two full turns, the twist animate spreads over the rings.
constexpr float kFourPi = 12.566371f;
// The draw mode in which draw leaves the depth test and depth writes as it finds them.
constexpr std::int32_t kAdditive = 9;

// In the order of m_params. animate multiplies the first four by the speed and takes the last two
// as they are, so the order matters.
const char* const kParamNames[6] = {"Param 1", "Param 2", "Param 3",
                                    "Param 4", "Param 5", "Param 6"};

// Sets no flag, so a new value shows through the next animate or draw instead of a rebuild.
Core::FloatVariable& declareFloat(Core::VariableMap& map, const char* name,
                                  const char* description, float value)
{
    auto& variable = Frame::declare<Core::FloatVariable>(map, name, description);
    variable.setValue(value);
    return variable;
}

// Rings and columns within the budget; a tube keeps two rings and three
// columns where it has them, so that it still shows.
Frame::GridSize fitTube(const TunnelEffect& effect)
{
    // No upper bound of its own here: fitGrid does the lowering and has to see the counts asked
    // for.
    constexpr std::int32_t kAny = std::numeric_limits<std::int32_t>::max();
    const std::int32_t rows = Frame::boundedSize(Frame::readInteger(effect, "Rows", 0.0f), kAny);
    Frame::GridSize tube = Frame::fitGrid(rows, Frame::boundedSize(Frame::readInteger(effect, "Cols", 0.0f), kAny),
                                          TunnelEffect::kMaxSide, TunnelEffect::kMaxVertices);
    const std::int32_t cols = Frame::boundedSize(Frame::readInteger(effect, "Cols", 0.0f), kAny);
    // The inner min keeps this from building more than was asked for: 500 rows lowered to 1 would
    // be raised to 2, while a request for 1 row stays at 1.
    tube.rows = std::max(tube.rows, std::min(rows, 2));
    tube.cols = std::max(tube.cols, std::min(cols, 3));
    return tube;
}

}

TunnelEffect::TunnelEffect()
{
    Frame::openDrawMode(*this);
    Frame::declareTexture(*this);
    // Each default after a re-init flag runs release and init on the
    // variables declared so far.
    auto& rows = Frame::declare<Core::IntegerVariable>(*this, "Rows", "mesh resoltion");
    // Rows, Cols and Length are worked into the vertices and indices by init, so a change to one
    // of them has to rebuild the tube.
    rows.setConstant(true);
    rows.setReinitOnChange(true);
    rows.setValue(64);
    auto& cols = Frame::declare<Core::IntegerVariable>(*this, "Cols", "mesh resoltion");
    cols.setConstant(true);
    cols.setReinitOnChange(true);
    cols.setValue(64);
    auto& length = Frame::declare<Core::FloatVariable>(*this, "Length", "z-axis length");
    length.setConstant(true);
    length.setReinitOnChange(true);
    length.setValue(100.0f);
    Frame::declare<Core::Vector2Variable>(*this, "Position", "position");
    declareFloat(*this, "Z Position", "z-axis position", 0.0f);
    declareFloat(*this, "Rotation", "y-axis rotation", 0.0f);
    declareFloat(*this, "Speed", "speed", 1.0f);
    declareFloat(*this, "Frequency X", "frequency", 4.0f);
    declareFloat(*this, "Frequency Y", "frequency", 27.0f);
    declareFloat(*this, "Linear Amplitude", "amplitude", 0.5f);
    declareFloat(*this, "Linear Speed", "speed", 60.0f);
    declareFloat(*this, "Circular Amplitude", "amplitude", 0.5f);
    declareFloat(*this, "Circular Frequency", "frequency", 11.0f);
    declareFloat(*this, "Circular Speed", "speed", 35.0f);
    const float params[6] = {0.1f, 0.4f, 0.5f, 0.6f, 0.0f, 0.0f};
    for (int i = 0; i < 6; ++i) {
        auto& param = Frame::declare<Core::FloatVariable>(*this, kParamNames[i], "paramater");
        param.setReinitOnChange(true);
        param.setValue(params[i]);
    }
}

std::size_t TunnelEffect::Plan::vertices() const
{
    return static_cast<std::size_t>(tube.rows) * static_cast<std::size_t>(tube.cols);
}

// Four a quad between neighbouring rings, the last column closing each ring.
std::size_t TunnelEffect::Plan::indices() const
{
    if (tube.rows < 2 || tube.cols < 1)
        return 0;
    // Each ring but the last starts a band of one quad a column: 64 rings of 64 columns give 4 x
    // 63 x 64 = 16128 indices. The test above keeps rows - 1 from being negative when it is cast
    // to an unsigned type.
    return 4 * static_cast<std::size_t>(tube.rows - 1) * static_cast<std::size_t>(tube.cols);
}

std::uint64_t TunnelEffect::Plan::bytes() const
{
    return Core::ChargedArray<Vertex>::bytesFor(vertices()) + Core::ChargedArray<std::uint32_t>::bytesFor(indices());
}

// The one source of the tube's size for both chargedBytes and init, so that the bytes reported are
// those built. The grid is fitted only with a texture, since init builds nothing without one.
TunnelEffect::Plan TunnelEffect::plan() const
{
    Plan plan;
    if (Frame::findTexture(*this, "Texture"))
        plan.tube = fitTube(*this);
    return plan;
}

std::uint64_t TunnelEffect::chargedBytes() const
{
    return plan().bytes();
}

// The arrays and counts are emptied before the texture is looked up, so that the early return
// leaves no tube from earlier values behind.
void TunnelEffect::init()
{
    m_vertices.clear();
    m_indices.clear();
    m_rows = 0;
    m_cols = 0;
    initDrawMode();
    m_texture = Frame::findTexture(*this, "Texture");
    if (!m_texture)
        return;
    const Plan built = plan();
    // Checked for both arrays together, before either takes its room.
    Frame::checkRoom(*this, built.bytes());
    const std::int32_t rows = built.tube.rows;
    const std::int32_t cols = built.tube.cols;
    const float length = Frame::readFloat(*this, "Length", 0.0f);
    for (int i = 0; i < 6; ++i)
        m_params[i] = Frame::readFloat(*this, kParamNames[i], 0.0f);
    m_rows = rows;
    m_cols = cols;

    const std::string what = chargeName();
    m_vertices.reserve(built.vertices(), what);
    for (std::int32_t i = 0; i < rows; ++i) {
        // v stops short of 1: the last of 64 rings lies at 63/64 of the length, 98.4375 for 100,
        // with an alpha of 1/64. u stops short too, and there the indices close the gap by joining
        // the last column to column 0.
        const float v = static_cast<float>(i) / static_cast<float>(rows);
        for (std::int32_t j = 0; j < cols; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(cols);
            const float a = Frame::kTwoPi * u;
            Vertex vertex;
            vertex.position = Math::Vector3(10.0f * std::cos(a), 10.0f * std::sin(a), v * length);
            vertex.normal = Math::Vector3(0.0f, 1.0f, 0.0f);
            vertex.texCoord = Math::Vector2(u, v + 0.5f);
            vertex.colour = Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f - v);
            m_vertices.push_back(vertex);
        }
    }
    // Too few rings or columns for a quad: the vertices stay, and draw skips the tube for want of
    // indices.
    if (built.indices() == 0)
        return;
    const std::uint32_t c = static_cast<std::uint32_t>(cols);
    m_indices.reserve(built.indices(), what);
    for (std::uint32_t i = 0; i + 1 < static_cast<std::uint32_t>(rows); ++i)
        for (std::uint32_t j = 0; j < c; ++j) {
            // Vertices lie ring by ring, so column j of ring i is at i * c + j. The remainder
            // closes the ring: with 64 columns the last quad of the first band is 63, 127, 64, 0,
            // its corners in order round the edge.
            const std::uint32_t next = (j + 1) % c;
            m_indices.push_back(i * c + j);
            m_indices.push_back((i + 1) * c + j);
            m_indices.push_back((i + 1) * c + next);
            m_indices.push_back(i * c + next);
        }
}

void TunnelEffect::release()
{
    m_texture = nullptr;
    m_vertices.clear();
    m_indices.clear();
    m_rows = 0;
    m_cols = 0;
}

void TunnelEffect::describeLowered(std::vector<std::string>& lowered) const
{
    const Frame::GridSize tube = fitTube(*this);
    if (tube.stride > 1)
        lowered.push_back("every " + Frame::ordinal(tube.stride) + " ring and column built (" +
                          std::to_string(tube.rows) + " rings of " + std::to_string(tube.cols) + " vertices)");
}

// The test for an empty tube also guards the divisions by rows and cols below. z and colour stay
// as init wrote them.
void TunnelEffect::animate(float t)
{
    if (m_vertices.empty())
        return;
    const float speed = Frame::readFloat(*this, "Speed", t);
    for (int i = 0; i < 4; ++i)
        m_params[i] = Frame::readFloat(*this, kParamNames[i], t) * speed;
    m_params[4] = Frame::readFloat(*this, kParamNames[4], t);
    m_params[5] = Frame::readFloat(*this, kParamNames[5], t);
    const float fx = Frame::readFloat(*this, "Frequency X", t);
    const float fy = Frame::readFloat(*this, "Frequency Y", t);
    const float la = Frame::readFloat(*this, "Linear Amplitude", t);
    const float ls = Frame::readFloat(*this, "Linear Speed", t);
    const float cs = Frame::readFloat(*this, "Circular Speed", t);
    const float cf = Frame::readFloat(*this, "Circular Frequency", t);
    const float ca = Frame::readFloat(*this, "Circular Amplitude", t);
    const float p1 = m_params[0], p2 = m_params[1], p3 = m_params[2], p4 = m_params[3];
    const float p5 = m_params[4], p6 = m_params[5];

    // The sizes init built; the variables may say otherwise by now.
    const std::int32_t rows = m_rows;
    const std::int32_t cols = m_cols;
    const float phi = t * ls;
    // A sine's slope is its amplitude times its frequency; a1 and a2 are those factors for the
    // normals below.
    const float a1 = fx * la;
    const float a2 = fy * la;
    // With 64 rings each ring is turned 11.25 degrees further than the one before it.
    const float ringTurn = kFourPi / static_cast<float>(rows);
    const float tc = std::cos(t * 0.125f);
    // The square keeps the twist of the first ring between 0 and a full turn: 2 pi at t = 0, none
    // at t = 4 pi, and 2 pi again at t = 8 pi.
    const float tau0 = Frame::kTwoPi * (tc * tc);
    const float timeWave = t * cs;
    Vertex* const vertices = m_vertices.data();
    // Columns outside, rings inside: the sines that depend on u alone are taken once a column, and
    // stepping the pointer by cols reaches the same column of the next ring.
    for (std::int32_t i = 0; i < cols; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(cols);
        const float theta = Frame::kTwoPi * (p3 + u);
        const float su = std::sin(theta);
        const float wu = std::sin(Frame::kTwoPi * u * fx);
        const float waveU = wu + phi + p1;
        const float sinU = std::sin(waveU);
        const float cosU = std::cos(waveU);
        float tau = tau0;
        Vertex* vertex = vertices + i;
        for (std::int32_t j = 0; j < rows; ++j, vertex += cols) {
            const float v = static_cast<float>(j) / static_cast<float>(rows);
            const float w = p4 + v;
            // The distance from the point where su and w are both 0; the circular wave spreads
            // around that point.
            const float h = std::sqrt(su * su + w * w);
            const float psi = h * cf + timeWave;
            const float cosRing = std::cos(theta + tau);
            const float sinRing = std::sin(theta + tau);
            const float waveV = v * fy + phi + p2;
            const float sinPsi = std::sin(psi);
            const float cosPsi = std::cos(psi);
            // With both amplitudes at 0.5, rho stays within 1.5 either way, which keeps the radius
            // below between 7 and 13.
            const float rho = ca * sinPsi + la * (sinU + std::sin(waveV));
            Math::Vector3 n(0.0f, 0.0f, 1.0f);
            // On the axis of the ripple its slope has no direction.
            if (h != 0.0f) {
                // The chain rule: h grows with su by su / h and with w by w / h, so kappa times
                // each is the circular wave's share of the slope. The linear waves add their own
                // cosines, scaled by a1 and a2.
                const float kappa = cf * ca / h;
                const float nx = kappa * su * cosPsi + a1 * cosU;
                const float ny = kappa * w * cosPsi + a2 * std::cos(waveV);
                n = Math::Vector3(-0.2f * nx, -0.2f * ny, 1.0f).normalize();
            }
            const float radius = 10.0f - 2.0f * rho;
            vertex->position.x = radius * cosRing;
            vertex->position.y = radius * sinRing;
            // A turn about z keeps the unit length, so the normal is not normalised again.
            vertex->normal =
                Math::Vector3(n.x * cosRing + n.y * sinRing, -n.x * sinRing + n.y * cosRing, n.z);
            // The same base as in init; Param 5 and Param 6 slide the texture around and along the
            // tube.
            vertex->texCoord = Math::Vector2(u + p5, v + 0.5f + p6);
            tau += ringTurn;
        }
    }
}

void TunnelEffect::draw(Rend::Renderer& renderer, float t)
{
    if (!m_texture || m_vertices.empty() || m_indices.empty())
        return;
    const float length = Frame::readFloat(*this, "Length", 0.0f);
    const Math::Vector2 position = Frame::readVector2(*this, "Position", t);
    const float z = Frame::readFloat(*this, "Z Position", t);
    const float rotation = Frame::readFloat(*this, "Rotation", t);
    const std::int32_t mode = getDrawMode();

    // Covers the enable flags only; the client arrays and the matrices are put back separately at
    // the end.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    // Depth writes and the function stay as set: stored tracks draw later
    // effects with them.
    if (mode != kAdditive) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The far plane lies a tenth beyond the length, 110 for 100, so that from z = 0 the last ring
    // is still inside it.
    gluPerspective(45.0, static_cast<double>(1.3333334f), 0.1,
                   static_cast<double>(length * 1.1f));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const double x = static_cast<double>(position.x);
    const double y = static_cast<double>(position.y);
    // The target moves with the eye, so the view stays along +z wherever the position goes. The
    // rotation below turns the tube about its own origin, not about the eye.
    gluLookAt(x, y, static_cast<double>(z), x, y, static_cast<double>(z + 1.0f), 0.0, 1.0, 0.0);
    glRotatef(rotation, 0.0f, 1.0f, 0.0f);

    // With a buffer bound, OpenGL would take the pointers below as offsets into it. They are
    // addresses inside m_vertices, which must not change until glDrawElements has returned.
    Frame::unbindBuffers();
    const auto* base = reinterpret_cast<const unsigned char*>(m_vertices.data());
    constexpr GLsizei kStride = sizeof(Vertex);
    glVertexPointer(3, GL_FLOAT, kStride, base + offsetof(Vertex, position));
    glNormalPointer(GL_FLOAT, kStride, base + offsetof(Vertex, normal));
    glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(Vertex, texCoord));
    glColorPointer(4, GL_FLOAT, kStride, base + offsetof(Vertex, colour));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    // One draw whatever the mode, as stored tracks show the tunnel.
    beginBlend(mode);
    renderer.bindTexture(0, m_texture);
    glDrawElements(GL_QUADS, static_cast<GLsizei>(m_indices.size()), GL_UNSIGNED_INT,
                   m_indices.data());
    renderer.unbindTexture(0, nullptr);
    endBlend(mode);

    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    Frame::popMatrices();
    glPopAttrib();
}

// draw shows nothing without a texture, so it is the one variable named here.
std::vector<Need> TunnelEffect::needs() const
{
    return {Need::variable("Texture")};
}

}
