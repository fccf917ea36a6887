/*
 * Poses chains of nodes by cyclic coordinate descent: a joint moves or turns its parent node along
 * one free axis at a time to bring the goals' effectors nearer to their targets. A step is kept
 * only if it lowers the summed squared distance. Names read from a stream become node pointers in
 * link, which also thins the lists until one pass fits the frame's work. preUpdate then runs the
 * passes and refreshes world transforms after each kept step, since the next step reads world
 * positions. Joints should be listed from the chain's root to its tip, as a refresh covers only
 * the joint moved and those after it.
 */
#include "sg/controllers/IKChain.h"

#include "core/Streamable.h"
#include "math/Matrix4.h"
#include "math/Scalar.h"
#include "sg/MissingNames.h"
#include "sg/StreamFields.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace SG {

namespace {

// A sum of weights or a squared length at or below this counts as zero, so no step divides by it
// or takes an angle from rounding noise.
constexpr float kVanishing = 1e-8f;

// All three flags or none: a stream that ends midway leaves the field as it was.
bool readFlags(std::istream& in, std::array<std::uint8_t, 3>& flags)
{
    std::array<std::uint8_t, 3> bytes{};
    for (std::uint8_t& b : bytes)
        if (!Core::readU8(in, b))
            return false;
    flags = bytes;
    return true;
}

// One byte a flag, in the order readFlags takes them.
void writeFlags(std::ostream& out, const std::array<std::uint8_t, 3>& flags)
{
    for (std::uint8_t b : flags)
        Core::writeU8(out, b);
}

// A node of the tree by name and kind that the node names; an empty name
// finds none, and a miss is reported.
template <class T>
T* findNode(const Node* node, const Core::Ref<Node>& root, const std::string& name, const char* what)
{
    // The cast makes a node of the right name but another kind a miss too.
    T* found = root && !name.empty() ? dynamic_cast<T*>(root->find(name).get()) : nullptr;
    if (!found)
        reportMissingName(node, what, name);
    return found;
}

// Linked nodes go out under their present names, followed by the names still waiting for link, so
// a list can be written before or after linking. The count covers both.
template <class T>
void writeNames(std::ostream& out, const std::vector<T*>& linked, const std::vector<std::string>& pending)
{
    Core::writeU32(out, static_cast<std::uint32_t>(linked.size() + pending.size()));
    for (const T* node : linked)
        Core::writeString(out, node->getName());
    for (const std::string& name : pending)
        Core::writeString(out, name);
}

// The component clamped to [low, high] as the steps do it; the step becomes
// the clamped change.
void clampStep(float& component, float& step, float low, float high)
{
    // The caller tests the step for its gain afterwards and so needs the change really made: from
    // 0.9 with a step of 0.5 and a high limit of 1, the component becomes 1 and the step 0.1. A
    // component that starts outside its limits is brought to the nearer one, whatever the step
    // asked.
    const float v = component + step;
    if (v <= low) {
        step = low - component;
        component = low;
    } else if (v >= high) {
        step = high - component;
        component = high;
    } else {
        component = v;
    }
}

}

// The node that the joint acts on; null when the joint has no parent, and the steps then refuse.
Node* IKJoint::parentNode() const
{
    return dynamic_cast<Node*>(getParent().get());
}

// The parent's axis in world space, taken from a column of its world matrix, so it carries the
// parent's scale and need not have length 1. Without a parent it is the plain unit axis.
Math::Vector3 IKJoint::getAxis(int k) const
{
    const int column = static_cast<int>(index(k));
    if (const Node* parent = parentNode()) {
        const Math::Matrix4& w = parent->getWorldMatrix();
        return Math::Vector3(w.get(0, column), w.get(1, column), w.get(2, column));
    }
    Math::Vector3 unit(0, 0, 0);
    unit[column] = 1.0f;
    return unit;
}

// Tries one translation along axis k and tells whether it was kept. On true the caller must
// refresh the world transforms, as only the parent's position is set here.
bool IKJoint::translateStep(int k, const std::vector<IKGoal*>& goals)
{
    Node* parent = parentNode();
    if (!parent)
        return false;
    const int c = static_cast<int>(index(k));
    const Math::Vector3 axis = getAxis(k);
    float err0 = 0.0f, num = 0.0f, den = 0.0f;
    for (const IKGoal* g : goals) {
        const Math::Vector3 e = g->getGoalPosition() - g->getEffectorPosition();
        err0 += e.dot(e);
        num += g->getWeight() * axis.dot(e);
        den += g->getWeight();
    }
    if (std::fabs(den) <= kVanishing)
        return false;
    // The weighted mean of the errors along the axis: errors 2 and 6 with weights 1 and 3 give (2
    // + 18) / 4 = 5.
    float delta = num / den;
    // Damping only shortens: 0.5 halves the step, 1 or more leaves it whole.
    if (m_translateDamping[c] < 1.0f)
        delta *= m_translateDamping[c];
    Math::Vector3 p = parent->getPosition();
    clampStep(p[c], delta, m_translateLow[c], m_translateHigh[c]);
    // Uses the step after damping and clamping, so the test below judges the move that would
    // really be made.
    const Math::Vector3 move = axis * delta;
    float err1 = 0.0f;
    for (const IKGoal* g : goals) {
        const Math::Vector3 e = g->getGoalPosition() - (g->getEffectorPosition() + move);
        err1 += e.dot(e);
    }
    // The error sums leave the weights out. With errors -1 and 1 along the axis and weights 1 and
    // 9, the step is 0.8 and the sum rises from 2 to 3.28, so it is refused. Written as a
    // negation, the test also refuses a NaN.
    if (!(err1 < err0))
        return false;
    parent->setPosition(p);
    return true;
}

// The turning counterpart of translateStep: one rotation about axis k through the parent's world
// position, kept only if it helps, with the refresh again left to the caller.
bool IKJoint::rotateStep(int k, const std::vector<IKGoal*>& goals)
{
    Node* parent = parentNode();
    if (!parent)
        return false;
    const int c = static_cast<int>(index(k));
    const Math::Vector3 centre = parent->getWorldPosition();
    const Math::Vector3 axis = getAxis(k).normalized();
    float err0 = 0.0f, s = 0.0f, q = 0.0f;
    for (const IKGoal* g : goals) {
        const Math::Vector3 effector = g->getEffectorPosition();
        const Math::Vector3 goal = g->getGoalPosition();
        const Math::Vector3 p = effector - centre;
        const Math::Vector3 d = goal - centre;
        const Math::Vector3 e = goal - effector;
        err0 += e.dot(e);
        // u is the direction in which the effector starts to move when turned, and w points from
        // it back to the axis. The goal's shares along u and against w are the sine and cosine
        // parts of the wanted turn.
        const Math::Vector3 u = axis.cross(p);
        const Math::Vector3 w = axis.cross(u);
        s += g->getWeight() * d.dot(u.normalized());
        q -= g->getWeight() * d.dot(w.normalized());
    }
    // Both sums vanish when, for example, the goals lie on the axis; no angle is then better than
    // another.
    if (s * s + q * q <= kVanishing)
        return false;
    // About the z axis, with the effector at (1, 0, 0) and the goal at (0, 2, 0) from the centre,
    // s is 2 and q is 0, which gives a quarter turn. The angle is in radians, and so are the
    // limits it is clamped against.
    float alpha = std::atan2(s, q);
    if (m_rotateDamping[c] < 1.0f)
        alpha *= m_rotateDamping[c];
    Math::Vector3 r = parent->getRotation();
    clampStep(r[c], alpha, m_rotateLow[c], m_rotateHigh[c]);
    // The turn is tried on the effectors' positions alone, with the clamped angle; the tree is not
    // touched until it has proved itself.
    Math::Matrix4 turn;
    turn.setRotation(axis, alpha);
    float err1 = 0.0f;
    for (const IKGoal* g : goals) {
        const Math::Vector3 moved = centre + turn.transformPoint(g->getEffectorPosition() - centre);
        const Math::Vector3 e = g->getGoalPosition() - moved;
        err1 += e.dot(e);
    }
    if (!(err1 < err0))
        return false;
    parent->setRotation(r);
    return true;
}

// Brings the parent's transform up to date after a step has changed its position or rotation.
void IKJoint::updateParentTransform()
{
    if (Node* parent = parentNode())
        parent->updateTransform();
}

// The field order is that of write. Fields whose bytes did not arrive keep their values, as the
// helpers store only complete triples.
void IKJoint::read(std::istream& in)
{
    Node::read(in);
    readFlags(in, m_translate);
    readVector3(in, m_translateLow);
    readVector3(in, m_translateHigh);
    readVector3(in, m_translateDamping);
    readFlags(in, m_rotate);
    readVector3(in, m_rotateLow);
    readVector3(in, m_rotateHigh);
    readVector3(in, m_rotateDamping);
}

// Translation first, then rotation, each as flags, low, high and damping; read depends on this
// order.
void IKJoint::write(std::ostream& out) const
{
    Node::write(out);
    writeFlags(out, m_translate);
    writeVector3(out, m_translateLow);
    writeVector3(out, m_translateHigh);
    writeVector3(out, m_translateDamping);
    writeFlags(out, m_rotate);
    writeVector3(out, m_rotateLow);
    writeVector3(out, m_rotateHigh);
    writeVector3(out, m_rotateDamping);
}

// A name that finds no node is kept, so write can still put it out.
void IKGoal::link(const Core::Ref<Node>& root)
{
    m_target = findNode<Node>(this, root, m_targetName, "IK target");
    m_effector = findNode<Node>(this, root, m_effectorName, "IK effector");
}

// A goal without an effector is not left out of the sums: it counts as one whose effector is at
// the world origin.
Math::Vector3 IKGoal::getEffectorPosition() const
{
    return m_effector ? m_effector->getWorldPosition() : Math::Vector3(0, 0, 0);
}

// Takes over the node's name along with the node; null clears both.
void IKGoal::setTarget(const Core::Ref<Node>& node)
{
    m_target = node.get();
    m_targetName = m_target ? m_target->getName() : std::string();
}

// The same for the effector.
void IKGoal::setEffector(const Core::Ref<Node>& node)
{
    m_effector = node.get();
    m_effectorName = m_effector ? m_effector->getName() : std::string();
}

// Stores names only; the nodes they stand for are looked up by link.
void IKGoal::read(std::istream& in)
{
    Node::read(in);
    m_targetName = Core::readString(in);
    m_effectorName = Core::readString(in);
    Core::readF32(in, m_weight);
}

void IKGoal::write(std::ostream& out) const
{
    Node::write(out);
    // A linked node's present name goes before the stored one, so a rename since linking is
    // followed.
    Core::writeString(out, m_target ? m_target->getName() : m_targetName);
    Core::writeString(out, m_effector ? m_effector->getName() : m_effectorName);
    Core::writeF32(out, m_weight);
}

namespace {

// Appends the nodes the names find, each once and not yet held: room for
// one a name, and the room past those found given back.
template <class T>
void linkFound(const Node* node, const Core::Ref<Node>& root, Core::ChargedArray<std::string>& names,
               Core::ChargedArray<T*>& held, const char* what, const std::string& charge)
{
    held.reserve(held.size() + names.size(), charge);
    // Seeded with the nodes already held, so neither a repeated name nor a second link adds a node
    // twice.
    std::unordered_set<const T*> seen(held.begin(), held.end());
    for (const std::string& name : names) {
        T* t = findNode<T>(node, root, name, what);
        if (t && seen.insert(t).second)
            held.push_back(t);
    }
    // Cleared whether or not the names found a node: a later link looks up only names read since.
    names.clear();
    held.shrink_to_fit();
}

// `kept` of the list, spread evenly over it, first and last included.
template <class T>
std::vector<T*> spreadOver(const std::vector<T*>& all, std::size_t kept)
{
    // Keeping 3 of 9 picks the entries 0, 4 and 8, in list order, so the chain still runs the same
    // way.
    std::vector<T*> picked;
    picked.reserve(kept);
    const auto count = static_cast<std::int64_t>(all.size());
    for (std::size_t i = 0; i < kept; ++i)
        picked.push_back(all[static_cast<std::size_t>(
            Math::spreadIndex(static_cast<std::int64_t>(i), static_cast<std::int64_t>(kept), count))]);
    return picked;
}

// What one pass costs: axes x (goals + kRefreshWork x joints).
std::int64_t passWork(const std::vector<IKJoint*>& joints, std::size_t goals)
{
    // Joints count twice, through their axes and through the refresh that each kept step may
    // cause. Four joints with three turning axes each and 2 goals cost 12 x (2 + 8 x 4) = 408.
    std::int64_t axes = 0;
    for (const IKJoint* joint : joints)
        for (std::size_t k = 0; k < 3; ++k)
            axes += (joint->getTranslate()[k] ? 1 : 0) + (joint->getRotate()[k] ? 1 : 0);
    return axes * (static_cast<std::int64_t>(goals) +
                   IKController::kRefreshWork * static_cast<std::int64_t>(joints.size()));
}

}

// Resolves the names, then thins both lists by one common stride if a single pass would exceed
// kMaxFrameWork.
void IKController::link(const Core::Ref<Node>& root)
{
    const std::string charge = chargeName();
    linkFound<IKJoint>(this, root, m_jointNames, m_joints, "IK joint", charge);
    linkFound<IKGoal>(this, root, m_goalNames, m_goals, "IK goal", charge);
    // Reset on each link, so describeLowered reports no thinning when the lists fit.
    m_thinnedJoints = 0;
    m_thinnedGoals = 0;
    if (passWork(m_joints, m_goals.size()) <= kMaxFrameWork)
        return;
    const auto joints = static_cast<std::int64_t>(m_joints.size());
    const auto goals = static_cast<std::int64_t>(m_goals.size());
    // One joint and one goal always fit: six axes cost 6 x (1 + 8).
    const std::int64_t stride = Math::smallestStride(std::max(joints, goals), [&](std::int64_t s) {
        // The candidates are priced with the joints they would really keep, because the cost
        // depends on which axes those have free. The smallest stride that fits keeps the most.
        const auto kept = spreadOver(m_joints.items(), static_cast<std::size_t>(Math::stridedCount(joints, s)));
        return passWork(kept, static_cast<std::size_t>(Math::stridedCount(goals, s))) <= kMaxFrameWork;
    });
    // The full sizes have to be noted before the lists are replaced.
    m_thinnedJoints = m_joints.size();
    m_thinnedGoals = m_goals.size();
    m_joints.adopt(spreadOver(m_joints.items(), static_cast<std::size_t>(Math::stridedCount(joints, stride))));
    m_goals.adopt(spreadOver(m_goals.items(), static_cast<std::size_t>(Math::stridedCount(goals, stride))));
}

// Appends the joint, so calls should follow the chain from root to tip. A null or already held
// joint is ignored. The list holds a plain pointer and does not keep the joint alive.
void IKController::addJoint(const Core::Ref<IKJoint>& joint)
{
    if (!joint || std::find(m_joints.begin(), m_joints.end(), joint.get()) != m_joints.end())
        return;
    m_joints.reserve(m_joints.size(), chargeName());
    m_joints.push_back(joint.get());
    // Added first and priced afterwards, with the axes free at this moment; a joint that takes the
    // pass over the limit is dropped again without notice.
    if (passWork(m_joints, m_goals.size()) > kMaxFrameWork)
        m_joints.pop_back();
}

// A joint that is not in the list changes nothing; the order of the others stays.
void IKController::removeJoint(const Core::Ref<IKJoint>& joint)
{
    const auto it = std::find(m_joints.begin(), m_joints.end(), joint.get());
    if (it != m_joints.end())
        m_joints.erase(it);
}

// Follows addJoint: null and duplicates are ignored, and a goal that makes one pass too costly is
// taken back.
void IKController::addGoal(const Core::Ref<IKGoal>& goal)
{
    if (!goal || std::find(m_goals.begin(), m_goals.end(), goal.get()) != m_goals.end())
        return;
    m_goals.reserve(m_goals.size(), chargeName());
    m_goals.push_back(goal.get());
    if (passWork(m_joints, m_goals.size()) > kMaxFrameWork)
        m_goals.pop_back();
}

// Does nothing for a goal that is not held.
void IKController::removeGoal(const Core::Ref<IKGoal>& goal)
{
    const auto it = std::find(m_goals.begin(), m_goals.end(), goal.get());
    if (it != m_goals.end())
        m_goals.erase(it);
}

// Goes upward through the list even when the solver visits it backwards, so that parents are
// brought up to date before the nodes below them.
void IKController::refreshFrom(std::size_t j)
{
    for (std::size_t i = j; i < m_joints.size(); ++i)
        m_joints[i]->updateParentTransform();
}

// Solves the chain for this frame, starting from zero rotations so that the pose does not build on
// the last frame's turns. Positions are not reset, so translations carry on from where they were.
void IKController::preUpdate(float)
{
    for (IKJoint* joint : m_joints) {
        if (auto* parent = dynamic_cast<Node*>(joint->getParent().get())) {
            parent->setRotation(Math::Vector3(0, 0, 0));
            joint->updateParentTransform();
        }
    }
    const std::size_t n = m_joints.size();
    // Without an axis no step moves anything: the passes would only cost.
    const std::int32_t passes = passWork(m_joints, m_goals.size()) > 0 ? framePasses() : 0;
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        for (std::size_t visit = 0; visit < n; ++visit) {
            // Backwards starts at the tip, forwards at the root.
            const std::size_t j = m_forward ? visit : n - 1 - visit;
            IKJoint& joint = *m_joints[j];
            // Refreshed after each kept step, not once per joint: the next axis is read from the
            // world matrix the step has just changed.
            for (int k = 0; k < 3; ++k)
                if (joint.getTranslate()[static_cast<std::size_t>(k)] && joint.translateStep(k, m_goals))
                    refreshFrom(j);
            for (int k = 0; k < 3; ++k)
                if (joint.getRotate()[static_cast<std::size_t>(k)] && joint.rotateStep(k, m_goals))
                    refreshFrom(j);
        }
    }
}

// As many of the wanted passes as fit the frame's work, but at least 1. If one pass costs a tenth
// of the limit, 30 wanted passes become 10.
std::int32_t IKController::framePasses() const
{
    const std::int64_t pass = passWork(m_joints, m_goals.size());
    return std::max<std::int32_t>(
        1, static_cast<std::int32_t>(Math::boundedByProduct<std::int64_t>(pass, m_iterations, kMaxFrameWork)));
}

// Appends one sentence for each thing done in a smaller measure than asked, and nothing when all
// of it fits.
void IKController::describeLowered(std::vector<std::string>& lowered) const
{
    // Both lists share one stride; a list it leaves whole is not named.
    const auto thinned = [&lowered](std::size_t kept, std::size_t all, const char* what) {
        // The full size is 0 when link thinned nothing, so the comparison then fails.
        if (kept < all)
            lowered.push_back(std::to_string(kept) + " of the " + std::to_string(all) + " " + what +
                              ", spread evenly over the list, so that one pass fits a frame's work");
    };
    thinned(m_joints.size(), m_thinnedJoints, "joints");
    thinned(m_goals.size(), m_thinnedGoals, "goals");
    const std::int32_t passes = framePasses();
    if (passes < m_iterations)
        lowered.push_back(std::to_string(passes) + " of the " + std::to_string(m_iterations) + " passes a frame");
}

// Names join those still waiting; the lists of nodes stay unchanged until link. A list cut short
// throws.
void IKController::read(std::istream& in)
{
    Node::read(in);
    readNameList(in, m_jointNames, chargeName(), "IK joint names cut short");
    readNameList(in, m_goalNames, chargeName(), "IK goal names cut short");
}

// Joints before goals, as read expects.
void IKController::write(std::ostream& out) const
{
    Node::write(out);
    writeNames(out, m_joints.items(), m_jointNames.items());
    writeNames(out, m_goals.items(), m_goalNames.items());
}

// Sums the four arrays charged under this controller's name; the nodes themselves are not counted.
std::uint64_t IKController::chargedBytes() const
{
    return m_joints.getChargedBytes() + m_goals.getChargedBytes() + m_jointNames.getChargedBytes() +
           m_goalNames.getChargedBytes();
}

}
