#pragma once

#include "core/CreatorRegistry.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "rend/Font.h"

#include <cstdint>

namespace Rend {

// A resource whose bytes are a font file; reading it builds a font named
// after the resource and adds it to the font library, which holds it while
// the resource lasts. Property: "Height",
// the integer size, 12 when the stored list has none, kept within 1 to 256.
// Its body is the resource part only.
class FontResource : public Core::Resource {
public:
    FontResource();

    // Needs the renderer and its GL context, and an object held by a
    // Core::Ref (the registry does so): the font takes a handle to it while
    // it loads.
    void read(std::istream& in) override;
    // The size its font loads at: "Height" within 1 to 256.
    float getFontSize() const;
    // The font's glyph textures.
    std::uint64_t chargedBytes() const override { return m_font ? m_font->chargedBytes() : 0; }

    const Core::Ref<Font>& getFont() const { return m_font; }

private:
    Core::Ref<Font> m_font;
};

using FontResourceCreator = Core::TypedCreator<FontResource>;

}
