#include "efx/geometry/KnifeExplosionEffect.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"
#include "math/Random.h"
#include "math/Scalar.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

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

void KnifeExplosionEffect::init()
{
    m_pieces.clear();
    m_texture = Frame::findTexture(*this, "Texture");
    initDrawMode();
    if (!m_texture)
        return;
    const float randomness = Frame::readFloat(*this, "Randomness", 0.0f);
    const std::int32_t knives =
        Frame::boundedSize(Frame::readInteger(*this, "Knives", 0.0f), kMaxKnives);

    Piece square;
    square.vertices = {
        {Math::Vector3(0.5f, 0.5f, -5.0f), Math::Vector2(1.0f, 1.0f)},
        {Math::Vector3(-0.5f, 0.5f, -5.0f), Math::Vector2(0.0f, 1.0f)},
        {Math::Vector3(-0.5f, -0.5f, -5.0f), Math::Vector2(0.0f, 0.0f)},
        {Math::Vector3(0.5f, -0.5f, -5.0f), Math::Vector2(1.0f, 0.0f)},
    };
    m_pieces.push_back(std::move(square));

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
        cut(Math::Plane(normal, -normal.dot(a)));
    }

    for (Piece& piece : m_pieces) {
        Math::Vector3 sum(0.0f, 0.0f, 0.0f);
        for (const PieceVertex& vertex : piece.vertices)
            sum += vertex.position;
        const float count = static_cast<float>(piece.vertices.size());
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
        piece.plane.set(piece.vertices[0].position, piece.vertices[1].position,
                        piece.vertices.back().position);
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
}

int KnifeExplosionEffect::classify(float distance, float epsilon)
{
    if (std::fabs(distance) < epsilon)
        return 0;
    return distance < 0.0f ? 1 : 2;
}

void KnifeExplosionEffect::cut(const Math::Plane& plane)
{
    slice(plane);
    m_pieces.reverse();
}

bool KnifeExplosionEffect::split(const Piece& piece, const Math::Plane& plane)
{
    if (piece.vertices.empty())
        return false;
    std::vector<PieceVertex> negative;
    std::vector<PieceVertex> positive;
    halve(piece, plane, negative, positive);
    const bool made = negative.size() > 2 || positive.size() > 2;
    if (negative.size() > 2) {
        Piece half;
        half.vertices = std::move(negative);
        m_pieces.push_front(std::move(half));
    }
    if (positive.size() > 2) {
        Piece half;
        half.vertices = std::move(positive);
        m_pieces.push_front(std::move(half));
    }
    return made;
}

void KnifeExplosionEffect::halve(const Piece& piece, const Math::Plane& plane,
                                 std::vector<PieceVertex>& negative, std::vector<PieceVertex>& positive)
{
    const Math::Vector3 normal = plane.normal();
    const PieceVertex* prev = &piece.vertices.back();
    int prevSide = classify(plane.distance(prev->position));
    for (const PieceVertex& cur : piece.vertices) {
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

bool KnifeExplosionEffect::keepsWhole(const Piece& piece, const Math::Plane& plane)
{
    bool behind = false;
    bool front = false;
    int on = 0;
    for (const PieceVertex& vertex : piece.vertices) {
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

void KnifeExplosionEffect::slice(const Math::Plane& plane)
{
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        if (keepsWhole(*it, plane)) {
            // What split would make of it: a new piece of the same vertices.
            Piece whole;
            whole.vertices = std::move(it->vertices);
            *it = std::move(whole);
            ++it;
            continue;
        }
        std::vector<PieceVertex> halves[2];
        halve(*it, plane, halves[0], halves[1]);
        for (std::vector<PieceVertex>& half : halves) {
            if (half.size() > 2) {
                Piece piece;
                piece.vertices = std::move(half);
                m_pieces.insert(it, std::move(piece));
            }
        }
        it = m_pieces.erase(it);
    }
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
        for (const PieceVertex& vertex : piece.vertices) {
            glTexCoord2fv(&vertex.texCoord.x);
            glVertex3fv(&vertex.position.x);
        }
        glEnd();
        if (outline > 0.5f) {
            glBegin(GL_LINE_LOOP);
            glColor4f(1.0f, 1.0f, 1.0f, colour.w);
            for (const PieceVertex& vertex : piece.vertices) {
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

}
