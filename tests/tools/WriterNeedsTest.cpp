// Every effect class of the registry that declares needs, through the
// writer: a description that meets them all gives no warning; one that
// lacks any one of them that holds for its settings (its program left out,
// its variable left empty, a picture variable naming a render target or an
// internal texture) is warned once, at the effect's line, naming what is
// missing and that the effect then draws nothing, and the package is still
// written; a need of another setting gives no warning.
#include "ImageFixtures.h"
#include "WriterTestSupport.h"
#include "efx/Effect.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "writer/NameCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the description holds of each kind a variable names.
std::string heldName(Writer::NamedKind kind)
{
    // These names must match what show() declares in its text and what SetUp() builds: "scene" is
    // the name of the scene inside the file, not of its resource "scenes.sg".
    switch (kind) {
    case Writer::NamedKind::Texture: return "picture.png";
    case Writer::NamedKind::InternalTexture: return "inner";
    case Writer::NamedKind::Program: return "probe.glsl";
    case Writer::NamedKind::Font: return "font.ttf";
    case Writer::NamedKind::RenderTarget: return "target";
    case Writer::NamedKind::Scene: return "scene";
    }
    // Reached only for a value outside the cases above; show() would then write an empty name.
    return {};
}

std::size_t count(const std::string& text, const std::string& what)
{
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

// A description of one effect of the class, every variable that names
// something naming what the package holds, less what is left out.
struct Show {
    std::string text;
    // Counted from 1, as the writer reports lines.
    int effectLine = 0;
};

// A default LeftOut leaves nothing out, since its empty strings equal no program's or variable's
// name. The tests fill in either the program or the variable, not both.
struct LeftOut {
    std::string program;
    std::string variable;
    // The emptied variable's value instead of "".
    std::string value;
};

class WriterNeeds : public WriterTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        writeFile("picture.png", ImageFixtures::greyPng(8));
        // Neither this text nor the font's is a real program or font, yet the tests expect status
        // 0 and no message with both in the package, so the writer has to take them as they are.
        writeFile("probe.glsl", "stands in for a program");
        writeFile("font.ttf", "stands in for the font file");
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("scene");
        Core::Ref<SG::Group> root(new SG::Group);
        root->setName("root");
        scene->setRoot(root);
        // The scene passes through the shared library, so the file must be taken between add() and
        // clear(); clearing keeps the scene from staying behind for whatever uses the library
        // next.
        SG::SceneLibrary::instance().add(scene);
        writeFile("scenes", WriterTest::sceneFile());
        SG::SceneLibrary::instance().clear();
    }

    static Core::Ref<EFX::Effect> make(const std::string& effectClass)
    {
        // Null when the class is no effect, so callers going through the whole registry must test
        // the result. The temporary reference lives to the end of the statement, so the object is
        // held by the new one before the old one lets go.
        return Core::Ref<EFX::Effect>(
            dynamic_cast<EFX::Effect*>(Core::CreatorRegistry::instance().createByName(effectClass).get()));
    }

    // The setting line puts the effect under a need of one setting.
    static Show show(const std::string& effectClass, const EFX::Effect& effect, const LeftOut& leftOut,
                     const EFX::Need* setting)
    {
        Show made;
        made.text = "resource ImageResource \"picture.png\" picture.png\n"
                    "resource FontResource \"font.ttf\" font.ttf\n"
                    "resource SceneResource \"scenes.sg\" scenes\n"
                    "resource GLSLResource \"probe.glsl\" probe.glsl\n";
        int lines = 4;
        // Programs are added whatever setting their need belongs to, so a full description meets
        // the needs of every setting. The search for the quoted name keeps a program named by two
        // needs, or "probe.glsl" itself, from being declared twice, which would also put the line
        // count out.
        for (const EFX::Need& need : effect.needs())
            if (need.kind == EFX::Need::Kind::Program && need.name != leftOut.program &&
                made.text.find("\"" + need.name + "\"") == std::string::npos) {
                made.text += "resource GLSLResource \"" + need.name + "\" probe.glsl\n";
                ++lines;
            }
        made.text += "render\n"
                     "    texture \"picture.png\"\n"
                     "    internal \"inner\" 64 64\n"
                     "    target \"target\" 64 64\n"
                     "track 0 1\n"
                     "    " + effectClass + " \"effect\" 0 1\n";
        made.effectLine = lines + 6;
        for (const auto& [name, variable] : effect.variables()) {
            const std::optional<Writer::NamedKind> kind = Writer::namedKind(*variable);
            if (!kind)
                continue;
            // An emptied variable still gets its line, with "" or the replacement name, so the
            // value is set explicitly and does not rest on the variable's default.
            const std::string value = name == leftOut.variable ? leftOut.value : heldName(*kind);
            made.text += "        \"" + name + "\" = \"" + value + "\"\n";
        }
        if (setting && !setting->onlyWhile.empty()) {
            // A need keeps its setting as an item's value, while the description takes the item's
            // name, so the name is looked up here. onlyWhile must name an enum variable of this
            // effect, because the pointer is used without a test.
            const auto* items = dynamic_cast<const Core::EnumVariable*>(effect.find(setting->onlyWhile).get());
            for (const Core::EnumVariable::Item& item : items->items())
                if (item.value == setting->item)
                    made.text += "        \"" + setting->onlyWhile + "\" = \"" + item.name + "\"\n";
        }
        return made;
    }

    // Written, with the package's track, and the warnings alone.
    void expectWritten(const std::string& where)
    {
        // Each message ends in a newline, so equal counts mean that every line is a warning: one
        // warning gives 1 and 1, while an error line beside it would give 1 and 2.
        EXPECT_EQ(count(m_messages, "warning: "), count(m_messages, "\n")) << where << ": " << m_messages;
        EXPECT_TRUE(readBack()->find("track.efx")) << where << ": " << m_messages;
    }
};

// What the warning of a need names.
std::string missing(const EFX::Need& need, const LeftOut& leftOut)
{
    // Each text is only the start of what the warning says, enough to tell the needs apart; the
    // caller looks for it as a part of the messages. An emptied picture variable and one naming
    // the wrong kind of thing are worded differently.
    switch (need.kind) {
    case EFX::Need::Kind::Program: return "the package has no GLSL program \"" + need.name + "\"";
    case EFX::Need::Kind::Variable: return "\"" + need.name + "\" names no ";
    case EFX::Need::Kind::Picture:
        return leftOut.value.empty() ? "\"" + need.name + "\" names no texture made from an image"
                                     : "\"" + need.name + "\" names \"" + leftOut.value + "\", ";
    }
    return {};
}

TEST_F(WriterNeeds, AreWarnedAtTheEffectsLineForEveryClassThatDeclaresThem)
{
    std::vector<std::string> classes;
    for (const std::string& name : Core::CreatorRegistry::instance().streamNames())
        if (const Core::Ref<EFX::Effect> effect = make(name); effect && !effect->needs().empty())
            classes.push_back(name);
    // Without this an empty list would let the loop below pass having checked nothing.
    ASSERT_FALSE(classes.empty());
    for (const std::string& effectClass : classes) {
        const Core::Ref<EFX::Effect> effect = make(effectClass);
        const std::vector<EFX::Need> needs = effect->needs();

        // The full description comes first: once it is silent, a warning further down can only
        // come from the one thing left out.
        const Show full = show(effectClass, *effect, {}, nullptr);
        ASSERT_EQ(write(full.text), 0) << effectClass << ":\n" << full.text << m_messages;
        EXPECT_EQ(m_messages, "") << effectClass << " with every need met:\n" << full.text;

        for (const EFX::Need& need : needs) {
            // A program or plain variable can be lacking in one way, a picture in three: empty,
            // naming the render target, or naming the internal texture. A class with one program
            // and one picture thus gets four lacking descriptions.
            std::vector<LeftOut> ways;
            if (need.kind == EFX::Need::Kind::Program)
                ways.push_back({need.name, {}, {}});
            else
                ways.push_back({{}, need.name, {}});
            if (need.kind == EFX::Need::Kind::Picture) {
                ways.push_back({{}, need.name, "target"});
                ways.push_back({{}, need.name, "inner"});
            }
            for (const LeftOut& way : ways) {
                const std::string where = effectClass + " without " + need.name +
                                          (way.value.empty() ? std::string() : " (naming " + way.value + ")");
                // Passing the need writes its setting too; otherwise a need that holds only under
                // another setting would give no warning and the count below would be 0.
                const Show lacking = show(effectClass, *effect, way, &need);
                ASSERT_EQ(write(lacking.text), 0) << where << ":\n" << lacking.text << m_messages;
                expectWritten(where);
                EXPECT_EQ(count(m_messages, "warning: "), 1u) << where << ": " << m_messages;
                // Path, line and effect name are joined to the start of the text, so a warning
                // given at another line is not accepted.
                const std::string at = description().string() + ":" + std::to_string(lacking.effectLine) +
                                       ": warning: \"effect\": " + missing(need, way);
                EXPECT_NE(m_messages.find(at), std::string::npos) << where << ": " << m_messages << "not\n" << at;
                EXPECT_NE(m_messages.find(" draws nothing without "), std::string::npos) << where << ": " << m_messages;

                // Under the settings as constructed, a need of another one
                // goes unsaid.
                if (!need.onlyWhile.empty() && !need.holdsFor(*effect)) {
                    // Only needs that do not hold by default get here; for the others the same
                    // description would rightly be warned about.
                    const Show other = show(effectClass, *effect, way, nullptr);
                    ASSERT_EQ(write(other.text), 0) << where << ":\n" << other.text << m_messages;
                    EXPECT_EQ(m_messages, "") << where << " in another setting:\n" << other.text;
                }
            }
        }
    }
}

// The blur of a demo maker's description that leaves out its program, and
// the program given as a plain resource.
TEST_F(WriterNeeds, NameTheMissingProgramAndWhatTheNameIsInstead)
{
    const std::string track = "render\n"
                              "    texture \"picture.png\"\n"
                              "    internal \"blurred\" 64 64\n"
                              "track 0 2\n"
                              "    BlurEffect \"soft\" 0 2\n"
                              "        Source = \"picture.png\"\n"
                              "        Destination = \"blurred\"\n";
    const std::string picture = "resource ImageResource \"picture.png\" picture.png\n";
    ASSERT_EQ(write(picture + track), 0) << m_messages;
    EXPECT_EQ(m_messages, reported(6, "warning: \"soft\": the package has no GLSL program \"blur.glsl\", and a "
                                      "BlurEffect draws nothing without it"));
    ASSERT_EQ(write(picture + "resource Resource \"blur.glsl\" probe.glsl\n" + track), 0) << m_messages;
    EXPECT_EQ(m_messages, reported(7, "warning: \"soft\": the package has no GLSL program \"blur.glsl\" "
                                      "(\"blur.glsl\" is a plain resource), and a BlurEffect draws nothing "
                                      "without it"));
    ASSERT_EQ(write(picture + "resource GLSLResource \"blur.glsl\" probe.glsl\n" + track), 0) << m_messages;
    EXPECT_EQ(m_messages, "");
}

// Writer --list names under each class every need it declares.
TEST_F(WriterNeeds, AreListedUnderTheirClass)
{
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(Writer::run({"--list"}, out, err), 0) << err.str();
    const std::string listed = out.str();
    for (const std::string& effectClass : Core::CreatorRegistry::instance().streamNames()) {
        const Core::Ref<EFX::Effect> effect = make(effectClass);
        if (!effect)
            continue;
        // The newlines on both sides make the name match a whole line, so a class whose name is
        // part of a longer one is not confused with it.
        const std::size_t start = listed.find("\n  " + effectClass + "\n");
        ASSERT_NE(start, std::string::npos) << effectClass << " is not listed";
        // A class's block ends at the next line indented by exactly two spaces, but this search
        // also stops at deeper lines, which the loop skips. In "\n  A\n    needs x\n  B\n" the
        // first stop, at 4, is a need and is passed over; the next, at 16, is B's heading and ends
        // A's block. The last class runs to the end of the listing.
        std::size_t end = listed.find("\n  ", start + 1);
        while (end != std::string::npos && listed.compare(end, 5, "\n    ") == 0)
            end = listed.find("\n  ", end + 1);
        const std::string block = listed.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::vector<EFX::Need> needs = effect->needs();
        // The equal count rules out surplus lines, and the loop below checks that each name is
        // there.
        EXPECT_EQ(count(block, "\n    needs "), needs.size()) << block;
        for (const EFX::Need& need : needs)
            EXPECT_NE(block.find("\"" + need.name + "\""), std::string::npos) << need.name << " in" << block;
    }
    // These fix the exact wording of each form: a program, a variable, a need bound to a setting,
    // and a picture. They are sought in the whole listing, under whichever class they stand.
    for (const char* line : {"\n    needs the GLSL program \"blur.glsl\"\n",
                             "\n    needs \"Destination\" naming an internal texture\n",
                             "\n    needs the GLSL program \"dither_ordered.glsl\" while \"Dither\" is \"Ordered\"\n",
                             "\n    needs \"Texture\" naming a texture made from an image\n"})
        EXPECT_NE(listed.find(line), std::string::npos) << line;
}

}
