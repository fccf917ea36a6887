#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "sg/Node.h"
#include "sg/nodes/CubeGrid.h"

#include <istream>
#include <ostream>
#include <string>

namespace SG {

// Adds its falloff into a cube grid of its scene, named by the grid name,
// at every update. Not drawable; draws nothing.
class MetaBall : public Node {
public:
    MetaBall() = default;

    // Each max(value, 0).
    void setStrengthRadius(float strength, float radius);
    void getStrengthRadius(float& strength, float& radius) const;
    // A back link that does not count, so a ball inside its grid does not
    // keep the grid alive: the grid must live as long as the ball (a node
    // of the same tree).
    void setGrid(const Core::Ref<CubeGrid>& grid) { m_grid = grid.get(); }
    Core::Ref<CubeGrid> getGrid() const { return Core::Ref<CubeGrid>(m_grid); }
    const std::string& getGridName() const { return m_gridName; }
    void setGridName(const std::string& name) { m_gridName = name; }

    // The cube grid of the grid name from the root, depth first; none for
    // an empty name or a node of another kind. Nothing without a root.
    void link(const Core::Ref<Node>& root) override;
    // Adds the ball at its world position.
    void postUpdate(float t) override;

    // The node record, the grid name (written as the linked grid's name, or
    // the name set without a link), strength and radius (stored as read).
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_gridName;
    CubeGrid* m_grid = nullptr;
    float m_strength = 3.0f;
    float m_radius = 1.0f;
};

using MetaBallCreator = Core::TypedCreator<MetaBall>;

}
