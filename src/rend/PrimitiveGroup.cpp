#include "rend/PrimitiveGroup.h"

#include "rend/Renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace Rend {

PrimitiveGroup::PrimitiveGroup(std::uint32_t capacity)
{
    reserve(capacity);
}

void PrimitiveGroup::reserve(std::uint32_t n)
{
    if (m_capacity >= n)
        return;
    if (n >= kMaxIndices)
        throw std::bad_alloc();
    std::unique_ptr<std::uint32_t[]> indices(new std::uint32_t[n]);
    std::copy(m_indices.get(), m_indices.get() + m_count, indices.get());
    m_indices = std::move(indices);
    m_capacity = n;
}

std::uint32_t PrimitiveGroup::addIndex(std::uint32_t index)
{
    if (m_count >= m_capacity)
        reserve(m_capacity == 0 ? 1 : 2 * m_capacity);
    m_indices[m_count] = index;
    ++m_count;
    if (m_count == 1) {
        m_minIndex = index;
        m_maxIndex = index;
    } else {
        m_minIndex = std::min(index, m_minIndex);
        m_maxIndex = std::max(index, m_maxIndex);
    }
    return m_count - 1;
}

void PrimitiveGroup::setCount(std::uint32_t n)
{
    m_count = std::min(n, m_capacity);
    if (m_count == 0) {
        m_minIndex = 0;
        m_maxIndex = 0;
        return;
    }
    // Four independent running ranges in registers: minmax_element's one
    // dependent chain of compares is the slowest step of reading a large mesh file.
    const std::uint32_t* indices = m_indices.get();
    std::uint32_t low0 = indices[0], low1 = low0, low2 = low0, low3 = low0;
    std::uint32_t high0 = low0, high1 = low0, high2 = low0, high3 = low0;
    std::uint32_t i = 0;
    for (; i + 4 <= m_count; i += 4) {
        low0 = std::min(low0, indices[i]);
        high0 = std::max(high0, indices[i]);
        low1 = std::min(low1, indices[i + 1]);
        high1 = std::max(high1, indices[i + 1]);
        low2 = std::min(low2, indices[i + 2]);
        high2 = std::max(high2, indices[i + 2]);
        low3 = std::min(low3, indices[i + 3]);
        high3 = std::max(high3, indices[i + 3]);
    }
    for (; i < m_count; ++i) {
        low0 = std::min(low0, indices[i]);
        high0 = std::max(high0, indices[i]);
    }
    m_minIndex = std::min(std::min(low0, low1), std::min(low2, low3));
    m_maxIndex = std::max(std::max(high0, high1), std::max(high2, high3));
}

void PrimitiveGroup::setCount(std::uint32_t n, std::uint32_t minIndex, std::uint32_t maxIndex)
{
    m_count = std::min(n, m_capacity);
    m_minIndex = m_count > 0 ? minIndex : 0;
    m_maxIndex = m_count > 0 ? maxIndex : 0;
}

void PrimitiveGroup::draw(Renderer& renderer) const
{
    if (m_shader)
        m_shader->apply(renderer);
    const void* indices = (m_flags & kFromElementBuffer)
        ? reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m_bufferOffset))
        : static_cast<const void*>(m_indices.get());
    if (m_count > 0)
        glDrawRangeElementsEXT(GL_TRIANGLES, m_minIndex, m_maxIndex, static_cast<GLsizei>(m_count),
                               GL_UNSIGNED_INT, indices);
    if (m_shader)
        m_shader->restore(renderer);
}

}
