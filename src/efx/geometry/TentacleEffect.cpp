/*
 * Bends a chain of joints toward the effector point and draws one quad a joint. init sizes the
 * joints and the two turn lists and lays the chain out straight; animate and draw return at once
 * while the chain is empty. animate runs solver passes from the joint before the tip back to the
 * root, and after each pass carryTurns brings the angles, directions, positions and limits back
 * into line. The joints hold the pose between frames, so inside the time range a frame depends on
 * the frames before it.
 */
#include "efx/geometry/TentacleEffect.h"

#include "efx/geometry/Frame.h"
#include "rend/Renderer.h"
#include "math/Scalar.h"

#include <GL/glew.h>

#include <cmath>

namespace EFX {

namespace {

constexpr float kEpsilon = 1e-6f;
// 180 / pi: the joints' angles are in radians, glRotatef takes degrees.
constexpr float kRadToDeg = 57.29578f;

// Constant, re-init, then the default: each such default runs release and
// init on the variables declared so far.
template <class V, class T>
void declareRebuilding(Core::VariableMap& map, const char* name, const char* description,
                       const T& value)
{
    auto& variable = Frame::declare<V>(map, name, description);
    variable.setConstant(true);
    variable.setReinitOnChange(true);
    variable.setValue(value);
}

// For values that do not shape what init builds: animate reads them afresh each frame, so a change
// needs no rebuild.
template <class V, class T>
void declareConstant(Core::VariableMap& map, const char* name, const char* description,
                     const T& value)
{
    auto& variable = Frame::declare<V>(map, name, description);
    variable.setConstant(true);
    variable.setValue(value);
}

// The sine is negated because y grows downward on the screen: angle 0 points right, and a quarter
// turn gives (0, -1), straight up.
void orient(TentacleEffect::Joint& joint)
{
    joint.direction = Math::Vector2(std::cos(joint.angle), -std::sin(joint.angle));
    joint.normal = Math::Vector2(-joint.direction.y, joint.direction.x);
}

}

TentacleEffect::TentacleEffect()
{
    Frame::openDrawMode(*this);
    Frame::declareTexture(*this);
    declareRebuilding<Core::FloatVariable>(*this, "Length", "total tentacle length", 320.0f);
    declareRebuilding<Core::FloatVariable>(*this, "Spacing", "space between each joints", 1.0f);
    declareRebuilding<Core::FloatVariable>(*this, "Start Size", "start quad size", 16.0f);
    declareRebuilding<Core::FloatVariable>(*this, "End Size", "end quad size", 4.0f);
    declareRebuilding<Core::FloatVariable>(*this, "Width", "quad width", 1.0f);
    declareRebuilding<Core::FloatVariable>(*this, "Height", "quad height", 1.0f);
    declareRebuilding<Core::IntegerVariable>(*this, "Num. Joints", "number of joints", 8);
    declareConstant<Core::IntegerVariable>(*this, "Num. Iterations", "number of IK iterations", 10);
    declareRebuilding<Core::FloatVariable>(*this, "Direction", "initial direction", 0.0f);
    declareConstant<Core::FloatVariable>(*this, "Max. Change", "max change per iteration", 0.002f);
    declareRebuilding<Core::FloatVariable>(*this, "Min. Angle", "min. joint angle", Frame::kPi);
    declareRebuilding<Core::FloatVariable>(*this, "Max. Angle", "max. joint angle", Frame::kPi);
    declareRebuilding<Core::Vector2Variable>(*this, "Position", "position",
                                             Math::Vector2(0.0f, 240.0f));
    // Effector and Color carry neither flag; animate and draw read them at the frame's t.
    Frame::declare<Core::Vector2Variable>(*this, "Effector", "position")
        .setValue(Math::Vector2(320.0f, 240.0f));
    Frame::declare<Core::Vector4Variable>(*this, "Color", "RGBA color")
        .setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
}

std::int32_t TentacleEffect::plannedJoints() const
{
    return Frame::boundedSize(Frame::readInteger(*this, "Num. Joints", 0.0f), kMaxJoints);
}

// One term for each array init makes room for. An array added there has to be added here too, or
// the charge reported falls short of the room taken.
std::uint64_t TentacleEffect::bytesFor(std::int32_t joints)
{
    const std::uint64_t count = static_cast<std::uint64_t>(joints);
    return Core::ChargedArray<Joint>::bytesFor(count) + Core::ChargedArray<std::size_t>::bytesFor(count) +
           Core::ChargedArray<float>::bytesFor(count);
}

std::uint64_t TentacleEffect::chargedBytes() const
{
    return bytesFor(plannedJoints());
}

// The old arrays go first, so that the return on a count below 1 leaves an empty chain. The angle
// limits have to be read before layoutChain, which adds them to the joints' angles.
void TentacleEffect::init()
{
    m_joints.clear();
    m_carried.clear();
    m_turns.clear();
    initDrawMode();
    m_texture = Frame::findTexture(*this, "Texture");
    const std::int32_t count = plannedJoints();
    const float length = Frame::readFloat(*this, "Length", 0.0f);
    Frame::readFloat(*this, "Spacing", 0.0f);
    const float startSize = Frame::readFloat(*this, "Start Size", 0.0f);
    const float endSize = Frame::readFloat(*this, "End Size", 0.0f);
    m_minAngle = Frame::readFloat(*this, "Min. Angle", 0.0f);
    m_maxAngle = Frame::readFloat(*this, "Max. Angle", 0.0f);
    const float width = Frame::readFloat(*this, "Width", 0.0f);
    const float height = Frame::readFloat(*this, "Height", 0.0f);
    const Math::Vector2 position = Frame::readVector2(*this, "Position", 0.0f);
    const float direction = Frame::readFloat(*this, "Direction", 0.0f);
    if (count < 1)
        return;
    Frame::checkRoom(*this, bytesFor(count));
    const std::string what = chargeName();
    // The joints are filled by index and need their full size now. The lists grow by push_back
    // during a pass, which adds at most count - 1 entries, so a reserve is enough.
    m_joints.resize(static_cast<std::size_t>(count), what);
    m_carried.reserve(static_cast<std::size_t>(count), what);
    m_turns.reserve(static_cast<std::size_t>(count), what);
    const float n = static_cast<float>(count);
    for (std::int32_t i = 0; i < count; ++i) {
        Joint& joint = m_joints[static_cast<std::size_t>(i)];
        // f stops short of 1: with 8 joints from size 16 to 4 the sizes fall by 1.5 a joint and
        // end at 5.5, not 4. A length of 320 gives each joint 40.
        const float f = static_cast<float>(i) / n;
        const float size = startSize + (endSize - startSize) * f;
        joint.length = length / n;
        joint.width = width * size;
        joint.height = height * size;
    }
    layoutChain(0, position, direction);
}

void TentacleEffect::describeLowered(std::vector<std::string>& lowered) const
{
    const std::int32_t asked = Frame::readInteger(*this, "Num. Joints", 0.0f);
    if (asked > kMaxJoints)
        lowered.push_back(std::to_string(kMaxJoints) + " joints over the whole length, not " + std::to_string(asked));
    const std::int32_t joints = Frame::boundedSize(asked, kMaxJoints);
    // Judged for the joints really built, not those asked for, as animate does with the chain's
    // size.
    const std::int32_t iterations =
        Frame::boundedSize(Frame::readInteger(*this, "Num. Iterations", 0.0f), kMaxIterations);
    const std::int32_t run = frameIterations(iterations, static_cast<std::size_t>(joints));
    if (run < iterations)
        lowered.push_back(std::to_string(run) + " of the " + std::to_string(iterations) + " iterations a frame");
}

void TentacleEffect::release()
{
    m_texture = nullptr;
    m_joints.clear();
    m_carried.clear();
    m_turns.clear();
}

// Each joint starts where the one before it ends: from (0, 240) at angle 0 with lengths of 40, the
// joints start at x = 0, 40, 80 and so on. The limits become absolute angles around this pose.
void TentacleEffect::layoutChain(std::size_t first, const Math::Vector2& position, float angle)
{
    Math::Vector2 at = position;
    for (std::size_t i = first; i < m_joints.size(); ++i) {
        Joint& joint = m_joints[i];
        joint.position = at;
        joint.angle = angle;
        joint.minLimit = angle + m_minAngle;
        joint.maxLimit = angle + m_maxAngle;
        joint.direction = Math::Vector2(std::cos(angle), -std::sin(angle)).normalize();
        joint.normal = Math::Vector2(-joint.direction.y, joint.direction.x).normalize();
        at = at + joint.direction * joint.length;
    }
}

void TentacleEffect::animate(float t)
{
    if (m_joints.empty())
        return;
    const Math::Vector2 effector = Frame::readVector2(*this, "Effector", t);
    const Math::Vector2 position = Frame::readVector2(*this, "Position", t);
    const float direction = Frame::readFloat(*this, "Direction", 0.0f);
    // Inside the range the root stays where it was last laid out. At either end or beyond, the
    // chain is made straight first and the passes below bend it from there.
    if (t <= getTimeRange().getStart() || t >= getTimeRange().getEnd())
        layoutChain(0, position, direction);
    const std::size_t count = m_joints.size();
    const std::int32_t iterations = frameIterations(
        Frame::boundedSize(Frame::readInteger(*this, "Num. Iterations", 0.0f), kMaxIterations), count);
    const float most = Frame::readFloat(*this, "Max. Change", 0.0f);
    Core::ChargedArray<std::size_t>& carried = m_carried;
    Core::ChargedArray<float>& turns = m_turns;
    for (std::int32_t pass = 0; pass < iterations; ++pass) {
        // The tip is never turned directly. A joint's turn reads only its
        // own state, which the turns of the joints after it (made earlier in
        // this walk) do not touch, so the carrying can wait for the end of
        // the walk.
        carried.clearKeepingRoom();
        turns.clearKeepingRoom();
        // Test and decrement in one, so the unsigned index runs from count - 2 down to 0, and the
        // loop does not run for a single joint.
        for (std::size_t ci = count - 1; ci-- > 0;) {
            Joint& c = m_joints[ci];
            const Math::Vector2 toEffector = c.position - effector;
            // The sign of the dot product tells on which side of the joint the effector lies. For
            // a joint at (0, 240) with angle 0, an effector at (100, 140) gives 100; times 0.002
            // that is 0.2, cut to a step of 0.002 radians, upward. Within one unit of the joint's
            // line the step shrinks in proportion.
            const float step = Math::clamp(c.normal.dot(toEffector) * most, -most, most);
            // The limits come last, so delta is the turn really made and not the step asked for.
            const float a = Math::clamp(c.angle + step, c.minLimit, c.maxLimit);
            const float delta = a - c.angle;
            c.angle = a;
            if (std::fabs(delta) > kEpsilon) {
                carried.push_back(ci);
                turns.push_back(delta);
            }
        }
        carryTurns(carried, turns);
    }
}

// carried has to run in falling joint order with turns in step, as the walk in animate fills them.
// Directions need the final angles and positions need the final directions, hence the order of the
// loops.
void TentacleEffect::carryTurns(const std::vector<std::size_t>& carried, const std::vector<float>& turns)
{
    const std::size_t count = m_joints.size();
    // Each joint adds the turns of the joints before it one by one, nearest
    // first, as carrying every turn down the chain at once adds them: the
    // turns from `first` on, as the list runs from the tip.
    std::size_t first = carried.size();
    for (std::size_t vi = 1; vi < count && !carried.empty(); ++vi) {
        // A joint's own turn is in its angle already, hence the strict comparison. With carried =
        // {5, 2, 0}, joint 3 moves first to 1 and takes the turns of joints 2 and 0; joint 6 moves
        // it to 0 and takes all three.
        while (first > 0 && carried[first - 1] < vi)
            --first;
        float angle = m_joints[vi].angle;
        // Float sums depend on their order: a running total kept from joint to joint could round
        // differently.
        for (std::size_t k = first; k < turns.size(); ++k)
            angle += turns[k];
        m_joints[vi].angle = angle;
    }
    // Every joint but the tip turned; the tip too when a turn reached it.
    const std::size_t turned = carried.empty() ? count - 1 : count;
    // Turns too small to be listed have still changed angles, so the directions are renewed even
    // when nothing is carried.
    for (std::size_t i = 0; i < turned; ++i)
        orient(m_joints[i]);
    if (carried.empty())
        return;
    // The last joint carried from, nearest the root, moved none before or at
    // it: the chain after it follows from its final directions, and the
    // limits of the joints it reached from their final angles.
    for (std::size_t vi = carried.back() + 1; vi < count; ++vi) {
        const Joint& u = m_joints[vi - 1];
        Joint& v = m_joints[vi];
        v.position = u.position + u.direction * u.length;
        v.minLimit = v.angle + m_minAngle;
        v.maxLimit = v.angle + m_maxAngle;
    }
}

// The work of a pass grows with the square of the chain: 256 joints count 256 x 320 = 81920 a
// pass, which leaves 102 of 1000 iterations.
std::int32_t TentacleEffect::frameIterations(std::int32_t iterations, std::size_t joints)
{
    const auto pass = static_cast<std::int64_t>(joints) * (static_cast<std::int64_t>(joints) + kOrientWork);
    return static_cast<std::int32_t>(Math::boundedByProduct<std::int64_t>(pass, iterations, kMaxFrameWork));
}

void TentacleEffect::drawJoints() const
{
    for (const Joint& joint : m_joints) {
        glPushMatrix();
        glTranslatef(joint.position.x, joint.position.y, 0.0f);
        // Turning by the negated angle lays the x axis along the joint's direction, (cos, -sin).
        glRotatef(-joint.angle * kRadToDeg, 0.0f, 0.0f, 1.0f);
        // The quad starts at the joint's position and reaches its width along the joint, whatever
        // the joint's length; only the height is split to both sides.
        const float w = joint.width;
        const float h = joint.height / 2.0f;
        for (GLenum primitive : {GLenum(GL_QUADS), GLenum(GL_LINE_LOOP)}) {
            glBegin(primitive);
            glTexCoord2f(1.0f, 1.0f);
            glVertex2f(w, h);
            glTexCoord2f(0.0f, 1.0f);
            glVertex2f(0.0f, h);
            glTexCoord2f(0.0f, 0.0f);
            glVertex2f(0.0f, -h);
            glTexCoord2f(1.0f, 0.0f);
            glVertex2f(w, -h);
            glEnd();
        }
        glPopMatrix();
    }
}

void TentacleEffect::draw(Rend::Renderer& renderer, float t)
{
    if (m_joints.empty())
        return;
    const Math::Vector4 colour = Frame::readVector4(*this, "Color", t);
    // GL_ENABLE_BIT covers the enable flags but neither the depth mask nor the line width, so
    // those two are set back by hand below.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    Frame::pushOrtho(0.0, 640.0, 480.0, 0.0, -1.0, 1.0);
    // Without a texture the tentacle is drawn in its colour alone.
    if (m_texture)
        Frame::bindTexture(renderer, m_texture, Frame::Wrap::Clamp);
    const std::int32_t mode = getDrawMode();
    beginBlend(mode);
    glLineWidth(2.0f);
    glEnable(GL_LINE_SMOOTH);
    drawPasses(mode, [&] {
        glColor4fv(&colour.x);
        drawJoints();
    });
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    endBlend(mode);
    if (m_texture)
        renderer.unbindTexture(0, nullptr);
    Frame::popMatrices();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

}
