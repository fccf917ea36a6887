/*
 * Turns billboards, ribbons, outlines, light shafts, terrain and particles into fixed-function
 * OpenGL draws. Ribbons, outlines, shafts and terrain are read straight from the node's vectors as
 * client arrays, so buffer objects are unbound first. Sprites and particle styles go through
 * VertexBatches, which maps the renderer's vertex buffer, fills it and draws batch by batch. Its
 * destructor draws what is left, so it must end before the material is restored or the point and
 * line state is reset. Particles with a mesh draw that mesh once per record instead.
 */
#include "sg/NodeDrawing.h"

#include "sg/DrawingSupport.h"
#include "sg/SceneDrawing.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/ParticleMesh.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SplineOutline.h"
#include "sg/nodes/Terrain.h"
#include "sg/particles/Particles.h"
#include "rend/BufferObject.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace SG {

namespace {

// Texture coordinates of the corners +right+up, -right+up, -right-up, +right-up.
constexpr float kQuadTexCoords[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};

// Client arrays read from memory only while no buffer object is bound.
void unbindBuffers()
{
    // GLEW leaves these entry points null where the extension is missing, so they may be called
    // only behind this test.
    if (GLEW_ARB_vertex_buffer_object) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
}

// Shared by all batches but read once, in the VertexBatches constructor, so a change takes effect
// with the next object and not in the middle of a draw.
std::size_t s_batchLimit = Rend::Renderer::kMaxVertices;

// The renderer's 48-byte vertex.
struct BufferVertex {
    // The field order is the memory layout sent to the renderer: 12 bytes of position, 12 of
    // normal, 8 of texture coordinates and 16 of colour make 48. The assertion below checks the
    // sum only, so reordering fields would still compile.
    Math::Vector3 position;
    Math::Vector3 normal;
    float u = 0.0f;
    float v = 0.0f;
    Math::Vector4 colour{1, 1, 1, 1};
};
static_assert(sizeof(BufferVertex) == Rend::Renderer::kVertexSize);

// Writes vertices into the renderer's buffer and draws them in batches of
// whole primitives within the batch limit. A strip repeats its last vertex
// at the start of the next batch, so it continues unbroken; a loop that
// needs more than one batch is drawn as a strip closed by its first vertex.
class VertexBatches {
public:
    // group: vertices per primitive (1 points and strips, 2 lines, 4 quads).
    VertexBatches(Rend::Renderer& renderer, GLenum type, std::size_t total, std::size_t group)
        : m_renderer(renderer), m_type(type)
    {
        const bool strip = type == GL_LINE_STRIP || type == GL_LINE_LOOP;
        // A later strip batch opens with a repeated vertex, so it needs room for at least two to
        // make any progress; other types need one whole primitive.
        const std::size_t limit = std::max<std::size_t>(s_batchLimit, strip ? 2 : group);
        // Rounded down to whole groups so that no primitive is split: a limit of 10 with quads
        // gives 10 - 10 % 4 = 8, two quads a batch. A total of 0 gives capacity 0, which makes add
        // and addGroup return without touching the buffer.
        m_capacity = std::min(total, limit - limit % group);
        // Decided from the announced total, before any vertex arrives, because the type cannot
        // change once a batch is out. With a limit of 4, a loop of six added vertices goes out as
        // v0 v1 v2 v3, then v3 v4 v5 v0.
        if (type == GL_LINE_LOOP && total > m_capacity) {
            m_type = GL_LINE_STRIP;
            m_closeLoop = true;
        }
        m_strip = strip;
    }
    // A copy would share the mapped pointer, and both destructors would then unmap and draw the
    // same batch.
    VertexBatches(const VertexBatches&) = delete;
    VertexBatches& operator=(const VertexBatches&) = delete;
    ~VertexBatches() { finish(); }

    // Maps the buffer lazily, on the first vertex of a batch, and draws as soon as the batch is
    // full. A strip that ends exactly on a batch boundary therefore leaves no extra batch holding
    // only the repeated vertex.
    void add(const BufferVertex& vertex)
    {
        if (m_failed || m_capacity == 0)
            return;
        // A batch can still be mapped and full here after addGroup, which cannot draw it because
        // the caller has yet to write the last group.
        if (m_out && m_count == m_capacity)
            flush();
        if (!m_out && !begin())
            return;
        if (m_closeLoop && !m_haveFirst) {
            m_first = vertex;
            m_haveFirst = true;
        }
        // The vertex goes into mapped memory that is gone after flush, so strips keep their own
        // copy for the start of the next batch.
        m_out[m_count++] = vertex;
        if (m_strip)
            m_last = vertex;
        if (m_count == m_capacity)
            flush();
    }

    // Room for one whole primitive of `group` vertices, which the caller
    // fills before the next call; null once drawing failed. Only for
    // primitives that are not strips: their batches hold whole groups, so
    // the room never runs past the batch.
    BufferVertex* addGroup(std::size_t group)
    {
        // With capacity 8, groups start at 0 and 4; the third finds 8 + 4 > 8, so the full batch
        // is drawn and the group starts at 0 of a new one.
        if (m_out && m_count + group > m_capacity)
            flush();
        if (m_failed || m_capacity == 0)
            return nullptr;
        if (!m_out && !begin())
            return nullptr;
        BufferVertex* room = m_out + m_count;
        // Counted before the caller has written anything, so all the vertices of the group must be
        // filled in or stale memory gets drawn.
        m_count += group;
        return room;
    }

    void finish()
    {
        if (m_closeLoop && m_written > 0) {
            m_closeLoop = false;
            add(m_first);
        }
        // m_out is non-null only while a batch is mapped, so nothing happens here if add has
        // already drawn a last batch that came out full.
        if (m_out)
            flush();
    }

private:
    bool begin()
    {
        Rend::BufferObject* buffer = m_renderer.getVertexBuffer();
        // The order matters: room is reserved first, the buffer is fetched after that, and it is
        // bound only if there is one. A failure at any step sets m_failed, which makes every later
        // add and addGroup a no-op; batches already drawn stay drawn.
        if (!m_renderer.reserveVertexBuffer(m_capacity) || !(buffer = m_renderer.getVertexBuffer()) ||
            !buffer->bind()) {
            m_failed = true;
            return false;
        }
        m_out = static_cast<BufferVertex*>(buffer->map(1));
        // The buffer was bound above, so this way out has to unbind it again.
        if (!m_out) {
            buffer->unbind();
            m_failed = true;
            return false;
        }
        m_count = 0;
        // m_written above 0 means an earlier batch was flushed. The repeated vertex takes one
        // place, so with capacity 4 the first batch holds four new vertices and later ones three.
        if (m_strip && m_written > 0)
            m_out[m_count++] = m_last;
        return true;
    }

    void flush()
    {
        Rend::BufferObject* buffer = m_renderer.getVertexBuffer();
        // The buffer must be unmapped before the draw, since OpenGL does not draw from a mapped
        // buffer. When unmapping reports failure the contents cannot be relied on, so this batch
        // is dropped and the next one starts normally.
        const bool unmapped = buffer->unmap();
        buffer->unbind();
        m_out = nullptr;
        // Includes repeated strip vertices, so it is not the number added; it is only ever
        // compared with 0.
        m_written += m_count;
        if (unmapped && m_count > 0) {
            m_renderer.setVertexCount(m_count);
            m_renderer.drawVertexBuffer(m_type);
        }
        m_count = 0;
    }

    Rend::Renderer& m_renderer;
    // May differ from the type passed in: a loop that needs several batches becomes GL_LINE_STRIP.
    GLenum m_type;
    std::size_t m_capacity = 0;
    // Vertices in the current batch, which is also the index of the next free place in m_out.
    std::size_t m_count = 0;
    std::size_t m_written = 0;
    BufferVertex* m_out = nullptr;
    BufferVertex m_first;
    bool m_haveFirst = false;
    BufferVertex m_last;
    bool m_strip = false;
    bool m_closeLoop = false;
    bool m_failed = false;
};

// The corners of a camera-facing quad in the texture order.
void addQuad(VertexBatches& batches, const Math::Vector3& centre, const ViewAxes& axes, float half,
             const Math::Vector4& colour)
{
    // Null means the buffer could not be prepared; the quad is then left out and the caller
    // carries on.
    BufferVertex* out = batches.addGroup(4);
    if (!out)
        return;
    // Half the side along each axis: with unit axes and half 2 the corners lie at plus and minus
    // 2, a quad 4 wide.
    const Math::Vector3 r = axes.right * half;
    const Math::Vector3 u = axes.up * half;
    const Math::Vector3 corners[4] = {centre + r + u, centre - r + u, centre - r - u, centre + r - u};
    for (int i = 0; i < 4; ++i)
        out[i] = {corners[i], axes.normal, kQuadTexCoords[i][0], kQuadTexCoords[i][1], colour};
}

void vertex(const Math::Vector3& p)
{
    glVertex3f(p.x, p.y, p.z);
}

}

void drawBillboard(Rend::Renderer& renderer, const Billboard& billboard)
{
    renderer.addBillboardCount(1);
    renderer.addPrimitiveCount(2);
    const UnlitScope unlit(renderer, billboard);
    // White before the material, whose colour state may set its own: the
    // colour left current by earlier drawing (a glow's) is not the billboard's.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    const Core::Ref<Rend::Shader>& material = billboard.getMaterial();
    if (material)
        material->apply(renderer);
    const ViewAxes axes = viewAxes();
    const std::int32_t mode = billboard.getMode();
    // The size is applied on both sides of the origin, so a size of 3 makes a quad 6 wide.
    Math::Vector3 right = axes.right * billboard.getSize().x;
    Math::Vector3 up = (mode >= 3 && mode <= 5 ? Math::Vector3(0, 1, 0) : axes.up) * billboard.getSize().y;
    // The quad collapses to a point and covers nothing, yet the material is still applied and the
    // counters above have already risen.
    if (mode < 0 || mode > 5)
        right = up = Math::Vector3(0, 0, 0);
    // Must stay in the order of kQuadTexCoords, which is indexed with the same i below.
    const Math::Vector3 corners[4] = {right + up, up - right, -right - up, right - up};
    glBegin(GL_QUADS);
    glNormal3f(axes.normal.x, axes.normal.y, axes.normal.z);
    // glVertex takes the texture coordinate current at that moment, so the coordinate has to be
    // set before its corner.
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(kQuadTexCoords[i][0], kQuadTexCoords[i][1]);
        vertex(corners[i]);
    }
    glEnd();
    if (material)
        material->restore(renderer);
}

void drawRibbon(Rend::Renderer& renderer, const Ribbon& ribbon)
{
    const Core::Ref<Rend::Shader> material = ribbon.getShader();
    const auto& positions = ribbon.getPositions();
    const auto& indices = ribbon.getIndices();
    if (!material || positions.empty() || ribbon.getNormals().empty() || indices.empty())
        return;
    // Counted after the early return, so a ribbon that is not drawn leaves the counters alone.
    renderer.addNodeCount(1);
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(indices.size() / 3));
    const UnlitScope unlit(renderer, ribbon);
    material->apply(renderer);
    unbindBuffers();
    // These calls only store pointers into the node's vectors; the data is read during
    // glDrawElements, so the vectors must not change before it.
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), positions.data());
    glNormalPointer(GL_FLOAT, sizeof(Math::Vector3), ribbon.getNormals().data());
    glTexCoordPointer(2, GL_FLOAT, sizeof(Math::Vector2), ribbon.getTexCoords().data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    // The arrays are switched off again so that later draws do not read through pointers into this
    // ribbon.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    material->restore(renderer);
}

void drawSplineOutline(Rend::Renderer& renderer, const SplineOutline& outline)
{
    const Core::Ref<Rend::Shader>& material = outline.getMaterial();
    const auto& vertices = outline.getLineVertices();
    if (!material || vertices.empty())
        return;
    const UnlitScope unlit(renderer, outline);
    renderer.addNodeCount(1);
    // Caps the draw at the vertices that exist: a line count asking for 10 with 8 stored draws 8.
    const auto count = std::min<std::size_t>(outline.getLineVertexCount(), vertices.size());
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(2.5f);
    material->apply(renderer);
    unbindBuffers();
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), vertices.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(count));
    // Adds vertices, not lines: 10 vertices draw five lines and add 10.
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(count));
    glDisableClientState(GL_VERTEX_ARRAY);
    material->restore(renderer);
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
}

void drawLightShaft(Rend::Renderer& renderer, const LightShaft& shaft)
{
    const Core::Ref<Rend::Shader> material = shaft.getShader();
    const auto& vertices = shaft.getQuadVertices();
    if (!material || vertices.empty())
        return;
    const UnlitScope unlit(renderer, shaft);
    renderer.addNodeCount(1);
    material->apply(renderer);
    unbindBuffers();
    glVertexPointer(3, GL_FLOAT, sizeof(Math::Vector3), vertices.data());
    // Read at the same index as the vertices, so this list must be at least as long as theirs.
    glTexCoordPointer(2, GL_FLOAT, sizeof(Math::Vector2), shaft.getTexCoords().data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size()));
    // Four vertices make a quad, which counts as two triangles: 8 vertices add 4.
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(vertices.size() / 2));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    material->restore(renderer);
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
}

void drawTerrain(Rend::Renderer& renderer, const Terrain& terrain)
{
    const Core::Ref<Rend::Shader>& material = terrain.getShader();
    const std::vector<Vertex>& vertices = terrain.getVertices();
    const std::vector<std::uint32_t>& indices = terrain.getIndices();
    if (!material || vertices.empty() || indices.empty())
        return;
    const UnlitScope unlit(renderer, terrain);
    renderer.addNodeCount(1);
    unbindBuffers();
    // One interleaved array serves all three pointers: the stride steps from vertex to vertex and
    // offsetof picks the field within it.
    const auto* base = reinterpret_cast<const std::uint8_t*>(vertices.data());
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, position));
    glNormalPointer(GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, normal));
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, texCoord));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    material->apply(renderer);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(indices.size() / 3));
    material->restore(renderer);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void setVertexBatchLimit(std::size_t vertices)
{
    // The floor of 4 lets one whole quad, the largest primitive batched here, fit in a batch: 0
    // becomes 4, and anything above the renderer's cap becomes the cap.
    s_batchLimit = std::clamp<std::size_t>(vertices, 4, Rend::Renderer::kMaxVertices);
}

std::size_t getVertexBatchLimit()
{
    return s_batchLimit;
}

void drawParticleMesh(Rend::Renderer& renderer, const ParticleMesh& node)
{
    const Core::Ref<Rend::Shader> material = node.getShader();
    const auto& positions = node.getPositions();
    if (!material || positions.empty())
        return;
    const UnlitScope unlit(renderer, node);
    const auto& sprites = node.getSprites();
    renderer.addNodeCount(1);
    renderer.addPrimitiveCount(static_cast<std::uint32_t>(2 * sprites.size()));
    material->apply(renderer);
    const ViewAxes axes = viewAxes();
    {
        // The block ends the batches, and so draws the last one, while the material is still
        // applied.
        VertexBatches batches(renderer, GL_QUADS, 4 * sprites.size(), 4);
        // Sprites are indices into the positions and set the drawing order; an index past the end
        // is skipped.
        for (std::uint32_t k : sprites)
            if (k < positions.size())
                addQuad(batches, positions[k], axes, node.getSize(), Math::Vector4(1, 1, 1, 1));
    }
    material->restore(renderer);
}

namespace {

void drawParticleMeshes(Rend::Renderer& renderer, Mesh& mesh, const std::vector<Particle>& records)
{
    // Bound once for all records, since only the matrix changes between them.
    mesh.bindArrays();
    for (const Particle& p : records) {
        renderer.addMeshCount(1);
        renderer.addParticleCount(1);
        glPushMatrix();
        // Translating before scaling keeps the position unscaled: with position 5 and size 2, a
        // mesh point at 1 lands on 2 * 1 + 5 = 7, where the reverse order would give 12.
        glTranslatef(p.position.x, p.position.y, p.position.z);
        glScalef(p.size, p.size, p.size);
        drawPrimitiveGroups(renderer, mesh.getGroups());
        glPopMatrix();
    }
    mesh.unbindArrays();
}

// One draw-flag style: its primitive, vertices per record and the counter's share.
struct ParticleStyle {
    // A mask tested against the draw flags; the loop and strip entry carries two bits, and either
    // one selects it.
    std::uint16_t bit;
    GLenum type;
    std::size_t perRecord;
};

void lineState(float width)
{
    // Smoothing follows the width, so calling with 2 before the draw and 1 after it also turns
    // smoothing on and off.
    glLineWidth(width);
    if (width > 1.0f)
        glEnable(GL_LINE_SMOOTH);
    else
        glDisable(GL_LINE_SMOOTH);
}

void addStyle(VertexBatches& batches, std::uint16_t bit, const Particle& p, const ViewAxes& axes,
              const Math::Vector3& eye)
{
    const Math::Vector3& n = axes.normal;
    switch (bit) {
    case PARTICLES_POINTS:
        batches.add({p.position, n, 1, 0, p.colour});
        break;
    case PARTICLES_LINES:
        batches.add({p.position, n, 1, 0, p.colour});
        batches.add({p.previousPosition, n, 0, 0, p.colour});
        break;
    case PARTICLES_QUADS:
        addQuad(batches, p.position, axes, p.size, p.colour);
        break;
    case PARTICLES_STREAKS: {
        // Points from the particle back to where it was. Being of unit length, it makes the tail
        // depend on size and not on speed: size 1 gives a tail 2 * 1 + 1 = 3 long.
        const Math::Vector3 d = (p.previousPosition - p.position).normalized();
        const Math::Vector3 tail = p.position + d * (2.0f * p.size + 1.0f);
        // Perpendicular to both the line to the eye and the streak, so the quad turns about its
        // own length to face the eye. For a particle at the origin with its tail at (-3, 0, 0),
        // the eye at (0, 0, 10) and size 1, w is (0, 1, 0).
        const Math::Vector3 w = (eye - p.position).cross(p.position - tail).normalized() * p.size;
        // The corners go round the outline, head then tail, so the quad does not cross itself. The
        // four calls make one group and stay in one batch.
        batches.add({p.position + w, n, 0, 0, p.colour});
        batches.add({p.position - w, n, 1, 0, p.colour});
        batches.add({tail - w, n, 1, 1, p.colour});
        batches.add({tail + w, n, 0, 1, p.colour});
        break;
    }
    default:
        batches.add({p.position, n, 0.5f, 0.5f, p.colour});
        break;
    }
}

}

void drawParticles(Rend::Renderer& renderer, const Particles& particles)
{
    const UnlitScope unlit(renderer, particles);
    const std::vector<Particle>& records = particles.getParticles();
    // The mesh path leaves before the material and the draw flags are looked at, so neither
    // affects it.
    if (particles.getMesh()) {
        drawParticleMeshes(renderer, *particles.getMesh(), records);
        return;
    }
    const Core::Ref<Rend::Shader>& material = particles.getMaterial();
    if (material)
        material->apply(renderer);
    // Lets the particle colours drive only the diffuse term while lighting is on; the call at the
    // end sets ambient and diffuse again.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    const ViewAxes axes = viewAxes();
    const Rend::SceneCamera* camera = renderer.getCamera();
    const Math::Vector3 eye = camera ? camera->getWorldPosition() : Math::Vector3(0, 0, 0);
    const std::uint16_t flags = particles.getDrawFlags();
    // The array order is the drawing order. Loop and strip share one entry, so with both flags set
    // the records are drawn once, as a loop.
    const ParticleStyle styles[] = {{PARTICLES_POINTS, GL_POINTS, 1},
                                    {PARTICLES_LINES, GL_LINES, 2},
                                    {PARTICLES_QUADS, GL_QUADS, 4},
                                    {PARTICLES_STREAKS, GL_QUADS, 4},
                                    {PARTICLES_LOOP | PARTICLES_STRIP,
                                     (flags & PARTICLES_LOOP) != 0 ? GLenum(GL_LINE_LOOP) : GLenum(GL_LINE_STRIP), 1}};
    for (const ParticleStyle& style : styles) {
        if ((flags & style.bit) == 0 || records.empty())
            continue;
        const bool points = style.bit == PARTICLES_POINTS;
        const bool lines = !points && style.type != GL_QUADS;
        if (points) {
            glEnable(GL_POINT_SMOOTH);
            glPointSize(2.0f);
        } else if (lines) {
            lineState(2.0f);
        } else {
            glNormal3f(axes.normal.x, axes.normal.y, axes.normal.z);
        }
        // Sized for every record, so that the live ones are counted on the
        // same pass that writes them.
        std::size_t live = 0;
        {
            // The inner block makes the destructor draw the last batch before the point or line
            // state below is reset.
            VertexBatches batches(renderer, style.type, records.size() * style.perRecord, style.perRecord);
            // The shared loop and strip entry is passed as 0, which lands in the default case of
            // addStyle and adds one vertex.
            const std::uint16_t kind = style.bit == (PARTICLES_LOOP | PARTICLES_STRIP) ? 0 : style.bit;
            for (const Particle& p : records) {
                // Dead records are passed over, so in a strip their live neighbours are joined
                // directly.
                if (p.timeLeft > 0.0f) {
                    addStyle(batches, kind, p, axes, eye);
                    ++live;
                }
            }
        }
        // Runs once per style: ten live particles drawn as points and as quads add 20.
        renderer.addParticleCount(static_cast<std::uint32_t>(live));
        if (points) {
            glPointSize(1.0f);
            glDisable(GL_POINT_SMOOTH);
        } else if (lines) {
            lineState(1.0f);
        }
    }
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    if (material)
        material->restore(renderer);
}

}
