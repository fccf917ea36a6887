// What an effect declares it cannot draw without is exactly what it cannot
// draw without. Every effect class of the registry, as the writer fills it,
// draws with every need it declares met; draws nothing without any one of
// them (a program missing, a variable empty, a picture variable naming an
// internal texture); and still draws without every other variable that
// names something, and without a need of a setting it is not in. A class
// that looks up a program by a name it does not declare draws nothing with
// its needs met, and fails here.
#include "PostEffectGLSupport.h"
#include "efx/Classes.h"
#include "efx/Effect.h"
#include "efx/geometry/Frame.h"
#include "img/Image.h"
#include "params/Variable.h"
#include "rend/Font.h"
#include "rend/FontLibrary.h"
#include "rend/InternalTexture.h"
#include "rend/TextureImage.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "writer/Classes.h"
#include "writer/NameCheck.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using PostTest::Pixel;

constexpr const char* kPicture = "picture";
constexpr const char* kInternal = "inner";
constexpr const char* kProgram = "probe.glsl";
constexpr const char* kFont = "font";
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

template <class T>
T* variableOf(EFX::Effect& effect, const std::string& name)
{
    return dynamic_cast<T*>(effect.find(name).get());
}

void select(EFX::Effect& effect, const char* name, const char* item)
{
    if (auto* items = variableOf<Core::EnumVariable>(effect, name))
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

const std::vector<Setting>& settings()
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

// A registered class derived from EFX::Effect, by stream name.
std::vector<std::string> effectClasses()
{
    std::vector<std::string> names;
    const Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    for (const std::string& name : registry.streamNames())
        if (dynamic_cast<const EFX::Effect*>(registry.createByName(name).get()))
            names.push_back(name);
    return names;
}

std::string describe(const EFX::Need& need)
{
    switch (need.kind) {
    case EFX::Need::Kind::Program: return "the program \"" + need.name + "\"";
    case EFX::Need::Kind::Variable: return "\"" + need.name + "\"";
    case EFX::Need::Kind::Picture: return "the picture \"" + need.name + "\"";
    }
    return {};
}

bool namesAVariable(const EFX::Need& need)
{
    return need.kind != EFX::Need::Kind::Program;
}

// What the package holds: the picture, the internal texture, the font, the
// scene, and probe programs under the names a draw asks for.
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

        addScene();
    }
    ~Package()
    {
        holdPrograms({});
        SG::SceneLibrary::destroyInstance();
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
    // A camera six units before a billboard at the origin.
    static void addScene()
    {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName(kScene);
        Core::Ref<SG::Group> root(new SG::Group);
        root->setName("root");
        Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
        camera->setName("camera");
        camera->setPosition(Math::Vector3(0.0f, 0.0f, 6.0f));
        camera->setFieldOfView(45.0f);
        Core::Ref<SG::Billboard> board(new SG::Billboard);
        board->setName("board");
        board->setSize(Math::Vector2(2.0f, 2.0f));
        root->addChild(camera);
        root->addChild(board);
        scene->setRoot(root);
        scene->addCamera(0.0f, camera);
        SG::SceneLibrary::instance().add(scene);
    }

    Rend::Renderer& m_renderer;
    Core::Ref<Rend::InternalTexture> m_internal;
    std::map<std::string, Core::Ref<Rend::GLSLProgram>> m_programs;
};

// The value that names what the package holds of the variable's kind.
std::optional<std::string> heldName(const Core::Variable& variable)
{
    const std::optional<Writer::NamedKind> kind = Writer::namedKind(variable);
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case Writer::NamedKind::Texture: return std::string(kPicture);
    case Writer::NamedKind::InternalTexture: return std::string(kInternal);
    case Writer::NamedKind::Program: return std::string(kProgram);
    case Writer::NamedKind::Font: return std::string(kFont);
    case Writer::NamedKind::RenderTarget: return std::string("screen");
    case Writer::NamedKind::Scene: return std::string(kScene);
    }
    return std::nullopt;
}

// One draw of a fresh effect of the class: what is left out of the package,
// and the values given instead of the held names.
struct Draw {
    std::string effectClass;
    const Setting* setting = nullptr;
    std::optional<std::string> missingProgram;
    std::string variable;
    std::string value;
};

class EffectNeedsGL : public PostTest::Fixture {
protected:
    void SetUp() override
    {
        PostTest::Fixture::SetUp();
        Writer::registerClasses();
        m_package = std::make_unique<Package>(renderer());
    }
    void TearDown() override
    {
        m_package.reset();
        Core::CreatorRegistry::destroyInstance();
        EFX::setSceneEffectRow(nullptr);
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
    bool draws(const Draw& draw)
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

    std::unique_ptr<Package> m_package;
};

TEST_F(EffectNeedsGL, AreWhatEachEffectClassCannotDrawWithout)
{
    const std::vector<std::string> classes = effectClasses();
    ASSERT_NE(std::find(classes.begin(), classes.end(), "SceneEffect"), classes.end())
        << "the scene effect is not in the registry";
    for (const std::string& effectClass : classes) {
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

            EXPECT_TRUE(draws({effectClass, setting, std::nullopt, {}, {}}))
                << where << " draws nothing with every need it declares met: it cannot draw without "
                << "something it does not declare";

            std::set<std::string> needed;
            for (const EFX::Need& need : needs) {
                if (namesAVariable(need)) {
                    needed.insert(need.name);
                    const Core::Ref<Core::Variable> variable = effect->find(need.name);
                    ASSERT_TRUE(variable && dynamic_cast<Core::StringVariable*>(variable.get()) &&
                                Writer::namedKind(*variable))
                        << where << " needs \"" << need.name << "\", which is no variable of it that names something";
                }
                const bool holds = need.holdsFor(*effect);
                Draw without{effectClass, setting, std::nullopt, {}, {}};
                if (namesAVariable(need))
                    without.variable = need.name;
                else
                    without.missingProgram = need.name;
                EXPECT_EQ(draws(without), !holds)
                    << where << (holds ? " still draws without " : " draws nothing without ") << describe(need)
                    << (holds ? ", which it declares it cannot draw without"
                              : ", which it needs only in another setting");
                if (need.kind == EFX::Need::Kind::Picture) {
                    without.value = kInternal;
                    EXPECT_FALSE(draws(without))
                        << where << " draws with " << describe(need) << " naming an internal texture";
                }
            }
            for (const auto& [name, variable] : effect->variables()) {
                if (needed.count(name) || !heldName(*variable))
                    continue;
                EXPECT_TRUE(draws({effectClass, setting, std::nullopt, name, {}}))
                    << where << " draws nothing without \"" << name << "\": declare it among its needs";
            }
        }
    }
}

}
