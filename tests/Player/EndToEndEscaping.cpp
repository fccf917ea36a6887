// The real Player binary on packages whose names hold control bytes: what it
// says about them on standard error (and in the box, which gets the same
// text) shows every such byte escaped, on one line.
#include "EndToEndSupport.h"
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

TEST_P(Escaping, ShowsEveryControlByteOfTheNameEscapedOnOneLine)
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
    EXPECT_EQ(player.standardError(), c.before + "m" + kEveryEscapedKindShown + c.suffix + c.after + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Escaping, testing::Values(
    // Without a track the show ends at once, after the music's message.
    EscapingCase{"MusicThatDoesNotLoad", [] { return withBytes(new Core::Resource); }, ".ogg", 0, "music \"",
                 "\" does not load (neither Ogg nor MP3 audio); the show plays on the silent clock"},
    // The exception's text, through the entry point's report.
    EscapingCase{"AMeshOfNoMeshType", [] { return withBytes(new SG::MeshResource); }, "", 1,
                 "std::runtime_error: unsupported mesh type: ", ""}),
    TestSupport::CaseName());

}
