#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "sg/mesh/Mesh.h"

#include <cstdint>
#include <string>

namespace SG {

// The bytes of one mesh file (".msh") or LightWave object (".lwo"); reading
// it builds the mesh into SG::MeshLibrary. Its integer property "Flags"
// chooses the derived data and where the geometry lives.
class MeshResource : public Core::Resource {
public:
    // The bits of "Flags" that count: tangents, static, dynamic, adjacency,
    // edge planes, shadow volume.
    static constexpr std::int32_t kFlagMask = 0x1dc;
    // Without an integer "Flags": static.
    static constexpr std::int32_t kDefaultFlags = 8;

    // Load order 1000, "Flags" 8.
    MeshResource();

    // The resource record, then build.
    void read(std::istream& in) override;
    // Imports the bytes held into a mesh of the library and gives it the
    // "Flags" bits and derived data: the mesh, or empty with, when problem is
    // given, why. Before GLEW has found buffer objects it makes no GL call,
    // so it runs without a GL context. A name of no mesh type throws
    // "unsupported mesh type: " + name.
    Core::Ref<Mesh> build(std::string* problem = nullptr) const;
    // "Flags" from the library's mesh of this name, when there is one.
    void write(std::ostream& out) const override;

    // The "Flags" value, kDefaultFlags when it is not an integer property.
    std::int32_t getFlagsValue() const;
};

using MeshResourceCreator = Core::TypedCreator<MeshResource>;

}
