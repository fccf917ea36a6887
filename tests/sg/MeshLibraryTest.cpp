/*
 * Feeds hand-built mesh files to the mesh library and checks the meshes, materials and flags that
 * come out, without a GL context. meshFile builds one valid file, which the failure cases patch or
 * cut, and resource wraps such bytes for the library to read. readResource goes one step further:
 * it writes a resource record and reads it back, which also builds the mesh and applies the
 * record's "Flags". The library is a single shared instance, so the fixture empties it before and
 * after each test.
 */
#include "MeshTestSupport.h"
#include "RegistryFixture.h"
#include "TestSupport.h"
#include "core/Property.h"
#include "rend/ShaderLibrary.h"
#include "sg/mesh/Materials.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using MeshTest::triangle;
using MeshTest::vertex;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;

// A mesh file: 3 vertices, 2 triangles of "mf.red" and "mf.blue", 2 groups.
std::string meshFile()
{
    // The magic is 16 bytes with no terminator. The offsets further down count on this layout, so
    // a change here has to be carried over to them.
    std::string out = "MESH version 1.0";
    appendU32(out, 3);
    // Position, normal and texture coordinates: 8 floats, 32 bytes a vertex.
    const float vertices[3][8] = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 2, 0, 0, 0, 1, 0, 1}};
    for (const auto& v : vertices)
        for (const float f : v)
            appendF32(out, f);
    appendU32(out, 2);
    for (const auto& [a, b, c, name] : {std::tuple(0u, 1u, 2u, "mf.red"), std::tuple(2u, 1u, 0u, "mf.blue")}) {
        appendU32(out, a);
        appendU32(out, b);
        appendU32(out, c);
        // The stored plane, normal first and then d. The vertices all have z = 0, so a computed
        // plane would have d = 0; the -0.5 shows whether the reader keeps the stored one.
        for (const float f : {0.0f, 0.0f, 1.0f, -0.5f})
            appendF32(out, f);
        appendString(out, name);
    }
    appendU32(out, 2);
    appendString(out, "mf.red");
    appendU32(out, 3);
    for (const std::uint32_t i : {0u, 1u, 2u})
        appendU32(out, i);
    // No triangle uses this name, so reading the triangles does not create its shader.
    appendString(out, "mf.missing");
    appendU32(out, 3);
    for (const std::uint32_t i : {2u, 1u, 0u})
        appendU32(out, i);
    return out;
}

// Wraps the bytes in a named resource, which takes over the copy made here. The name matters: it
// becomes the mesh's name, and import chooses the reader by it.
Core::Ref<SG::MeshResource> resource(const std::string& name, const std::string& data)
{
    Core::Ref<SG::MeshResource> r(new SG::MeshResource);
    r->setName(name);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[data.size()]);
    std::copy(data.begin(), data.end(), bytes.get());
    r->setData(std::move(bytes), static_cast<std::uint32_t>(data.size()));
    return r;
}

class MeshLibraryTest : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        MeshTest::clearMeshLibrary();
    }
    void TearDown() override
    {
        // Meshes go before the shader library, as their triangles and groups refer to shaders.
        MeshTest::clearMeshLibrary();
        Rend::ShaderLibrary::destroy();
        RegistryFixture::TearDown();
    }

    SG::MeshLibrary& library = SG::MeshLibrary::instance();
};

TEST_F(MeshLibraryTest, ReadsAMeshFile)
{
    const auto mesh = library.readMSH(*resource("thing.msh", meshFile()));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getName(), "thing.msh");
    EXPECT_EQ(mesh->getFlags(), SG::MESH_NORMALS | SG::MESH_TEXCOORDS | SG::MESH_STATIC);
    ASSERT_EQ(mesh->getVertexCount(), 3u);
    EXPECT_EQ(mesh->getVertex(2).position, Math::Vector3(0, 2, 0));
    EXPECT_EQ(mesh->getVertex(1).texCoord.x, 1.0f);
    ASSERT_EQ(mesh->getTriangleCount(), 2u);
    const SG::Triangle& t = mesh->getTriangle(1);
    EXPECT_EQ(t.v, (std::array<std::uint32_t, 3>{2, 1, 0}));
    EXPECT_EQ(t.plane.d, -0.5f);
    // The file has no field for the area, and it is not worked out on reading: these vertices
    // would give 1 * 2 / 2 = 1.
    EXPECT_EQ(t.area, 0.0f);
    // Triangles create the shaders they name; groups only find them.
    ASSERT_TRUE(t.material);
    EXPECT_EQ(t.material->getName(), "mf.blue");
    EXPECT_EQ(SG::Materials::find("mf.blue"), t.material);
    ASSERT_EQ(mesh->getGroups().size(), 2u);
    EXPECT_EQ(mesh->getGroups()[0].getShader(), mesh->getTriangle(0).material);
    // A group whose shader is not found is kept, with its indices and no shader.
    EXPECT_FALSE(mesh->getGroups()[1].getShader());
    EXPECT_FALSE(SG::Materials::find("mf.missing"));
    EXPECT_EQ(mesh->getGroups()[1].getCount(), 3u);
    EXPECT_EQ(mesh->getGroups()[1].getMinIndex(), 0u);
    EXPECT_EQ(mesh->getGroups()[1].getMaxIndex(), 2u);
    EXPECT_FALSE(mesh->hasFlags(SG::MESH_TRANSPARENT));
    // Half the diagonal of the 1 by 2 box around the vertices: sqrt(1 + 4) / 2.
    EXPECT_FLOAT_EQ(mesh->getBounds().radius(), std::sqrt(5.0f) / 2);
    EXPECT_EQ(library.find("thing.msh"), mesh);
}

TEST_F(MeshLibraryTest, WriteAndReadBackGiveTheSameMesh)
{
    const auto blue = MeshTest::blendShader("wr.blue");
    // Registered first, so that reading the name back finds this very object and the materials can
    // be compared by identity.
    SG::Materials::add(blue);
    Core::Ref<SG::Mesh> mesh(new SG::Mesh(
        {vertex(0, 0, 0, 0.25f, 0.5f), vertex(1, 0, 0), vertex(0, 1, 0), vertex(1, 1, 3)},
        {triangle(0, 1, 2, blue), triangle(1, 3, 2, blue), triangle(0, 3, 1)}));
    // The planes are stored in the file, so they are computed before writing for the comparison to
    // mean something.
    mesh->computePlanes();
    mesh->buildGroups();
    std::ostringstream out;
    SG::MeshLibrary::writeMSH(*mesh, out);

    const auto back = library.readMSH(*resource("back.msh", out.str()));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getVertexCount(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back->getVertex(i).position, mesh->getVertex(i).position);
        EXPECT_EQ(back->getVertex(i).texCoord.y, mesh->getVertex(i).texCoord.y);
    }
    ASSERT_EQ(back->getTriangleCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->getTriangle(i).v, mesh->getTriangle(i).v);
        EXPECT_EQ(back->getTriangle(i).plane.normal(), mesh->getTriangle(i).plane.normal());
        EXPECT_EQ(back->getTriangle(i).plane.d, mesh->getTriangle(i).plane.d);
    }
    EXPECT_EQ(back->getTriangle(0).material, blue);
    // No material writes an empty name, which reads back as none.
    EXPECT_FALSE(back->getTriangle(2).material);
    ASSERT_EQ(back->getGroups().size(), 2u);
    EXPECT_EQ(back->getGroups()[0].getShader(), blue);
    // The two blue triangles share a group, 2 * 3 = 6 indices. The triangle without material makes
    // the second group, 0, 3, 1.
    EXPECT_EQ(back->getGroups()[0].getCount(), 6u);
    EXPECT_EQ(back->getGroups()[1].getIndex(1), 3u);
    // A second write of what was read gives the same bytes.
    std::ostringstream again;
    SG::MeshLibrary::writeMSH(*back, again);
    EXPECT_EQ(again.str(), out.str());
}

TEST_F(MeshLibraryTest, AnEmptyMeshFileGivesAnEmptyMeshWithTheUnitSphere)
{
    std::string data = "MESH version 1.0";
    // Zero vertices, zero triangles and zero groups.
    for (int i = 0; i < 3; ++i)
        appendU32(data, 0);
    const auto mesh = library.readMSH(*resource("empty.msh", data));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getName(), "empty.msh");
    EXPECT_EQ(mesh->getVertexCount(), 0u);
    EXPECT_EQ(mesh->getBounds().radius(), 1.0f);
    EXPECT_EQ(mesh->getBounds().center(), Math::Vector3(0, 0, 0));
}

// Bytes from meshFile with one field replaced.
std::string patched(std::size_t at, std::uint32_t value)
{
    std::string data = meshFile();
    std::string field;
    appendU32(field, value);
    data.replace(at, 4, field);
    return data;
}

// Byte offsets into meshFile: the magic ends at 16, the triangle count is at 16 + 4 + 96 = 116 and
// the first index at 120. In the group section a name takes one byte more than its letters, so
// "mf.red" counts 7.
constexpr std::size_t kVertexCountAt = 16;
constexpr std::size_t kTriangleCountAt = kVertexCountAt + 4 + 3 * 32;
constexpr std::size_t kFirstIndexAt = kTriangleCountAt + 4;
// The group count and the two groups after it.
constexpr std::size_t kGroupSectionBytes = 4 + (7 + 4 + 12) + (11 + 4 + 12);

struct BadFileCase {
    std::string name;
    std::string data;
};

void PrintTo(const BadFileCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class BadMeshFile : public MeshLibraryTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadMeshFile, MakesNoMeshAndNoShader)
{
    // A count that drove the reading would take seconds of work.
    const double start = TestSupport::threadCpuSeconds();
    EXPECT_FALSE(library.readMSH(*resource("bad.msh", GetParam().data)));
    // Processor time of this thread, so a busy machine does not fail the case.
    EXPECT_LT(TestSupport::threadCpuSeconds() - start, 1.0);
    // A mesh may enter the library only once its file has been read in full.
    EXPECT_TRUE(library.getMeshes().empty());
}

// Offsets from the end reach the last group: its 3 indices fill the last 12 bytes and its count
// the 4 before them, hence size - 16. An index of 3 with 3 vertices is the smallest one out of
// range.
INSTANTIATE_TEST_SUITE_P(
    Table, BadMeshFile,
    testing::Values(BadFileCase{"WrongMagic", "MESH version 1.1" + meshFile().substr(16)},
                    BadFileCase{"HugeVertexCount", patched(kVertexCountAt, 0xFFFFFFFFu)},
                    BadFileCase{"HugeTriangleCount", patched(kTriangleCountAt, 0xFFFFFFFFu)},
                    BadFileCase{"HugeGroupCount", patched(meshFile().size() - kGroupSectionBytes, 0xFFFFFFFFu)},
                    BadFileCase{"HugeIndexCount", patched(meshFile().size() - 16, 0xFFFFFFFFu)},
                    BadFileCase{"TriangleIndexEqualToTheVertexCount", patched(kFirstIndexAt, 3)},
                    BadFileCase{"GroupIndexEqualToTheVertexCount", patched(meshFile().size() - 4, 3)}),
    TestSupport::CaseName());

TEST_F(MeshLibraryTest, EveryCutOfAMeshFileMakesNoMesh)
{
    const std::string data = meshFile();
    // Tries every shorter length from 0 on, so the data ends once inside each field and once at
    // each border between fields.
    for (std::size_t size = 0; size < data.size(); ++size)
        EXPECT_FALSE(library.readMSH(*resource("cut.msh", data.substr(0, size)))) << "cut at " << size;
    EXPECT_TRUE(library.getMeshes().empty());
    EXPECT_TRUE(library.readMSH(*resource("whole.msh", data)));
}

TEST_F(MeshLibraryTest, ReadsOnlyMeshResources)
{
    // The name would fit, but the object is a plain Resource: the type decides, and the result is
    // empty rather than an exception.
    Core::Resource plain;
    plain.setName("plain.msh");
    EXPECT_FALSE(library.readMSH(plain));
    EXPECT_FALSE(library.importLWO(plain));
}

TEST_F(MeshLibraryTest, ListsEachObjectOnceAndFindsTheFirstOfAName)
{
    Core::Ref<SG::Mesh> a(new SG::Mesh), b(new SG::Mesh);
    a->setName("same");
    b->setName("same");
    library.add(a);
    library.add(b);
    // The same object again is ignored, while b stays listed although it shares the name:
    // duplicates are judged by object, not by name.
    library.add(a);
    EXPECT_EQ(library.getMeshes().size(), 2u);
    EXPECT_EQ(library.find("same"), a);
    EXPECT_FALSE(library.find(""));
    library.remove(a);
    EXPECT_EQ(library.find("same"), b);
    // Removing a mesh that is no longer listed changes nothing.
    library.remove(a);
    EXPECT_EQ(library.getMeshes().size(), 1u);
}

TEST_F(MeshLibraryTest, ChoosesTheReaderByTheName)
{
    // "mesh.obj" holds "mesh" but not ".msh". An unknown type throws, while a known type with bad
    // bytes just returns no mesh.
    TestSupport::expectRuntimeError([&] { library.import(*resource("mesh.obj", meshFile())); },
                                    "unsupported mesh type: mesh.obj");
    // ".lwo" first: mesh-file bytes are no LightWave object.
    EXPECT_FALSE(library.import(*resource("a.msh.lwo", meshFile())));
    EXPECT_FALSE(library.import(*resource("a.lwo.msh", meshFile())));
    EXPECT_TRUE(library.import(*resource("a.msh", meshFile())));
    // The suffix may stand anywhere in the name, not only at its end.
    EXPECT_TRUE(library.import(*resource("b.msh.bak", meshFile())));
}

// The resource record of a mesh resource with the given "Flags" (none when
// missing is set), read back through MeshResource::read.
Core::Ref<SG::MeshResource> readResource(const std::string& name, const std::string& data,
                                         std::int32_t flags, bool missing = false)
{
    auto r = resource(name, data);
    if (missing)
        r->remove(r->find("Flags"));
    else
        dynamic_cast<Core::IntegerProperty&>(*r->find("Flags")).setValue(flags);
    std::stringstream stream;
    // Calls the base's write on purpose: MeshResource's own write may replace "Flags" with the
    // flags of a mesh, and the value set above would be lost.
    r->Core::Resource::write(stream);
    Core::Ref<SG::MeshResource> back(new SG::MeshResource);
    // Reading the record builds the mesh and puts it into the library. The caller has to keep the
    // returned resource, or the mesh goes with it.
    back->read(stream);
    return back;
}

struct FlagsCase {
    std::string name;
    std::int32_t property;
    bool missing;
    std::uint16_t flags;
};

void PrintTo(const FlagsCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "property", c.property, "missing", c.missing);
}

class ResourceFlags : public MeshLibraryTest, public testing::WithParamInterface<FlagsCase> {};

TEST_P(ResourceFlags, ChooseTheDerivedDataAndTheKind)
{
    const FlagsCase& c = GetParam();
    // The library holds the mesh while its resource lasts.
    const auto held = readResource("flags.msh", meshFile(), c.property, c.missing);
    const auto mesh = library.find("flags.msh");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getFlags(), c.flags);
    // One tangent for each of the 3 vertices, and one set of edge planes for each of the 2
    // triangles; both are built only when their flag asks for them.
    EXPECT_EQ(mesh->getTangents().size(), mesh->hasFlags(SG::MESH_TANGENTS) ? 3u : 0u);
    EXPECT_EQ(mesh->getEdgePlanes().size(), mesh->hasFlags(SG::MESH_EDGE_PLANES) ? 2u : 0u);
    // No context here: no buffer is made, whatever the flags.
    EXPECT_EQ(mesh->getVertexBufferName(), 0u);
}

// The reader gives 0x0b (normals, coordinates, static).
INSTANTIATE_TEST_SUITE_P(
    Table, ResourceFlags,
    testing::Values(FlagsCase{"Static", 0x8, false, 0x0b}, FlagsCase{"StaticAndDynamic", 0x18, false, 0x0b},
                    FlagsCase{"Dynamic", 0x10, false, 0x13}, FlagsCase{"Neither", 0, false, 0x03},
                    FlagsCase{"AllButNormals", 0x1dd, false, 0x1cf}, FlagsCase{"Missing", 0, true, 0x0b},
                    FlagsCase{"OtherBitsIgnored", 0x7e23, false, 0x03}),
    TestSupport::CaseName());

TEST_F(MeshLibraryTest, ResourceStartsAtLoadOrder1000WithFlags8)
{
    SG::MeshResource r;
    EXPECT_EQ(r.getLoadOrder(), 1000);
    auto* flags = dynamic_cast<Core::IntegerProperty*>(r.find("Flags").get());
    ASSERT_NE(flags, nullptr);
    // 8 is the static bit, so a new resource asks for a static mesh.
    EXPECT_EQ(flags->getValue(), 8);
}

TEST_F(MeshLibraryTest, FlagsGoToTheMeshThisResourceBuilt)
{
    const auto first = readResource("twice.msh", meshFile(), 0x10);
    // Same name as the first, whose mesh is still listed. A lookup by name would put these flags
    // on the first mesh; instead it keeps 0x13 and the second gets 0x0c + 0x3 = 0x0f.
    const auto second = readResource("twice.msh", meshFile(), 0x0c);
    ASSERT_EQ(library.getMeshes().size(), 2u);
    EXPECT_EQ(library.getMeshes()[0]->getFlags(), 0x13);
    EXPECT_EQ(library.getMeshes()[1]->getFlags(), 0x0f);
    EXPECT_EQ(library.find("twice.msh"), library.getMeshes()[0]);
}

TEST_F(MeshLibraryTest, ABadFileLeavesTheResourceWithoutMesh)
{
    // 40 bytes end inside the first vertex. The resource still keeps its name and its data, so
    // only the mesh is absent.
    const auto r = readResource("bad.msh", meshFile().substr(0, 40), 8);
    EXPECT_EQ(r->getName(), "bad.msh");
    EXPECT_EQ(r->getSize(), 40u);
    EXPECT_TRUE(library.getMeshes().empty());
    TestSupport::expectRuntimeError([] { readResource("bad.txt", meshFile(), 8); },
                                    "unsupported mesh type: bad.txt");
}

TEST_F(MeshLibraryTest, WriteStoresTheMeshFlagsOrKeepsTheStoredValue)
{
    const auto r = readResource("w.msh", meshFile(), 0x1d0);
    // All bits set, to show which of them are stored: 0xffff cut down to 0x1dc, the same bits that
    // reading accepts.
    library.find("w.msh")->setFlags(0xffff);
    std::ostringstream out;
    r->write(out);
    EXPECT_EQ(dynamic_cast<Core::IntegerProperty&>(*r->find("Flags")).getValue(), 0x1dc);

    // With no mesh left to ask, write has to leave the property alone.
    MeshTest::clearMeshLibrary();
    dynamic_cast<Core::IntegerProperty&>(*r->find("Flags")).setValue(0x44);
    r->write(out);
    EXPECT_EQ(dynamic_cast<Core::IntegerProperty&>(*r->find("Flags")).getValue(), 0x44);
}

}
