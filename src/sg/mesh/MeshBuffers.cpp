/*
 * Copies a mesh's vertices and indices into OpenGL buffer objects and points the fixed-function
 * arrays at them, or at client memory where buffers can't be used. Drawing starts with bindArrays,
 * which makes a static mesh's missing buffers and takes the buffer path only when both exist. It
 * ends with unbindArrays, under the same flags, since these tell which arrays to switch off.
 * createVertexBuffer settles the offsets and stride that bindBufferArrays later reads in the same
 * attribute order. Bit 0 of the groups has to match the path taken.
 */
#include "sg/mesh/Mesh.h"

#include <GL/glew.h>

#include <cstring>
#include <memory>

namespace SG {

namespace {

// Shared by all meshes; while it is set, outOfMemory does not ask GL.
Mesh::UploadErrorHook s_uploadErrorHook = nullptr;

// GLEW sets this in glewInit; before that it is 0 and meshes use client arrays.
bool buffersSupported() { return GLEW_ARB_vertex_buffer_object != 0; }

// A name other than 0 is not enough: one the current context doesn't know fails here, and
// bindArrays then makes the buffer again.
bool isBuffer(std::uint32_t name) { return name != 0 && glIsBufferARB(name) == GL_TRUE; }

bool outOfMemory()
{
    // Any other error code counts as a successful upload.
    const unsigned error = s_uploadErrorHook ? s_uploadErrorHook() : glGetError();
    return error == GL_OUT_OF_MEMORY;
}

// Takes the member by reference and zeroes it whether or not GL was called, so a second call does
// nothing.
void deleteBuffer(std::uint32_t& name)
{
    if (name == 0)
        return;
    if (buffersSupported() && isBuffer(name)) {
        const GLuint buffer = name;
        glDeleteBuffersARB(1, &buffer);
    }
    name = 0;
}

// The client texture unit, where multitexture exists to choose one.
void clientUnit(GLenum unit)
{
    if (GLEW_ARB_multitexture)
        glClientActiveTextureARB(unit);
}

// Bit 0 of every group: draw from the element buffer at the group's offset.
void setFromElementBuffer(Core::ChargedArray<Rend::PrimitiveGroup>& groups, bool on)
{
    constexpr std::uint16_t bit = Rend::PrimitiveGroup::kFromElementBuffer;
    for (Rend::PrimitiveGroup& group : groups)
        group.setFlags(static_cast<std::uint16_t>(on ? group.getFlags() | bit : group.getFlags() & ~bit));
}

// While a buffer is bound, GL reads its pointer arguments as byte offsets into it.
const void* offset(std::int32_t bytes)
{
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes));
}

}

void Mesh::setUploadErrorHook(UploadErrorHook hook) { s_uploadErrorHook = hook; }

Mesh::~Mesh()
{
    // Where no buffer was ever made both names are 0 and no GL call follows.
    deleteIndexBuffer();
    deleteVertexBuffer();
}

void Mesh::createBuffers()
{
    if (!hasFlags(MESH_DYNAMIC))
        return;
    // Charged before they are made, buffer objects or not.
    m_bufferCharge.set(bufferBytes(), chargeName());
    // Indices first: a failed vertex upload also gives up the index buffer, so that one must
    // already be there.
    createIndexBuffer();
    createVertexBuffer();
    m_flags = static_cast<std::uint16_t>((m_flags & ~MESH_DYNAMIC) | MESH_STATIC);
}

void Mesh::deleteBuffers()
{
    if (!hasFlags(MESH_STATIC))
        return;
    deleteIndexBuffer();
    deleteVertexBuffer();
    // Changed before chargeBuffers, which returns the charge only once MESH_STATIC is off.
    m_flags = static_cast<std::uint16_t>((m_flags & ~MESH_STATIC) | MESH_DYNAMIC);
    chargeBuffers();
}

void Mesh::createVertexBuffer()
{
    if (!buffersSupported())
        return;
    // Held since the mesh was built static; one made in code is charged here.
    m_bufferCharge.set(bufferBytes(), chargeName());
    // The old buffer goes first, so the call can be repeated after the geometry or flags change.
    deleteVertexBuffer();
    GLuint name = 0;
    glGenBuffersARB(1, &name);
    m_vertexBuffer = name;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);

    const bool normals = hasFlags(MESH_NORMALS);
    const bool texCoords = hasFlags(MESH_TEXCOORDS);
    const bool tangents = hasFlags(MESH_TANGENTS);
    m_offsets = {0, 0, 0, 0};
    m_stride = 12;
    // Slot 0 is the position. Only attributes present take a slot, so normals and tangents without
    // texture coordinates give offsets 0, 12, 24 and a stride of 40.
    std::size_t slot = 1;
    if (normals) {
        m_offsets[slot++] = m_stride;
        m_stride += 12;
    }
    if (texCoords) {
        m_offsets[slot++] = m_stride;
        m_stride += 8;
    }
    if (tangents) {
        m_offsets[slot++] = m_stride;
        m_stride += 16;
    }

    const std::size_t stride = static_cast<std::size_t>(m_stride);
    const std::size_t bytes = m_vertices.size() * stride;
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes]);
    for (std::size_t i = 0; i < m_vertices.size(); ++i) {
        std::uint8_t* record = block.get() + i * stride;
        const Vertex& vertex = m_vertices[i];
        std::memcpy(record, &vertex.position, 12);
        record += 12;
        if (normals) {
            std::memcpy(record, &vertex.normal, 12);
            record += 12;
        }
        if (texCoords) {
            std::memcpy(record, &vertex.texCoord, 8);
            record += 8;
        }
        // Sends the tangent and handedness, 16 of the 28 bytes; the bitangent follows from these
        // and the normal.
        if (tangents) {
            // A tangent list shorter than the vertices uploads zeros.
            const VertexTangent zero{Math::Vector3(), 0.0f, Math::Vector3()};
            std::memcpy(record, i < m_tangents.size() ? &m_tangents[i] : &zero, 16);
        }
    }
    // GL copies the block during the call, so it may be freed on return.
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), block.get(), GL_STATIC_DRAW_ARB);
    if (outOfMemory()) {
        // Without the flag bindArrays goes to client arrays and doesn't repeat the upload at each
        // draw.
        m_flags = static_cast<std::uint16_t>(m_flags & ~MESH_STATIC);
        glDeleteBuffersARB(1, &name);
        m_vertexBuffer = 0;
        // The groups would keep drawing from the index buffer's offsets over
        // client arrays: give it up too.
        deleteIndexBuffer();
    }
    // Left bound, it would turn the client pointers of bindClientArrays into offsets.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void Mesh::createIndexBuffer()
{
    if (!buffersSupported())
        return;
    m_bufferCharge.set(bufferBytes(), chargeName());
    deleteIndexBuffer();
    GLuint name = 0;
    glGenBuffersARB(1, &name);
    m_indexBuffer = name;
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, name);

    std::size_t total = 0;
    for (Rend::PrimitiveGroup& group : m_groups) {
        // Groups lie one after another: counts 36 and 12 give byte offsets 0 and 144, and 192
        // bytes in all.
        group.setBufferOffset(static_cast<std::uint32_t>(4 * total));
        total += group.getCount();
    }
    std::unique_ptr<std::uint32_t[]> block(new std::uint32_t[total]);
    setFromElementBuffer(m_groups, true);
    for (const Rend::PrimitiveGroup& group : m_groups) {
        // Divided by 4 because the block is addressed in indices, the offset in bytes. An empty
        // group is skipped, as it may have no index array to copy from.
        if (group.getCount() > 0)
            std::memcpy(block.get() + group.getBufferOffset() / 4, group.getIndices(),
                        4 * std::size_t(group.getCount()));
    }
    glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(4 * total), block.get(),
                    GL_STATIC_DRAW_ARB);
    // Read right after the upload, before another GL call can add an error of its own.
    const bool failed = outOfMemory();
    // Left bound, later client index draws would read from it.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    if (failed) {
        // Unlike a failed vertex upload this keeps MESH_STATIC, so the next bindArrays tries the
        // indices again and meanwhile uses client arrays.
        setFromElementBuffer(m_groups, false);
        glDeleteBuffersARB(1, &name);
        m_indexBuffer = 0;
    }
}

void Mesh::deleteVertexBuffer() { deleteBuffer(m_vertexBuffer); }

void Mesh::deleteIndexBuffer()
{
    deleteBuffer(m_indexBuffer);
    // With the bit left on, groups would take offsets into a deleted buffer for their indices.
    setFromElementBuffer(m_groups, false);
}

void Mesh::bindArrays()
{
    const bool supported = buffersSupported();
    if (hasFlags(MESH_STATIC) && supported) {
        if (!isBuffer(m_vertexBuffer))
            createVertexBuffer();
        // The flag is tested again because a failed createVertexBuffer clears it.
        if (hasFlags(MESH_STATIC) && !isBuffer(m_indexBuffer))
            createIndexBuffer();
    }
    // Both or neither: vertices from a buffer are never paired with client indices.
    if (!supported || !isBuffer(m_vertexBuffer) || !isBuffer(m_indexBuffer))
        bindClientArrays();
    else
        bindBufferArrays();
}

void Mesh::bindClientArrays()
{
    // Offsets into an index buffer mean nothing over client arrays.
    setFromElementBuffer(m_groups, false);
    // Null for a mesh without vertices; the tests below keep the code from reaching members
    // through it.
    const Vertex* first = m_vertices.data();
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), first ? &first->position : nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (hasFlags(MESH_NORMALS)) {
        glNormalPointer(GL_FLOAT, sizeof(Vertex), first ? &first->normal : nullptr);
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (hasFlags(MESH_TEXCOORDS)) {
        clientUnit(GL_TEXTURE0_ARB);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), first ? &first->texCoord : nullptr);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // GL would read one tangent per vertex straight from the list, so a shorter list is left out
    // here. The buffer path needs no such test, as its upload fills up with zeros.
    if (hasFlags(MESH_TANGENTS) && GLEW_ARB_multitexture && m_tangents.size() >= m_vertices.size()) {
        clientUnit(GL_TEXTURE1_ARB);
        glTexCoordPointer(4, GL_FLOAT, sizeof(VertexTangent), m_tangents.data());
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        clientUnit(GL_TEXTURE0_ARB);
    }
}

void Mesh::bindBufferArrays()
{
    setFromElementBuffer(m_groups, true);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, m_vertexBuffer);
    std::size_t slot = 0;
    // Slots are used up in the order createVertexBuffer gave them out, so the flags must still be
    // those the buffer was made with.
    glVertexPointer(3, GL_FLOAT, m_stride, offset(m_offsets[slot++]));
    glEnableClientState(GL_VERTEX_ARRAY);
    if (hasFlags(MESH_NORMALS)) {
        glNormalPointer(GL_FLOAT, m_stride, offset(m_offsets[slot++]));
        glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (hasFlags(MESH_TEXCOORDS)) {
        clientUnit(GL_TEXTURE0_ARB);
        glTexCoordPointer(2, GL_FLOAT, m_stride, offset(m_offsets[slot++]));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Tangents have the last slot, so leaving them out without multitexture shifts no other
    // attribute.
    if (hasFlags(MESH_TANGENTS) && GLEW_ARB_multitexture) {
        // Unit 1 stays client-active until unbindArrays.
        clientUnit(GL_TEXTURE1_ARB);
        glTexCoordPointer(4, GL_FLOAT, m_stride, offset(m_offsets[slot++]));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Stays bound for the groups' draw calls until unbindIndexBuffer or unbindArrays.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m_indexBuffer);
}

void Mesh::unbindIndexBuffer()
{
    if (buffersSupported() && m_indexBuffer != 0)
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

void Mesh::unbindArrays()
{
    if (buffersSupported() && m_vertexBuffer != 0) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        if (m_indexBuffer != 0)
            glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if (hasFlags(MESH_NORMALS))
        glDisableClientState(GL_NORMAL_ARRAY);
    if (hasFlags(MESH_TEXCOORDS)) {
        // Chosen explicitly because the buffer path may have left unit 1 active.
        clientUnit(GL_TEXTURE0_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (hasFlags(MESH_TANGENTS) && GLEW_ARB_multitexture) {
        clientUnit(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        // Ends on unit 0, so that later texture-coordinate calls reach the usual unit.
        clientUnit(GL_TEXTURE0_ARB);
    }
}

}
