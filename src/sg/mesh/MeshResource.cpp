#include "sg/mesh/MeshResource.h"

#include "core/Property.h"
#include "sg/mesh/MeshLibrary.h"

namespace SG {

namespace {

const char* const kFlagsName = "Flags";

}

MeshResource::MeshResource()
{
    setLoadOrder(1000);
    add(Core::Ref<Core::Property>(new Core::IntegerProperty(kFlagsName, kDefaultFlags)));
}

std::int32_t MeshResource::getFlagsValue() const
{
    // The stored property list replaces the constructor's and may lack it.
    const auto* flags = dynamic_cast<const Core::IntegerProperty*>(find(kFlagsName).get());
    return flags ? flags->getValue() : kDefaultFlags;
}

void MeshResource::read(std::istream& in)
{
    Core::Resource::read(in);
    // The library holds the mesh while the resource lasts.
    if (const Core::Ref<Mesh> mesh = build())
        whenReleased([mesh] { MeshLibrary::instance().remove(mesh); });
}

Core::Ref<Mesh> MeshResource::build(std::string* problem) const
{
    // The mesh this build made, not the first of its name in the library.
    const Core::Ref<Mesh> mesh = MeshLibrary::instance().import(*this, problem);
    if (!mesh)
        return mesh;
    const auto asked = static_cast<std::uint16_t>(getFlagsValue() & kFlagMask);
    mesh->setFlags(static_cast<std::uint16_t>((mesh->getFlags() & ~MESH_STATIC) | asked));
    if (mesh->hasFlags(MESH_EDGE_PLANES))
        mesh->buildEdgePlanes();
    if (mesh->hasFlags(MESH_TANGENTS))
        mesh->buildTangents();
    if (mesh->hasFlags(MESH_STATIC))
        mesh->createBuffers();
    else
        mesh->deleteBuffers();
    // What its frames would otherwise make: the shadow volume's sides, and
    // the buffers a static mesh makes at its first draw.
    mesh->reserveShadowEdges();
    mesh->chargeBuffers();
    return mesh;
}

void MeshResource::write(std::ostream& out) const
{
    auto* flags = dynamic_cast<Core::IntegerProperty*>(find(kFlagsName).get());
    const Core::Ref<Mesh> mesh = MeshLibrary::instance().find(getName());
    // Without the mesh the stored value stands.
    if (flags && mesh)
        flags->setValue(mesh->getFlags() & kFlagMask);
    Core::Resource::write(out);
}

}
