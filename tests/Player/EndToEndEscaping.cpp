// The real Player binary on packages whose names hold control bytes: what it
// says about them on standard error (and in the box, which gets the same
// text) shows every such byte escaped; its own lines stay one line, and a
// report's later lines are indented.
#include "EndToEndSupport.h"
#include "PlayerTestSupport.h"
#include "TestSupport.h"

#include "core/Package.h"
#include "core/Resource.h"
#include "sg/mesh/MeshResource.h"
#include "writer/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using EndToEnd::PlayerProcess;
using EndToEnd::XServer;

// How long a player may run before it counts as hung: a sanitizer build on a
// machine loaded far past its cores takes more than a minute to start.
constexpr double kRunTimeout = 240.0;

using TestSupport::kEveryEscapedKind;
using TestSupport::kEveryEscapedKindShown;

struct EscapingCase {
    std::string name;
    // The package's one resource, unnamed.
    std::function<Core::Ref<Core::Resource>()> make;
    // Around the name, as the message gives it.
    std::string suffix;
    // The name's bytes as standard error shows them.
    std::string shown;
    int exitCode;
    std::string before;
    std::string after;
};

void PrintTo(const EscapingCase& c, std::ostream* out)
{
    *out << c.name;
}

// The writer refuses both (music that does not decode, a mesh of no mesh
// type): the package is written as the player reads it, without it.
void writePackage(const std::filesystem::path& folder, const Core::Ref<Core::Resource>& resource)
{
    Writer::registerClasses();
    Core::Ref<Core::QBCFormat> package(new Core::QBCFormat);
    package->add(resource);
    package->save((folder / "demo.qbc").string());
}

Core::Ref<Core::Resource> withBytes(Core::Resource* made)
{
    const Core::Ref<Core::Resource> resource(made);
    // A JPEG's start: no Ogg, no MP3, no LightWave object.
    const std::string bytes("\xff\xd8\xff\xe0JFIF", 8);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    return resource;
}

class Escaping : public testing::TestWithParam<EscapingCase> {};

TEST_P(Escaping, ShowsEveryControlByteOfTheNameEscaped)
{
    const EscapingCase& c = GetParam();
    TestSupport::TempDir folder;
    const Core::Ref<Core::Resource> resource = c.make();
    resource->setName("m" + kEveryEscapedKind + c.suffix);
    writePackage(folder.path(), resource);

    XServer server;
    PlayerProcess player(folder.path(), server);
    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code) << "the player did not end";
    EXPECT_EQ(*code, c.exitCode) << player.standardError();
    EXPECT_EQ(player.standardError(), c.before + "m" + c.shown + c.suffix + c.after + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Escaping, testing::Values(
    // Without a track the show ends at once, after the music's message.
    EscapingCase{"MusicThatDoesNotLoad", [] { return withBytes(new Core::Resource); }, ".ogg",
                 kEveryEscapedKindShown, 0, "music \"",
                 "\" does not load (neither Ogg nor MP3 audio); the show plays on the silent clock"},
    // The exception's text, through the entry point's report: the name's
    // newline starts a later line of the report, indented.
    EscapingCase{"AMeshOfNoMeshType", [] { return withBytes(new SG::MeshResource); }, "",
                 "\\x1B\\x07\\x7F\\u009B\\x9B\\\\n\n    \xc3\xa9", 1, "std::runtime_error: unsupported mesh type: ", ""}),
    TestSupport::CaseName());

}

namespace {

struct ProgramFailureCase {
    std::string name;
    std::string vertex;
    std::string fragment;
    // The part of the log that says why, and the words of the driver's
    // reason in it, whatever its other words.
    std::string heading;
    std::vector<std::string> words;
};

void PrintTo(const ProgramFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// A program that fails, the first failure a maker of programs meets: the
// driver's log reaches standard error with its lines and tabs, each later
// line indented, and the box gets the same lines. A program that does not
// link says why under "Program:", right after the program's name.
class ProgramThatFails : public testing::TestWithParam<ProgramFailureCase> {};

TEST_P(ProgramThatFails, ReportsTheDriversLogLineByLine)
{
    const ProgramFailureCase& c = GetParam();
    TestSupport::TempDir folder;
    TestSupport::writeFile(folder.file("bad.glsl"), "#vertexprogram\n" + c.vertex + "#fragmentprogram\n" + c.fragment);
    PlayerTest::writePackage(folder.path(), "resource GLSLResource \"posterize.glsl\" bad.glsl\n"
                                            "track 0 1\n    PosterizeEffect \"posterize\" 0 1\n");

    XServer server;
    PlayerProcess player(folder.path(), server);
    const std::optional<int> code = player.wait(kRunTimeout);
    ASSERT_TRUE(code) << "the player did not end";
    EXPECT_EQ(*code, 1);
    const std::string written = player.standardError();
    const std::string head = "std::runtime_error: GLSL LOG:\n    Name: posterize.glsl\n";
    EXPECT_EQ(written.substr(0, head.size()), head) << written;
    const std::string heading = "    " + c.heading + ":\n    \t";
    const std::size_t at = written.find(heading);
    ASSERT_NE(at, std::string::npos) << written;
    if (c.heading == "Program") {
        EXPECT_EQ(at, head.size()) << "the link log comes first: " << written;
    }
    // The part ends where the next one's heading begins.
    const std::size_t from = at + heading.size();
    const std::size_t next = std::min(written.find("\n    Vertex Shader:\n", from),
                                      written.find("\n    Fragment Shader:\n", from));
    const std::string part = written.substr(from, next - from);
    EXPECT_NE(part.find("error"), std::string::npos) << written;
    for (const std::string& word : c.words)
        EXPECT_NE(part.find(word), std::string::npos) << "no \"" << word << "\" in the reason: " << written;
    // The driver's one line ends the report.
    EXPECT_EQ(std::count(part.begin(), part.end(), '\n'), 1) << written;
    EXPECT_EQ(written.back(), '\n') << written;
    EXPECT_EQ(written.find('\\'), std::string::npos) << "nothing of the log escaped: " << written;
}

const std::string kPlainVertex = "void main() { gl_Position = ftransform(); }\n";

INSTANTIATE_TEST_SUITE_P(Table, ProgramThatFails, testing::Values(
    ProgramFailureCase{"AMissingSemicolon", kPlainVertex, "void main() { gl_FragColor = vec4(1.0) }\n",
                       "Fragment Shader", {}},
    // The two link errors of a typing slip: the driver names the varying
    // and both its types, and the function.
    ProgramFailureCase{"AVaryingOfTwoTypes",
                       "varying vec2 uv;\nvoid main() { uv = gl_MultiTexCoord0.xy; gl_Position = ftransform(); }\n",
                       "varying vec3 uv;\nvoid main() { gl_FragColor = vec4(uv, 1.0); }\n", "Program",
                       {"uv", "vec2", "vec3"}},
    ProgramFailureCase{"AFunctionDeclaredAndNeverDefined", kPlainVertex,
                       "vec4 shade(vec2 at);\nvoid main() { gl_FragColor = shade(gl_FragCoord.xy); }\n", "Program",
                       {"shade"}}),
    TestSupport::CaseName());

}

namespace {

// The tools print the paths of their command line escaped: a file's name
// from a listing, which someone else chose, may hold a terminal's escape
// sequences (here one that sets the window's title, and every other kind).
TEST(Tools, ShowThePathsOfTheirCommandLineEscaped)
{
    TestSupport::TempDir folder;
    const std::string title = "\x1b]0;T\x07";
    const std::string titleShown = "\\x1B]0;T\\x07";

    const std::filesystem::path description = folder.file("show" + title + kEveryEscapedKind + ".txt");
    TestSupport::writeFile(description, "resource Resource a nothere\n");
    const EndToEnd::CommandResult writer =
        EndToEnd::runCommand({TAVRO_WRITER, "-o", folder.file("out").string(), description.string()}, {}, kRunTimeout);
    EXPECT_EQ(writer.exitCode, std::optional<int>(1));
    EXPECT_EQ(writer.errors, folder.file("show").string() + titleShown + kEveryEscapedKindShown +
                                 ".txt:1: missing file \"nothere\" (looked for " + folder.file("nothere").string() +
                                 " beside the description)\n");

    // A folder that cannot be made, under a file: the library's text of the
    // failure quotes it.
    TestSupport::writeFile(folder.file("file"), "");
    const std::filesystem::path under = folder.file("file") / ("cube" + title + kEveryEscapedKind);
    const EndToEnd::CommandResult scene = EndToEnd::runCommand({TAVRO_SHOWSCENE, under.string()}, {}, kRunTimeout);
    EXPECT_EQ(scene.exitCode, std::optional<int>(1));
    EXPECT_EQ(scene.errors.rfind("ShowScene: ", 0), 0u) << scene.errors;
    EXPECT_NE(scene.errors.find(folder.file("file").string() + "/cube" + titleShown + kEveryEscapedKindShown),
              std::string::npos)
        << scene.errors;
    EXPECT_EQ(std::count(scene.errors.begin(), scene.errors.end(), '\n'), 1) << scene.errors;
    TestSupport::expectNoControlBytesButLineEnds(scene.errors);
}

}
