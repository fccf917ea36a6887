/*
 * Connects stream names to C++ classes, so that a stream can name a class and have the creator
 * registry build it. A constant table pairs each name with a function instantiated for its class.
 * registerClasses walks the table to fill the registry and classNames walks the same table to list
 * the names, so the two agree in content and order. The scene effect takes another path: its
 * registration is handed to EFX as a callback, to be run from that package's own registration.
 */
#include "sg/Classes.h"

#include "core/CreatorRegistry.h"
#include "efx/Classes.h"
#include "sg/controllers/BevelExtrudeControllers.h"
#include "sg/controllers/CameraLightControllers.h"
#include "sg/controllers/IKChain.h"
#include "sg/controllers/LaggingControllers.h"
#include "sg/controllers/MeltController.h"
#include "sg/controllers/MeshDeformer.h"
#include "sg/controllers/MorphController.h"
#include "sg/controllers/NodeParameterControllers.h"
#include "sg/controllers/PerlinController.h"
#include "sg/controllers/PoleControllers.h"
#include "sg/controllers/SinWaveController.h"
#include "sg/controllers/SkinController.h"
#include "sg/controllers/TaperControllers.h"
#include "sg/controllers/TerrainController.h"
#include "sg/controllers/TransformController.h"
#include "sg/controllers/TwistControllers.h"
#include "sg/controllers/WaveControllers.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Billboard.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Clone.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/nodes/Group.h"
#include "sg/mesh/Mesh.h"
#include "sg/mesh/MeshResource.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/MetaBall.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Octree.h"
#include "sg/nodes/ParticleMesh.h"
#include "sg/nodes/Pipe.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/nodes/SplineOutline.h"
#include "sg/nodes/SoftMesh.h"
#include "sg/nodes/Switch.h"
#include "sg/nodes/Terrain.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleEmitterController.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneEffect.h"
#include "sg/scene/ScenePPL.h"
#include "sg/scene/SceneResource.h"

namespace SG {

namespace {

// A class cannot be stored as data, so the entry holds a pointer to the instantiation of row made
// for it. Entries for unrelated classes thereby share one type and fit in one array. For example,
// {"Bone", &row<Bone>} ends in registerClass<Bone>("Bone").
struct ClassRow {
    // Points at a string literal, which lasts as long as the program, so no copy is needed. The
    // literal is independent of the C++ name: when a class is renamed it has to stay as it is, or
    // streams written under the old name no longer match.
    const char* streamName;
    // Receives the name as an argument, so the literal is written once per entry and classNames
    // can read it from the same place.
    void (*registerRow)(Core::CreatorRegistry& registry, const char* streamName);
};

// Each class's creator is TypedCreator of it (ArrayCreator and so on).
template <class T>
void row(Core::CreatorRegistry& registry, const char* streamName)
{
    // T is fixed at compile time, so adding a class takes both the include of its header and an
    // entry in kRows; without the entry this function is not instantiated for it.
    registry.registerClass<T>(streamName);
}

// The class list in its order; the other rows join in their places as
// their classes are built.
constexpr ClassRow kRows[] = {
    {"Array", &row<Array>},
    {"Billboard", &row<Billboard>},
    {"Bone", &row<Bone>},
    {"Clone", &row<Clone>},
    {"PerspectiveCamera", &row<PerspectiveCamera>},
    {"OrthographicCamera", &row<OrthographicCamera>},
    {"Particles", &row<Particles>},
    {"Mesh", &row<Mesh>},
    {"Model", &row<Model>},
    {"Pipe", &row<Pipe>},
    {"Ribbon", &row<Ribbon>},
    {"SplineOutline", &row<SplineOutline>},
    {"LightShaft", &row<LightShaft>},
    {"SoftMesh", &row<SoftMesh>},
    {"Terrain", &row<Terrain>},
    {"ParticleMesh", &row<ParticleMesh>},
    {"SplineMesh", &row<SplineMesh>},
    {"DirectionalLight", &row<DirectionalLight>},
    {"SpotLight", &row<SpotLight>},
    {"PointLight", &row<PointLight>},
    {"ProjectiveLight", &row<ProjectiveLight>},
    {"Switch", &row<Switch>},
    {"Group", &row<Group>},
    {"IKController", &row<IKController>},
    {"IKGoal", &row<IKGoal>},
    {"IKJoint", &row<IKJoint>},
    {"BendController", &row<BendController>},
    {"BevelController", &row<BevelController>},
    {"ExtrudeController", &row<ExtrudeController>},
    {"Pole1DController", &row<Pole1DController>},
    {"Pole2DController", &row<Pole2DController>},
    {"Taper1DController", &row<Taper1DController>},
    {"Taper2DController", &row<Taper2DController>},
    {"TwistController", &row<TwistController>},
    {"SinWaveController", &row<SinWaveController>},
    {"VortexController", &row<VortexController>},
    {"SinNormalController", &row<SinNormalController>},
    {"WaveController", &row<WaveController>},
    {"FieldOfViewController", &row<FieldOfViewController>},
    {"TransformController", &row<TransformController>},
    {"PerlinController", &row<PerlinController>},
    {"MeltController", &row<MeltController>},
    {"VectorSlimeController", &row<VectorSlimeController>},
    {"LazyPointsController", &row<LazyPointsController>},
    {"SkinController", &row<SkinController>},
    {"SplineMeshController", &row<SplineMeshController>},
    {"Scene", &row<Scene>},
    {"ScenePPL", &row<ScenePPL>},
    {"SceneResource", &row<SceneResource>},
    {"MeshResource", &row<MeshResource>},
    {"RadialForce", &row<RadialForce>},
    {"ReflectionPlane", &row<ReflectionPlane>},
    {"ReflectionSphere", &row<ReflectionSphere>},
    {"ReflectionMesh", &row<ReflectionMesh>},
    {"Force", &row<Force>},
    {"ForceToVelocity", &row<ForceToVelocity>},
    {"BubbleEmitter", &row<BubbleEmitter>},
    {"FireEmitter", &row<FireEmitter>},
    {"NewtonEmitter", &row<NewtonEmitter>},
    {"RainEmitter", &row<RainEmitter>},
    {"SmokeEmitter", &row<SmokeEmitter>},
    {"SphereEmitter", &row<SphereEmitter>},
    {"BrownianEmitter", &row<BrownianEmitter>},
    {"SplineEmitter", &row<SplineEmitter>},
    {"MorphController", &row<MorphController>},
    {"ParticleEmitterController", &row<ParticleEmitterController>},
    {"SplineOutlineController", &row<SplineOutlineController>},
    {"LightShaftController", &row<LightShaftController>},
    {"TerrainController", &row<TerrainController>},
    {"DrawableController", &row<DrawableController>},
    {"LightController", &row<LightController>},
    {"PointLightController", &row<PointLightController>},
    {"VortexForce", &row<VortexForce>},
    {"CubeGrid", &row<CubeGrid>},
    {"MetaBall", &row<MetaBall>},
    {"Octree", &row<Octree>},
    {"OctreeInternalNode", &row<OctreeInternalNode>},
    {"OctreeLeafNode", &row<OctreeLeafNode>},
};

// Takes the registry alone, unlike the functions in kRows: the stream name is fixed inside,
// because EFX calls this without knowing the class or its name.
void registerSceneEffect(Core::CreatorRegistry& registry)
{
    registry.registerClass<EFX::SceneEffect>("SceneEffect");
}

}

void registerClasses()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    // Table order is registration order, from Array to OctreeLeafNode.
    for (const ClassRow& entry : kRows)
        entry.registerRow(registry, entry.streamName);
    // Only the pointer is handed over here; the class is registered when EFX calls the function.
    // This has to happen before EFX::registerClasses runs, which would otherwise find its row for
    // the scene effect unfilled.
    EFX::setSceneEffectRow(&registerSceneEffect);
}

// SceneEffect is not among the names, since it is registered through the EFX callback and has no
// entry in kRows.
std::vector<std::string> classNames()
{
    std::vector<std::string> names;
    // Builds a std::string from each literal, so the caller owns the result and may sort or change
    // it without touching the table.
    for (const ClassRow& entry : kRows)
        names.emplace_back(entry.streamName);
    return names;
}

}
