/*
 * Puts a mesh's positions on a closed curve through stored vertex copies. Targets come in through
 * addTarget or read, and both keep one vertex count for the whole list: apply relies on that when
 * it checks just the first target, and write when it stores a single count. The targets carry
 * normals and texture coordinates too, but apply leaves those of the mesh alone.
 */
#include "sg/controllers/MorphController.h"

#include "core/Streamable.h"
#include "sg/StreamFields.h"
#include "sg/controllers/ControllerVariables.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/nodes/Model.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace SG {

namespace CV = ControllerVariables;

namespace {

// Eight floats of 4 bytes: three of position, three of normal, two of texCoord. read sizes its
// checks by this, so it must change together with readVertex and writeVertex.
constexpr std::int64_t kVertexBytes = 32;

bool readVertex(std::istream& in, Vertex& vertex)
{
    // Filled apart, so that a read that fails part way leaves the caller's vertex as it was.
    Vertex v;
    if (!readVector3(in, v.position) || !readVector3(in, v.normal) || !Core::readF32(in, v.texCoord.x) ||
        !Core::readF32(in, v.texCoord.y))
        return false;
    vertex = v;
    return true;
}

void writeVertex(std::ostream& out, const Vertex& v)
{
    writeVector3(out, v.position);
    writeVector3(out, v.normal);
    Core::writeF32(out, v.texCoord.x);
    Core::writeF32(out, v.texCoord.y);
}

[[noreturn]] void cutShort()
{
    throw std::runtime_error("morph targets cut short");
}

}

MorphController::MorphController()
{
    setTypeName("Morph");
    CV::declareFloat(*this, "Amount", "morph amount", 1.0f);
}

void MorphController::apply(float t)
{
    if (m_targets.size() < 2)
        return;
    Mesh* mesh = deformedMesh(*this);
    if (!mesh)
        return;
    const float a = CV::evaluateFloat(*this, "Amount", t);
    // Written as a negated comparison so that NaN, for which a >= 0 is false, returns here too;
    // isfinite then stops infinity.
    if (!(a >= 0.0f) || !std::isfinite(a))
        return;
    Core::ChargedArray<Vertex>& vertices = mesh->getVertices();
    // Targets of another size cannot be read at every vertex.
    if (m_targets.front().vertices.size() != vertices.size())
        return;
    const std::size_t n = m_targets.size();
    // With 3 targets, Amount 2.25 gives i 2, prev 1, next 0, after 1 and f 0.25.
    const float whole = std::floor(a);
    // In double: floor(a) may lie far beyond any integer type.
    const auto i = static_cast<std::size_t>(std::fmod(static_cast<double>(whole), static_cast<double>(n)));
    const std::size_t prev = i == 0 ? n - 1 : i - 1;
    const std::size_t next = i + 1 == n ? 0 : i + 1;
    const std::size_t after = next + 1 == n ? 0 : next + 1;
    const float f = a - whole;
    // Hermite weights: h00 and h01 sum to 1 and weigh the two end shapes, h10 and h11 weigh the
    // tangents there. f 0.25 gives h00 0.84375, h01 0.15625, h10 0.140625 and h11 -0.046875; f 0
    // gives h00 1 and the rest 0, so a whole Amount lands on its target.
    const float f2 = f * f;
    const float f3 = f2 * f;
    const float h00 = 2.0f * f3 - 3.0f * f2 + 1.0f;
    const float h10 = f3 - 2.0f * f2 + f;
    const float h11 = f3 - f2;
    const float h01 = -2.0f * f3 + 3.0f * f2;
    const std::vector<Vertex>& pi = m_targets[i].vertices;
    const std::vector<Vertex>& pp = m_targets[prev].vertices;
    const std::vector<Vertex>& pn = m_targets[next].vertices;
    const std::vector<Vertex>& pa = m_targets[after].vertices;
    for (std::size_t p = 0; p < vertices.size(); ++p) {
        // A tangent is half the step between the shapes on either side of its end. With two
        // targets those are the same shape, so both tangents are 0 and only h00 and h01 count.
        const Math::Vector3 m0 = (pn[p].position - pp[p].position) * 0.5f;
        const Math::Vector3 m1 = (pa[p].position - pi[p].position) * 0.5f;
        vertices[p].position = pi[p].position * h00 + m0 * h10 + m1 * h11 + pn[p].position * h01;
    }
}

void MorphController::addTarget(const Core::Ref<Mesh>& mesh)
{
    auto* model = dynamic_cast<Model*>(getOwnerNode());
    if (!mesh || !model || !model->getMesh())
        return;
    const std::size_t count = mesh->getVertices().size();
    // One vertex count for all: the stream stores one.
    if (model->getMesh()->getVertices().size() != count ||
        (!m_targets.empty() && m_targets.front().vertices.size() != count))
        return;
    // Built apart and moved in last, so a throw during the copying leaves the list as it was.
    MorphTarget target;
    target.name = mesh->getName();
    const std::string what = chargeName();
    target.vertices.reserve(count, what);
    for (const Vertex& vertex : mesh->getVertices())
        target.vertices.push_back(vertex);
    m_targets.reserve(m_targets.size(), what);
    m_targets.push_back(std::move(target));
}

std::uint64_t MorphController::chargedBytes() const
{
    std::uint64_t bytes = m_targets.getChargedBytes();
    for (const MorphTarget& target : m_targets)
        bytes += target.vertices.getChargedBytes();
    return bytes;
}

void MorphController::removeTarget(const Core::Ref<Mesh>& mesh)
{
    if (!mesh)
        return;
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it)
        if (it->name == mesh->getName()) {
            m_targets.erase(it);
            return;
        }
}

void MorphController::read(std::istream& in)
{
    Controller::read(in);
    m_targets.clear();
    const std::uint32_t v = Core::readCount(in);
    const std::uint32_t n = Core::readCount(in);
    // Widened first: 200,000,000 vertices take 6,400,000,000 bytes, more than 32 bits hold.
    const std::int64_t bytes = static_cast<std::int64_t>(v) * kVertexBytes;
    const std::string what = chargeName();
    // A target is its name's 0 byte and its vertices.
    reserveStored(m_targets, n, static_cast<std::size_t>(bytes) + 1, in, what);
    for (std::uint32_t k = 0; k < n; ++k) {
        MorphTarget target;
        target.name = Core::readString(in);
        if (!in)
            cutShort();
        const std::int64_t left = Core::bytesLeft(in);
        // A negative count skips this check; a short stream is then caught by readVertex.
        if (left >= 0 && left < bytes)
            cutShort();
        reserveStored(target.vertices, v, kVertexBytes, in, what);
        for (std::uint32_t j = 0; j < v; ++j) {
            Vertex vertex;
            if (!readVertex(in, vertex))
                cutShort();
            target.vertices.push_back(vertex);
        }
        target.vertices.shrink_to_fit();
        m_targets.push_back(std::move(target));
    }
    m_targets.shrink_to_fit();
}

void MorphController::write(std::ostream& out) const
{
    Controller::write(out);
    // read expects the vertex count first. Two targets of 3 vertices write 3, 2, then a name and
    // 96 bytes for each.
    Core::writeU32(out, m_targets.empty() ? 0u : static_cast<std::uint32_t>(m_targets.front().vertices.size()));
    Core::writeU32(out, static_cast<std::uint32_t>(m_targets.size()));
    for (const MorphTarget& target : m_targets) {
        Core::writeString(out, target.name);
        for (const Vertex& vertex : target.vertices)
            writeVertex(out, vertex);
    }
}

}
