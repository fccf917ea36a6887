#pragma once

#include "core/Ref.h"
#include "core/Resource.h"
#include "sg/mesh/Mesh.h"

#include <ostream>
#include <string>
#include <vector>

namespace SG {

// The process-wide list of meshes, found by name while scenes are read.
// Created on first use and never destroyed: its meshes hold GL buffers that
// must not be freed after the context.
class MeshLibrary {
public:
    static MeshLibrary& instance();
    // Does nothing; calling it creates the library.
    void init() {}

    // Unless the same object is already listed.
    void add(const Core::Ref<Mesh>& mesh);
    void remove(const Core::Ref<Mesh>& mesh);
    // The first of that name in list order; empty when none or for an empty name.
    Core::Ref<Mesh> find(const std::string& name) const;
    const std::vector<Core::Ref<Mesh>>& getMeshes() const { return m_meshes; }

    // By the resource's name: ".lwo" anywhere, else ".msh" anywhere, else
    // throws "unsupported mesh type: " + name. The mesh the reader built and
    // listed, empty when it made none; problem, when given, then says why.
    Core::Ref<Mesh> import(const Core::Resource& resource, std::string* problem = nullptr);
    // A mesh file of an SG::MeshResource. A wrong magic, a cut file, a count
    // beyond the data or an index beyond the vertices makes no mesh.
    Core::Ref<Mesh> readMSH(const Core::Resource& resource, std::string* problem = nullptr);
    // A LightWave object of an SG::MeshResource.
    Core::Ref<Mesh> importLWO(const Core::Resource& resource, std::string* problem = nullptr);
    // The mesh file of a mesh, the inverse of readMSH. A triangle or group
    // without material writes an empty name, which reads back as none.
    static void writeMSH(const Mesh& mesh, std::ostream& out);

    // "MESH version 1.0", no terminator.
    static constexpr char kMagic[] = "MESH version 1.0";
    static constexpr std::size_t kMagicSize = sizeof kMagic - 1;

private:
    MeshLibrary() = default;

    std::vector<Core::Ref<Mesh>> m_meshes;
};

}
