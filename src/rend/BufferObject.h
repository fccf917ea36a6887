#pragma once

#include <cstddef>
#include <cstdint>

namespace Rend {

// One GL buffer object of the vertex buffer object extension. Every
// operation reports misuse by returning false (or null) and then makes no
// GL call. Deleting the object deletes the buffer.
class BufferObject {
public:
    // Target indices: 0 array buffer, 1 element array buffer. Usage indices:
    // 0 to 8, stream/static/dynamic by draw/read/copy (3 static draw, 6
    // dynamic draw). Access indices: 0 read only, 1 write only, 2 read-write.
    BufferObject() = default;
    BufferObject(const BufferObject&) = delete;
    BufferObject& operator=(const BufferObject&) = delete;
    ~BufferObject();

    // Only while no buffer exists, and for a target index in its table.
    bool create(std::int32_t target);
    // Also clears the bound and mapped marks.
    bool destroy();
    // True also when it was bound already (then without a call).
    bool bind();
    // True when a buffer exists; calls GL only while bound.
    bool unbind();
    // The next three need the buffer to exist and be bound.
    bool setData(std::size_t size, const void* data, std::int32_t usage);
    bool setSubData(std::size_t offset, std::size_t size, const void* data);
    bool getSubData(std::size_t offset, std::size_t size, void* destination);
    // Exists, bound and not mapped.
    void* map(std::int32_t access);
    // Exists, bound and mapped.
    bool unmap();

    std::int32_t getTarget() const { return m_target; }
    std::int32_t getUsage() const { return m_usage; }
    std::int32_t getAccess() const { return m_access; }
    bool isBound() const { return m_bound != 0; }
    std::uint32_t getGLName() const { return m_glName; }
    void* getMapped() const { return m_mapped; }

private:
    std::int32_t m_target = 0;
    std::int32_t m_usage = 3;
    std::int32_t m_access = 2;
    std::uint8_t m_bound = 0;
    std::uint32_t m_glName = 0;
    void* m_mapped = nullptr;
};

}
