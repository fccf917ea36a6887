/*
 * Turns a resource's stored bytes into a drawable font. The constructor adds a default "Height";
 * read lets the base class load first, sizes a new font by that property, then publishes it in
 * m_font and the font library. A release callback takes it out of the library again.
 */
#include "rend/FontResource.h"

#include "core/Property.h"
#include "rend/Font.h"
#include "rend/FontLibrary.h"
#include "rend/FontRaster.h"
#include "rend/Renderer.h"

#include <algorithm>
#include <stdexcept>

namespace Rend {

namespace {

constexpr std::int32_t kDefaultHeight = 12;
constexpr std::int32_t kMinHeight = 1;
constexpr std::int32_t kMaxHeight = 256;
static_assert(kMinHeight == kMinFontSize && kMaxHeight == kMaxFontSize, "heights are sizes a font loads at");

// A property of another kind counts as missing.
std::int32_t height(const Core::PropertyList& list)
{
    const Core::Ref<Core::Property> property = list.find("Height");
    const auto* number = dynamic_cast<const Core::IntegerProperty*>(property.get());
    const std::int32_t value = number ? number->getValue() : kDefaultHeight;
    // A stored 0 loads at 1 and a stored 300 at 256.
    return std::clamp(value, kMinHeight, kMaxHeight);
}

}

FontResource::FontResource()
{
    setLoadOrder(0);
    add(Core::Ref<Core::Property>(new Core::IntegerProperty("Height", kDefaultHeight)));
}

float FontResource::getFontSize() const
{
    return static_cast<float>(height(*this));
}

void FontResource::read(std::istream& in)
{
    Core::Resource::read(in);
    // Without the renderer there is no GL context to upload the glyphs into.
    if (!Renderer::instance)
        throw std::runtime_error("unable to read font resource without a renderer");
    m_font.reset();
    const Core::Ref<Font> font(new Font);
    font->loadFromResource(Core::Ref<Core::Resource>(this), getFontSize());
    // Reached only when the load succeeded; had it thrown, m_font would stay empty and the library
    // would not list the new font.
    m_font = font;
    FontLibrary::instance()->add(font);
    whenReleased([font] {
        if (FontLibrary* library = FontLibrary::existingInstance())
            library->remove(font);
    });
}

}
