/*
 * Tests the effect track and the resource that stores it, from the BPM variable through the byte
 * layout to loading from a package and playing. Most resource tests write a small tree to a string
 * stream, then compare the bytes or read them back; malformed input is put together by hand from
 * body, header and tailBytes. Recording effects add their "init" and "animate" lines to one shared
 * log, so a test clears it right before the step it measures.
 */
#include "EffectTestSupport.h"
#include "TestSupport.h"
#include "core/Package.h"
#include "core/Property.h"
#include "params/Variable.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using EffectTest::log;
using EffectTest::recording;
using EffectTest::streamed;
using EFX::TimeRange;
using EFX::Track;
using EFX::TrackResource;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::expectRuntimeError;
using TestSupport::hex;

namespace {

class EFXTrack : public EffectTest::Fixture {};

TEST_F(EFXTrack, DeclaresAConstantBPMOf60)
{
    const Core::Ref<Track> track(new Track);
    const auto* bpm = dynamic_cast<Core::IntegerVariable*>(track->find("BPM").get());
    ASSERT_NE(bpm, nullptr);
    EXPECT_EQ(bpm->value(), 60);
    EXPECT_EQ(bpm->description(), "Beats per minute");
    EXPECT_TRUE(bpm->isConstant());
    EXPECT_FALSE(bpm->reinitOnChange());
    EXPECT_FALSE(bpm->isHidden());
    EXPECT_EQ(track->variables().size(), 1u);
    EXPECT_EQ(track->getBPM(), 60);
    EXPECT_EQ(track->getTimeRange(), TimeRange());
}

TEST_F(EFXTrack, SetBPMIgnoresValuesNotAboveZero)
{
    const Core::Ref<Track> track(new Track);
    // One track goes through the pairs in order, so each result depends on the last accepted
    // value: -5 leaves the initial 60, while -1 leaves the 120 set just before it. 1 is accepted,
    // which puts the limit right above zero.
    for (const auto& [bpm, expected] : std::vector<std::pair<int, int>>{
             {0, 60}, {-5, 60}, {120, 120}, {-1, 120}, {1, 1}}) {
        track->setBPM(bpm);
        EXPECT_EQ(track->getBPM(), expected) << "after setBPM(" << bpm << ")";
    }
}

TEST_F(EFXTrack, BPMOfAnotherKindReads60AndIsNotSet)
{
    const Core::Ref<Track> track(new Track);
    Core::Ref<Core::FloatVariable> stored(new Core::FloatVariable);
    stored->setValue(99.5f);
    // Adding under a name in use replaces what find returns for it. getBPM wants an integer
    // variable, so it falls back to 60 instead of converting 99.5, and setBPM leaves the float as
    // it was.
    track->add("BPM", stored, "Beats per minute");
    EXPECT_EQ(track->getBPM(), 60);
    track->setBPM(120);
    EXPECT_EQ(track->getBPM(), 60);
    EXPECT_EQ(track->find("BPM").get(), stored.get());
    EXPECT_EQ(stored->value(), 99.5f);

    // Now there is no variable of that name: getBPM still gives 60, and setBPM does not create
    // one.
    track->remove(stored);
    EXPECT_EQ(track->getBPM(), 60);
    track->setBPM(120);
    EXPECT_EQ(track->getBPM(), 60);
}

TEST_F(EFXTrack, SequenceIsNamedSequenceUntilReadOtherwise)
{
    const Core::Ref<EFX::Sequence> sequence(new EFX::Sequence);
    EXPECT_EQ(sequence->getName(), "Sequence");
    EXPECT_TRUE(sequence->variables().empty());
    sequence->setName("Chorus");
    const auto read = EffectTest::readStreamed<EFX::Sequence>(streamed(sequence));
    EXPECT_EQ(read->getName(), "Chorus");
}

// Track [0, 30] with BPM 120: "intro" [0, 10] holding e1 [1, 2] (with e1a
// below it) and e2 [1.5, 3]; "outro" [10, 30] holding e3 [12, 20].
Core::Ref<Track> sampleTrack()
{
    Core::Ref<Track> track(new Track);
    track->setName("track");
    track->setTimeRange(TimeRange(0.0f, 30.0f));
    track->setBPM(120);
    Core::Ref<EFX::Sequence> intro(new EFX::Sequence);
    intro->setName("intro");
    intro->setTimeRange(TimeRange(0.0f, 10.0f));
    Core::Ref<EFX::Node> e1 = recording("e1", 1.0f, 2.0f);
    // describe does not show variables, so in the round trip this setting is covered only by the
    // comparison of bytes. The reference cast throws if "DrawMode" is not an enum variable.
    dynamic_cast<Core::EnumVariable&>(*e1->find("DrawMode")).selectByName("additive");
    e1->addChild(recording("e1a", 1.0f, 1.5f));
    intro->addChild(e1);
    intro->addChild(recording("e2", 1.5f, 3.0f));
    Core::Ref<EFX::Sequence> outro(new EFX::Sequence);
    outro->setName("outro");
    outro->setTimeRange(TimeRange(10.0f, 30.0f));
    outro->addChild(recording("e3", 12.0f, 20.0f));
    track->addChild(intro);
    track->addChild(outro);
    return track;
}

// The names of the subtree in pre-order, each with its range.
void describe(const Core::Node& node, std::vector<std::string>& out)
{
    const auto& effectNode = dynamic_cast<const EFX::Node&>(node);
    std::ostringstream line;
    // typeid on a reference to a polymorphic object gives its dynamic class, so a node read back
    // as another class changes the line even when name and range match. The text differs between
    // compilers; it is fit only for comparing two trees within one run.
    line << node.getName() << " [" << effectNode.getTimeRange().getStart() << ", "
         << effectNode.getTimeRange().getEnd() << "] " << typeid(node).name();
    out.push_back(line.str());
    for (const auto& child : node.getChildren())
        describe(*child, out);
}

std::vector<std::string> describe(const Core::Node& node)
{
    std::vector<std::string> out;
    describe(node, out);
    return out;
}

std::string resourceBytes(const TrackResource& resource)
{
    std::ostringstream out;
    resource.write(out);
    return out.str();
}

TEST_F(EFXTrack, ResourceStartsNamedWithTheLastLoadOrder)
{
    const Core::Ref<TrackResource> empty(new TrackResource);
    EXPECT_EQ(empty->getName(), "track.efx");
    EXPECT_EQ(empty->getLoadOrder(), 100000);
    EXPECT_FALSE(empty->getTrack());
    const Core::Ref<Track> track(new Track);
    const Core::Ref<TrackResource> holding(new TrackResource(track));
    EXPECT_EQ(holding->getTrack().get(), track.get());
    EXPECT_EQ(holding->getName(), "track.efx");
    EXPECT_EQ(holding->getLoadOrder(), 100000);
    // An empty reference is accepted and drops the track. Such a resource can no longer be
    // written.
    holding->setTrack(Core::Ref<Track>());
    EXPECT_FALSE(holding->getTrack());
}

// The resource part is laid out as every resource's, properties and bytes
// included.
TEST_F(EFXTrack, ResourceIsResourcePartHeaderThenTrack)
{
    const Core::Ref<Track> track(new Track);
    const Core::Ref<TrackResource> resource(new TrackResource(track));
    resource->add(Core::Ref<Core::Property>(new Core::IntegerProperty("frames", 7)));
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[3]{1, 2, 3});
    // The array moves into the resource and carries no length of its own, so the count 3 goes with
    // it.
    resource->setData(std::move(data), 3);
    std::ostringstream part;
    // The qualified call skips the override and writes the base part alone. That gives the
    // expected prefix, with the property and the data in it, without repeating its layout here.
    resource->Core::Resource::write(part);
    std::string expected = part.str();
    // Four magic characters, the last a space, then one byte each for version 16 and flags 0.
    expected += "EFX ";
    expected += bytes({16, 0});
    expected += streamed(track);
    EXPECT_EQ(hex(resourceBytes(*resource)), hex(expected));
}

TEST_F(EFXTrack, ResourceRoundTripsTheWholeTree)
{
    const Core::Ref<TrackResource> resource(new TrackResource(sampleTrack()));
    const std::string first = resourceBytes(*resource);
    const Core::Ref<TrackResource> read(new TrackResource);
    std::istringstream in(first);
    read->read(in);
    ASSERT_TRUE(read->getTrack());
    EXPECT_EQ(describe(*read->getTrack()), describe(*resource->getTrack()));
    EXPECT_EQ(read->getTrack()->getBPM(), 120);
    // Writing the tree again and comparing bytes also covers what describe leaves out, such as the
    // variables of each node.
    EXPECT_EQ(resourceBytes(*read), first);
}

TEST_F(EFXTrack, WritingUnderAnotherNameStoresTrackEfx)
{
    const Core::Ref<TrackResource> resource(new TrackResource(Core::Ref<Track>(new Track)));
    resource->setName("renamed");
    // The resource is called "renamed" in memory, but the stored name has to be the fixed one,
    // because the package test looks the track up as "track.efx".
    const std::string written = resourceBytes(*resource);
    std::string start;
    appendU32(start, 0);
    appendString(start, "track.efx");
    EXPECT_EQ(hex(written.substr(0, start.size())), hex(start));
}

TEST_F(EFXTrack, WritingWithoutATrackFailsBeforeWritingAnything)
{
    const Core::Ref<TrackResource> resource(new TrackResource);
    std::ostringstream out;
    expectRuntimeError([&] { resource->write(out); },
                       "unable to write effect resource without a track");
    // The missing track is noticed before the resource part goes out, so the stream is not left
    // with half a resource.
    EXPECT_EQ(out.str(), "");
}

// The resource part of a resource named "stored.efx", then what follows.
std::string body(const std::string& rest)
{
    std::string out;
    appendU32(out, 0);
    appendString(out, "stored.efx");
    appendU32(out, 0);
    return out + rest;
}

std::string header(const char* magic, int version, int flags)
{
    // Copies exactly four characters, so magic must point to at least four; a shorter literal
    // would be read past its end.
    return std::string(magic, 4) + bytes({version, flags});
}

std::string trackObject()
{
    return streamed(Core::Ref<Track>(new Track));
}

// What follows the header bytes.
enum class Tail { Nothing, Track, Sequence, Unregistered };

struct HeaderCase {
    const char* name;
    std::string header;
    // Kept as an enum, so that tailBytes builds and streams the objects while the test runs, not
    // during the static initialisation of the table.
    Tail tail;
    // Empty for a read that succeeds.
    std::string message;
};

void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string tailBytes(Tail tail)
{
    std::string out;
    switch (tail) {
    case Tail::Nothing: break;
    case Tail::Track: out = trackObject(); break;
    case Tail::Sequence: out = streamed(Core::Ref<EFX::Sequence>(new EFX::Sequence)); break;
    // Only the class name is written, with no object data behind it.
    case Tail::Unregistered: appendString(out, "NoSuchClass"); break;
    }
    return out;
}

// The same text serves an empty stream, a sequence and an unknown class name: it names the pointer
// type, not the class of the object in the stream.
const char* const kNotATrack = "unable to read class EFX::Track but found class Core::Streamable *";

// The rows also fix the order of the checks: "EFX!" with version 17 and flags 1 fails on the
// magic, and version 15 with flags 1 fails on the version. A header cut at any of its three fields
// gives the same message as a wrong magic, while a sound header without a track behind it gives
// the class message.
const HeaderCase kHeaderCases[] = {
    {"Good", header("EFX ", 16, 0), Tail::Track, ""},
    {"MagicWithoutTheSpace", header("EFX!", 16, 0), Tail::Track, "unable to read effect resource"},
    {"LowerCaseMagic", header("efx ", 16, 0), Tail::Track, "unable to read effect resource"},
    {"MagicBeforeVersion", header("EFX!", 17, 1), Tail::Track, "unable to read effect resource"},
    {"Version17", header("EFX ", 17, 0), Tail::Track, "unsupported effect resource version"},
    {"VersionBeforeFlags", header("EFX ", 15, 1), Tail::Track,
     "unsupported effect resource version"},
    {"Flags1", header("EFX ", 16, 1), Tail::Track, "unsupporte effect resource flags"},
    {"NoHeader", "", Tail::Nothing, "unable to read effect resource"},
    {"CutMagic", "EF", Tail::Nothing, "unable to read effect resource"},
    {"CutBeforeVersion", "EFX ", Tail::Nothing, "unable to read effect resource"},
    {"CutBeforeFlags", "EFX " + bytes({16}), Tail::Nothing, "unable to read effect resource"},
    {"NoTrack", header("EFX ", 16, 0), Tail::Nothing, kNotATrack},
    {"SequenceInsteadOfTrack", header("EFX ", 16, 0), Tail::Sequence, kNotATrack},
    {"UnregisteredClass", header("EFX ", 16, 0), Tail::Unregistered, kNotATrack},
};

// WithParamInterface adds the parameter to a fixture that is already a test; TestWithParam would
// bring in a second ::testing::Test base.
class EFXTrackResourceHeader : public EffectTest::Fixture,
                               public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(EFXTrackResourceHeader, ReadsOrFailsWithItsMessage)
{
    const HeaderCase& c = GetParam();
    const Core::Ref<TrackResource> resource(new TrackResource);
    std::istringstream in(body(c.header + tailBytes(c.tail)));
    if (c.message.empty()) {
        resource->read(in);
        EXPECT_TRUE(resource->getTrack());
    } else {
        expectRuntimeError([&] { resource->read(in); }, c.message);
        // A failed read leaves no track behind, whichever check stopped it.
        EXPECT_FALSE(resource->getTrack());
    }
    // body stores the name "stored.efx", yet the resource is called "track.efx" afterwards, on
    // success and on failure alike.
    EXPECT_EQ(resource->getName(), "track.efx");
}

INSTANTIATE_TEST_SUITE_P(Table, EFXTrackResourceHeader,
                         ::testing::ValuesIn(kHeaderCases), TestSupport::CaseName());

// A second read of the same object must not test an earlier read's header.
TEST_F(EFXTrack, CutHeaderAfterAGoodReadFails)
{
    const Core::Ref<TrackResource> resource(new TrackResource);
    std::istringstream good(body(header("EFX ", 16, 0) + trackObject()));
    resource->read(good);
    ASSERT_TRUE(resource->getTrack());
    // The cuts end before the magic, before the version and before the flags. If a short read left
    // the old "EFX ", 16 and 0 in place, each would pass the header checks.
    for (const std::string& cut : {std::string(), std::string("EFX "), "EFX " + bytes({16})}) {
        std::istringstream in(body(cut));
        expectRuntimeError([&] { resource->read(in); }, "unable to read effect resource");
        // The track of the good read is gone as well, so a caller cannot take old content for the
        // new.
        EXPECT_FALSE(resource->getTrack());
    }
}

TEST_F(EFXTrack, ReadingInitialisesEveryNodeOnceParentsFirst)
{
    const Core::Ref<TrackResource> written(new TrackResource(sampleTrack()));
    const std::string stored = resourceBytes(*written);
    // Drops whatever building and writing the sample logged, so that only the read is measured.
    log().clear();
    const Core::Ref<TrackResource> resource(new TrackResource);
    std::istringstream in(stored);
    resource->read(in);
    // Pre-order: e1 before its child e1a, and everything under "intro" before e3 under "outro".
    // The track and the sequences log nothing themselves.
    EXPECT_EQ(log(), (std::vector<std::string>{"init e1", "init e1a", "init e2", "init e3"}));
}

TEST_F(EFXTrack, TrackThatFailsToReadIsNotInitialised)
{
    const Core::Ref<Track> track(new Track);
    track->addChild(recording("fine", 0.0f, 1.0f));
    Core::Ref<EFX::Node> broken = recording("broken", 0.0f, 1.0f);
    broken->addChild(recording("inner", 0.0f, 1.0f));
    track->addChild(broken);
    std::string stored = resourceBytes(*Core::Ref<TrackResource>(new TrackResource(track)));
    // The stream name of "inner" becomes one that is not registered.
    const std::string name = EffectTest::RecordingEffect::kStreamName;
    // The class name, a zero byte and the node's name together match the object called "inner",
    // not the other recording effects, which share the class name.
    const std::size_t inner = stored.rfind(name + '\0' + "inner");
    ASSERT_NE(inner, std::string::npos);
    // Overwriting one character in place keeps the length, so the rest of the stream stays where
    // it was.
    stored[inner] = 'X';
    log().clear();
    const Core::Ref<TrackResource> resource(new TrackResource);
    std::istringstream in(stored);
    expectRuntimeError([&] { resource->read(in); },
                       "unable to read class Core::Node but found class Core::Streamable *");
    // "fine" comes before the broken node in the stream, yet it is not initialised either:
    // initialisation waits until the whole tree has been read.
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(resource->getTrack());
}

// The application's road: the package holds the track resource, which is
// found by name, initialised again and played.
TEST_F(EFXTrack, PackageCarriesTheTrackToThePlayer)
{
    Core::Ref<Core::QBCFormat> package(new Core::QBCFormat);
    package->add(Core::Ref<Core::Resource>(new TrackResource(sampleTrack())));
    Core::Ref<Core::Resource> other(new Core::Resource);
    other->setName("picture.png");
    package->add(other);
    std::ostringstream out;
    package->write(out);
    // The track was added before the picture but is the last entry after writing, so the order is
    // not that of insertion.
    EXPECT_EQ(package->getEntries().back().name, "track.efx");

    log().clear();
    Core::Ref<Core::QBCFormat> loaded(new Core::QBCFormat);
    std::istringstream in(out.str());
    loaded->read(in);
    auto* resource = dynamic_cast<TrackResource*>(loaded->find("track.efx").get());
    ASSERT_NE(resource, nullptr);
    const Core::Ref<Track> track = resource->getTrack();
    ASSERT_TRUE(track);
    track->initTree();
    // The first four lines come from the read and the next four from initTree, which initialises
    // nodes again even if they have been through it.
    EXPECT_EQ(log(), (std::vector<std::string>{"init e1", "init e1a", "init e2", "init e3",
                                               "init e1", "init e1a", "init e2", "init e3"}));
    log().clear();
    track->update(1.5f);
    // 1.5 lies in e1 [1, 2], at the end of e1a [1, 1.5] and at the start of e2 [1.5, 3], and both
    // ends count. "outro" starts at 10, so e3 is not animated.
    EXPECT_EQ(log(), (std::vector<std::string>{"animate e1 1.5", "animate e1a 1.5",
                                               "animate e2 1.5"}));
    log().clear();
    // 40 is past the track's own end of 30, so no effect below it is reached.
    track->update(40.0f);
    EXPECT_TRUE(log().empty());
}

}
