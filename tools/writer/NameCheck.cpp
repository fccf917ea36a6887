#include "writer/NameCheck.h"

#include "sg/MissingNames.h"
#include "sg/Node.h"
#include "sg/scene/SceneLibrary.h"

#include <cstddef>
#include <iterator>
#include <sstream>

namespace Writer {

namespace {

struct KindForm {
    // The description the effect classes declare such a variable with.
    const char* description;
    NamedKind kind;
    // What the name must find, for messages.
    const char* what;
    const std::set<std::string> PackageNames::*names;
};

// Textures are found in the texture library, internal textures there too
// but only of that kind, programs among the GLSL resources, fonts among
// the font resources, targets among the render section's, scenes in the
// scene file.
constexpr KindForm kKindForms[] = {
    {"texture", NamedKind::Texture, "texture of the render section", &PackageNames::textures},
    {"internal texture", NamedKind::InternalTexture, "internal texture of the render section",
     &PackageNames::internalTextures},
    {"program", NamedKind::Program, "GLSL resource", &PackageNames::programs},
    {"font", NamedKind::Font, "font resource", &PackageNames::fonts},
    {"render target", NamedKind::RenderTarget, "render target of the render section", &PackageNames::renderTargets},
    {"3d scene", NamedKind::Scene, "scene of the scene file", &PackageNames::scenes},
};

constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < std::size(kKindForms); ++i)
        if (static_cast<std::size_t>(kKindForms[i].kind) != i)
            return false;
    return true;
}
static_assert(inKindOrder(), "the forms stand in the order of NamedKind, which indexes them");

const KindForm& formOf(NamedKind kind)
{
    return kKindForms[static_cast<std::size_t>(kind)];
}

// The names the scenes of a read give that find nothing. Scenes join the
// library one by one as they are read, so the count there is the index of
// the scene being read.
class SceneMisses : public SG::MissingNameListener {
public:
    struct Miss {
        std::size_t scene;
        bool ofNode;
        std::string node;
        std::string what;
        std::string name;
    };

    SceneMisses() { SG::setMissingNameListener(this); }
    ~SceneMisses() { SG::setMissingNameListener(nullptr); }
    SceneMisses(const SceneMisses&) = delete;
    SceneMisses& operator=(const SceneMisses&) = delete;

    void missingName(const SG::Node* node, const char* what, const std::string& name) override
    {
        m_misses.push_back(Miss{SG::SceneLibrary::instance().getScenes().size(), node != nullptr,
                                node ? node->getName() : std::string(), what, name});
    }

    const std::vector<Miss>& misses() const { return m_misses; }

private:
    std::vector<Miss> m_misses;
};

}

std::optional<NamedKind> namedKind(const Core::Variable& variable)
{
    if (!dynamic_cast<const Core::StringVariable*>(&variable))
        return std::nullopt;
    for (const KindForm& form : kKindForms)
        if (variable.description() == form.description)
            return form.kind;
    return std::nullopt;
}

void checkNames(const std::vector<NamedValue>& values, const PackageNames& names,
                const std::function<std::string(const std::string&)>& kindOf, Diagnostics& diagnostics)
{
    for (const NamedValue& value : values) {
        const KindForm& form = formOf(value.kind);
        // The empty name names nothing: the effect goes without.
        if (value.value.empty() || (names.*form.names).count(value.value))
            continue;
        const std::string kind = kindOf(value.value);
        diagnostics.add(value.line, kind.empty() ? quoted(value.variable) + " names no " + form.what + " " +
                                                       quoted(value.value)
                                                 : quoted(value.variable) + ": " + quoted(value.value) + " is " +
                                                       kind + ", not " + withArticle(form.what));
    }
}

bool readSceneFile(SG::SceneResource& scenes, const std::string& bytes, const std::string& fileName, int line,
                   Diagnostics& diagnostics)
{
    const std::string file = "file " + quoted(fileName) + ": ";
    std::istringstream in(bytes);
    const SceneMisses misses;
    try {
        scenes.readContents(in);
    } catch (const std::exception& error) {
        diagnostics.add(line, file + error.what());
        return false;
    }
    if (in.peek() != std::char_traits<char>::eof()) {
        diagnostics.add(line, file + "bytes after the scenes");
        return false;
    }
    const std::vector<Core::Ref<SG::Scene>>& read = SG::SceneLibrary::instance().getScenes();
    for (const SceneMisses::Miss& miss : misses.misses()) {
        const std::string scene = miss.scene < read.size() ? read[miss.scene]->getName() : std::string();
        diagnostics.add(line, file + "scene " + quoted(scene) + (miss.ofNode ? ", node " + quoted(miss.node) : "") +
                                  ": no " + miss.what + " " + quoted(miss.name));
    }
    return true;
}

}
