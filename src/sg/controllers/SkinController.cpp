/*
 * Moves a model's mesh with a set of bones, setting a position to the weighted sum of where the
 * bones carry it. Bones arrive through addBone, or as names from read that link looks up under a
 * root node. bind computes weights and rest positions and stores them in the bones; apply uses
 * them while m_bound is set. The influence lists are a flat copy of the non-zero weights: a change
 * to the set of bones empties them, and apply rebuilds them when they no longer match.
 */
#include "sg/controllers/SkinController.h"

#include "core/Streamable.h"
#include "sg/MissingNames.h"
#include "sg/StreamFields.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Model.h"

#include <algorithm>
#include <stdexcept>

namespace SG {

namespace {

// The skinned model: any model, drawn or not, whose mesh is not static.
Model* skinnedModel(const Controller& controller)
{
    auto* model = dynamic_cast<Model*>(controller.getOwnerNode());
    if (!model || !model->getMesh() || model->getMesh()->hasFlags(MESH_STATIC))
        return nullptr;
    return model;
}

}

SkinController::SkinController()
{
    setTypeName("Skin");
}

void SkinController::link(const Core::Ref<Node>& root)
{
    // At most one bone a name, and the room past those found goes back.
    if (root)
        m_bones.reserve(m_bones.size() + m_boneNames.size(), chargeName());
    if (root)
        for (const std::string& name : m_boneNames) {
            // A blank name is passed over without a report; a name that finds no node, or a node
            // that is no Bone, is reported.
            if (name.empty())
                continue;
            if (auto* bone = dynamic_cast<Bone*>(root->find(name).get()))
                m_bones.push_back(bone);
            else
                reportMissingName(getOwnerNode(), "bone", name);
        }
    // write stores bones and names alike, so names kept after they were found would be written
    // twice.
    m_boneNames.clear();
    m_bones.shrink_to_fit();
    forgetInfluences();
    // A package's skin gets its lists (and their charge) as it is read, not
    // in its first frame.
    if (m_bound && !m_bones.empty())
        if (Model* model = skinnedModel(*this))
            buildInfluences(model->getMesh()->getVertices().size());
}

void SkinController::apply(float)
{
    if (!m_bound || m_bones.empty())
        return;
    Model* model = skinnedModel(*this);
    if (!model)
        return;
    Mesh& mesh = *model->getMesh();
    Core::ChargedArray<Vertex>& vertices = mesh.getVertices();
    if (!influencesCurrent(vertices.size()))
        buildInfluences(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // The old position is replaced, not added to, so a vertex without influences ends at (0,
        // 0, 0).
        Math::Vector3 sum(0, 0, 0);
        for (std::size_t k = m_firstInfluence[i]; k < m_firstInfluence[i + 1]; ++k) {
            const Influence& influence = m_influences[k];
            const Bone* bone = m_bones[influence.bone];
            // The revisions rebuild the lists before a bone's entries change;
            // a rest position past them is still never read.
            if (i < bone->getInfluenceCount())
                sum += bone->toWorld(bone->getRestPosition(i)) * influence.weight;
        }
        vertices[i].position = sum;
    }
    mesh.computePlanes();
    mesh.computeVertexNormals();
}

std::size_t SkinController::getInfluenceCount(std::size_t vertex) const
{
    // The list has one entry more than there are vertices, its last being an end mark; an emptied
    // list gives 0.
    if (vertex + 1 >= m_firstInfluence.size())
        return 0;
    return m_firstInfluence[vertex + 1] - m_firstInfluence[vertex];
}

void SkinController::buildInfluences(std::size_t vertices)
{
    forgetInfluences();
    // Counted first, so that each list is charged once at its size.
    std::size_t count = 0;
    // The test must match the one in the filling loop below, or the room reserved and the entries
    // disagree.
    for (std::size_t i = 0; i < vertices; ++i)
        for (const Bone* bone : m_bones)
            if (i < bone->getInfluenceCount() && bone->getWeight(i) != 0.0f)
                ++count;
    const std::string what = chargeName();
    m_firstInfluence.reserve(vertices + 1, what);
    m_influences.reserve(count, what);
    m_builtFrom.reserve(m_bones.size(), what);
    // m_firstInfluence[i] is where vertex i's run starts in m_influences. If vertex 0 has two
    // influences, vertex 1 none and vertex 2 one, it holds 0, 2, 2, 3; the last entry closes the
    // last run.
    for (std::size_t i = 0; i < vertices; ++i) {
        m_firstInfluence.push_back(m_influences.size());
        for (std::size_t b = 0; b < m_bones.size(); ++b) {
            const Bone* bone = m_bones[b];
            // NaN weighs on the vertex, as in the sum over every bone.
            if (i < bone->getInfluenceCount() && bone->getWeight(i) != 0.0f)
                m_influences.push_back(Influence{static_cast<std::uint32_t>(b), bone->getWeight(i)});
        }
    }
    m_firstInfluence.push_back(m_influences.size());
    for (const Bone* bone : m_bones)
        m_builtFrom.push_back(bone->getWeightsRevision());
}

bool SkinController::influencesCurrent(std::size_t vertices) const
{
    // After forgetInfluences the size is 0, which cannot equal vertices + 1, so emptied lists
    // count as out of date.
    if (m_firstInfluence.size() != vertices + 1 || m_builtFrom.size() != m_bones.size())
        return false;
    for (std::size_t b = 0; b < m_bones.size(); ++b)
        if (m_bones[b]->getWeightsRevision() != m_builtFrom[b])
            return false;
    return true;
}

void SkinController::forgetInfluences()
{
    m_firstInfluence.clear();
    m_influences.clear();
    m_builtFrom.clear();
}

std::uint64_t SkinController::chargedBytes() const
{
    return m_firstInfluence.getChargedBytes() + m_influences.getChargedBytes() + m_builtFrom.getChargedBytes() +
           m_bones.getChargedBytes() + m_boneNames.getChargedBytes();
}

float SkinController::bindWeight(float r, float d)
{
    if (r >= 0.0f) {
        // Negated so that a NaN distance gives 0 as well.
        if (!(d <= r))
            return 0.0f;
        // 0 / 0 at the bone itself with radius 0.
        if (r == 0.0f)
            return 1.0f;
        float x = 1.0f - d / r;
        // Five squarings raise x to the 32nd power, a steep falloff: radius 10 and distance 1 give
        // 0.9 to the 32nd, about 0.034.
        for (int i = 0; i < 5; ++i)
            x *= x;
        return x;
    }
    // A negative radius sets no limit of reach: the weight is 1 / d, so distance 4 gives 0.25. A
    // NaN radius fails both tests and gives 0.
    if (r < 0.0f) {
        if (d > 0.0f)
            return 1.0f / d;
        if (d == 0.0f)
            return 1.0f;
    }
    return 0.0f;
}

void SkinController::bind()
{
    if (m_bones.empty())
        return;
    Model* model = skinnedModel(*this);
    if (!model)
        return;
    model->preUpdate(0.0f);
    const std::vector<Vertex>& vertices = model->getMesh()->getVertices();
    const std::size_t count = vertices.size();
    for (Bone* bone : m_bones) {
        bone->resizeInfluences(count);
        const float r = bone->getRadius();
        for (std::size_t i = 0; i < count; ++i) {
            // A bone at (1, 0, 0) and a vertex at (3, 0, 0) give o (-2, 0, 0), distance 2 and rest
            // position (2, 0, 0), the way from the bone to the vertex.
            const Math::Vector3 o = bone->getWorldPosition() - vertices[i].position;
            bone->setWeight(i, bindWeight(r, o.length()));
            bone->setRestPosition(i, o.negated());
        }
    }
    // Needs the weights from all bones, hence a second pass. Weights 0.6 and 0.2 total 0.8 and
    // become 0.75 and 0.25, so the sum in apply is an average.
    for (std::size_t i = 0; i < count; ++i) {
        float total = 0.0f;
        for (const Bone* bone : m_bones)
            total += bone->getWeight(i);
        // Nothing reaches the vertex: its weights stay 0.
        if (total == 0.0f)
            continue;
        const float scale = 1.0f / total;
        for (Bone* bone : m_bones)
            bone->setWeight(i, bone->getWeight(i) * scale);
    }
    buildInfluences(count);
    m_bound = 1;
}

void SkinController::addBone(const Core::Ref<Bone>& bone)
{
    if (!bone || std::find(m_bones.begin(), m_bones.end(), bone.get()) != m_bones.end())
        return;
    m_bones.reserve(m_bones.size(), chargeName());
    m_bones.push_back(bone.get());
    // The weights were shared out among the former set of bones, so m_bound is cleared too and
    // apply does nothing until bind runs again.
    forgetInfluences();
    m_bound = 0;
}

void SkinController::removeBone(const Core::Ref<Bone>& bone)
{
    const auto it = std::find(m_bones.begin(), m_bones.end(), bone.get());
    if (it == m_bones.end())
        return;
    // Erasing moves the later bones down, so the bone indices held in m_influences no longer fit
    // and must go.
    m_bones.erase(it);
    forgetInfluences();
    m_bound = 0;
}

void SkinController::read(std::istream& in)
{
    Controller::read(in);
    std::uint8_t bound = 0;
    if (Core::readU8(in, bound))
        m_bound = bound;
    // Only names are known at this point; the bones themselves wait for link.
    readNameList(in, m_boneNames, chargeName(), "skin bone names cut short");
}

void SkinController::write(std::ostream& out) const
{
    Controller::write(out);
    Core::writeU8(out, m_bound);
    // Bones and names not yet linked are counted together, so a skin written before link keeps its
    // list.
    Core::writeU32(out, static_cast<std::uint32_t>(m_bones.size() + m_boneNames.size()));
    for (const Bone* bone : m_bones)
        Core::writeString(out, bone->getName());
    for (const std::string& name : m_boneNames)
        Core::writeString(out, name);
}

}
