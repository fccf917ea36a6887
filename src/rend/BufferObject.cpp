/*
 * Wraps one GL buffer and checks its state before each GL call. The order of use is create, bind,
 * then setData, the partial transfers or map and unmap, and at last destroy, which the destructor
 * runs when a buffer is left. m_bound follows this object's own calls alone, so one object has to
 * be unbound before another is bound to the same target.
 */
#include "rend/BufferObject.h"

#include <GL/glew.h>

#include <iterator>

namespace Rend {

namespace {

// Positions in these tables are the indices callers pass, so reordering an entry changes what an
// existing index means.
constexpr GLenum kTargets[] = {GL_ARRAY_BUFFER_ARB, GL_ELEMENT_ARRAY_BUFFER_ARB};
constexpr GLenum kAccess[] = {GL_READ_ONLY_ARB, GL_WRITE_ONLY_ARB, GL_READ_WRITE_ARB};
// Three groups of draw, read, copy: static copy is 1 * 3 + 2 = 5.
constexpr GLenum kUsage[] = {GL_STREAM_DRAW_ARB, GL_STREAM_READ_ARB, GL_STREAM_COPY_ARB,
                             GL_STATIC_DRAW_ARB, GL_STATIC_READ_ARB, GL_STATIC_COPY_ARB,
                             GL_DYNAMIC_DRAW_ARB, GL_DYNAMIC_READ_ARB, GL_DYNAMIC_COPY_ARB};
static_assert(std::size(kTargets) == 2 && std::size(kAccess) == 3 && std::size(kUsage) == 9);

template <std::size_t N>
bool inTable(const GLenum (&)[N], std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N;
}

// Has no range check of its own: m_target starts at 0 and changes in create alone, after inTable
// has passed it.
GLenum targetOf(std::int32_t index)
{
    return kTargets[static_cast<std::size_t>(index)];
}

}

BufferObject::~BufferObject()
{
    if (m_glName != 0)
        destroy();
}

bool BufferObject::create(std::int32_t target)
{
    if (m_glName != 0 || !inTable(kTargets, target) || !GLEW_ARB_vertex_buffer_object)
        return false;
    GLuint name = 0;
    glGenBuffersARB(1, &name);
    // GL leaves the name at 0 when it makes no buffer, and the object then still counts as empty.
    m_glName = name;
    m_target = target;
    return m_glName != 0;
}

bool BufferObject::destroy()
{
    if (m_glName == 0)
        return false;
    const GLuint name = m_glName;
    glDeleteBuffersARB(1, &name);
    m_glName = 0;
    // Deleting a buffer also unbinds it in the current context and ends its mapping, so both marks
    // go with the name.
    m_bound = 0;
    m_mapped = nullptr;
    return true;
}

bool BufferObject::bind()
{
    if (m_glName == 0)
        return false;
    if (!m_bound) {
        glBindBufferARB(targetOf(m_target), m_glName);
        m_bound = 1;
    }
    return true;
}

bool BufferObject::unbind()
{
    if (m_glName == 0)
        return false;
    if (m_bound) {
        glBindBufferARB(targetOf(m_target), 0);
        m_bound = 0;
    }
    return true;
}

bool BufferObject::setData(std::size_t size, const void* data, std::int32_t usage)
{
    if (m_glName == 0 || !m_bound || !inTable(kUsage, usage))
        return false;
    m_usage = usage;
    // With null data GL reserves size bytes and leaves their contents undefined, to be filled by
    // setSubData or map.
    glBufferDataARB(targetOf(m_target), static_cast<GLsizeiptrARB>(size), data,
                    kUsage[static_cast<std::size_t>(usage)]);
    return true;
}

bool BufferObject::setSubData(std::size_t offset, std::size_t size, const void* data)
{
    if (m_glName == 0 || !m_bound)
        return false;
    glBufferSubDataARB(targetOf(m_target), static_cast<GLintptrARB>(offset), static_cast<GLsizeiptrARB>(size),
                       data);
    return true;
}

bool BufferObject::getSubData(std::size_t offset, std::size_t size, void* destination)
{
    if (m_glName == 0 || !m_bound)
        return false;
    glGetBufferSubDataARB(targetOf(m_target), static_cast<GLintptrARB>(offset),
                          static_cast<GLsizeiptrARB>(size), destination);
    return true;
}

void* BufferObject::map(std::int32_t access)
{
    if (m_glName == 0 || !m_bound || m_mapped || !inTable(kAccess, access))
        return nullptr;
    m_access = access;
    // If GL cannot map the buffer this stays null, so the object counts as unmapped and map may be
    // tried again.
    m_mapped = glMapBufferARB(targetOf(m_target), kAccess[static_cast<std::size_t>(access)]);
    return m_mapped;
}

bool BufferObject::unmap()
{
    if (m_glName == 0 || !m_bound || !m_mapped)
        return false;
    m_mapped = nullptr;
    glUnmapBufferARB(targetOf(m_target));
    return true;
}

}
