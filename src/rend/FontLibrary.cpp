/*
 * Holds one heap-allocated font list behind a file-local pointer, null before the first instance()
 * and again after destroy(). The calls take no lock, so threads sharing the list need their own
 * ordering.
 */
#include "rend/FontLibrary.h"

#include <algorithm>

namespace Rend {

namespace {

FontLibrary* s_instance = nullptr;

}

FontLibrary* FontLibrary::instance()
{
    if (!s_instance)
        s_instance = new FontLibrary;
    return s_instance;
}

FontLibrary* FontLibrary::existingInstance()
{
    return s_instance;
}

void FontLibrary::destroy()
{
    delete s_instance;
    // Left dangling, the pointer would make existingInstance() report a deleted library and
    // instance() hand it out.
    s_instance = nullptr;
}

void FontLibrary::add(const Core::Ref<Font>& font)
{
    if (font && !contains(font))
        m_fonts.push_back(font);
}

void FontLibrary::remove(const Core::Ref<Font>& font)
{
    const auto found = std::find(m_fonts.begin(), m_fonts.end(), font);
    if (found != m_fonts.end())
        m_fonts.erase(found);
}

bool FontLibrary::contains(const Core::Ref<Font>& font) const
{
    return font && std::find(m_fonts.begin(), m_fonts.end(), font) != m_fonts.end();
}

Core::Ref<Font> FontLibrary::find(const std::string& name) const
{
    if (name.empty())
        return {};
    // Two different fonts may share a name; the one added earlier wins.
    const auto found = std::find_if(m_fonts.begin(), m_fonts.end(),
                                    [&](const Core::Ref<Font>& font) { return font->getName() == name; });
    return found != m_fonts.end() ? *found : Core::Ref<Font>();
}

}
