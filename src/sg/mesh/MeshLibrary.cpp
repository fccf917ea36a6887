#include "sg/mesh/MeshLibrary.h"

#include "core/Streamable.h"
#include "sg/mesh/Materials.h"
#include "sg/mesh/MeshResource.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SG {

// The file's numbers are copied as they lie.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "mesh files are little-endian");

namespace {

// Smallest records: a triangle of three indices, a plane and an empty name,
// a group of an empty name and a count.
constexpr std::size_t kMinTriangleBytes = 12 + 16 + 1;
constexpr std::size_t kMinGroupBytes = 1 + 4;

// Inline, for the short names that repeat on every triangle: a memcmp call
// per triangle costs more than the compare.
[[gnu::always_inline]] inline bool sameWord(const std::uint8_t* a, const char* b)
{
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
}

[[gnu::always_inline]] inline bool sameBytes(const std::uint8_t* a, const char* b, std::size_t n)
{
    if (n < 8) {
        for (; n > 0; ++a, ++b, --n)
            if (*a != static_cast<std::uint8_t>(*b))
                return false;
        return true;
    }
    // Whole words, the last one overlapping the one before.
    for (std::size_t i = 0; i + 8 < n; i += 8)
        if (!sameWord(a + i, b + i))
            return false;
    return sameWord(a + n - 8, b + n - 8);
}

// Reads the bytes of a resource; every read fails once the data ends.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t left() const { return m_size - m_position; }

    bool read(void* out, std::size_t n)
    {
        if (n > left())
            return false;
        if (n)
            std::memcpy(out, m_data + m_position, n);
        m_position += n;
        return true;
    }

    bool readU32(std::uint32_t& value) { return read(&value, 4); }

    // The reading position, for loops that keep their own.
    const std::uint8_t* here() const { return m_data + m_position; }
    const std::uint8_t* end() const { return m_data + m_size; }
    // Back from such a loop: at lies between here() and end().
    void moveTo(const std::uint8_t* at) { m_position = static_cast<std::size_t>(at - m_data); }

    // The next n bytes, consumed; null when fewer are left.
    const std::uint8_t* take(std::size_t n)
    {
        if (n > left())
            return nullptr;
        const std::uint8_t* at = m_data + m_position;
        m_position += n;
        return at;
    }

    // A count of records of at least recordBytes each that the data can still hold.
    bool readCount(std::uint32_t& count, std::size_t recordBytes)
    {
        return readU32(count) && count <= left() / recordBytes;
    }

    // Skips text and its 0 byte when they come next.
    bool skipIfNext(std::string_view text)
    {
        const std::size_t n = text.size() + 1;
        if (n > left() || m_data[m_position + text.size()] != 0 ||
            !sameBytes(m_data + m_position, text.data(), text.size()))
            return false;
        m_position += n;
        return true;
    }

    // Up to a 0 byte, which is consumed; false when the data ends first.
    bool readString(std::string_view& text)
    {
        const auto* start = m_data + m_position;
        const void* zero = std::memchr(start, 0, left());
        if (!zero)
            return false;
        const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - start);
        text = std::string_view(reinterpret_cast<const char*>(start), length);
        m_position += length + 1;
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// The materials a mesh file names, by name. A triangle's name that the
// library lacks makes a shader, which joins the library only once the whole
// file has read, so a bad file leaves none behind; a group's only finds.
class FileMaterials {
public:
    struct Entry {
        std::string_view name;
        Core::Ref<Rend::Shader> shader;
    };

    // The entry of the name at the reader's position, null when the data ends first.
    Entry* readName(Bytes& bytes)
    {
        // Runs of one material are the rule: the last name again, with its 0 byte.
        if (m_last && bytes.skipIfNext(m_last->name))
            return m_last;
        return readNewName(bytes);
    }

    const Core::Ref<Rend::Shader>& materialOf(Entry& entry, bool create)
    {
        if (!entry.shader && create && !entry.name.empty())
            makeShader(entry);
        return entry.shader;
    }

    // The shaders made for this file, added to the library.
    void addMade()
    {
        for (const Core::Ref<Rend::Shader>& shader : m_made)
            Materials::add(shader);
    }

    // As readName without its check for the last name again, which the
    // triangle loop makes inline; out of line, so that loop stays small.
    [[gnu::noinline]] Entry* readNewName(Bytes& bytes)
    {
        std::string_view name;
        if (!bytes.readString(name))
            return nullptr;
        const auto [at, added] = m_entries.try_emplace(name);
        Entry& entry = at->second;
        if (added) {
            entry.name = name;
            entry.shader = Materials::find(std::string(name));
        }
        m_last = &entry;
        return &entry;
    }

private:
    void makeShader(Entry& entry)
    {
        entry.shader = new Rend::Shader(std::string(entry.name));
        m_made.push_back(entry.shader);
    }

    std::unordered_map<std::string_view, Entry> m_entries;
    Entry* m_last = nullptr;
    std::vector<Core::Ref<Rend::Shader>> m_made;
};

// A vertex record read from bytes at any alignment: assigning a range of
// these fills the vertex array without zeroing it first.
class VertexRecords {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Vertex;
    using difference_type = std::ptrdiff_t;
    using pointer = const Vertex*;
    using reference = Vertex;

    explicit VertexRecords(const std::uint8_t* at) : m_at(at) {}
    Vertex operator*() const
    {
        Vertex v;
        std::memcpy(&v, m_at, sizeof v);
        return v;
    }
    VertexRecords& operator++()
    {
        m_at += sizeof(Vertex);
        return *this;
    }
    VertexRecords operator++(int)
    {
        VertexRecords before = *this;
        ++*this;
        return before;
    }
    bool operator==(const VertexRecords& other) const { return m_at == other.m_at; }
    bool operator!=(const VertexRecords& other) const { return m_at != other.m_at; }

private:
    const std::uint8_t* m_at;
};

// n u32 indices from bytes at any alignment into out, with their range
// found on the way, so the array is read once; n > 0.
void copyIndices(const std::uint8_t* from, std::uint32_t n, std::uint32_t* out, std::uint32_t& low,
                 std::uint32_t& high)
{
    std::uint32_t first;
    std::memcpy(&first, from, 4);
    low = first;
    high = first;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // Eight at a time in two independent pairs of running ranges; the
    // compares are signed, so the sign bit is flipped on the way in and out.
    if (n >= 8) {
        const __m128i bias = _mm_set1_epi32(std::numeric_limits<std::int32_t>::min());
        __m128i low0 = _mm_xor_si128(_mm_set1_epi32(static_cast<std::int32_t>(first)), bias);
        __m128i low1 = low0, high0 = low0, high1 = low0;
        const auto lower = [](__m128i a, __m128i b) {
            const __m128i below = _mm_cmplt_epi32(a, b);
            return _mm_or_si128(_mm_and_si128(below, a), _mm_andnot_si128(below, b));
        };
        const auto higher = [](__m128i a, __m128i b) {
            const __m128i above = _mm_cmpgt_epi32(a, b);
            return _mm_or_si128(_mm_and_si128(above, a), _mm_andnot_si128(above, b));
        };
        for (; i + 8 <= n; i += 8) {
            const auto* at = reinterpret_cast<const __m128i*>(from + 4 * std::size_t(i));
            const __m128i a = _mm_loadu_si128(at);
            const __m128i b = _mm_loadu_si128(at + 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), b);
            const __m128i sa = _mm_xor_si128(a, bias);
            const __m128i sb = _mm_xor_si128(b, bias);
            low0 = lower(sa, low0);
            high0 = higher(sa, high0);
            low1 = lower(sb, low1);
            high1 = higher(sb, high1);
        }
        std::uint32_t lows[4], highs[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lows), _mm_xor_si128(lower(low0, low1), bias));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(highs), _mm_xor_si128(higher(high0, high1), bias));
        low = std::min(std::min(lows[0], lows[1]), std::min(lows[2], lows[3]));
        high = std::max(std::max(highs[0], highs[1]), std::max(highs[2], highs[3]));
    }
#endif
    for (; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, from + 4 * std::size_t(i), 4);
        out[i] = v;
        low = std::min(low, v);
        high = std::max(high, v);
    }
}

// Puts the material on triangles [first, end), which hold none yet.
void setMaterial(Core::ChargedArray<Triangle>& triangles, std::uint32_t first, std::uint32_t end, Rend::Shader* shader)
{
    if (!shader)
        return;
    // Constructed over the empty reference emplace_back made: no release
    // can run in the loop, so the count stays in a register.
    for (std::uint32_t i = first; i < end; ++i)
        new (&triangles[i].material) Core::Ref<Rend::Shader>(shader);
}

// The file into the mesh; false at the first fault, with the mesh half-built.
bool parseMeshFile(Bytes& bytes, Mesh& mesh, FileMaterials& materials)
{
    char magic[MeshLibrary::kMagicSize];
    if (!bytes.read(magic, sizeof magic) || std::memcmp(magic, MeshLibrary::kMagic, sizeof magic) != 0)
        return false;

    std::uint32_t vertexCount = 0;
    if (!bytes.readCount(vertexCount, sizeof(Vertex)))
        return false;
    const std::uint8_t* vertexBytes = bytes.take(std::size_t(vertexCount) * sizeof(Vertex));
    // Both counts are within the file's bytes: the room is charged whole.
    Core::ChargedArray<Vertex>& vertices = mesh.getVertices();
    vertices.reserve(vertexCount, mesh.chargeName());
    for (VertexRecords at(vertexBytes), end(vertexBytes + std::size_t(vertexCount) * sizeof(Vertex)); at != end; ++at)
        vertices.push_back(*at);

    std::uint32_t triangleCount = 0;
    if (!bytes.readCount(triangleCount, kMinTriangleBytes))
        return false;
    Core::ChargedArray<Triangle>& triangles = mesh.getTriangles();
    triangles.reserve(triangleCount, mesh.chargeName());
    // Materials go on by runs, a block at a time while the block is still
    // in cache: a reference taken per triangle among the record's stores is
    // a dependent chain through memory.
    constexpr std::uint32_t kBlock = 1024;
    FileMaterials::Entry* current = nullptr;
    Rend::Shader* shader = nullptr;
    std::uint32_t pending = 0;
    // The loop keeps its position in a register, not in the reader.
    const std::uint8_t* at = bytes.here();
    const std::uint8_t* const end = bytes.end();
    for (std::uint32_t i = 0; i < triangleCount; ++i) {
        if (end - at < 12 + 16)
            return false;
        std::uint32_t v[3];
        std::memcpy(v, at, sizeof v);
        if (std::max(std::max(v[0], v[1]), v[2]) >= vertexCount)
            return false;
        float plane[4];
        std::memcpy(plane, at + 12, sizeof plane);
        at += 12 + 16;
        // Built in place: a bad record fails the whole mesh anyway.
        Triangle& t = triangles.emplace_back();
        t.v = {v[0], v[1], v[2]};
        t.plane.set(plane[0], plane[1], plane[2], plane[3]);
        // Runs of one material are the rule: the last name again, with its 0 byte.
        const std::size_t n = current ? current->name.size() : 0;
        if (current && static_cast<std::size_t>(end - at) > n && at[n] == 0 &&
            sameBytes(at, current->name.data(), n)) {
            at += n + 1;
        } else {
            bytes.moveTo(at);
            FileMaterials::Entry* material = materials.readNewName(bytes);
            if (!material)
                return false;
            at = bytes.here();
            if (material != current) {
                setMaterial(triangles, pending, i, shader);
                pending = i;
                current = material;
                shader = materials.materialOf(*material, true).get();
            }
        }
        if (i - pending >= kBlock) {
            setMaterial(triangles, pending, i, shader);
            pending = i;
        }
    }
    bytes.moveTo(at);
    setMaterial(triangles, pending, triangleCount, shader);

    std::uint32_t groupCount = 0;
    if (!bytes.readCount(groupCount, kMinGroupBytes))
        return false;
    Core::ChargedArray<Rend::PrimitiveGroup>& groups = mesh.getGroups();
    groups.resize(groupCount, mesh.chargeName());
    std::uint64_t indices = 0;
    for (std::uint32_t g = 0; g < groupCount; ++g) {
        Rend::PrimitiveGroup& group = groups[g];
        FileMaterials::Entry* material = materials.readName(bytes);
        std::uint32_t n = 0;
        if (!material || !bytes.readCount(n, 4))
            return false;
        group.setShader(materials.materialOf(*material, false));
        if (n == 0)
            continue;
        indices += n;
        mesh.chargeGroupIndices(indices);
        group.reserve(n);
        std::uint32_t low = 0, high = 0;
        copyIndices(bytes.take(std::size_t(n) * 4), n, group.getIndices(), low, high);
        if (high >= vertexCount)
            return false;
        group.setCount(n, low, high);
    }
    return true;
}

}

MeshLibrary& MeshLibrary::instance()
{
    static MeshLibrary* library = new MeshLibrary;
    return *library;
}

void MeshLibrary::add(const Core::Ref<Mesh>& mesh)
{
    if (mesh && std::find(m_meshes.begin(), m_meshes.end(), mesh) == m_meshes.end())
        m_meshes.push_back(mesh);
}

void MeshLibrary::remove(const Core::Ref<Mesh>& mesh)
{
    const auto at = std::find(m_meshes.begin(), m_meshes.end(), mesh);
    if (at != m_meshes.end())
        m_meshes.erase(at);
}

Core::Ref<Mesh> MeshLibrary::find(const std::string& name) const
{
    if (name.empty())
        return {};
    for (const Core::Ref<Mesh>& mesh : m_meshes)
        if (mesh->getName() == name)
            return mesh;
    return {};
}

Core::Ref<Mesh> MeshLibrary::import(const Core::Resource& resource, std::string* problem)
{
    const std::string& name = resource.getName();
    if (name.find(".lwo") != std::string::npos)
        return importLWO(resource, problem);
    if (name.find(".msh") != std::string::npos)
        return readMSH(resource, problem);
    throw std::runtime_error("unsupported mesh type: " + name);
}

Core::Ref<Mesh> MeshLibrary::readMSH(const Core::Resource& resource, std::string* problem)
{
    const auto none = [problem](const char* why) {
        if (problem)
            *problem = why;
        return Core::Ref<Mesh>();
    };
    if (!dynamic_cast<const MeshResource*>(&resource))
        return none("not a mesh resource");
    Bytes bytes(resource.getData(), resource.getSize());
    Core::Ref<Mesh> mesh(new Mesh);
    // Named first: what the file sizes is charged under it.
    mesh->setName(resource.getName());
    FileMaterials materials;
    if (!parseMeshFile(bytes, *mesh, materials)) {
        const bool magic = resource.getSize() >= kMagicSize && std::memcmp(resource.getData(), kMagic, kMagicSize) == 0;
        return none(magic ? "a mesh file cut short, or with a count or an index beyond its data"
                          : "not a mesh file: it does not start with \"MESH version 1.0\"");
    }
    materials.addMade();
    mesh->setName(resource.getName());
    mesh->setFlags(MESH_NORMALS | MESH_TEXCOORDS | MESH_STATIC);
    mesh->computeBounds();
    add(mesh);
    return mesh;
}

void MeshLibrary::writeMSH(const Mesh& mesh, std::ostream& out)
{
    const auto nameOf = [](const Core::Ref<Rend::Shader>& material) {
        return material ? material->getName() : std::string();
    };
    out.write(kMagic, kMagicSize);
    const Core::ChargedArray<Vertex>& vertices = mesh.getVertices();
    Core::writeU32(out, static_cast<std::uint32_t>(vertices.size()));
    out.write(reinterpret_cast<const char*>(vertices.data()),
              static_cast<std::streamsize>(vertices.size() * sizeof(Vertex)));
    Core::writeU32(out, mesh.getTriangleCount());
    for (const Triangle& t : mesh.getTriangles()) {
        for (const std::uint32_t v : t.v)
            Core::writeU32(out, v);
        for (int k = 0; k < 4; ++k)
            Core::writeF32(out, t.plane[k]);
        Core::writeString(out, nameOf(t.material));
    }
    const Core::ChargedArray<Rend::PrimitiveGroup>& groups = mesh.getGroups();
    Core::writeU32(out, static_cast<std::uint32_t>(groups.size()));
    for (const Rend::PrimitiveGroup& group : groups) {
        Core::writeString(out, nameOf(group.getShader()));
        Core::writeU32(out, group.getCount());
        out.write(reinterpret_cast<const char*>(group.getIndices()),
                  static_cast<std::streamsize>(std::size_t(group.getCount()) * 4));
    }
}

}
