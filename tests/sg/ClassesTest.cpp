/*
 * Checks that the scene graph's streamable classes can be created by name, written and read back,
 * and that registering them can be repeated. The names are listed here by hand and compared with
 * SG::classNames(), so the two must change together. The parameterized test runs one case per name
 * through the shared CreatorRegistry. The plain tests register the classes themselves, with SG
 * before EFX where SceneEffect is wanted, and end by destroying the registry and clearing the
 * SceneEffect row, since both are shared state.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/Resource.h"
#include "efx/Classes.h"
#include "sg/Classes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The scene graph's class list, in its order.
const std::vector<std::string> kList = {
    "Array", "Billboard", "Bone", "Clone", "PerspectiveCamera", "OrthographicCamera", "Particles", "Mesh", "Model",
    "Pipe", "Ribbon", "SplineOutline", "LightShaft", "SoftMesh", "Terrain", "ParticleMesh", "SplineMesh",
    "DirectionalLight", "SpotLight", "PointLight", "ProjectiveLight", "Switch", "Group", "IKController", "IKGoal",
    "IKJoint", "BendController", "BevelController", "ExtrudeController", "Pole1DController", "Pole2DController",
    "Taper1DController", "Taper2DController", "TwistController", "SinWaveController", "VortexController",
    "SinNormalController", "WaveController", "FieldOfViewController", "TransformController", "PerlinController",
    "MeltController", "VectorSlimeController", "LazyPointsController", "SkinController", "SplineMeshController",
    "Scene", "ScenePPL", "SceneResource", "MeshResource", "RadialForce", "ReflectionPlane", "ReflectionSphere",
    "ReflectionMesh", "Force", "ForceToVelocity", "BubbleEmitter", "FireEmitter", "NewtonEmitter", "RainEmitter",
    "SmokeEmitter", "SphereEmitter", "BrownianEmitter", "SplineEmitter", "MorphController",
    "ParticleEmitterController", "SplineOutlineController", "LightShaftController", "TerrainController",
    "DrawableController", "LightController", "PointLightController", "VortexForce", "CubeGrid", "MetaBall",
    "Octree", "OctreeInternalNode", "OctreeLeafNode"};

struct Row {
    std::string name;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failure
// messages instead of the raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

std::vector<Row> rows()
{
    std::vector<Row> all;
    for (const std::string& name : kList)
        all.push_back(Row{name});
    // SceneEffect is registered through EFX and is absent from SG::classNames(), so it joins the
    // cases here and not in kList, which must equal that list.
    all.push_back(Row{"SceneEffect"});
    return all;
}

class SGClasses : public SceneTest::Fixture, public testing::WithParamInterface<Row> {};

// Nothing is registered in the body, so the classes must be in the registry before it runs. The
// copy that was read is written again, and equal bytes show that reading kept what writing stores.
TEST_P(SGClasses, CreatesItsClassWritesItsNameAndReadsBack)
{
    const std::string& name = GetParam().name;
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    const Core::Ref<Core::Streamable> object = registry.createByName(name);
    ASSERT_TRUE(object);
    // A mesh resource reads by the kind its name gives; empty data makes no mesh.
    if (auto* resource = dynamic_cast<Core::Resource*>(object.get()); resource && name == "MeshResource")
        resource->setName("row.msh");
    // Mesh gives "class SG::Mesh"; only SceneEffect is expected in the EFX namespace.
    const std::string expectedClass = (name == "SceneEffect" ? "class EFX::" : "class SG::") + name;
    EXPECT_EQ(Core::className(typeid(*object)), expectedClass);

    std::ostringstream out;
    registry.writeObject(out, object);
    const std::string written = out.str();
    // The record opens with the class name, ended by a zero byte. Without that byte find returns
    // npos and the whole record is compared.
    EXPECT_EQ(written.substr(0, written.find('\0')), name);
    std::istringstream in(written);
    const Core::Ref<Core::Streamable> read = registry.readObject(in);
    ASSERT_TRUE(read);
    EXPECT_EQ(typeid(*read), typeid(*object));
    std::ostringstream again;
    registry.writeObject(again, read);
    EXPECT_EQ(TestSupport::hex(again.str()), TestSupport::hex(written));
}

INSTANTIATE_TEST_SUITE_P(Rows, SGClasses, testing::ValuesIn(rows()), TestSupport::CaseName());

// Every row, in its place: a row missing or moved fails here, and each
// name's class is checked above.
TEST(SGClassList, RegisteredNamesAreTheListInItsOrder)
{
    EXPECT_EQ(SG::classNames(), kList);
}

TEST(SGClassList, RegisteringTwiceLeavesOneCreatorPerName)
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    SG::registerClasses();
    EFX::registerClasses();
    std::vector<std::string> names = SG::classNames();
    names.push_back("SceneEffect");
    // Holding references keeps the replaced creators alive, so a new creator cannot reuse an old
    // one's address and the pointer comparison below stays meaningful.
    std::vector<Core::Ref<Core::Creator>> first;
    for (const std::string& name : names)
        first.push_back(registry.findCreatorByName(name));
    SG::registerClasses();
    EFX::registerClasses();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Core::Ref<Core::Creator> second = registry.findCreatorByName(names[i]);
        ASSERT_TRUE(second) << names[i];
        EXPECT_NE(second.get(), first[i].get()) << names[i];
        EXPECT_EQ(first[i]->getRefCount(), 1) << names[i] << ": only this test holds the replaced one";
    }
    Core::CreatorRegistry::destroyInstance();
    EFX::setSceneEffectRow(nullptr);
}

TEST(SGClassList, TheSceneEffectRowWaitsForTheSceneGraph)
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    EFX::registerClasses();
    EXPECT_FALSE(registry.findCreatorByName("SceneEffect")) << "EFX alone cannot make it";
    EXPECT_TRUE(registry.findCreatorByName("TrackResource"));
    SG::registerClasses();
    EXPECT_FALSE(registry.findCreatorByName("SceneEffect")) << "SG only fills the row";
    // The row is filled by now, so this second call adds the creator that the first could not.
    EFX::registerClasses();
    EXPECT_TRUE(registry.findCreatorByName("SceneEffect"));
    Core::CreatorRegistry::destroyInstance();
    // A row left filled would let EFX alone register SceneEffect, and the first check of this test
    // would fail on a repeated run.
    EFX::setSceneEffectRow(nullptr);
}

}
