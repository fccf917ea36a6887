/*
 * Looks up meshes and materials for nodes and passes each name that finds nothing to one optional
 * listener.
 */
#include "sg/MissingNames.h"

#include "sg/mesh/Materials.h"
#include "sg/mesh/MeshLibrary.h"

namespace SG {

namespace {

MissingNameListener* s_listener = nullptr;
const Node* s_owner = nullptr;

}

void setMissingNameListener(MissingNameListener* listener)
{
    s_listener = listener;
}

void reportMissingName(const Node* node, const char* what, const std::string& name)
{
    // A report without a node falls back to the innermost MissingNameOwner; outside such a scope
    // the listener gets null.
    if (s_listener && !name.empty())
        s_listener->missingName(node ? node : s_owner, what, name);
}

MissingNameOwner::MissingNameOwner(const Node& node) : m_previous(s_owner)
{
    s_owner = &node;
}

MissingNameOwner::~MissingNameOwner()
{
    s_owner = m_previous;
}

Core::Ref<Mesh> findMesh(const Node& node, const std::string& name)
{
    // An empty name is looked up too, but its miss goes unreported.
    Core::Ref<Mesh> mesh = MeshLibrary::instance().find(name);
    if (!mesh)
        reportMissingName(&node, "mesh", name);
    return mesh;
}

Core::Ref<Rend::Shader> findMaterial(const Node& node, const std::string& name)
{
    Core::Ref<Rend::Shader> material = Materials::find(name);
    if (!material)
        reportMissingName(&node, "material", name);
    return material;
}

}
