// Imports a LightWave object into a mesh as the player does and prints what
// the mesh holds:
//     ImportObject <object.lwo>
// prints the vertex and triangle counts, then each surface with its
// triangles, in the mesh's order.
#include "rend/PrimitiveGroup.h"
#include "rend/Shader.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshResource.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gives the whole file as raw bytes; an empty file gives an empty vector, not an exception.
std::vector<char> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + path.string());
    // The resource takes a 32-bit size: 4294967295 bytes still fit, but one more would be cast to
    // 0 in import.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error(path.string() + " is too big for a mesh resource");
    return bytes;
}

// Throws instead of returning an empty reference, so main uses the mesh without a check.
Core::Ref<SG::Mesh> import(const std::filesystem::path& path)
{
    const std::vector<char> bytes = readFile(path);
    SG::MeshResource resource;
    // The name says the file's type: ".lwo" or ".msh".
    resource.setName(path.filename().string());
    // setData takes over an array held by a unique_ptr, which a vector cannot hand out, hence the
    // copy.
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    resource.setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    std::string problem;
    // Comes after the name and the data are set, as it builds from both; the problem text ends up
    // in the exception.
    const Core::Ref<SG::Mesh> mesh = resource.build(&problem);
    if (!mesh)
        throw std::runtime_error(path.string() + " makes no mesh: " + problem);
    return mesh;
}

}

// Exits with 0 on success, 1 when the import fails and 2 on wrong usage.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: ImportObject <object.lwo>\n";
        return 2;
    }
    try {
        // The import finishes before anything is printed, so a failed one leaves standard output
        // empty.
        const Core::Ref<SG::Mesh> mesh = import(argv[1]);
        std::cout << "vertices " << mesh->getVertexCount() << "\n"
                  << "triangles " << mesh->getTriangleCount() << "\n";
        for (const Rend::PrimitiveGroup& group : mesh->getGroups()) {
            // A group may have no shader, so the pointer is tested before its name is read.
            const std::string name = group.getShader() ? group.getShader()->getName() : "(none)";
            // The count is taken as three to a triangle: 36 prints as 12.
            std::cout << "surface " << name << ": " << group.getCount() / 3 << " triangles\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "ImportObject: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
