#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "math/Vector3.h"
#include "sg/Controller.h"

#include <cstdint>
#include <vector>

namespace SG {

class Mesh;
class Node;

// What the two lagging deformers share: the positions they capture on the
// first apply that reaches the vertices (again whenever the vertex count
// changes) and their distances from the model's origin, in room reserved
// and charged, under the controller's name, when it is linked to a model
// it deforms. Not streamed.
class LaggingVertices {
public:
    // Room for the mesh's vertices.
    void reserve(const Mesh& mesh, const Controller& owner);
    // Captures from the mesh's current positions when the count differs.
    void capture(const Mesh& mesh, const Controller& owner);
    const std::vector<Math::Vector3>& positions() const { return m_positions; }
    const std::vector<float>& distances() const { return m_distances; }
    // A position and a distance a vertex of the model's mesh, when the
    // controller deforms one.
    static std::uint64_t bytesFor(const Controller& owner);

private:
    Core::ChargedArray<Math::Vector3> m_positions;
    Core::ChargedArray<float> m_distances;
};

// Carries the node's rotation into the vertices, each as it was
// "LagRate" · distance seconds earlier ("Invert" above 0: the transposed
// rotation), and clears the node's rotation, so a turning model trails
// like slime. LagRate 0 changes nothing.
class VectorSlimeController : public Controller {
public:
    VectorSlimeController();
    void link(const Core::Ref<Node>& root) override;
    void apply(float t) override;
    std::uint64_t chargedBytes() const override { return LaggingVertices::bytesFor(*this); }
    bool chargesWhenLinked() const override { return true; }

private:
    LaggingVertices m_rest;
};

// As the vector slime with the node's position and pivot point too: each
// vertex sits where the node's whole transform of a moment ago put it.
class LazyPointsController : public Controller {
public:
    LazyPointsController();
    void link(const Core::Ref<Node>& root) override;
    void apply(float t) override;
    std::uint64_t chargedBytes() const override { return LaggingVertices::bytesFor(*this); }
    bool chargesWhenLinked() const override { return true; }

private:
    LaggingVertices m_rest;
};

using VectorSlimeControllerCreator = Core::TypedCreator<VectorSlimeController>;
using LazyPointsControllerCreator = Core::TypedCreator<LazyPointsController>;

}
