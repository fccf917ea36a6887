#include "sg/mesh/MeshLibrary.h"

#include "core/Streamable.h"
#include "sg/mesh/Materials.h"
#include "sg/mesh/MeshResource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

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
bool sameWord(const std::uint8_t* a, const char* b)
{
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
}

bool sameBytes(const std::uint8_t* a, const char* b, std::size_t n)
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
    // The material of the name at the reader's position; inlined into the
    // triangle loop, where it runs once per triangle.
    [[gnu::always_inline]] bool read(Bytes& bytes, bool create, Core::Ref<Rend::Shader>& material)
    {
        // Runs of one material are the rule: the last name again, with its 0 byte.
        if (m_last && bytes.skipIfNext(m_last->name)) {
            material = materialOf(*m_last, create);
            return true;
        }
        return readName(bytes, create, material);
    }

    // The shaders made for this file, added to the library.
    void addMade()
    {
        for (const Core::Ref<Rend::Shader>& shader : m_made)
            Materials::add(shader);
    }

private:
    struct Entry {
        std::string_view name;
        Core::Ref<Rend::Shader> shader;
    };

    const Core::Ref<Rend::Shader>& materialOf(Entry& entry, bool create)
    {
        if (!entry.shader && create && !entry.name.empty())
            makeShader(entry);
        return entry.shader;
    }

    // Out of line, so the run's path above stays small enough to inline.
    [[gnu::noinline]] void makeShader(Entry& entry)
    {
        entry.shader = new Rend::Shader(std::string(entry.name));
        m_made.push_back(entry.shader);
    }

    [[gnu::noinline]] bool readName(Bytes& bytes, bool create, Core::Ref<Rend::Shader>& material)
    {
        std::string_view name;
        if (!bytes.readString(name))
            return false;
        const auto [at, added] = m_entries.try_emplace(name);
        Entry& entry = at->second;
        if (added) {
            entry.name = name;
            entry.shader = Materials::find(std::string(name));
        }
        m_last = &entry;
        material = materialOf(entry, create);
        return true;
    }

    std::unordered_map<std::string_view, Entry> m_entries;
    Entry* m_last = nullptr;
    std::vector<Core::Ref<Rend::Shader>> m_made;
};

// The file into the mesh; false at the first fault, with the mesh half-built.
bool parseMeshFile(Bytes& bytes, Mesh& mesh, FileMaterials& materials)
{
    char magic[MeshLibrary::kMagicSize];
    if (!bytes.read(magic, sizeof magic) || std::memcmp(magic, MeshLibrary::kMagic, sizeof magic) != 0)
        return false;

    std::uint32_t vertexCount = 0;
    if (!bytes.readCount(vertexCount, sizeof(Vertex)))
        return false;
    std::vector<Vertex>& vertices = mesh.getVertices();
    vertices.resize(vertexCount);
    if (!bytes.read(vertices.data(), std::size_t(vertexCount) * sizeof(Vertex)))
        return false;

    std::uint32_t triangleCount = 0;
    if (!bytes.readCount(triangleCount, kMinTriangleBytes))
        return false;
    std::vector<Triangle>& triangles = mesh.getTriangles();
    triangles.reserve(triangleCount);
    for (std::uint32_t i = 0; i < triangleCount; ++i) {
        // Built in place: a bad record fails the whole mesh anyway.
        Triangle& t = triangles.emplace_back();
        const std::uint8_t* record = bytes.take(12 + 16);
        if (!record)
            return false;
        std::memcpy(t.v.data(), record, 12);
        if (t.v[0] >= vertexCount || t.v[1] >= vertexCount || t.v[2] >= vertexCount)
            return false;
        float plane[4];
        std::memcpy(plane, record + 12, sizeof plane);
        t.plane.set(plane[0], plane[1], plane[2], plane[3]);
        if (!materials.read(bytes, true, t.material))
            return false;
    }

    std::uint32_t groupCount = 0;
    if (!bytes.readCount(groupCount, kMinGroupBytes))
        return false;
    std::vector<Rend::PrimitiveGroup>& groups = mesh.getGroups();
    groups.resize(groupCount);
    for (std::uint32_t g = 0; g < groupCount; ++g) {
        Rend::PrimitiveGroup& group = groups[g];
        Core::Ref<Rend::Shader> material;
        std::uint32_t n = 0;
        if (!materials.read(bytes, false, material) || !bytes.readCount(n, 4))
            return false;
        group.setShader(material);
        group.reserve(n);
        if (!bytes.read(group.getIndices(), std::size_t(n) * 4))
            return false;
        // The count's pass over the indices finds their range.
        group.setCount(n);
        if (n > 0 && group.getMaxIndex() >= vertexCount)
            return false;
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

Core::Ref<Mesh> MeshLibrary::import(const Core::Resource& resource)
{
    const std::string& name = resource.getName();
    if (name.find(".lwo") != std::string::npos)
        return importLWO(resource);
    if (name.find(".msh") != std::string::npos)
        return readMSH(resource);
    throw std::runtime_error("unsupported mesh type: " + name);
}

Core::Ref<Mesh> MeshLibrary::readMSH(const Core::Resource& resource)
{
    if (!dynamic_cast<const MeshResource*>(&resource))
        return {};
    Bytes bytes(resource.getData(), resource.getSize());
    Core::Ref<Mesh> mesh(new Mesh);
    FileMaterials materials;
    if (!parseMeshFile(bytes, *mesh, materials))
        return {};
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
    const std::vector<Vertex>& vertices = mesh.getVertices();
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
    const std::vector<Rend::PrimitiveGroup>& groups = mesh.getGroups();
    Core::writeU32(out, static_cast<std::uint32_t>(groups.size()));
    for (const Rend::PrimitiveGroup& group : groups) {
        Core::writeString(out, nameOf(group.getShader()));
        Core::writeU32(out, group.getCount());
        out.write(reinterpret_cast<const char*>(group.getIndices()),
                  static_cast<std::streamsize>(std::size_t(group.getCount()) * 4));
    }
}

}
