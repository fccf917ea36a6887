#include "efx/geometry/KnifeExplosionEffect.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace EFX {

namespace {

// -1 + 2q for the next q of the shared sequence, in [-3, 1).
float spread()
{
    return -1.0f + 2.0f * Math::nextRandom();
}

}

KnifeExplosionEffect::KnifeExplosionEffect()
{
    Frame::openDrawMode(*this);
    Frame::declareTexture(*this);
    Frame::declare<Core::Vector2Variable>(*this, "Position", "position")
        .setValue(Math::Vector2(0.5f, 0.5f));
    Frame::declare<Core::Vector4Variable>(*this, "Color", "RGBA color")
        .setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    Frame::declare<Core::FloatVariable>(*this, "Explode", "explode state").setValue(0.0f);
    Frame::declare<Core::FloatVariable>(*this, "Angle", "rotation angle").setValue(0.0f);
    auto& gravity = Frame::declare<Core::FloatVariable>(*this, "Gravity", "gravity factor");
    gravity.setConstant(true);
    gravity.setValue(1.0f);
    auto& knives = Frame::declare<Core::IntegerVariable>(*this, "Knives", "number of slices");
    knives.setReinitOnChange(true);
    knives.setConstant(true);
    knives.setValue(8);
    auto& randomness = Frame::declare<Core::FloatVariable>(*this, "Randomness", "randomness");
    randomness.setReinitOnChange(true);
    randomness.setConstant(true);
    randomness.setValue(0.1f);
    auto& outline = Frame::declare<Core::FloatVariable>(*this, "Outline", "polygon outline");
    outline.setValue(2.0f);
    outline.setReinitOnChange(false);
}

KnifeExplosionEffect::Plan KnifeExplosionEffect::plan() const
{
    Plan plan;
    if (!Frame::findTexture(*this, "Texture"))
        return plan;
    const std::int32_t knives = Frame::boundedSize(Frame::readInteger(*this, "Knives", 0.0f), kMaxKnives);
    plan.pieces = 1;
    for (std::int32_t i = 0; i < knives && plan.pieces < kMaxPieces; ++i)
        plan.pieces *= 2;
    plan.vertices = 4 * plan.pieces;
    return plan;
}

std::uint64_t KnifeExplosionEffect::Plan::bytes() const
{
    return Core::ChargedArray<Piece>::bytesFor(pieces) + Core::ChargedArray<PieceVertex>::bytesFor(vertices);
}

std::uint64_t KnifeExplosionEffect::chargedBytes() const
{
    return plan().bytes();
}

void KnifeExplosionEffect::init()
{
    m_pieces.clear();
    m_vertices.clear();
    m_texture = Frame::findTexture(*this, "Texture");
    initDrawMode();
    if (!m_texture)
        return;
    const Plan built = plan();
    Frame::checkRoom(*this, built.bytes());
    const float randomness = Frame::readFloat(*this, "Randomness", 0.0f);
    const std::int32_t knives =
        Frame::boundedSize(Frame::readInteger(*this, "Knives", 0.0f), kMaxKnives);

    const std::string what = chargeName();
    m_pieces.reserve(built.pieces, what);
    m_vertices.reserve(built.vertices, what);
    for (const PieceVertex& corner : {
             PieceVertex{Math::Vector3(0.5f, 0.5f, -5.0f), Math::Vector2(1.0f, 1.0f)},
             PieceVertex{Math::Vector3(-0.5f, 0.5f, -5.0f), Math::Vector2(0.0f, 1.0f)},
             PieceVertex{Math::Vector3(-0.5f, -0.5f, -5.0f), Math::Vector2(0.0f, 0.0f)},
             PieceVertex{Math::Vector3(0.5f, -0.5f, -5.0f), Math::Vector2(1.0f, 0.0f)},
         })
        m_vertices.push_back(corner);
    Piece square;
    square.count = 4;
    m_pieces.push_back(square);

    for (std::int32_t i = 0; i < knives && m_pieces.size() <= kMaxPieces / 2; ++i) {
        const float q1 = Math::nextRandom();
        const float q2 = Math::nextRandom();
        Math::Vector3 a, b;
        if (i % 2 == 1) {
            a = Math::Vector3(-0.6f, Math::lerp(-0.5f, 0.5f, q1), -5.0f);
            b = Math::Vector3(0.6f, Math::lerp(-0.5f, 0.5f, q2), -5.0f);
        } else {
            a = Math::Vector3(Math::lerp(-0.5f, 0.5f, q1), -0.6f, -5.0f);
            b = Math::Vector3(Math::lerp(-0.5f, 0.5f, q2), 0.6f, -5.0f);
        }
        const Math::Vector3 m = (a + b) * 0.5f + Math::Vector3(0.0f, 0.0f, -5.0f);
        const Math::Vector3 normal = (b - a).cross(m - a).normalize();
        cutWithin(Math::Plane(normal, -normal.dot(a)), built.vertices);
    }

    for (Piece& piece : m_pieces) {
        const Vertices corners = verticesOf(piece);
        Math::Vector3 sum(0.0f, 0.0f, 0.0f);
        for (const PieceVertex& vertex : corners)
            sum += vertex.position;
        const float count = static_cast<float>(corners.size());
        piece.center = Math::Vector3(sum.x / count, sum.y / count, sum.z / count);
        piece.center.x += spread() * randomness;
        piece.center.y += spread() * randomness;
        const float az = spread();
        const float ay = spread();
        const float ax = spread();
        piece.axis = Math::Vector3(ax, ay, az).normalize();
        const float sz = spread();
        const float sy = spread();
        const float sx = spread();
        piece.spin = Math::Vector3(sx, sy, sz) * 360.0f;
        piece.plane.set(corners[0].position, corners[1].position, corners.back().position);
    }
}

void KnifeExplosionEffect::describeLowered(std::vector<std::string>& lowered) const
{
    const std::int32_t knives = Frame::readInteger(*this, "Knives", 0.0f);
    if (knives > kMaxKnives)
        lowered.push_back("at most " + std::to_string(kMaxKnives) + " knives, not " + std::to_string(knives));
    // Alternate knives across and down make some (k / 2 + 1)^2 pieces.
    const std::int64_t pieces = (std::int64_t(std::min(knives, kMaxKnives)) / 2 + 1);
    if (pieces * pieces > static_cast<std::int64_t>(kMaxPieces / 2))
        lowered.push_back("the knives stop at " + std::to_string(kMaxPieces / 2) +
                          " pieces, which still make up the whole picture");
}

void KnifeExplosionEffect::release()
{
    m_texture = nullptr;
    m_pieces.clear();
    m_vertices.clear();
}

int KnifeExplosionEffect::classify(float distance, float epsilon)
{
    if (std::fabs(distance) < epsilon)
        return 0;
    return distance < 0.0f ? 1 : 2;
}

void KnifeExplosionEffect::cut(const Math::Plane& plane)
{
    cutWithin(plane, std::numeric_limits<std::size_t>::max());
}

void KnifeExplosionEffect::cutWithin(const Math::Plane& plane, std::size_t mostVertices)
{
    slice(plane, mostVertices);
    std::reverse(m_pieces.begin(), m_pieces.end());
}

bool KnifeExplosionEffect::split(const Piece& piece, const Math::Plane& plane)
{
    if (piece.count == 0)
        return false;
    std::vector<PieceVertex> negative;
    std::vector<PieceVertex> positive;
    halve(verticesOf(piece), plane, negative, positive);
    const bool made = negative.size() > 2 || positive.size() > 2;
    for (const std::vector<PieceVertex>* half : {&negative, &positive}) {
        if (half->size() <= 2)
            continue;
        Piece put;
        put.first = static_cast<std::uint32_t>(m_vertices.size());
        put.count = static_cast<std::uint32_t>(half->size());
        for (const PieceVertex& vertex : *half)
            m_vertices.push_back(vertex);
        m_pieces.insert(m_pieces.begin(), {put});
    }
    return made;
}

void KnifeExplosionEffect::halve(Vertices piece, const Math::Plane& plane, std::vector<PieceVertex>& negative,
                                 std::vector<PieceVertex>& positive)
{
    const Math::Vector3 normal = plane.normal();
    const PieceVertex* prev = &piece.back();
    int prevSide = classify(plane.distance(prev->position));
    for (const PieceVertex& cur : piece) {
        const int side = classify(plane.distance(cur.position));
        if (side != prevSide && side != 0 && prevSide != 0) {
            const Math::Vector3 edge = cur.position - prev->position;
            const float k = -plane.distance(prev->position) / normal.dot(edge);
            const PieceVertex crossing{prev->position + edge * k,
                                       prev->texCoord + (cur.texCoord - prev->texCoord) * k};
            negative.push_back(crossing);
            positive.push_back(crossing);
        }
        if (side != 2)
            negative.push_back(cur);
        if (side != 1)
            positive.push_back(cur);
        prev = &cur;
        prevSide = side;
    }
}

bool KnifeExplosionEffect::keepsWhole(Vertices piece, const Math::Plane& plane)
{
    bool behind = false;
    bool front = false;
    int on = 0;
    for (const PieceVertex& vertex : piece) {
        switch (classify(plane.distance(vertex.position))) {
        case 0:
            ++on;
            break;
        case 1:
            behind = true;
            break;
        default:
            front = true;
            break;
        }
    }
    // One side only, so no crossing, and at most two vertices on the plane:
    // the other half is too small to keep.
    return behind != front && on <= 2;
}

void KnifeExplosionEffect::slice(const Math::Plane& plane, std::size_t mostVertices)
{
    // Built aside and copied back within the room the lists have.
    std::vector<Piece> pieces;
    std::vector<PieceVertex> vertices;
    pieces.reserve(2 * m_pieces.size());
    std::size_t total = 0;
    for (const Piece& piece : m_pieces)
        total += piece.count;
    vertices.reserve(total);
    const auto put = [&pieces, &vertices](const PieceVertex* first, std::size_t count) {
        Piece made;
        made.first = static_cast<std::uint32_t>(vertices.size());
        made.count = static_cast<std::uint32_t>(count);
        vertices.insert(vertices.end(), first, first + count);
        pieces.push_back(made);
    };
    std::vector<PieceVertex> halves[2];
    for (const Piece& piece : m_pieces) {
        const Vertices corners = verticesOf(piece);
        bool whole = keepsWhole(corners, plane);
        if (!whole) {
            halves[0].clear();
            halves[1].clear();
            halve(corners, plane, halves[0], halves[1]);
            std::size_t kept = 0;
            for (const std::vector<PieceVertex>& half : halves)
                kept += half.size() > 2 ? half.size() : 0;
            whole = total - corners.size() + kept > mostVertices;
            if (!whole)
                total = total - corners.size() + kept;
        }
        // What split would make of a piece the plane misses: a new piece of
        // the same vertices.
        if (whole) {
            put(corners.begin(), corners.size());
            continue;
        }
        for (const std::vector<PieceVertex>& half : halves)
            if (half.size() > 2)
                put(half.data(), half.size());
    }
    m_pieces.clearKeepingRoom();
    for (const Piece& piece : pieces)
        m_pieces.push_back(piece);
    m_vertices.clearKeepingRoom();
    for (const PieceVertex& vertex : vertices)
        m_vertices.push_back(vertex);
}

void KnifeExplosionEffect::drawPieces(const Math::Vector4& colour, float explode, float gravity,
                                      float outline) const
{
    for (const Piece& piece : m_pieces) {
        glPushMatrix();
        Math::Vector3 p = piece.center + piece.axis * explode;
        p.y += explode * gravity;
        glTranslatef(p.x, p.y, p.z);
        glRotatef(explode * piece.spin.x, 1.0f, 0.0f, 0.0f);
        glRotatef(explode * piece.spin.y, 0.0f, 1.0f, 0.0f);
        glRotatef(explode * piece.spin.z, 0.0f, 0.0f, 1.0f);
        glTranslatef(-piece.center.x, -piece.center.y, -piece.center.z);
        glBegin(GL_POLYGON);
        glColor4fv(&colour.x);
        glNormal3f(piece.plane.a, piece.plane.b, piece.plane.c);
        const Vertices corners = verticesOf(piece);
        for (const PieceVertex& vertex : corners) {
            glTexCoord2fv(&vertex.texCoord.x);
            glVertex3fv(&vertex.position.x);
        }
        glEnd();
        if (outline > 0.5f) {
            glBegin(GL_LINE_LOOP);
            glColor4f(1.0f, 1.0f, 1.0f, colour.w);
            for (const PieceVertex& vertex : corners) {
                glTexCoord2fv(&vertex.texCoord.x);
                glVertex3fv(&vertex.position.x);
            }
            glEnd();
        }
        glPopMatrix();
    }
}

void KnifeExplosionEffect::draw(Rend::Renderer& renderer, float t)
{
    if (m_pieces.empty())
        return;
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    const Math::Vector2 position = Frame::readVector2(*this, "Position", t);
    const float explode = Frame::readFloat(*this, "Explode", t);
    const float angle = Frame::readFloat(*this, "Angle", t);
    const float gravity = Frame::readFloat(*this, "Gravity", t);
    const float outlineValue = Frame::readFloat(*this, "Outline", t);
    const float outline = outlineValue > 0.0f ? outlineValue : 0.0f;

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    Frame::pushOrtho(0.0, 1.0, 1.0, 0.0, 1.0, 10.0);
    glTranslatef(position.x, position.y, 0.0f);
    glTranslatef(0.0f, 0.0f, -5.0f);
    glRotatef(angle, 0.0f, 1.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, 5.0f);

    const std::int32_t mode = getDrawMode();
    beginBlend(mode);
    if (m_texture)
        Frame::bindTexture(renderer, m_texture, Frame::Wrap::Repeat);
    if (outline > 0.5f) {
        glLineWidth(outline);
        glEnable(GL_LINE_SMOOTH);
    }
    drawPasses(mode, [&] { drawPieces(colour, explode, gravity, outline); });
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    if (m_texture)
        renderer.unbindTexture(0, nullptr);
    endBlend(mode);
    Frame::popMatrices();
    // Fixed values, not the ones found before: stored tracks draw what
    // follows with them.
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

std::vector<Need> KnifeExplosionEffect::needs() const
{
    return {Need::variable("Texture")};
}

}
