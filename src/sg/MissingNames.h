#pragma once

// A scene names meshes, materials and images of the package, and nodes of
// its own tree, which its nodes look up while the scene is read and linked.
// A name that finds nothing leaves its field empty, and the node then
// writes it back empty. A listener hears of each such name: the package
// writer reports them. The player sets none.

#include "core/Ref.h"
#include "rend/Shader.h"

#include <string>

namespace SG {

class Mesh;
class Node;

class MissingNameListener {
public:
    virtual ~MissingNameListener() = default;
    // node: the node that gives the name, null for a scene's camera list;
    // what: the kind of thing the name was to find ("mesh", "camera").
    virtual void missingName(const Node* node, const char* what, const std::string& name) = 0;
};

// Until set again; null: none.
void setMissingNameListener(MissingNameListener* listener);
// Tells the listener; an empty name names nothing and is not told.
void reportMissingName(const Node* node, const char* what, const std::string& name);

// While it lives, names reported without a node are the given node's: for
// the parts of a node that are streamed objects of their own (the boxes of
// an octree).
class MissingNameOwner {
public:
    explicit MissingNameOwner(const Node& node);
    ~MissingNameOwner();
    MissingNameOwner(const MissingNameOwner&) = delete;
    MissingNameOwner& operator=(const MissingNameOwner&) = delete;

private:
    const Node* m_previous;
};

// The mesh library's mesh, and the shader library's material, of the name
// that the node gives; a miss is reported.
Core::Ref<Mesh> findMesh(const Node& node, const std::string& name);
Core::Ref<Rend::Shader> findMaterial(const Node& node, const std::string& name);

}
