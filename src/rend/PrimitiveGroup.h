#pragma once

#include "core/Ref.h"
#include "rend/Shader.h"

#include <cstdint>
#include <memory>

namespace Rend {

class Renderer;

// One material of a mesh and the u32 indices of the triangles drawn with
// it, with the smallest and largest index kept for the ranged draw. The
// group owns its index array: it moves but does not copy.
class PrimitiveGroup {
public:
    // Bit 0: draw from the element buffer bound at draw time, at the buffer offset.
    static constexpr std::uint16_t kFromElementBuffer = 0x1;
    // Requests of this many indices or more throw std::bad_alloc.
    static constexpr std::uint32_t kMaxIndices = std::uint32_t(1) << 30;

    PrimitiveGroup() = default;
    explicit PrimitiveGroup(std::uint32_t capacity);
    PrimitiveGroup(PrimitiveGroup&&) noexcept = default;
    PrimitiveGroup& operator=(PrimitiveGroup&&) noexcept = default;
    PrimitiveGroup(const PrimitiveGroup&) = delete;
    PrimitiveGroup& operator=(const PrimitiveGroup&) = delete;

    // Capacity at least n, the indices in use kept.
    void reserve(std::uint32_t n);
    // Appends, growing the capacity (doubling, from 0 to 1); returns the
    // new index's position.
    std::uint32_t addIndex(std::uint32_t index);
    std::uint32_t getIndex(std::uint32_t i) const { return m_indices[i]; }
    std::uint32_t* getIndices() { return m_indices.get(); }
    const std::uint32_t* getIndices() const { return m_indices.get(); }
    std::uint32_t getCapacity() const { return m_capacity; }
    std::uint32_t getCount() const { return m_count; }
    // count = min(n, capacity), for an array filled through getIndices; the
    // range is computed again from the indices in use.
    void setCount(std::uint32_t n);
    // count = min(n, capacity) with the range the caller found while
    // filling the array, so a large array is not read a second time.
    void setCount(std::uint32_t n, std::uint32_t minIndex, std::uint32_t maxIndex);
    std::uint32_t getMinIndex() const { return m_minIndex; }
    std::uint32_t getMaxIndex() const { return m_maxIndex; }

    void setShader(const Core::Ref<Shader>& shader) { m_shader = shader; }
    const Core::Ref<Shader>& getShader() const { return m_shader; }
    void setFlags(std::uint16_t flags) { m_flags = flags; }
    std::uint16_t getFlags() const { return m_flags; }
    void setBufferOffset(std::uint32_t offset) { m_bufferOffset = offset; }
    std::uint32_t getBufferOffset() const { return m_bufferOffset; }

    // Shader applied, the triangles drawn with glDrawRangeElements, shader
    // restored; a group without shader draws without either.
    void draw(Renderer& renderer) const;

private:
    Core::Ref<Shader> m_shader;
    std::uint16_t m_flags = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_count = 0;
    std::uint32_t m_minIndex = 0;
    std::uint32_t m_maxIndex = 0;
    std::uint32_t m_bufferOffset = 0;
    std::unique_ptr<std::uint32_t[]> m_indices;
};

}
