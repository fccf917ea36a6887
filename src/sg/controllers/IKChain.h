#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector3.h"
#include "sg/Node.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

class IKGoal;

// A marker under a node the solver may move: along and about which of the
// parent's world axes the parent may translate and rotate, within limits,
// with damping. Acts on nothing unless its parent is a scene node. Not
// drawable.
class IKJoint : public Node {
public:
    // Column k (0..2) of the parent's world matrix, not normalised; the unit
    // vector along k without a scene-node parent.
    Math::Vector3 getAxis(int k) const;
    // One least-squares step of the parent along (about) axis k toward the
    // goals, clamped to the limits; kept, and true, only when the predicted
    // summed squared distance of the effectors to their goals drops.
    bool translateStep(int k, const std::vector<IKGoal*>& goals);
    bool rotateStep(int k, const std::vector<IKGoal*>& goals);
    // The parent's local and world matrices from its current fields.
    void updateParentTransform();

    // Flags are bytes as stored: any value but 0 enables the axis.
    const std::array<std::uint8_t, 3>& getTranslate() const { return m_translate; }
    void setTranslate(int k, bool enabled) { m_translate[index(k)] = enabled ? 1 : 0; }
    const std::array<std::uint8_t, 3>& getRotate() const { return m_rotate; }
    void setRotate(int k, bool enabled) { m_rotate[index(k)] = enabled ? 1 : 0; }
    const Math::Vector3& getTranslateLow() const { return m_translateLow; }
    void setTranslateLow(const Math::Vector3& v) { m_translateLow = v; }
    const Math::Vector3& getTranslateHigh() const { return m_translateHigh; }
    void setTranslateHigh(const Math::Vector3& v) { m_translateHigh = v; }
    // A factor below 1 scales the step; 1 or more leaves it whole.
    const Math::Vector3& getTranslateDamping() const { return m_translateDamping; }
    void setTranslateDamping(const Math::Vector3& v) { m_translateDamping = v; }
    // Radians, per component of the parent's heading, pitch, bank.
    const Math::Vector3& getRotateLow() const { return m_rotateLow; }
    void setRotateLow(const Math::Vector3& v) { m_rotateLow = v; }
    const Math::Vector3& getRotateHigh() const { return m_rotateHigh; }
    void setRotateHigh(const Math::Vector3& v) { m_rotateHigh = v; }
    const Math::Vector3& getRotateDamping() const { return m_rotateDamping; }
    void setRotateDamping(const Math::Vector3& v) { m_rotateDamping = v; }

    // The node record, the translation flags (3 bytes), low, high and
    // damping vectors, then the same for rotation.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    static std::size_t index(int k) { return static_cast<std::size_t>(k < 0 ? 0 : (k > 2 ? 2 : k)); }
    Node* parentNode() const;

    std::array<std::uint8_t, 3> m_translate{};
    Math::Vector3 m_translateLow{0, 0, 0};
    Math::Vector3 m_translateHigh{0, 0, 0};
    Math::Vector3 m_translateDamping{0, 0, 0};
    std::array<std::uint8_t, 3> m_rotate{};
    Math::Vector3 m_rotateLow{0, 0, 0};
    Math::Vector3 m_rotateHigh{0, 0, 0};
    Math::Vector3 m_rotateDamping{0, 0, 0};
};

// A target: its own world position is where the effector node should be,
// with a weight. Target and effector are found by name at link; they are
// back links that do not count (either may be an ancestor of the goal), so
// they must live as long as the goal: nodes of the same tree. Not drawable.
class IKGoal : public Node {
public:
    // Both names from the root, depth first; an empty name finds none. The
    // names stay stored.
    void link(const Core::Ref<Node>& root) override;

    float getWeight() const { return m_weight; }
    void setWeight(float weight) { m_weight = weight; }
    Math::Vector3 getGoalPosition() const { return getWorldPosition(); }
    // (0, 0, 0) without an effector.
    Math::Vector3 getEffectorPosition() const;

    // A node takes its name into the stored one; none clears it.
    void setTarget(const Core::Ref<Node>& node);
    Core::Ref<Node> getTarget() const { return Core::Ref<Node>(m_target); }
    void setEffector(const Core::Ref<Node>& node);
    Core::Ref<Node> getEffector() const { return Core::Ref<Node>(m_effector); }
    const std::string& getTargetName() const { return m_targetName; }
    const std::string& getEffectorName() const { return m_effectorName; }

    // The node record, target and effector names, the weight. Writing gives
    // a linked node's current name, else the stored one, so a name that
    // found nothing is kept.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_targetName;
    Node* m_target = nullptr;
    std::string m_effectorName;
    Node* m_effector = nullptr;
    float m_weight = 0.0f;
};

// Names the joints and goals of one chain and, every frame in its
// pre-update, clears the joint parents' rotations and runs `iterations`
// passes of one-axis steps over the joints. Joints and goals are back links
// that do not count, as the goal's: nodes of the same tree. Not drawable.
class IKController : public Node {
public:
    // Each enabled axis step of a pass reads every goal twice, some 25 ns a
    // goal, and a kept step refreshes the transforms of the joints after
    // it, on average half the chain at some 400 ns a joint: a pass costs at
    // most axes × (goals + kRefreshWork × joints) goal reads. Fewer passes
    // run in a frame when the passes would cost more than kMaxFrameWork,
    // some 25 ms, but always one, so every chain still reaches toward its
    // goals: the 128 passes of a chain of 10 joints free on all six axes
    // all run. A chain is held to one pass within kMaxFrameWork, whatever
    // its length: a chain of 200 joints on one axis each keeps them all.
    static constexpr std::int64_t kRefreshWork = 8;
    static constexpr std::int64_t kMaxFrameWork = std::int64_t(1) << 20;

    // The stored names, in order, that find a joint (a goal) from the root
    // are added; the others are dropped, and the names forgotten. When one
    // pass over all the joints and goals held would cost more than
    // kMaxFrameWork, both lists are thinned by one stride, the ones kept
    // spread evenly over each list, its first and last included, so the
    // whole chain still bends.
    void link(const Core::Ref<Node>& root) override;
    // Non-empty, not yet held, and one pass with it within kMaxFrameWork
    // at the axes its joints have now.
    void addJoint(const Core::Ref<IKJoint>& joint);
    void removeJoint(const Core::Ref<IKJoint>& joint);
    void addGoal(const Core::Ref<IKGoal>& goal);
    void removeGoal(const Core::Ref<IKGoal>& goal);
    const std::vector<IKJoint*>& getJoints() const { return m_joints; }
    const std::vector<IKGoal*>& getGoals() const { return m_goals; }
    const std::vector<std::string>& getJointNames() const { return m_jointNames; }
    const std::vector<std::string>& getGoalNames() const { return m_goalNames; }

    // At least 1.
    void setIterations(std::int32_t n) { m_iterations = n < 1 ? 1 : n; }
    std::int32_t getIterations() const { return m_iterations; }
    // First to last when set, last to first when clear; an accepted step
    // always refreshes from its joint toward the end of the list.
    void setForward(bool forward) { m_forward = forward ? 1 : 0; }
    bool isForward() const { return m_forward != 0; }

    // The solver; t is not used. A chain without an enabled axis runs no
    // pass.
    void preUpdate(float t) override;
    // The passes one frame runs with the joints and goals held, 1 to
    // iterations.
    std::int32_t framePasses() const;
    void describeLowered(std::vector<std::string>& lowered) const override;

    // The node record, a count and that many joint names, then the same for
    // goals. The counts size nothing past what the stream can hold, and a
    // stream that ends before the names throws. Writing gives the linked nodes' names, then names not linked
    // yet, so an unlinked controller writes what it read.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // The names until linked and the joints and goals held, each list
    // sized to what it holds.
    std::uint64_t chargedBytes() const override;

private:
    void refreshFrom(std::size_t j);

    Core::ChargedArray<IKJoint*> m_joints;
    Core::ChargedArray<std::string> m_jointNames;
    Core::ChargedArray<IKGoal*> m_goals;
    Core::ChargedArray<std::string> m_goalNames;
    // The distinct joints (goals) held and found by the last link that
    // thinned them; 0 when it kept them all.
    std::size_t m_thinnedJoints = 0;
    std::size_t m_thinnedGoals = 0;
    std::int32_t m_iterations = 128;
    std::int32_t m_forward = 1;
};

using IKControllerCreator = Core::TypedCreator<IKController>;
using IKGoalCreator = Core::TypedCreator<IKGoal>;
using IKJointCreator = Core::TypedCreator<IKJoint>;

}
