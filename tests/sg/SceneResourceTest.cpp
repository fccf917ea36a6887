/*
 * Checks how SG::SceneResource carries the scenes of the shared SG::SceneLibrary to bytes and
 * back. The stored form is a plain resource record, a header of magic, version and flags, a scene
 * count and the scenes; the helpers build these parts by hand so that tests can spoil one at a
 * time. Writing takes its scenes from the library and reading replaces them, so the tests fill,
 * write, clear and read in that order.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "core/Property.h"
#include "sg/nodes/Group.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SceneTest::Fixture;
using SceneTest::makeNode;
using TestSupport::appendString;
using TestSupport::appendU32;

// An empty resource record under the given name.
std::string resourceRecord(const std::string& name)
{
    Core::Resource plain;
    plain.setName(name);
    return SceneTest::body(plain);
}

std::string header(const char* magic, int version, int flags)
{
    // Takes exactly four characters of the magic, without its end, and one byte each for version
    // and flags: six bytes in all.
    return std::string(magic, 4) + static_cast<char>(version) + static_cast<char>(flags);
}

Core::Ref<SG::Scene> scene(const std::string& name, bool withRoot = true)
{
    Core::Ref<SG::Scene> s(new SG::Scene);
    s->setName(name);
    if (withRoot)
        s->setRoot(makeNode<SG::Group>(name + " root"));
    return s;
}

// If the read throws, the resource goes with it, so a test that looks at the scenes left by a
// failure has to hold a resource itself.
Core::Ref<SG::SceneResource> readResource(const std::string& bytes)
{
    Core::Ref<SG::SceneResource> resource(new SG::SceneResource);
    std::istringstream in(bytes);
    resource->read(in);
    return resource;
}

struct HeaderCase {
    std::string name;
    std::string header;
    std::string message;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { TestSupport::describe(out, c.name); }

class SGSceneResourceHeader : public Fixture, public testing::WithParamInterface<HeaderCase> {};

TEST_P(SGSceneResourceHeader, FailsWithItsMessage)
{
    const HeaderCase& c = GetParam();
    std::string bytes = resourceRecord("scenes.sg") + c.header;
    appendU32(bytes, 0);
    TestSupport::expectRuntimeError([&] { readResource(bytes); }, c.message);
}

// CutHeader has five bytes, so the first zero byte of the count fills the place of the flags and
// three bytes remain for a count of four. VersionBeforeFlags has both fields wrong and shows that
// the version is judged first.
INSTANTIATE_TEST_SUITE_P(
    Table, SGSceneResourceHeader,
    testing::Values(HeaderCase{"WrongMagic", header("SCEM", 16, 0), "unable to read scene resource"},
                    HeaderCase{"CutHeader", "SCEN\x10", "unable to read scene resource"},
                    HeaderCase{"VersionBeforeFlags", header("SCEN", 17, 1), "unsupported scene resource version"},
                    HeaderCase{"Flags", header("SCEN", 16, 1), "unsupported scene resource flags"}),
    TestSupport::CaseName());

class SGSceneResource : public Fixture {};

TEST_F(SGSceneResource, ZeroScenesAreFourBytesAfterTheFlags)
{
    Core::Ref<SG::SceneResource> resource(new SG::SceneResource);
    EXPECT_EQ(resource->getLoadOrder(), 10000);
    // The record is still written under "scenes.sg", whatever name the resource was given.
    resource->setName("elsewhere");
    std::string expected = resourceRecord("scenes.sg") + header("SCEN", 16, 0);
    appendU32(expected, 0);
    EXPECT_EQ(SceneTest::body(*resource), expected);
}

TEST_F(SGSceneResource, ReadingTakesTheNameScenesSgAndFillsTheLibrary)
{
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    library.add(scene("first"));
    library.add(scene("twin"));
    library.add(scene("twin", false));
    library.add(scene("rootless", false));
    std::ostringstream contents;
    Core::Ref<SG::SceneResource>(new SG::SceneResource)->writeContents(contents);
    const auto firstTwin = library.getScenes()[1];
    library.clear();
    library.add(scene("left over"));

    // The contents come without a record, so one with another name can go in front; that name must
    // not survive the read.
    const auto resource = readResource(resourceRecord("other.sg") + contents.str());
    EXPECT_EQ(resource->getName(), "scenes.sg");
    ASSERT_EQ(library.getScenes().size(), 4u) << "the library was emptied first";
    const auto twin = library.find("twin");
    ASSERT_TRUE(twin);
    // Of the two twins the first alone has a root, which tells which of them was found.
    EXPECT_TRUE(twin->getRoot()) << "the first of the name";
    EXPECT_FALSE(library.find("rootless")->getRoot());
    EXPECT_FALSE(library.find("")) << "the empty name finds none";
    EXPECT_FALSE(library.find("left over"));

    std::ostringstream again;
    resource->writeContents(again);
    EXPECT_EQ(TestSupport::hex(again.str()), TestSupport::hex(contents.str()));
    library.add(twin);
    EXPECT_EQ(library.getScenes().size(), 4u) << "the same object once";
    // With the first twin gone, the rootless one moves up to index 1 and is found by the name.
    library.remove(twin);
    EXPECT_EQ(library.find("twin").get(), library.getScenes()[1].get());
}

TEST_F(SGSceneResource, AFailurePartWayKeepsTheScenesReadBefore)
{
    SG::SceneLibrary& library = SG::SceneLibrary::instance();
    library.add(scene("a"));
    library.add(scene("b"));
    std::ostringstream contents;
    Core::Ref<SG::SceneResource>(new SG::SceneResource)->writeContents(contents);
    const std::string whole = resourceRecord("scenes.sg") + contents.str();

    // The library holds what it read while the resource lasts.
    const Core::Ref<SG::SceneResource> held(new SG::SceneResource);
    TestSupport::expectRuntimeError(
        [&] {
            // Scene "b" has no switches and ends with its four-byte count; three bytes fewer spoil
            // that count, while "a" is already complete.
            std::istringstream in(whole.substr(0, whole.size() - 3));
            held->read(in);
        },
        "unable to read scene");
    ASSERT_EQ(library.getScenes().size(), 1u);
    EXPECT_EQ(library.getScenes()[0]->getName(), "a");

    // A count far beyond the stream ends with it.
    std::string huge = resourceRecord("scenes.sg") + header("SCEN", 16, 0);
    appendU32(huge, 0xFFFFFFFFu);
    appendString(huge, "Scene");
    TestSupport::expectRuntimeError([&] { readResource(huge); }, "unable to read class SG::Node but found class Core::Streamable *");
    EXPECT_TRUE(library.getScenes().empty());
}

}
