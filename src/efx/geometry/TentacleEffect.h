#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "efx/Effect.h"
#include "math/Vector2.h"
#include "rend/Texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EFX {

// A chain of joints on the 640 x 480 screen, each a small textured quad with
// an outline, that bends frame after frame toward a moving effector with a
// bounded iterative solver; the pose carries over between frames.
class TentacleEffect : public Effect {
public:
    // Larger "Num. Joints" and "Num. Iterations" values are taken as these.
    static constexpr std::int32_t kMaxJoints = 1024;
    static constexpr std::int32_t kMaxIterations = 1000;
    // A pass turns every joint, adds each turn to the angles of all the
    // joints after it and orients every joint again (a sine and a cosine,
    // some kOrientWork additions): fewer iterations run when iterations x
    // joints x (joints + kOrientWork) would pass this, which keeps the
    // solving of a frame near 3 ms at 1024 joints (seven iterations) and
    // leaves a chain of 64 joints all of its 1000 iterations.
    static constexpr std::int64_t kOrientWork = 64;
    static constexpr std::int64_t kMaxFrameWork = std::int64_t(1) << 23;
    static_assert(kMaxFrameWork >= kMaxJoints * (kMaxJoints + kOrientWork), "one iteration always runs");

    // The iterations one frame runs for a chain of `joints`.
    static std::int32_t frameIterations(std::int32_t iterations, std::size_t joints);

    struct Joint {
        // Screen units; the joint starts here.
        Math::Vector2 position;
        // (cos angle, -sin angle) and its left normal.
        Math::Vector2 direction;
        Math::Vector2 normal;
        // Radians, absolute; the solver keeps it within the limits.
        float angle = 0.0f;
        float minLimit = 0.0f;
        float maxLimit = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        // To the next joint's position.
        float length = 0.0f;
    };

    TentacleEffect();

    void init() override;
    void release() override;
    void describeLowered(std::vector<std::string>& lowered) const override;
    std::uint64_t chargedBytes() const override;
    void animate(float t) override;
    void draw(Rend::Renderer& renderer, float t) override;

    // A straight chain from joint `first` to the tip, starting at the
    // position along the angle.
    void layoutChain(std::size_t first, const Math::Vector2& position, float angle);
    // The end of a solver pass: the turns of the joints listed (nearest the
    // tip first, each turn at the same place as its joint) carried to the
    // joints after them, the joints oriented and the chain after the turns
    // laid out again.
    void carryTurns(const std::vector<std::size_t>& carried, const std::vector<float>& turns);
    void drawJoints() const;

    // Root first; the chain's links are the order. Empty before init.
    const std::vector<Joint>& getJoints() const { return m_joints.items(); }
    float getMinAngle() const { return m_minAngle; }
    float getMaxAngle() const { return m_maxAngle; }

private:
    // The joints init builds at the present values.
    std::int32_t plannedJoints() const;
    // The bytes of a chain of that many joints and a pass's turns.
    static std::uint64_t bytesFor(std::int32_t joints);

    Core::Ref<Rend::Texture> m_texture;
    Core::ChargedArray<Joint> m_joints;
    // A pass's turns, one a joint at most, refilled within the room init
    // makes.
    Core::ChargedArray<std::size_t> m_carried;
    Core::ChargedArray<float> m_turns;
    float m_minAngle = -1.0f;
    float m_maxAngle = 1.0f;
};

using TentacleEffectCreator = Core::TypedCreator<TentacleEffect>;

}
