// Reads the input as the bytes of a ".msh" mesh resource asking for every
// derived data (no GL context: no buffers). A mesh that loads must hold
// together, and writing it gives back the magic, the count and the vertices
// it was read from.
#include "MeshCheck.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Core::Ref<SG::Mesh> mesh = MeshCheck::readResource("fuzz.msh", data, size, 0x1dc);
    if (!mesh)
        return 0;
    std::ostringstream out;
    SG::MeshLibrary::writeMSH(*mesh, out);
    const std::string written = out.str();
    const std::size_t head = 16 + 4 + 32 * std::size_t(mesh->getVertexCount());
    MeshCheck::require(head <= size && head <= written.size());
    MeshCheck::require(std::memcmp(written.data(), data, head) == 0);
    return 0;
}
