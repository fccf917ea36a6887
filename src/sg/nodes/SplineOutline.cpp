/*
 * Picks the border and sharp edges of a mesh and turns them into lines or extruded quads. A new
 * mesh or a large enough change of angle reruns selectEdges() and rebuilds the arrays; preUpdate()
 * then recomputes the moving vertices from the morph factor and the origin, and render() passes
 * the node to its drawing function. Both node kinds share the helpers for selection, bounds,
 * transparency and streams. Reading must set the edge angle before the mesh, since setting the
 * mesh selects edges at once.
 */
#include "sg/nodes/SplineOutline.h"

#include "math/Matrix3.h"
#include "math/Scalar.h"
#include "sg/MissingNames.h"
#include "sg/NodeDrawing.h"
#include "sg/StreamFields.h"
#include "sg/nodes/NodeFields.h"

#include <algorithm>
#include <cmath>

namespace SG {

namespace {

constexpr float kPi = 3.1415927f;

bool inRange(std::int32_t i, std::size_t size)
{
    return i >= 0 && static_cast<std::size_t>(i) < size;
}

// The new angle when the change is worth a rebuild.
bool edgeAngleChanges(float& stored, float degrees)
{
    const float a = Math::clamp(degrees, 0.0f, 90.0f);
    // With 60 stored, 60.5 is ignored and 62 is taken. The negated comparison also treats a NaN
    // difference as no change.
    if (!(std::fabs(stored - a) > 1.0f))
        return false;
    stored = a;
    return true;
}


// How many edges a node of the mesh selects at the angle.
std::size_t selectedEdges(const Core::Ref<Mesh>& mesh, float degrees)
{
    // Selects afresh instead of reading the built arrays, so the byte counts follow the mesh as it
    // is now.
    return mesh && !mesh->getEdges().empty() ? selectEdges(*mesh, degrees).size() : 0;
}

// Without a mesh, a unit sphere about the node.
void boundByMesh(Node& node, const Core::Ref<Mesh>& mesh)
{
    node.setLocalBounds(mesh ? mesh->getBounds() : Vis::BoundingSphere(Math::Vector3(0, 0, 0), 1.0f));
}

void markByMaterial(Node& node, const Core::Ref<Rend::Shader>& material)
{
    if (blends(material))
        node.markTransparent();
    else
        node.clearTransparent();
}

// What follows the node record in both kinds: the mesh's and the material's
// names, Origin and MorphFactor.
template <typename EdgeNode>
void readEdgeFields(std::istream& in, EdgeNode& node, Math::Vector3& origin, float& morphFactor)
{
    node.setMesh(findMesh(node, Core::readString(in)));
    node.setMaterial(readMaterial(node, in));
    // Origin and the factor go straight into the node's fields, so a stored factor skips the
    // clamping of setMorphFactor().
    readVector3(in, origin);
    Core::readF32(in, morphFactor);
}

void writeEdgeFields(std::ostream& out, const Core::Ref<Mesh>& mesh, const Core::Ref<Rend::Shader>& material,
                     const Math::Vector3& origin, float morphFactor)
{
    writeName(out, mesh);
    writeName(out, material);
    writeVector3(out, origin);
    Core::writeF32(out, morphFactor);
}

}

std::vector<std::pair<std::uint32_t, std::uint32_t>> selectEdges(const Mesh& mesh, float degrees)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> selected;
    const std::size_t vertices = mesh.getVertices().size();
    const std::vector<Triangle>& triangles = mesh.getTriangles();
    const float threshold = Math::degToRad(degrees);
    for (const Edge& edge : mesh.getEdges()) {
        // buildEdges() and buildQuads() index the vertex array with the returned pairs unchecked,
        // so bad indices must be dropped here.
        if (!inRange(edge.first, vertices) || !inRange(edge.second, vertices))
            continue;
        // A border edge has no second triangle, so there is no angle to measure and it is taken at
        // any threshold.
        bool take = edge.secondTriangle == -1;
        if (!take) {
            if (!inRange(edge.firstTriangle, triangles.size()) || !inRange(edge.secondTriangle, triangles.size()))
                continue;
            // The absolute value below folds the angle into 0 to 90 degrees whichever way the
            // triangles face: normals 150 degrees apart count as 30. At a threshold of 60 a cube's
            // edge (90) is taken, while one between coplanar triangles (0) is not.
            const Math::Vector3 n = triangles[static_cast<std::size_t>(edge.firstTriangle)].plane.normal();
            const Math::Vector3 m = triangles[static_cast<std::size_t>(edge.secondTriangle)].plane.normal();
            // Rounding can carry |n . m| past 1, where acos has no value.
            const float angle = std::acos(Math::clamp(std::fabs(n.dot(m)), 0.0f, 1.0f));
            take = threshold < angle;
        }
        if (take)
            selected.emplace_back(static_cast<std::uint32_t>(edge.first), static_cast<std::uint32_t>(edge.second));
    }
    return selected;
}

SplineOutline::SplineOutline()
{
    setDrawable(true);
}

void SplineOutline::setMesh(const Core::Ref<Mesh>& mesh)
{
    m_mesh = mesh;
    // Emptied here as well because buildEdges() does not run without a mesh, and the old lines
    // would remain.
    m_edgeIndices.clear();
    m_lineVertices.clear();
    m_lineCount = 0;
    boundByMesh(*this, mesh);
    if (mesh)
        buildEdges();
}

void SplineOutline::setMaterial(const Core::Ref<Rend::Shader>& material)
{
    m_material = material;
    markByMaterial(*this, material);
}

void SplineOutline::setEdgeAngle(float degrees)
{
    if (edgeAngleChanges(m_edgeAngle, degrees))
        buildEdges();
}

void SplineOutline::setMorphFactor(float factor)
{
    m_morphFactor = Math::clamp(factor, 0.0f, 2.0f);
}

void SplineOutline::buildEdges()
{
    m_lineCount = 0;
    m_edgeIndices.clear();
    m_lineVertices.clear();
    if (!m_mesh || m_mesh->getEdges().empty())
        return;
    const auto selected = selectEdges(*m_mesh, m_edgeAngle);
    const std::string what = chargeName();
    m_edgeIndices.reserve(2 * selected.size(), what);
    m_lineVertices.reserve(2 * selected.size(), what);
    for (const auto& [first, second] : selected) {
        m_edgeIndices.push_back(first);
        m_edgeIndices.push_back(second);
    }
    const std::vector<Vertex>& vertices = m_mesh->getVertices();
    for (std::uint32_t index : m_edgeIndices)
        m_lineVertices.push_back(vertices[index].position);
}

std::uint64_t SplineOutline::chargedBytes() const
{
    const std::uint64_t edges = selectedEdges(m_mesh, m_edgeAngle);
    return Core::ChargedArray<std::uint32_t>::bytesFor(2 * edges) +
           Core::ChargedArray<Math::Vector3>::bytesFor(2 * edges);
}

void SplineOutline::preUpdate(float)
{
    if (m_edgeIndices.empty() || m_lineVertices.empty() || !m_mesh)
        return;
    const std::size_t edges = m_edgeIndices.size() / 2;
    // A stored factor may be anything; NaN counts as 0.
    const float factor = std::isnan(m_morphFactor) ? 0.0f : Math::clamp(m_morphFactor, 0.0f, 2.0f);
    // With 10 edges, a factor of 0.5 gives 5 lines, and 1.5 gives 15, capped at 10. The cap comes
    // before the cast, so the count never passes the stored pairs.
    const double drawn = std::trunc(static_cast<double>(edges) * static_cast<double>(factor));
    m_lineCount = static_cast<std::uint32_t>(std::min(drawn, static_cast<double>(edges)));
    if (m_lineCount == 0)
        return;
    // One drawn edge needs no step.
    const float step = m_lineCount > 1 ? 1.0f / static_cast<float>(m_lineCount - 1) : 0.0f;
    // f falls by 1 in total from the first line to the last, stopping at 0. At factor 0.5 with 5
    // lines it runs 0.5, 0.25, 0, 0, 0. At factor 2 it ends at about 1, so even the last line is
    // in place.
    float f = factor;
    const std::vector<Vertex>& vertices = m_mesh->getVertices();
    for (std::uint32_t i = 0; i < m_lineCount; ++i) {
        const std::uint32_t ia = m_edgeIndices[2 * i], ib = m_edgeIndices[2 * i + 1];
        // A shared mesh may have lost vertices since the selection was made.
        if (ia >= vertices.size() || ib >= vertices.size())
            continue;
        const float x = Math::clamp(f, 0.0f, 1.0f);
        Math::Matrix3 r;
        // At x = 0 the angles are 2 pi and pi, and at x = 1 both are 0, so a line untwists as it
        // arrives.
        r.setRotationHPB((1.0f - x) * 2.0f * kPi, (1.0f - x) * kPi, 0.0f);
        const Math::Vector3 a = vertices[ia].position - m_origin;
        // Turns the line about its first end a, keeping its length. The scaling by x below then
        // shrinks it toward Origin, to a single point at x = 0.
        const Math::Vector3 b = r.transformVector((vertices[ib].position - m_origin) - a) + a;
        m_lineVertices[2 * i] = m_origin + a * x;
        m_lineVertices[2 * i + 1] = m_origin + b * x;
        f = std::max(f - step, 0.0f);
    }
}

void SplineOutline::render(Rend::Renderer& renderer)
{
    drawSplineOutline(renderer, *this);
}

void SplineOutline::read(std::istream& in)
{
    Node::read(in);
    m_edgeAngle = 60.0f;
    readEdgeFields(in, *this, m_origin, m_morphFactor);
}

void SplineOutline::write(std::ostream& out) const
{
    Node::write(out);
    writeEdgeFields(out, m_mesh, m_material, m_origin, m_morphFactor);
}

LightShaft::LightShaft()
{
    setDrawable(true);
}

void LightShaft::setMesh(const Core::Ref<Mesh>& mesh)
{
    m_mesh = mesh;
    m_quadVertices.clear();
    m_texCoords.clear();
    boundByMesh(*this, mesh);
    if (mesh)
        buildQuads();
}

void LightShaft::setMaterial(const Core::Ref<Rend::Shader>& material)
{
    m_material = material;
    markByMaterial(*this, material);
}

void LightShaft::setEdgeAngle(float degrees)
{
    if (edgeAngleChanges(m_edgeAngle, degrees))
        buildQuads();
}

void LightShaft::setMorphFactor(float factor)
{
    // There is no upper limit, as the factor is a length here and not a phase of the morph.
    m_morphFactor = std::max(factor, 0.0f);
}

std::uint64_t LightShaft::chargedBytes() const
{
    const std::uint64_t edges = selectedEdges(m_mesh, m_edgeAngle);
    return Core::ChargedArray<Math::Vector3>::bytesFor(4 * edges) +
           Core::ChargedArray<Math::Vector2>::bytesFor(4 * edges);
}

void LightShaft::buildQuads()
{
    m_quadVertices.clear();
    m_texCoords.clear();
    if (!m_mesh || m_mesh->getEdges().empty())
        return;
    const auto selected = selectEdges(*m_mesh, m_edgeAngle);
    const std::string what = chargeName();
    m_quadVertices.reserve(4 * selected.size(), what);
    m_texCoords.reserve(4 * selected.size(), what);
    const std::vector<Vertex>& vertices = m_mesh->getVertices();
    for (const auto& [first, second] : selected) {
        const Math::Vector3& p0 = vertices[first].position;
        const Math::Vector3& p1 = vertices[second].position;
        // The last two corners start on top of the first two, so the quad has no area until
        // preUpdate() moves them. The second texture coordinate runs from 0 at the mesh edge to 1
        // at the far side.
        m_quadVertices.insert(m_quadVertices.end(), {p0, p1, p1, p0});
        m_texCoords.insert(m_texCoords.end(), {Math::Vector2(0, 0), Math::Vector2(1, 0), Math::Vector2(1, 1),
                                               Math::Vector2(0, 1)});
    }
}

void LightShaft::preUpdate(float)
{
    for (std::size_t k = 0; k + 3 < m_quadVertices.size(); k += 4) {
        // Corners 2 and 3 are derived from the unmoved corners 1 and 0, so repeated calls do not
        // add up. With Origin at 0, a factor of 10 takes (3, 0, 4) to (3, 0, 4) + 10 (0.6, 0, 0.8)
        // = (9, 0, 12). The unmoved corners date from the last buildQuads(), so later changes to
        // the mesh's vertices do not show until the next one.
        m_quadVertices[k + 2] =
            m_quadVertices[k + 1] + (m_quadVertices[k + 1] - m_origin).normalized() * m_morphFactor;
        m_quadVertices[k + 3] = m_quadVertices[k] + (m_quadVertices[k] - m_origin).normalized() * m_morphFactor;
    }
}

void LightShaft::render(Rend::Renderer& renderer)
{
    drawLightShaft(renderer, *this);
}

void LightShaft::read(std::istream& in)
{
    Node::read(in);
    m_edgeAngle = 60.0f;
    readEdgeFields(in, *this, m_origin, m_morphFactor);
}

void LightShaft::write(std::ostream& out) const
{
    Node::write(out);
    writeEdgeFields(out, m_mesh, m_material, m_origin, m_morphFactor);
}

}
