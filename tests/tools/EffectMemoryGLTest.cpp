// Every class EFX registers, made as the player makes it from values that
// size it: init charges the package's memory total exactly what
// chargedBytes says and what the writer counts for a node of the class made
// from the same values and never initialised, as the writer holds its
// effects; frames (animate and draw) charge
// nothing, re-init with other sizes holds what they need, past the total
// init is refused naming the effect and all it needs, and release and the
// effect's end give everything back. Where the heap can be read, what the
// effect holds is at most what it charges and a little.
#include "GeometryGLFixture.h"
#include "HeapBytes.h"
#include "core/MemoryTotal.h"
#include "efx/Classes.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "efx/geometry/TunnelEffect.h"
#include "math/Classes.h"
#include "params/Variable.h"
#include "writer/MemoryCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using GeometryTest::setFloat;
using GeometryTest::setInteger;
using GeometryTest::setString;

// What an effect holds beyond its charge: the object and its variables
// and the names its arrays charge under, a few KiB.
constexpr std::uint64_t kSlack = 16 * 1024;

using Setter = std::function<void(EFX::Node&)>;

struct SizedRow {
    // The values that size it, its textures put into the library first;
    // null for a class that sizes nothing of its own.
    Setter size;
    // Values that size it smaller, and values that build nothing.
    Setter smaller;
    Setter empty;
};

Setter texture(const char* variable)
{
    return [variable](EFX::Node& node) {
        GeometryTest::addGridTexture("grid");
        setString(node, variable, "grid");
    };
}

Setter both(Setter first, Setter second)
{
    return [first, second](EFX::Node& node) {
        first(node);
        second(node);
    };
}

Setter integer(const char* variable, std::int32_t value)
{
    return [variable, value](EFX::Node& node) { setInteger(node, variable, value); };
}

Setter floating(const char* variable, float value)
{
    return [variable, value](EFX::Node& node) { setFloat(node, variable, value); };
}

Setter grid(std::int32_t rows, std::int32_t cols)
{
    return both(integer("Rows", rows), integer("Cols", cols));
}

Setter picture(int width, int height)
{
    return [width, height](EFX::Node& node) {
        const std::string name = "picture " + std::to_string(width);
        GeometryTest::addImageTexture(name, width, height, Img::PixelFormat::RGB,
                                      std::vector<std::uint8_t>(std::size_t(width) * height * 3, 90));
        setString(node, "Texture", name);
    };
}

// Draws library textures and targets, which the render section charges,
// or groups effects: sizes nothing of its own.
const SizedRow kSizedByNothing{};

// By stream name; each sized row holds a few hundred KiB or more, well past
// the slack. The effects run over 0 to 10 s.
const std::map<std::string, SizedRow>& rows()
{
    static const std::map<std::string, SizedRow> s_rows = {
        {"Track", kSizedByNothing},
        {"Sequence", kSizedByNothing},
        {"ImageEffect", kSizedByNothing},
        {"TextEffect", kSizedByNothing},
        {"RenderTargetEffect", kSizedByNothing},
        {"BoxBlurEffect", kSizedByNothing},
        {"CopyTextureEffect", kSizedByNothing},
        {"RadialBlurEffect", kSizedByNothing},
        {"SpiralBlurEffect", kSizedByNothing},
        {"BlurEffect", kSizedByNothing},
        {"GlowEffect", kSizedByNothing},
        {"DisplacementEffect", kSizedByNothing},
        {"TonemappingEffect", kSizedByNothing},
        {"PixelateEffect", kSizedByNothing},
        {"PosterizeEffect", kSizedByNothing},
        {"FilterEffect", kSizedByNothing},
        {"BlendEffect", kSizedByNothing},
        {"NoiseEffect", kSizedByNothing},
        {"DitherEffect", kSizedByNothing},
        {"DissolveEffect", kSizedByNothing},
        {"DepthOfFieldEffect", kSizedByNothing},
        {"SSAOEffect", kSizedByNothing},
        {"DiffusionEffect",
         {both(texture("Texture"), integer("Resolution", 128)), integer("Resolution", 16), integer("Resolution", 0)}},
        {"CreationRaysEffect",
         {both(texture("Texture"), floating("Frequency", 1000.0f)), floating("Frequency", 10.0f),
          floating("Frequency", 0.0f)}},
        {"CreationQuadsEffect",
         {both(texture("Texture"), floating("Frequency", 1000.0f)), floating("Frequency", 10.0f),
          floating("Frequency", 0.0f)}},
        {"BlocksEffect", {both(texture("Texture"), grid(64, 64)), grid(8, 8), grid(0, 8)}},
        {"DistortEffect", {both(texture("Texture"), grid(128, 128)), grid(16, 16), grid(0, 16)}},
        // A smaller picture keeps fewer sprites and a shorter run of corners.
        {"BitmapExplosionEffect", {picture(200, 150), picture(64, 32), texture("Texture")}},
        {"KnifeExplosionEffect",
         {both(texture("Texture"), integer("Knives", 256)), integer("Knives", 3),
          [](EFX::Node& node) { setString(node, "Texture", ""); }}},
        {"SplineBrushEffect",
         {both(both(texture("Texture"), texture("Brush")), both(floating("Segments", 2000.0f), floating("BrushSize", 1.0f))),
          floating("Segments", 10.0f), [](EFX::Node& node) { setString(node, "Brush", ""); }}},
        // A hundred deformations, each touching a quarter of the grid.
        {"DeformerEffect",
         {both(both(texture("Texture"), grid(64, 64)),
               both(floating("Segments", 10.0f), both(floating("Radius", 0.25f), floating("Duration", 1.0f)))),
          floating("Segments", 1.0f), grid(0, 64)}},
        {"TunnelEffect",
         {both(texture("Texture"), grid(128, 128)), grid(16, 16),
          [](EFX::Node& node) { setString(node, "Texture", ""); }}},
        {"TentacleEffect", {integer("Num. Joints", 1024), integer("Num. Joints", 8), integer("Num. Joints", 0)}},
    };
    return s_rows;
}

// Classes the walk does not make, with the reason.
const std::map<std::string, const char*> kExcluded = {
    {"TrackResource", "read, not made: a resource holds a track, whose effects' charges a case below reads"},
};

// Gives the node the values as the writer gives a description's: no
// variable that re-initialises its owner on a change does so meanwhile.
void setQuietly(EFX::Node& node, const std::vector<Setter>& values)
{
    std::vector<std::unique_ptr<Core::QuietChange>> quiet;
    for (const auto& entry : node.variables())
        quiet.push_back(std::make_unique<Core::QuietChange>(*entry.second));
    for (const Setter& value : values)
        value(node);
}

// An effect of the class as the walk and the writer make it, given the
// values in order: as variables set them, or quietly.
Core::Ref<Core::Streamable> made(const std::string& name, const std::vector<Setter>& values, bool quietly = false)
{
    Core::Ref<Core::Streamable> object = Core::CreatorRegistry::instance().createByName(name);
    if (auto* node = dynamic_cast<EFX::Node*>(object.get())) {
        node->setName("sized");
        node->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
        if (quietly)
            setQuietly(*node, values);
        else
            for (const Setter& value : values)
                value(*node);
    }
    return object;
}

// What the writer counts for the values: a fresh node given them as the
// writer gives them, never initialised.
std::uint64_t writerCount(const std::string& name, const std::vector<Setter>& values)
{
    const Core::Ref<Core::Streamable> twin = made(name, values, true);
    std::vector<Writer::Charge> charges;
    Writer::addNodeCharges(dynamic_cast<const Core::Node&>(*twin), 1, charges);
    return Writer::heldBytes(charges);
}

class WriterEffectMemory : public GeometryTest::MemoryGLFixture {
protected:
    // What the registry holds of EFX's own: the names registering it adds.
    static std::vector<std::string> effectClassNames()
    {
        Core::CreatorRegistry::destroyInstance();
        // The scene effect is the scene graph's, whose registration another
        // test of the program may have run.
        EFX::setSceneEffectRow(nullptr);
        Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
        registry.registerCoreClasses();
        Math::registerClasses();
        const std::vector<std::string> before = registry.streamNames();
        EFX::registerClasses();
        std::vector<std::string> added;
        for (const std::string& name : registry.streamNames())
            if (std::find(before.begin(), before.end(), name) == before.end())
                added.push_back(name);
        return added;
    }

    // Frames over the whole range, as the player runs them.
    void frames(EFX::Node& node)
    {
        for (float t = 0.0f; t <= 10.0f; t += 5.0f) {
            node.update(t);
            node.render(renderer(), t);
        }
    }

    void expectCharged(EFX::Node& node, const char* when)
    {
        EXPECT_EQ(Core::MemoryTotal::getHeld(), node.chargedBytes()) << when;
        EXPECT_EQ(Core::MemoryTotal::getHeld(), m_counted) << when << ": what the writer counts";
    }

    // The pictures and textures a row makes charge as they are read: the
    // total counts afresh after them, so that it holds the effect alone. The
    // writer's figure is taken at the values given so far.
    void sizeAfresh(const std::string& name, const Setter& size, EFX::Node& node)
    {
        size(node);
        m_values.push_back(size);
        m_counted = writerCount(name, m_values);
        Core::MemoryTotal::reset();
    }

    void walk(const std::string& name, const SizedRow& row);

    // The values the walked node was given, in order, and what the writer
    // counts for them.
    std::vector<Setter> m_values;
    std::uint64_t m_counted = 0;
};

void WriterEffectMemory::walk(const std::string& name, const SizedRow& row)
{
    m_values.clear();
    Core::Ref<Core::Streamable> walked = made(name, m_values);
    auto* node = dynamic_cast<EFX::Node*>(walked.get());
    ASSERT_NE(node, nullptr);
    if (row.size)
        sizeAfresh(name, row.size, *node);
    else
        m_counted = writerCount(name, m_values);
    Core::MemoryTotal::reset();
    node->init();
    const std::uint64_t charged = node->chargedBytes();
    if (row.size) {
        ASSERT_GE(charged, 3 * kSlack) << "the values must size the effect well past the slack";
    } else {
        EXPECT_EQ(charged, 0u);
    }
    expectCharged(*node, "init");

    frames(*node);
    EXPECT_EQ(Core::MemoryTotal::getHeld(), charged) << "a frame charges nothing";
    node->init();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), charged) << "a re-init holds one share";
    node->release();
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "release gives it all back";

    if (row.smaller) {
        sizeAfresh(name, row.smaller, *node);
        node->init();
        EXPECT_LT(node->chargedBytes(), charged);
        expectCharged(*node, "re-init at a smaller size");
        frames(*node);
        expectCharged(*node, "frames at a smaller size");
    }
    if (row.empty) {
        sizeAfresh(name, row.empty, *node);
        node->init();
        EXPECT_EQ(node->chargedBytes(), 0u);
        EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "an init that builds nothing keeps nothing";
        EXPECT_EQ(m_counted, 0u) << "what the writer counts";
        frames(*node);
        EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);
    }
    if (row.size) {
        sizeAfresh(name, row.size, *node);
        node->release();
        Core::MemoryCharge others;
        others.set(Core::MemoryTotal::kLimit - charged + 1, "others");
        try {
            node->init();
            ADD_FAILURE() << "init passed the total";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), Core::MemoryTotal::pastTheTotal(node->chargeName(), charged));
        }
        EXPECT_EQ(Core::MemoryTotal::getHeld(), others.getBytes()) << "a refused init holds nothing";
        others.clear();
        node->init();
    }
    expectCharged(*node, "sized again");
    ASSERT_EQ(Core::MemoryTotal::getHeld(), charged);

    const std::optional<std::uint64_t> live = liveHeapBytes();
    node = nullptr;
    walked = nullptr;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u) << "the effect's end gives it all back";
    const std::optional<std::uint64_t> gone = liveHeapBytes();
    if (live && gone) {
        EXPECT_LE(static_cast<std::int64_t>(*live) - static_cast<std::int64_t>(*gone),
                  static_cast<std::int64_t>(charged + kSlack))
            << "the effect holds what it does not charge";
    }
}

TEST_F(WriterEffectMemory, EveryClassChargesWhatItHoldsAndTheWriterCounts)
{
    const std::vector<std::string> names = effectClassNames();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (kExcluded.count(name))
            continue;
        const auto row = rows().find(name);
        if (row == rows().end()) {
            ADD_FAILURE() << name << " is registered, but neither sized here nor excluded";
            continue;
        }
        walk(name, row->second);
    }
}

// Reading a track resource initialises its effects: the package holds what
// the writer counts for the tree that was stored (never initialised), and
// gives it back with the resource.
TEST_F(WriterEffectMemory, AReadTrackHoldsWhatTheWriterCountsForItsTree)
{
    GeometryTest::addGridTexture("grid");
    Core::Ref<EFX::Track> track(new EFX::Track);
    track->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
    Core::Ref<EFX::Sequence> sequence(new EFX::Sequence);
    sequence->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
    track->addChild(sequence);
    for (const char* name : {"tunnel 1", "tunnel 2"}) {
        Core::Ref<EFX::TunnelEffect> tunnel(new EFX::TunnelEffect);
        tunnel->setName(name);
        tunnel->setTimeRange(EFX::TimeRange(0.0f, 10.0f));
        setQuietly(*tunnel, {[](EFX::Node& node) { setString(node, "Texture", "grid"); },
                             [](EFX::Node& node) { setInteger(node, "Rows", 64); },
                             [](EFX::Node& node) { setInteger(node, "Cols", 64); }});
        sequence->addChild(tunnel);
    }
    std::ostringstream stored;
    EFX::TrackResource(track).write(stored);
    std::vector<Writer::Charge> charges;
    Writer::addTreeCharges(*track, 1, charges);
    track = nullptr;
    sequence = nullptr;

    Core::MemoryTotal::reset();
    Core::Ref<EFX::TrackResource> resource(new EFX::TrackResource);
    std::istringstream in(stored.str());
    resource->read(in);
    ASSERT_EQ(charges.size(), 2u);
    EXPECT_EQ(charges[1].what, "tunnel effect \"tunnel 2\"");
    EXPECT_EQ(Core::MemoryTotal::getHeld(), Writer::heldBytes(charges));
    for (float t = 0.0f; t <= 10.0f; t += 5.0f) {
        resource->getTrack()->update(t);
        resource->getTrack()->render(renderer(), t);
    }
    EXPECT_EQ(Core::MemoryTotal::getHeld(), Writer::heldBytes(charges)) << "a frame charges nothing";
    resource = nullptr;
    EXPECT_EQ(Core::MemoryTotal::getHeld(), 0u);
}

}
