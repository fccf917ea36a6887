#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Scalar.h"
#include "math/Vector3.h"
#include "sg/Node.h"
#include "sg/mesh/Mesh.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace SG {

// One mesh drawn many times on a regular 3-D grid about the node. Drawable.
// The mesh is found by name in the mesh library.
class Array : public Node {
public:
    // Most copies a stored array may ask for: more would make frames that
    // never end.
    static constexpr std::int64_t kMaxCopies = std::int64_t(1) << 20;

    Array();

    // Each stores max(n, 1).
    void setCountX(std::int32_t n);
    void setCountY(std::int32_t n);
    void setCountZ(std::int32_t n);
    std::int32_t getCountX() const { return m_countX; }
    std::int32_t getCountY() const { return m_countY; }
    std::int32_t getCountZ() const { return m_countZ; }
    void setSpacing(const Math::Vector3& spacing) { m_spacing = spacing; }
    const Math::Vector3& getSpacing() const { return m_spacing; }
    // The name of the mesh in the mesh library; empty for none. A name read
    // that finds no mesh is kept and written back.
    const std::string& getMeshName() const { return m_meshName; }
    void setMeshName(const std::string& name) { m_meshName = name; }
    // Takes the mesh's name too (the empty name for none).
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }

    // The offset of copy (x, y, z) from the node: ((x - countX / 2) spacing.x,
    // ...) with the counts halved toward zero, so 3 copies sit at -1, 0, 1
    // spacings and 2 at -1 and 0.
    Math::Vector3 getCopyOffset(std::int32_t x, std::int32_t y, std::int32_t z) const;
    // Copies kept along each axis when at most `most` may be drawn: all of
    // them within it, else the same stride on every axis, so the copies
    // thin out evenly and still reach both ends. A count of 0 or below keeps
    // none.
    struct Kept {
        std::int32_t x = 0, y = 0, z = 0;
        std::int64_t total() const { return std::int64_t(x) * y * z; }
    };
    Kept keptCopies(std::int64_t most) const;
    // The copies a frame draws of the mesh within kMaxCopyWork, at least one.
    Kept drawnCopies() const;
    // Calls visit(offset) for each kept copy in drawing order: z outermost,
    // x innermost.
    template <class Visit>
    void forEachCopy(Visit&& visit, std::int64_t most = INT64_MAX) const
    {
        const Kept kept = keptCopies(most);
        for (std::int32_t z = 0; z < kept.z; ++z)
            for (std::int32_t y = 0; y < kept.y; ++y)
                for (std::int32_t x = 0; x < kept.x; ++x)
                    visit(getCopyOffset(spread(x, kept.x, m_countX), spread(y, kept.y, m_countY),
                                        spread(z, kept.z, m_countZ)));
    }

    // Local bounds about the pivot point, of radius half the largest extent
    // |spacing x count| of the three axes (ties keep the earlier axis).
    void preUpdate(float t) override;
    // Each drawn copy's groups under its offset, over the mesh's arrays
    // bound once.
    void render(Rend::Renderer& renderer) override;
    void describeLowered(std::vector<std::string>& lowered) const override;

    // The node record, then the mesh name (looked up in the mesh library),
    // spacing and the three counts, stored as read. Throws "array node has too many copies" when the
    // positive counts multiply to more than kMaxCopies.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    static std::int32_t spread(std::int32_t i, std::int32_t kept, std::int32_t count)
    {
        return static_cast<std::int32_t>(Math::spreadIndex(i, kept, count));
    }

    std::int32_t m_countX = 1;
    std::int32_t m_countY = 1;
    std::int32_t m_countZ = 1;
    Math::Vector3 m_spacing{1, 1, 1};
    std::string m_meshName;
    Core::Ref<Mesh> m_mesh;
};

using ArrayCreator = Core::TypedCreator<Array>;

}
