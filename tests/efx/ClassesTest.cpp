/*
 * Makes each effect class through the creator registry by its stored name, with no renderer
 * present, and checks that the object survives being initialised, written, read back and written
 * again. The parameterized test and the double registration test both walk the table from rows(),
 * while kList holds the full order of names that registration must follow. The registry is one
 * shared instance, so the tests that call registerClasses themselves destroy it when they finish.
 * A class added to the effects needs an entry in both lists, at the same relative place.
 */
#include "EffectTestSupport.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "efx/geometry/BitmapExplosionEffect.h"
#include "efx/geometry/BlocksEffect.h"
#include "efx/geometry/CreationEffects.h"
#include "efx/geometry/DeformerEffect.h"
#include "efx/geometry/DiffusionEffect.h"
#include "efx/geometry/DistortEffect.h"
#include "efx/geometry/KnifeExplosionEffect.h"
#include "efx/geometry/SplineBrushEffect.h"
#include "efx/geometry/TentacleEffect.h"
#include "efx/geometry/TunnelEffect.h"
#include "efx/image/BoxBlurEffects.h"
#include "efx/image/ColorFilterEffects.h"
#include "efx/image/DepthEffects.h"
#include "efx/image/DisplacementEffect.h"
#include "efx/image/FilterEffects.h"
#include "efx/image/GLSLBlurEffects.h"
#include "efx/image/ImageEffect.h"
#include "efx/image/NoiseEffects.h"
#include "efx/image/RadialBlurEffects.h"
#include "efx/image/RenderTargetEffect.h"
#include "efx/image/TextEffect.h"
#include "rend/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// One registered class: the name used for lookup and in the stream, and the exact dynamic type
// which that name must produce.
struct Row {
    const char* name;
    // Points at the result of typeid, which lives until the program ends, so the static table may
    // hold it.
    const std::type_info* type;
    // Makes a created object writable, where it is not as created.
    std::function<void(Core::Streamable&)> prepare;
};

// googletest finds this through the namespace of Row, so it has to stay beside that type; a
// failing case is then shown by its name.
void PrintTo(const Row& c, std::ostream* out)
{
    *out << c.name;
}

// The registered rows in their order.
const std::vector<Row>& rows()
{
    // Built on the first call and shared by all later ones. SceneEffect, which kList has between
    // TunnelEffect and TrackResource, has no row here, because its registration is supplied
    // through setSceneEffectRow.
    static const std::vector<Row> s_rows = {
        {"Track", &typeid(EFX::Track), nullptr},
        {"Sequence", &typeid(EFX::Sequence), nullptr},
        {"ImageEffect", &typeid(EFX::ImageEffect), nullptr},
        {"TextEffect", &typeid(EFX::TextEffect), nullptr},
        {"RenderTargetEffect", &typeid(EFX::RenderTargetEffect), nullptr},
        {"BoxBlurEffect", &typeid(EFX::BoxBlurEffect), nullptr},
        {"CopyTextureEffect", &typeid(EFX::CopyTextureEffect), nullptr},
        {"RadialBlurEffect", &typeid(EFX::RadialBlurEffect), nullptr},
        {"SpiralBlurEffect", &typeid(EFX::SpiralBlurEffect), nullptr},
        {"DiffusionEffect", &typeid(EFX::DiffusionEffect), nullptr},
        {"CreationRaysEffect", &typeid(EFX::CreationRaysEffect), nullptr},
        {"CreationQuadsEffect", &typeid(EFX::CreationQuadsEffect), nullptr},
        {"BlocksEffect", &typeid(EFX::BlocksEffect), nullptr},
        {"DistortEffect", &typeid(EFX::DistortEffect), nullptr},
        {"BitmapExplosionEffect", &typeid(EFX::BitmapExplosionEffect), nullptr},
        {"KnifeExplosionEffect", &typeid(EFX::KnifeExplosionEffect), nullptr},
        {"SplineBrushEffect", &typeid(EFX::SplineBrushEffect), nullptr},
        {"DeformerEffect", &typeid(EFX::DeformerEffect), nullptr},
        {"TunnelEffect", &typeid(EFX::TunnelEffect), nullptr},
        {"TrackResource", &typeid(EFX::TrackResource),
         [](Core::Streamable& object) {
             // The reference form of dynamic_cast throws std::bad_cast on a wrong type, so a
             // mismatched row fails its test rather than going on with a null pointer.
             dynamic_cast<EFX::TrackResource&>(object).setTrack(
                 Core::Ref<EFX::Track>(new EFX::Track));
         }},
        {"TentacleEffect", &typeid(EFX::TentacleEffect), nullptr},
        {"BlurEffect", &typeid(EFX::BlurEffect), nullptr},
        {"GlowEffect", &typeid(EFX::GlowEffect), nullptr},
        {"DisplacementEffect", &typeid(EFX::DisplacementEffect), nullptr},
        {"TonemappingEffect", &typeid(EFX::TonemappingEffect), nullptr},
        {"PixelateEffect", &typeid(EFX::PixelateEffect), nullptr},
        {"PosterizeEffect", &typeid(EFX::PosterizeEffect), nullptr},
        {"FilterEffect", &typeid(EFX::FilterEffect), nullptr},
        {"BlendEffect", &typeid(EFX::BlendEffect), nullptr},
        {"NoiseEffect", &typeid(EFX::NoiseEffect), nullptr},
        {"DitherEffect", &typeid(EFX::DitherEffect), nullptr},
        {"DissolveEffect", &typeid(EFX::DissolveEffect), nullptr},
        {"DepthOfFieldEffect", &typeid(EFX::DepthOfFieldEffect), nullptr},
        {"SSAOEffect", &typeid(EFX::SSAOEffect), nullptr},
    };
    return s_rows;
}

// Gives every variable of the map a new value through its own setter, as
// the package writer does; reinitOnChange variables run init on the way.
void setEveryVariable(Core::VariableMap& map)
{
    // The handles are copied out before a setter runs: an init started by a setter could change
    // the map, and that would invalidate the iterator walking it. The references also keep each
    // variable alive through the second loop.
    std::vector<Core::Ref<Core::Variable>> variables;
    for (const auto& entry : map.variables())
        variables.push_back(entry.second);
    for (const Core::Ref<Core::Variable>& variable : variables) {
        Core::Variable* v = variable.get();
        // The casts are tried in order and the first match wins. A variable kind that matches none
        // of them ends in a test failure, so a new kind needs a branch of its own here.
        if (auto* integer = dynamic_cast<Core::IntegerVariable*>(v))
            integer->setValue(integer->value() + 1);
        else if (auto* enumeration = dynamic_cast<Core::EnumVariable*>(v)) {
            // back() on an empty list is undefined, so an enumeration without items keeps its
            // value. The last item is taken as the one least likely to be selected already.
            if (!enumeration->items().empty())
                enumeration->selectByName(enumeration->items().back().name);
        } else if (auto* real = dynamic_cast<Core::FloatVariable*>(v))
            real->setValue(0.25f);
        else if (auto* text = dynamic_cast<Core::StringVariable*>(v))
            text->setValue("nothing by this name");
        else if (auto* v2 = dynamic_cast<Core::Vector2Variable*>(v))
            v2->setValue(Math::Vector2(1.0f, 2.0f));
        else if (auto* v3 = dynamic_cast<Core::Vector3Variable*>(v))
            v3->setValue(Math::Vector3(1.0f, 2.0f, 3.0f));
        else if (auto* v4 = dynamic_cast<Core::Vector4Variable*>(v))
            v4->setValue(Math::Vector4(0.1f, 0.2f, 0.3f, 0.4f));
        else
            ADD_FAILURE() << "no setter for variable " << variable->name();
    }
}

class EFXClasses : public EffectTest::Fixture, public ::testing::WithParamInterface<Row> {};

// One object goes through creation, new values, two inits, an update and the stream, in that
// order, so what is written holds the changed values and not the defaults.
TEST_P(EFXClasses, CreatesByNameWithoutRendererAndStreams)
{
    const Row& row = GetParam();
    // A renderer left over from an earlier test would hide a class that needs one, so the test
    // stops here if there is one.
    ASSERT_EQ(Rend::Renderer::instance, nullptr);
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    const Core::Ref<Core::Streamable> object = registry.createByName(row.name);
    ASSERT_TRUE(object);
    // On a dereferenced polymorphic object typeid gives the dynamic type, so a creator making a
    // base or a derived class fails. The next check asks for the opposite direction, from type to
    // name.
    EXPECT_EQ(typeid(*object), *row.type);
    EXPECT_EQ(registry.findStreamName(*row.type), row.name);

    // An object that is no node skips this block and goes straight to the stream.
    if (auto* node = dynamic_cast<EFX::Node*>(object.get())) {
        setEveryVariable(*node);
        // The second call runs on a tree that is already set up, which has to work as well as the
        // first.
        node->initTree();
        node->initTree();
        node->update(0.0f);
    }
    // A nullptr in the table makes an empty std::function, which tests false; calling it would
    // throw.
    if (row.prepare)
        row.prepare(*object);

    std::ostringstream out;
    registry.writeObject(out, object);
    const std::string written = out.str();
    // The stream opens with the class name and a zero byte: for "Track" the first six bytes are
    // the five letters and the zero.
    EXPECT_EQ(written.substr(0, written.find('\0')), row.name);
    std::istringstream in(written);
    const Core::Ref<Core::Streamable> read = registry.readObject(in);
    ASSERT_TRUE(read);
    EXPECT_EQ(typeid(*read), *row.type);
    // Comparing the bytes of a second writing covers whatever the stream holds without naming a
    // field: a value lost in reading shows up as a difference.
    std::ostringstream again;
    registry.writeObject(again, read);
    EXPECT_EQ(again.str(), written);
}

INSTANTIATE_TEST_SUITE_P(Rows, EFXClasses,
                         ::testing::ValuesIn(rows()), TestSupport::CaseName());

// The effects track's class list as stored tracks name it, in its order.
const std::vector<std::string> kList = {
    "Track", "Sequence", "ImageEffect", "TextEffect", "RenderTargetEffect", "BoxBlurEffect", "CopyTextureEffect",
    "RadialBlurEffect", "SpiralBlurEffect", "DiffusionEffect", "CreationRaysEffect", "CreationQuadsEffect",
    "BlocksEffect", "DistortEffect", "BitmapExplosionEffect", "KnifeExplosionEffect", "SplineBrushEffect",
    "DeformerEffect", "TunnelEffect", "SceneEffect", "TrackResource", "TentacleEffect", "BlurEffect", "GlowEffect",
    "DisplacementEffect", "TonemappingEffect", "PixelateEffect", "PosterizeEffect", "FilterEffect", "BlendEffect",
    "NoiseEffect", "DitherEffect", "DissolveEffect", "DepthOfFieldEffect", "SSAOEffect"};

TEST(EFXClassList, RegistersEveryRowInTheListsOrder)
{
    EXPECT_EQ(EFX::classNames(), kList);

    // The scene effect's row, filled from above, runs in its place: after
    // the rows before it and before those after it.
    Core::CreatorRegistry::destroyInstance();
    // A static local can be used by the lambda without a capture. It outlives the test, so it is
    // cleared first in case the test is repeated in one run.
    static std::vector<std::string> s_registeredBefore;
    s_registeredBefore.clear();
    EFX::setSceneEffectRow([](Core::CreatorRegistry& registry) {
        // Runs when the scene effect's turn comes. The names found are collected in kList's order,
        // so this shows which classes are present by then, not how they were ordered among
        // themselves.
        for (const std::string& name : kList)
            if (registry.findCreatorByName(name))
                s_registeredBefore.push_back(name);
    });
    EFX::registerClasses();
    // The hook outlives the registry, so leaving it set would run this lambda in later
    // registrations.
    EFX::setSceneEffectRow(nullptr);
    const auto row = std::find(kList.begin(), kList.end(), "SceneEffect");
    // The range ends before "SceneEffect" itself, which leaves the 19 names from "Track" to
    // "TunnelEffect".
    EXPECT_EQ(s_registeredBefore, std::vector<std::string>(kList.begin(), row));
    Core::CreatorRegistry::destroyInstance();
}

TEST(EFXClassesTwice, LeavesOneCreatorPerName)
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    EFX::registerClasses();
    // Holding the first creators keeps their memory in use. Were they freed, a new creator could
    // get the same address and the pointer comparison below would mean nothing.
    std::vector<Core::Ref<Core::Creator>> first;
    for (const Row& row : rows())
        first.push_back(registry.findCreatorByName(row.name));
    EFX::registerClasses();
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        const Core::Ref<Core::Creator> second = registry.findCreatorByName(row.name);
        ASSERT_TRUE(second) << row.name;
        EXPECT_NE(second.get(), first[i].get()) << row.name;
        // Only this test's handle keeps the replaced creator.
        EXPECT_EQ(first[i]->getRefCount(), 1) << row.name;
        const Core::Ref<Core::Streamable> object = registry.createByName(row.name);
        ASSERT_TRUE(object);
        EXPECT_EQ(typeid(*object), *row.type);
    }
    // The reference taken at the top dangles from here on, so this has to stay the last use of the
    // registry.
    Core::CreatorRegistry::destroyInstance();
}

}
