// Meshes of 100,000 triangles over 50,451 vertices in four materials.
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/MeshBench
//       --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// (one command line).
//   Load: the mesh resource read from its file on disk (resource record, mesh
//   file, bounds; no GL), against ReadBytes: the same file's bytes read with
//   one std::ifstream::read.
//   Draw: one frame of the static mesh through drawModel, against
//   RawDraw: glDrawRangeElements of the same buffers per group; glFinish
//   ends each frame on both sides. CPU time is the benchmark thread's.

#include "core/CreatorRegistry.h"
#include "core/Property.h"
#include "rend/Renderer.h"
#include "sg/SceneDrawing.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"
#include "sg/nodes/Model.h"

#include "BenchWindow.h"
#include "TestRenderer.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Uses the same generated grid mesh for two separate comparisons. For loading, resourceFile()
// writes it to a temporary file, which Load turns into a mesh in the library and ReadBytes merely
// copies into memory. For drawing, drawScene() uploads it into GL buffers, which Draw reaches
// through the scene code and RawDraw through direct GL calls. Both set-ups are function-local
// statics, made by whichever benchmark asks first and requested ahead of the timed loop, so their
// cost stays out of the results.
constexpr std::uint32_t kColumns = 250;
constexpr std::uint32_t kRows = 200;
constexpr int kSize = 256;

// A grid over [-1, 1]^2, two triangles per cell, the material by band of rows.
Core::Ref<SG::Mesh> makeMesh()
{
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName("bench.msh");
    for (std::uint32_t y = 0; y <= kRows; ++y)
        for (std::uint32_t x = 0; x <= kColumns; ++x) {
            SG::Vertex v;
            v.position.set(2.0f * float(x) / kColumns - 1.0f, 2.0f * float(y) / kRows - 1.0f, 0.0f);
            v.normal.set(0, 0, 1);
            v.texCoord.set(float(x) / kColumns, float(y) / kRows);
            mesh->addVertex(v);
        }
    Core::Ref<Rend::Shader> materials[4];
    for (int m = 0; m < 4; ++m)
        materials[m] = new Rend::Shader("bench.material" + std::to_string(m));
    for (std::uint32_t y = 0; y < kRows; ++y)
        for (std::uint32_t x = 0; x < kColumns; ++x) {
            // A row is kColumns + 1 = 251 vertices long, so cell (0, 0) has a = 0, b = 1, c = 251
            // and d = 252. Its triangles (0, 1, 252) and (0, 252, 251) run counterclockwise seen
            // from +z, in agreement with the normal set above.
            const std::uint32_t a = y * (kColumns + 1) + x;
            const std::uint32_t b = a + 1, c = a + kColumns + 1, d = c + 1;
            SG::Triangle t;
            // Integer division splits the 200 rows into four bands of 50: row 49 gives 196 / 200 =
            // 0, row 50 gives 1 and row 199 gives 796 / 200 = 3.
            t.material = materials[4 * y / kRows];
            t.v = {a, b, d};
            mesh->addTriangle(t);
            t.v = {a, d, c};
            mesh->addTriangle(t);
        }
    mesh->computeNormals();
    mesh->buildGroups();
    return mesh;
}

// The mesh resource record on disk, written once.
const std::filesystem::path& resourceFile()
{
    // The lambda runs on the first call only. Its output stream is closed as it returns, so the
    // file is complete before a caller can open it.
    static const std::filesystem::path path = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        std::ostringstream file;
        SG::MeshLibrary::writeMSH(*makeMesh(), file);
        const std::string bytes = file.str();
        SG::MeshResource resource;
        resource.setName("bench.msh");
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        resource.setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
        const auto p = std::filesystem::temp_directory_path() / "tavro-mesh-bench.res";
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        // The qualified call picks the base class's write even if MeshResource overrides it, so
        // the bytes set above go out as a plain resource record.
        resource.Core::Resource::write(out);
        return p;
    }();
    return path;
}

void Load(benchmark::State& state)
{
    const auto& path = resourceFile();
    SG::MeshLibrary& library = SG::MeshLibrary::instance();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
        resource->read(in);
        Core::Ref<SG::Mesh> mesh = library.find("bench.msh");
        if (!mesh || mesh->getTriangleCount() != kRows * kColumns * 2)
            throw std::runtime_error("the mesh did not load");
        benchmark::DoNotOptimize(mesh->getBounds().radius());
        // Freeing is not loading.
        state.PauseTiming();
        // The mesh has to leave the library before the next pass, or find could hand back this one
        // instead of the mesh just read. Dropping both references while the clock is stopped keeps
        // their release out of the timing.
        library.remove(mesh);
        mesh.reset();
        resource.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(Load)->Unit(benchmark::kMillisecond);

void ReadBytes(benchmark::State& state)
{
    const auto& path = resourceFile();
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::unique_ptr<char[]> bytes(new char[size]);
        in.read(bytes.get(), static_cast<std::streamsize>(size));
        if (static_cast<std::size_t>(in.gcount()) != size)
            throw std::runtime_error("short read");
        benchmark::DoNotOptimize(bytes.get());
    }
}
BENCHMARK(ReadBytes)->Unit(benchmark::kMillisecond);

// One hidden window and context for the drawing benchmarks.
void ensureContext()
{
    BenchWindow::ensureContext(kSize, kSize, BenchWindow::kDepthStencil);
}

// Shared by Draw and RawDraw, so both draw from the same buffers. Members are destroyed in reverse
// order of declaration, so the renderer goes last.
struct DrawScene {
    std::unique_ptr<GLTest::TestRenderer> renderer;
    Core::Ref<SG::Mesh> mesh;
    Core::Ref<SG::Model> model;
};

DrawScene& drawScene()
{
    static DrawScene scene = [] {
        ensureContext();
        DrawScene s;
        s.renderer.reset(new GLTest::TestRenderer);
        s.renderer->setSize(kSize, kSize);
        s.renderer->resetViewport();
        s.renderer->setCamera(nullptr);
        s.renderer->resetStates();
        s.mesh = makeMesh();
        // Set before the upload. RawDraw's offsets 12 and 24 assume that position, normal and
        // texture coordinates are interleaved in that order, the first two taking 12 bytes each.
        s.mesh->setFlags(SG::MESH_NORMALS | SG::MESH_TEXCOORDS | SG::MESH_STATIC);
        // Uploads the buffers.
        s.mesh->bindArrays();
        s.mesh->unbindArrays();
        s.model = Core::Ref<SG::Model>(new SG::Model);
        s.model->setMesh(s.mesh);
        // Waits for the upload, so that it can't spill into the first timed frame.
        glFinish();
        return s;
    }();
    return scene;
}

void Draw(benchmark::State& state)
{
    DrawScene& scene = drawScene();
    for (auto _ : state) {
        SG::drawModel(*scene.renderer, *scene.model);
        glFinish();
        scene.renderer->resetCounters();
    }
}
BENCHMARK(Draw)->Unit(benchmark::kMillisecond);

void RawDraw(benchmark::State& state)
{
    DrawScene& scene = drawScene();
    const SG::Mesh& mesh = *scene.mesh;
    const auto stride = mesh.getStride();
    // With a buffer bound, GL reads these pointer arguments as byte offsets into it.
    const auto offset = [](std::int32_t bytes) {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes));
    };
    for (auto _ : state) {
        // glVertexPointer and its kin record the buffer that is bound when they are called, so
        // this bind must precede them.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.getVertexBufferName());
        glVertexPointer(3, GL_FLOAT, stride, offset(0));
        glEnableClientState(GL_VERTEX_ARRAY);
        glNormalPointer(GL_FLOAT, stride, offset(12));
        glEnableClientState(GL_NORMAL_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, offset(24));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh.getIndexBufferName());
        for (const Rend::PrimitiveGroup& group : mesh.getGroups())
            glDrawRangeElementsEXT(GL_TRIANGLES, group.getMinIndex(), group.getMaxIndex(),
                                   static_cast<GLsizei>(group.getCount()), GL_UNSIGNED_INT,
                                   offset(static_cast<std::int32_t>(group.getBufferOffset())));
        // Leaves no buffer bound and no array enabled, since runs of Draw may be interleaved with
        // this one and share the context.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glFinish();
    }
}
BENCHMARK(RawDraw)->Unit(benchmark::kMillisecond);

}
