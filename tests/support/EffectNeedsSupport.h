#pragma once

// The walk of what an effect class declares it cannot draw without, for
// the effects' own GL tests (EFX's classes) and the scene graph's (the
// classes it registers above them): a package of a picture, an internal
// texture, a font and probe programs under the names a draw asks for, and
// one fresh effect drawn with every need met, without each one, and without
// every other variable that names something. What a variable names is given
// by the walking side, as a rule by the description its class declares it
// with (heldByDescription), which the writer's tests compare with the
// writer's reading.

#include "PostEffectGLSupport.h"
#include "core/CreatorRegistry.h"
#include "efx/Effect.h"
#include "img/Image.h"
#include "params/Variable.h"
#include "rend/Font.h"
#include "rend/FontLibrary.h"
#include "rend/InternalTexture.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace EffectNeeds {

using PostTest::Pixel;

constexpr const char* kPicture = "picture";
constexpr const char* kInternal = "inner";
constexpr const char* kProgram = "probe.glsl";
constexpr const char* kFont = "font";
// Held by the scene library: the walking side that registers a class naming
// a scene adds one under this name.
constexpr const char* kScene = "scene";
constexpr int kInternalSide = 64;
// Every effect plays from 0 to 1, and is drawn halfway.
constexpr float kTime = 0.5f;

// Fills the lower left corner of whatever it draws on in one colour.
constexpr const char* kProbeProgram = R"(#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#fragmentprogram
void main()
{
    gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0);
}
)";

inline void select(EFX::Effect& effect, const char* name, const char* item)
{
    if (auto* items = dynamic_cast<Core::EnumVariable*>(effect.find(name).get()))
        items->selectByName(item);
}

// Settings under which a class shows something plainly at kTime, and the
// settings of its needs that hold only under some; a class without a row is
// walked once, as constructed.
struct Setting {
    const char* effectClass;
    const char* name;
    std::function<void(EFX::Effect&)> apply;
};

inline const std::vector<Setting>& settings()
{
    static const std::vector<Setting> rows = {
        {"TextEffect", "WithAText", [](EFX::Effect& e) { PostTest::setString(e, "Text", "HH"); }},
        {"RenderTargetEffect", "ClearingTheColour", [](EFX::Effect& e) { select(e, "ClearMask", "color"); }},
        {"DitherEffect", "Average", [](EFX::Effect& e) { select(e, "Dither", "Average"); }},
        {"DitherEffect", "Ordered", [](EFX::Effect& e) { select(e, "Dither", "Ordered"); }},
        {"DitherEffect", "Random", [](EFX::Effect& e) { select(e, "Dither", "Random"); }},
        {"DitherEffect", "AWP", [](EFX::Effect& e) { select(e, "Dither", "AWP"); }},
    };
    return rows;
}

// The registered classes derived from EFX::Effect, by stream name.
inline std::vector<std::string> effectClasses()
{
    std::vector<std::string> names;
    const Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    for (const std::string& name : registry.streamNames())
        if (dynamic_cast<const EFX::Effect*>(registry.createByName(name).get()))
            names.push_back(name);
    return names;
}

// The value that names what the package holds for a variable, none for a
// variable that names nothing.
using HeldName = std::function<std::optional<std::string>(const Core::Variable&)>;

// By the description the effect classes declare a string variable with,
// the scene effect's "3d scene" among them.
inline std::optional<std::string> heldByDescription(const Core::Variable& variable)
{
    static const std::map<std::string, std::string> s_held = {
        {"texture", kPicture}, {"internal texture", kInternal}, {"program", kProgram},
        {"font", kFont},       {"render target", "screen"},     {"3d scene", kScene},
    };
    if (!dynamic_cast<const Core::StringVariable*>(&variable))
        return std::nullopt;
    const auto held = s_held.find(variable.description());
    if (held == s_held.end())
        return std::nullopt;
    return held->second;
}

inline std::string describe(const EFX::Need& need)
{
    switch (need.kind) {
    case EFX::Need::Kind::Program: return "the program \"" + need.name + "\"";
    case EFX::Need::Kind::Variable: return "\"" + need.name + "\"";
    case EFX::Need::Kind::Picture: return "the picture \"" + need.name + "\"";
    }
    return {};
}

inline bool namesAVariable(const EFX::Need& need)
{
    return need.kind != EFX::Need::Kind::Program;
}

// What the package holds: the picture, the internal texture, the font, and
// probe programs under the names a draw asks for.
class Package {
public:
    explicit Package(Rend::Renderer& renderer) : m_renderer(renderer)
    {
        // Alpha at most 0.5: the dissolve shows the texture where its
        // pattern's alpha is below its "Dissolve".
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        image->allocate(4, 4, Img::PixelFormat::RGBA);
        for (std::size_t i = 0; i < image->getDataSize(); i += 4) {
            const std::uint8_t texel[4] = {230, 140, 20, 100};
            std::copy(texel, texel + 4, image->getData() + i);
        }
        image->setName(kPicture);
        Core::Ref<Rend::TextureImage> picture(new Rend::TextureImage);
        picture->setImage(image);
        Rend::TextureLibrary::instance()->add(picture);

        m_internal = new Rend::InternalTexture;
        m_internal->setName(kInternal);
        m_internal->setSize(kInternalSide, kInternalSide, 8);
        Rend::TextureLibrary::instance()->add(m_internal);

        Core::Ref<Rend::Font> font(new Rend::Font);
        font->loadFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 32.0f);
        font->setName(kFont);
        Rend::FontLibrary::instance()->add(font);
    }
    ~Package()
    {
        holdPrograms({});
        Rend::FontLibrary::destroy();
        Rend::TextureLibrary::destroy();
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The renderer holds a probe under each name and under no other.
    void holdPrograms(const std::set<std::string>& names)
    {
        for (const auto& [name, program] : m_programs)
            m_renderer.removeProgram(program);
        for (const std::string& name : names) {
            Core::Ref<Rend::GLSLProgram>& program = m_programs[name];
            if (!program) {
                program = PostTest::addProgram(m_renderer, name, kProbeProgram);
                continue;
            }
            m_renderer.addProgram(program);
        }
    }
    // The internal texture's pixels, rows from the bottom.
    std::vector<Pixel> internalPixels() const
    {
        return PostTest::readTexture(*m_internal, kInternalSide, kInternalSide);
    }
    // Black, whatever the frame buffer shows later.
    void blackenInternal()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_internal->copyFramebufferRegion(0, 0, 0, 0, kInternalSide, kInternalSide);
    }

private:
    Rend::Renderer& m_renderer;
    Core::Ref<Rend::InternalTexture> m_internal;
    std::map<std::string, Core::Ref<Rend::GLSLProgram>> m_programs;
};

// One draw of a fresh effect of the class: what is left out of the package,
// and the values given instead of the held names.
struct Draw {
    std::string effectClass;
    const Setting* setting = nullptr;
    std::optional<std::string> missingProgram;
    std::string variable;
    std::string value;
};

// The package over a renderer; the walking side registers the classes, and
// the registry goes afterwards.
class Fixture : public PostTest::Fixture {
protected:
    void SetUp() override
    {
        PostTest::Fixture::SetUp();
        m_package = std::make_unique<Package>(renderer());
    }
    void TearDown() override
    {
        m_package.reset();
        Core::CreatorRegistry::destroyInstance();
        PostTest::Fixture::TearDown();
    }

    // The class's needs as a fresh effect under the setting declares them.
    static Core::Ref<EFX::Effect> make(const std::string& effectClass, const Setting* setting)
    {
        Core::Ref<EFX::Effect> effect(
            dynamic_cast<EFX::Effect*>(Core::CreatorRegistry::instance().createByName(effectClass).get()));
        effect->setTimeRange(EFX::TimeRange(0.0f, 1.0f));
        if (setting)
            setting->apply(*effect);
        return effect;
    }

    // Whether the draw changed the frame buffer or the internal texture.
    bool draws(const Draw& draw, const HeldName& heldName)
    {
        const Core::Ref<EFX::Effect> effect = make(draw.effectClass, draw.setting);
        std::set<std::string> programs{kProgram};
        for (const EFX::Need& need : effect->needs())
            if (need.kind == EFX::Need::Kind::Program && need.name != draw.missingProgram)
                programs.insert(need.name);
        Package& package = *m_package;
        package.holdPrograms(programs);
        for (const auto& [name, variable] : effect->variables()) {
            auto* text = dynamic_cast<Core::StringVariable*>(variable.get());
            const std::optional<std::string> held = heldName(*variable);
            if (text && held)
                text->setValue(name == draw.variable ? draw.value : *held);
        }
        package.blackenInternal();
        clearTo(0.5f, 0.5f, 0.5f);
        const std::vector<Pixel> internalBefore = package.internalPixels();
        std::vector<Pixel> screenBefore(GLTest::kWidth * GLTest::kHeight);
        glReadPixels(0, 0, GLTest::kWidth, GLTest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, screenBefore.data());

        effect->init();
        effect->update(kTime);
        effect->draw(renderer(), kTime);
        renderer().setRenderTarget("screen");

        std::vector<Pixel> screenAfter(screenBefore.size());
        glReadPixels(0, 0, GLTest::kWidth, GLTest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, screenAfter.data());
        const bool drew = screenAfter != screenBefore || package.internalPixels() != internalBefore;
        effect->release();
        return drew;
    }

    // The class under each of its settings: draws with every need met,
    // nothing without any one that holds there (a program missing, a
    // variable empty, a picture variable naming an internal texture), and
    // still draws without a need of another setting and without every
    // other variable that names something.
    void walk(const std::string& effectClass, const HeldName& heldName)
    {
        std::vector<const Setting*> ofClass;
        for (const Setting& setting : settings())
            if (effectClass == setting.effectClass)
                ofClass.push_back(&setting);
        if (ofClass.empty())
            ofClass.push_back(nullptr);
        for (const Setting* setting : ofClass) {
            const std::string where = effectClass + (setting ? std::string(" ") + setting->name : std::string());
            SCOPED_TRACE(where);
            const Core::Ref<EFX::Effect> effect = make(effectClass, setting);
            const std::vector<EFX::Need> needs = effect->needs();

            EXPECT_TRUE(draws({effectClass, setting, std::nullopt, {}, {}}, heldName))
                << where << " draws nothing with every need it declares met: it cannot draw without "
                << "something it does not declare";

            std::set<std::string> needed;
            for (const EFX::Need& need : needs) {
                if (namesAVariable(need)) {
                    needed.insert(need.name);
                    const Core::Ref<Core::Variable> variable = effect->find(need.name);
                    ASSERT_TRUE(variable && dynamic_cast<Core::StringVariable*>(variable.get()) && heldName(*variable))
                        << where << " needs \"" << need.name << "\", which is no variable of it that names something";
                }
                const bool holds = need.holdsFor(*effect);
                Draw without{effectClass, setting, std::nullopt, {}, {}};
                if (namesAVariable(need))
                    without.variable = need.name;
                else
                    without.missingProgram = need.name;
                EXPECT_EQ(draws(without, heldName), !holds)
                    << where << (holds ? " still draws without " : " draws nothing without ") << describe(need)
                    << (holds ? ", which it declares it cannot draw without"
                              : ", which it needs only in another setting");
                if (need.kind == EFX::Need::Kind::Picture) {
                    without.value = kInternal;
                    EXPECT_FALSE(draws(without, heldName))
                        << where << " draws with " << describe(need) << " naming an internal texture";
                }
            }
            for (const auto& [name, variable] : effect->variables()) {
                if (needed.count(name) || !heldName(*variable))
                    continue;
                EXPECT_TRUE(draws({effectClass, setting, std::nullopt, name, {}}, heldName))
                    << where << " draws nothing without \"" << name << "\": declare it among its needs";
            }
        }
    }

    std::unique_ptr<Package> m_package;
};

}
