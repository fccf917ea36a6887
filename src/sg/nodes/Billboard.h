#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "math/Vector2.h"
#include "rend/Shader.h"
#include "sg/Node.h"

#include <cstdint>
#include <istream>
#include <ostream>

namespace SG {

// One textured quad about the node's origin that faces the camera. Drawable;
// bounds of radius 1 until a size is set.
class Billboard : public Node {
public:
    Billboard();

    // 0 to 2 face the camera fully, 3 to 5 stay upright along the node's Y
    // axis; any other mode draws a degenerate quad. Stored as given.
    void setMode(std::int32_t mode) { m_mode = mode; }
    std::int32_t getMode() const { return m_mode; }
    // Half width and half height; the bounds become radius max(x, y).
    void setSize(const Math::Vector2& size);
    const Math::Vector2& getSize() const { return m_size; }
    // A material whose blend state is enabled makes the node transparent.
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    const Core::Ref<Rend::Shader>& getMaterial() const { return m_material; }

    void render(Rend::Renderer& renderer) override;

    // The node record, then mode, size and the material's name (empty
    // without one); the material is found in the shader library.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::int32_t m_mode = 2;
    Math::Vector2 m_size{1, 1};
    Core::Ref<Rend::Shader> m_material;
};

using BillboardCreator = Core::TypedCreator<Billboard>;

}
