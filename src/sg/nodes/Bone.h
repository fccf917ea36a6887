#pragma once

#include "core/ChargedArray.h"
#include "core/CreatorRegistry.h"
#include "math/Vector3.h"
#include "sg/Node.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace SG {

// A node that is never drawn and carries, for the skin controller, one
// weight and one bone-space rest position per skinned vertex, plus an
// influence radius. The two lists always have the same length.
class Bone : public Node {
public:
    // Both lists hold n entries of weight 0 at (0, 0, 0) afterwards.
    void resizeInfluences(std::size_t n);
    std::size_t getInfluenceCount() const { return m_weights.size(); }
    // Entry i, below the count.
    void setWeight(std::size_t i, float weight)
    {
        m_weights[i] = weight;
        ++m_weightsRevision;
    }
    float getWeight(std::size_t i) const { return m_weights[i]; }
    // Changes whenever the count or a weight does: several skins may share
    // the bone, and each keys what it derived from the weights on this.
    std::uint64_t getWeightsRevision() const { return m_weightsRevision; }
    void setRestPosition(std::size_t i, const Math::Vector3& p) { m_restPositions[i] = p; }
    const Math::Vector3& getRestPosition(std::size_t i) const { return m_restPositions[i]; }

    // Through the world matrix.
    Math::Vector3 toWorld(const Math::Vector3& p) const;

    float getRadius() const { return m_radius; }
    // Stores r when above 0, else -1; the bounds take the stored radius.
    void setRadius(float r);

    // The node record, the radius (stored as read, the bounds' radius too),
    // a count and that many entries of weight and rest position. The count
    // sizes nothing past what the stream can hold, and a stream that ends
    // before the entries throws "bone influences cut short".
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    // Its weights and rest positions, charged under chargeName() as they
    // are read or resized.
    std::uint64_t chargedBytes() const override;
    static std::uint64_t bytesFor(std::size_t influences);

private:
    // One of each a skinned vertex, charged to the package's memory total.
    Core::ChargedArray<Math::Vector3> m_restPositions;
    Core::ChargedArray<float> m_weights;
    std::uint64_t m_weightsRevision = 0;
    float m_radius = 1.0f;
};

using BoneCreator = Core::TypedCreator<Bone>;

}
