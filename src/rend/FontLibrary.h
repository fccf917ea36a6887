#pragma once

#include "core/Ref.h"
#include "rend/Font.h"

#include <string>
#include <vector>

namespace Rend {

// The process-wide list of fonts, searched by name in insertion order; font
// resources add to it as they are read.
class FontLibrary {
public:
    // Created on the first call.
    static FontLibrary* instance();
    // The library when it exists, else null; never creates one.
    static FontLibrary* existingInstance();
    // Deletes the library with its handles; the next instance() is a new, empty one.
    static void destroy();
    // Start-up hook; fonts need nothing.
    void init() {}

    // Appends unless the same font is already listed; an empty handle is not added.
    void add(const Core::Ref<Font>& font);
    // Removes the entry holding the same object, if any.
    void remove(const Core::Ref<Font>& font);
    bool contains(const Core::Ref<Font>& font) const;
    // The first font of exactly that name; empty when none has it or the name is empty.
    Core::Ref<Font> find(const std::string& name) const;

    const std::vector<Core::Ref<Font>>& getFonts() const { return m_fonts; }

private:
    FontLibrary() = default;

    std::vector<Core::Ref<Font>> m_fonts;
};

}
