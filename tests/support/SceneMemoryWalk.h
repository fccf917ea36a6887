#pragma once

// The scene memory walk's rows, one for every class the scene graph
// registers: each makes its class's objects from values, stores them with
// their classes' own write and reads them back as the player reads a
// package. The scene graph's walk checks that what a row read holds is what
// it charges and that its frames charge nothing; the writer's walk that the
// writer counts the same for the objects made, never read, linked or
// initialised.

#include "HeapBytes.h"
#include "MeshTestSupport.h"
#include "NodeKindsTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "efx/Classes.h"
#include "img/Image.h"
#include "img/ImageManager.h"
#include "math/Classes.h"
#include "params/Variable.h"
#include "rend/Renderer.h"
#include "rend/ShaderLibrary.h"
#include "sg/Classes.h"
#include "sg/SceneDrawing.h"
#include "sg/controllers/BevelExtrudeControllers.h"
#include "sg/controllers/IKChain.h"
#include "sg/controllers/LaggingControllers.h"
#include "sg/controllers/MorphController.h"
#include "sg/controllers/SkinController.h"
#include "sg/controllers/TerrainController.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/nodes/MetaBall.h"
#include "sg/nodes/Model.h"
#include "sg/nodes/Octree.h"
#include "sg/nodes/ParticleMesh.h"
#include "sg/nodes/Pipe.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SoftMesh.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/nodes/SplineOutline.h"
#include "sg/nodes/Terrain.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Collector.h"
#include "sg/scene/SceneEffect.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"
#include "sg/scene/ScenePPL.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace SceneMemoryWalk {

using SceneTest::makeNode;

// What a live object may hold besides its charge: the node objects, their
// variables and names. Each row that sizes a buffer sizes it well past this.
inline constexpr std::uint64_t kSlack = 64 * 1024;

inline constexpr const char* kMaterial = "walk.material";
inline constexpr const char* kMesh = "walk.mesh";
inline constexpr const char* kHeight = "walk.height";

// The stream names SG::registerClasses adds to a registry that holds the
// classes below it, and the scene effect whose row it fills.
inline std::vector<std::string> sceneGraphNames()
{
    Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    registry.registerCoreClasses();
    Math::registerClasses();
    EFX::setSceneEffectRow(nullptr);
    EFX::registerClasses();
    const std::vector<std::string> before = registry.streamNames();
    SG::registerClasses();
    EFX::registerClasses();
    std::vector<std::string> added;
    for (const std::string& name : registry.streamNames())
        if (std::find(before.begin(), before.end(), name) == before.end())
            added.push_back(name);
    Core::CreatorRegistry::destroyInstance();
    EFX::setSceneEffectRow(nullptr);
    return added;
}

// A mesh of `triangles` in a fan, with adjacency, built as its resource
// builds it; dynamic where the deformers need it.
inline Core::Ref<SG::Mesh> walkMesh(int triangles, bool dynamic)
{
    Core::Ref<SG::Mesh> mesh = NodeKinds::fan(triangles, kMesh);
    mesh->setFlags(static_cast<std::uint16_t>(SG::MESH_NORMALS | SG::MESH_ADJACENCY |
                                              (dynamic ? SG::MESH_DYNAMIC : SG::MESH_STATIC)));
    mesh->buildGroups();
    mesh->chargeBuffers();
    return mesh;
}

// What a row's package holds besides its scene, made by the row anew for
// the stored scene and again, once the count starts, for the read.
struct Libraries {
    int meshTriangles = 0;
    bool dynamicMesh = true;
    int heightSide = 0;

    void make() const
    {
        NodeKinds::addShader(kMaterial);
        if (meshTriangles > 0)
            SG::MeshLibrary::instance().add(walkMesh(meshTriangles, dynamicMesh));
        if (heightSide > 0) {
            Core::Ref<Img::Image2D> image(new Img::Image2D);
            image->allocate(heightSide, heightSide, Img::PixelFormat::Luminance);
            image->setName(kHeight);
            Img::ImageManager::instance().add(image);
        }
    }
    static void clear()
    {
        MeshTest::clearMeshLibrary();
        Img::ImageManager::destroy();
        Rend::ShaderLibrary::destroy();
    }
};

inline Core::Ref<SG::Mesh> libraryMesh()
{
    return SG::MeshLibrary::instance().find(kMesh);
}

inline Core::Ref<Rend::Shader> material()
{
    return Rend::ShaderLibrary::instance()->find(kMaterial);
}

inline Core::Ref<Img::Image2D> heightImage()
{
    return Core::Ref<Img::Image2D>(dynamic_cast<Img::Image2D*>(Img::ImageManager::instance().find(kHeight).get()));
}

// How the writer's walk counts what a row made, before it is stored; the
// scene graph's walk gives none and counts nothing.
struct Counts {
    std::function<std::uint64_t(const SG::Scene&)> scene;
    std::function<std::uint64_t(const SG::Mesh&)> mesh;
    std::function<std::uint64_t(const Core::Node&)> node;
};

// What a row made live: how to measure, animate and drop it.
struct Live {
    // What the package held before the read and, where it can be read, the
    // heap.
    std::uint64_t heldBefore = 0;
    std::optional<std::uint64_t> heapBefore;
    // The charges it says it holds beside what the package held before it
    // was read, and what the counts gave for its twin (0 without counts).
    std::function<std::uint64_t()> charged;
    std::uint64_t counted = 0;
    // The charge of the object walked alone.
    std::function<std::uint64_t()> own;
    std::function<void(Rend::Renderer&, float)> frame;
    // The resource read: the libraries hold what it read while it lasts.
    Core::Ref<Core::Resource> resource;
};

// What the row's values size in the object walked: nothing, a little
// (entries a stream holds few of, beside objects that are not charged), or
// buffers past the slack, so that one left uncharged shows in the heap.
enum class Sizes { Nothing, Some, PastSlack };

struct Row {
    std::string name;
    Sizes sizes = Sizes::Nothing;
    // Makes it live, counting what it made with the counts given.
    std::function<Live(const Counts&)> make;
};

inline void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The charges of every node of the tree and of its controllers.
inline std::uint64_t treeCharges(const Core::Node& node)
{
    std::uint64_t bytes = node.chargedBytes();
    if (const auto* sceneNode = dynamic_cast<const SG::Node*>(&node))
        for (const Core::Ref<SG::Controller>& controller : sceneNode->getControllers())
            bytes += controller->chargedBytes();
    for (const Core::Ref<Core::Node>& child : node.getChildren())
        bytes += treeCharges(*child);
    return bytes;
}

inline std::uint64_t meshCharges()
{
    std::uint64_t bytes = 0;
    for (const Core::Ref<SG::Mesh>& mesh : SG::MeshLibrary::instance().getMeshes())
        bytes += mesh->chargedBytes();
    return bytes;
}

// What the counts give for the library's meshes.
inline std::uint64_t meshCounts(const Counts& counts)
{
    std::uint64_t bytes = 0;
    if (counts.mesh)
        for (const Core::Ref<SG::Mesh>& mesh : SG::MeshLibrary::instance().getMeshes())
            bytes += counts.mesh(*mesh);
    return bytes;
}

// Draws the scene as the scene effect does, through the camera "camera".
inline void drawScene(SG::Scene& scene, Rend::Renderer& renderer, float t)
{
    scene.update(t);
    auto* camera = dynamic_cast<SG::Camera*>(scene.getRoot()->find("camera").get());
    renderer.setCamera(camera);
    SG::CameraCollector collector(camera->getWorldPosition());
    scene.render(collector, renderer, true, false);
    renderer.setCamera(nullptr);
}

using SceneBuild = std::function<void(SG::Node& root)>;

// The charge of the node "walked" and of its controllers; in a scene
// without one, the scene's.
inline std::uint64_t walkedCharges()
{
    const Core::Ref<SG::Scene> scene = SG::SceneLibrary::instance().find("walk");
    const auto* node = dynamic_cast<const SG::Node*>(scene->getRoot()->find("walked").get());
    if (!node)
        return scene->chargedBytes();
    std::uint64_t bytes = node->chargedBytes();
    for (const Core::Ref<SG::Controller>& controller : node->getControllers())
        bytes += controller->chargedBytes();
    return bytes;
}

// A scene of a camera and what build adds, stored with its libraries and
// read back, with fresh libraries, as the player reads a package: the
// scene resource reads and links it. `switches` camera switches are stored
// with it; a ScenePPL when asked. The counts take the scene that was
// stored, as it was made, and what making it added to the meshes.
inline Row sceneRow(const std::string& name, Sizes sizes, Libraries libraries, SceneBuild build, int switches = 0,
                    bool perPixel = false)
{
    Row row{name, sizes, {}};
    row.make = [libraries, build, switches, perPixel](const Counts& counts) {
        libraries.make();
        const std::uint64_t madeMeshes = meshCounts(counts);
        auto root = makeNode<SG::Group>("root");
        auto camera = makeNode<SG::PerspectiveCamera>("camera", {0, 0, 20});
        camera->setFieldOfView(90);
        root->addChild(camera);
        build(*root);
        Core::Ref<SG::Scene> scene(perPixel ? new SG::ScenePPL : new SG::Scene);
        scene->setName("walk");
        scene->setRoot(root);
        for (int i = 0; i < switches; ++i)
            scene->addCamera(static_cast<float>(i), camera);
        SG::SceneLibrary::instance().clear();
        SG::SceneLibrary::instance().add(scene);
        const std::string stored = SceneTest::writtenScenes();
        SG::SceneLibrary::instance().clear();
        Live live;
        live.counted = (counts.scene ? counts.scene(*scene) : 0) + meshCounts(counts) - madeMeshes;
        scene = nullptr;
        root = nullptr;
        camera = nullptr;
        Libraries::clear();

        Core::MemoryTotal::reset();
        libraries.make();
        live.heldBefore = Core::MemoryTotal::getHeld();
        const std::uint64_t meshesBefore = meshCharges();
        live.heapBefore = liveHeapBytes();
        Core::Ref<SG::SceneResource> resource(new SG::SceneResource);
        std::istringstream in(stored);
        resource->read(in);

        live.resource = resource;
        live.charged = [meshesBefore] {
            const Core::Ref<SG::Scene> read = SG::SceneLibrary::instance().find("walk");
            return treeCharges(*read->getRoot()) + read->chargedBytes() + meshCharges() - meshesBefore;
        };
        live.own = walkedCharges;
        live.frame = [](Rend::Renderer& renderer, float t) {
            drawScene(*SG::SceneLibrary::instance().find("walk"), renderer, t);
        };
        return live;
    };
    return row;
}

// A node of the kind alone in the scene, made by the registry.
inline Row plainNode(const std::string& name)
{
    return sceneRow(name, Sizes::Nothing, Libraries{}, [name](SG::Node& root) {
        const Core::Ref<Core::Streamable> made = Core::CreatorRegistry::instance().createByName(name);
        Core::Ref<SG::Node> node(dynamic_cast<SG::Node*>(made.get()));
        node->setName("walked");
        root.addChild(node);
    });
}

// A drawn model "walked" over the library's dynamic mesh, with the
// controller of the kind, made by the registry and set up by `setUp` once
// it has its owner; what is walked is the controller's charge alone.
inline Row controllerRow(const std::string& name, Sizes sizes, int triangles,
                  std::function<void(SG::Controller&, SG::Model&)> setUp = {})
{
    Libraries libraries;
    libraries.meshTriangles = triangles;
    Row row = sceneRow(name, sizes, libraries, [name, setUp](SG::Node& root) {
        auto model = makeNode<SG::Model>("walked");
        model->setMesh(libraryMesh());
        const Core::Ref<Core::Streamable> made = Core::CreatorRegistry::instance().createByName(name);
        Core::Ref<SG::Controller> controller(dynamic_cast<SG::Controller*>(made.get()));
        model->addController(controller);
        if (setUp)
            setUp(*controller, *model);
        root.addChild(model);
    });
    const auto scene = row.make;
    row.make = [scene](const Counts& counts) {
        Live live = scene(counts);
        live.own = [] {
            const Core::Ref<SG::Scene> read = SG::SceneLibrary::instance().find("walk");
            const auto& model = dynamic_cast<const SG::Model&>(*read->getRoot()->find("walked"));
            return model.getControllers().front()->chargedBytes();
        };
        return live;
    };
    return row;
}

// A particle system whose emitter asks `records`, with a force.
inline Core::Ref<SG::Particles> addParticles(SG::Node& root, float records, const std::string& name = "walked")
{
    auto emitter = makeNode<SG::SphereEmitter>("emitter");
    emitter->getProps().spawnAccumulator = records;
    root.addChild(emitter);
    auto force = makeNode<SG::Force>("force");
    root.addChild(force);
    auto particles = makeNode<SG::Particles>(name);
    particles->setMaterial(material());
    particles->addEmitter(emitter);
    particles->addOperator(force);
    root.addChild(particles);
    return particles;
}

inline Row octreeRow(const std::string& name, int triangles, std::int32_t maxTriangles)
{
    Libraries libraries;
    libraries.meshTriangles = triangles;
    libraries.dynamicMesh = false;
    return sceneRow(name, Sizes::PastSlack, libraries, [maxTriangles](SG::Node& root) {
        auto octree = makeNode<SG::Octree>("walked");
        octree->build(libraryMesh(), maxTriangles, 1.0f, 3);
        root.addChild(octree);
    });
}

// The bytes of a mesh file of the library's mesh.
inline std::string meshFile(int triangles)
{
    std::ostringstream out;
    SG::MeshLibrary::writeMSH(*walkMesh(triangles, false), out);
    return out.str();
}

// The mesh resource of a mesh file, read from its stored form; the counts
// take the mesh the stored resource builds, as the writer's import does,
// before the read.
inline Row meshResourceRow()
{
    Row row{"MeshResource", Sizes::PastSlack, {}};
    row.make = [](const Counts& counts) {
        Core::Ref<SG::MeshResource> stored(new SG::MeshResource);
        stored->setName("walk.msh");
        const std::string file = meshFile(8192);
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[file.size()]);
        std::copy(file.begin(), file.end(), data.get());
        stored->setData(std::move(data), static_cast<std::uint32_t>(file.size()));
        const std::string bytes = TestSupport::streamed(stored);
        Live live;
        if (counts.mesh)
            live.counted = counts.mesh(*stored->build());
        MeshTest::clearMeshLibrary();
        stored = nullptr;

        Core::MemoryTotal::reset();
        live.heldBefore = Core::MemoryTotal::getHeld();
        live.heapBefore = liveHeapBytes();
        live.resource = TestSupport::readStreamed<SG::MeshResource>(bytes);
        live.charged = [] { return meshCharges(); };
        live.own = live.charged;
        live.frame = [](Rend::Renderer& renderer, float) {
            SG::drawMesh(renderer, *SG::MeshLibrary::instance().find("walk.msh"));
        };
        return live;
    };
    return row;
}

// A mesh's own record holds its name and flags: no geometry.
inline Row meshRow()
{
    Row row{"Mesh", Sizes::Nothing, {}};
    row.make = [](const Counts& counts) {
        Core::Ref<SG::Mesh> stored(new SG::Mesh);
        stored->setName("walk.record");
        const std::string bytes = TestSupport::streamed(stored);
        Live live;
        live.counted = counts.mesh ? counts.mesh(*stored) : 0;
        Core::MemoryTotal::reset();
        live.heapBefore = liveHeapBytes();
        SG::MeshLibrary::instance().add(TestSupport::readStreamed<SG::Mesh>(bytes));
        live.charged = [] { return meshCharges(); };
        live.own = live.charged;
        live.frame = [](Rend::Renderer&, float) {};
        return live;
    };
    return row;
}

// The scene effect over a scene, initialised and drawn as the track does;
// the counts take one of the same values, never initialised.
inline Row sceneEffectRow()
{
    Row row = sceneRow("SceneEffect", Sizes::Nothing, Libraries{}, [](SG::Node&) {});
    const auto scene = row.make;
    row.make = [scene](const Counts& counts) {
        Live live = scene(counts);
        // The writer sets a description's values without re-initialising.
        const auto made = [](bool quietly) {
            Core::Ref<EFX::SceneEffect> effect(new EFX::SceneEffect);
            effect->setName("walked");
            auto& shown = dynamic_cast<Core::StringVariable&>(*effect->find("Scene"));
            std::optional<Core::QuietChange> quiet;
            if (quietly)
                quiet.emplace(shown);
            shown.setValue("walk");
            return effect;
        };
        if (counts.node)
            live.counted += counts.node(*made(true));
        Core::Ref<EFX::SceneEffect> effect = made(false);
        effect->init();
        live.charged = [effect, charged = live.charged] { return charged() + effect->chargedBytes(); };
        live.own = [effect] { return effect->chargedBytes(); };
        live.frame = [effect](Rend::Renderer& renderer, float t) { effect->draw(renderer, t); };
        return live;
    };
    return row;
}

inline std::map<std::string, Row> rows()
{
    std::map<std::string, Row> all;
    const auto put = [&all](Row row) { all[row.name] = std::move(row); };
    // A large dynamic mesh, and a small static one for the nodes that draw
    // it many times a frame.
    Libraries mesh;
    mesh.meshTriangles = 16384;
    Libraries small;
    small.meshTriangles = 16;
    small.dynamicMesh = false;
    Libraries height;
    height.heightSide = 257;

    for (const char* name :
         {"Billboard", "Clone", "PerspectiveCamera", "OrthographicCamera", "DirectionalLight", "SpotLight",
          "PointLight", "ProjectiveLight", "Switch", "Group", "IKGoal", "IKJoint", "RadialForce", "ReflectionPlane",
          "ReflectionSphere", "Force", "ForceToVelocity", "VortexForce", "BubbleEmitter",
          "FireEmitter", "NewtonEmitter", "RainEmitter", "SmokeEmitter", "SphereEmitter", "BrownianEmitter",
          "SplineEmitter"})
        put(plainNode(name));
    for (const char* name :
         {"BendController", "Pole1DController", "Pole2DController", "Taper1DController", "Taper2DController",
          "TwistController", "SinWaveController", "VortexController", "SinNormalController", "WaveController",
          "FieldOfViewController", "TransformController", "PerlinController", "MeltController",
          "SplineMeshController", "ParticleEmitterController", "SplineOutlineController", "LightShaftController",
          "DrawableController", "LightController", "PointLightController"})
        put(controllerRow(name, Sizes::Nothing, 16));

    put(sceneRow("Array", Sizes::Nothing, small, [](SG::Node& root) {
        auto array = makeNode<SG::Array>("walked");
        array->setMesh(libraryMesh());
        array->setCountX(64);
        array->setCountY(64);
        root.addChild(array);
    }));
    // 16,384 weights and rest positions: 256 KiB.
    put(sceneRow("Bone", Sizes::PastSlack, Libraries{}, [](SG::Node& root) {
        auto bone = makeNode<SG::Bone>("walked");
        bone->resizeInfluences(16384);
        root.addChild(bone);
    }));
    put(sceneRow("Particles", Sizes::PastSlack, Libraries{}, [](SG::Node& root) { addParticles(root, 4000.0f); }));
    // The planes its steps test against are the mesh's, made as it is read:
    // a system's steps over it charge nothing.
    put(sceneRow("ReflectionMesh", Sizes::Nothing, mesh, [](SG::Node& root) {
        const auto particles = addParticles(root, 2000.0f, "particles");
        auto mirror = makeNode<SG::ReflectionMesh>("walked");
        mirror->setMesh(libraryMesh());
        root.addChild(mirror);
        particles->addOperator(mirror);
    }));
    put(sceneRow("Model", Sizes::PastSlack, mesh, [](SG::Node& root) {
        auto model = makeNode<SG::Model>("walked");
        model->setMesh(libraryMesh());
        root.addChild(model);
    }));
    put(sceneRow("Pipe", Sizes::PastSlack, Libraries{}, [](SG::Node& root) {
        auto pipe = makeNode<SG::Pipe>("walked");
        pipe->setMaterial(material());
        pipe->setSegments(64);
        pipe->setRate(100);
        pipe->setTimes(0.0f, 20.0f);
        NodeKinds::addLinearPath(*pipe, {-10, 0, 0}, {10, 0, 0});
        root.addChild(pipe);
    }));
    put(sceneRow("Ribbon", Sizes::PastSlack, Libraries{}, [](SG::Node& root) {
        auto ribbon = makeNode<SG::Ribbon>("walked");
        ribbon->setMaterial(material());
        ribbon->setSegments(8191);
        ribbon->setLength(1.0f);
        NodeKinds::addLinearPath(*ribbon, {-10, 0, 0}, {10, 0, 0});
        root.addChild(ribbon);
    }));
    put(sceneRow("SplineOutline", Sizes::PastSlack, mesh, [](SG::Node& root) {
        auto outline = makeNode<SG::SplineOutline>("walked");
        outline->setMesh(libraryMesh());
        outline->setMaterial(material());
        outline->setMorphFactor(1.5f);
        root.addChild(outline);
    }));
    put(sceneRow("LightShaft", Sizes::PastSlack, mesh, [](SG::Node& root) {
        auto shaft = makeNode<SG::LightShaft>("walked");
        shaft->setMesh(libraryMesh());
        shaft->setMaterial(material());
        root.addChild(shaft);
    }));
    put(sceneRow("SoftMesh", Sizes::PastSlack, mesh, [](SG::Node& root) {
        auto soft = makeNode<SG::SoftMesh>("walked");
        soft->setMesh(libraryMesh());
        root.addChild(soft);
    }));
    put(sceneRow("Terrain", Sizes::PastSlack, height, [](SG::Node& root) {
        auto terrain = makeNode<SG::Terrain>("walked");
        terrain->setShader(material());
        terrain->build(heightImage());
        root.addChild(terrain);
    }));
    put(sceneRow("ParticleMesh", Sizes::PastSlack, mesh, [](SG::Node& root) {
        auto sprites = makeNode<SG::ParticleMesh>("walked");
        sprites->setMesh(libraryMesh());
        sprites->setMaterial(material());
        root.addChild(sprites);
    }));
    put(sceneRow("SplineMesh", Sizes::PastSlack, small, [](SG::Node& root) {
        auto copies = makeNode<SG::SplineMesh>("walked");
        copies->setMesh(libraryMesh());
        copies->setCount(8192);
        copies->setDistance(0.001f);
        NodeKinds::addLinearPath(*copies, {-10, 0, 0}, {10, 0, 0});
        root.addChild(copies);
    }));
    put(sceneRow("IKController", Sizes::Some, Libraries{}, [](SG::Node& root) {
        auto arm = makeNode<SG::Group>("arm");
        auto joint = makeNode<SG::IKJoint>("joint");
        joint->setRotate(0, true);
        arm->addChild(joint);
        auto hand = makeNode<SG::Group>("hand", {1, 0, 0});
        arm->addChild(hand);
        auto goal = makeNode<SG::IKGoal>("goal", {0, 1, 0});
        goal->setEffector(hand);
        goal->setWeight(1.0f);
        root.addChild(arm);
        root.addChild(goal);
        auto chain = makeNode<SG::IKController>("walked");
        chain->addJoint(joint);
        chain->addGoal(goal);
        root.addChild(chain);
    }));
    put(sceneRow("CubeGrid", Sizes::PastSlack, Libraries{}, [](SG::Node& root) {
        auto grid = makeNode<SG::CubeGrid>("walked");
        grid->setShader(material());
        grid->setMode(0);
        grid->setResolution(32);
        grid->setSize(4.0f);
        root.addChild(grid);
    }));
    // The ball fills its grid's lattice within the room the grid reserved.
    put(sceneRow("MetaBall", Sizes::Nothing, Libraries{}, [](SG::Node& root) {
        auto grid = makeNode<SG::CubeGrid>("grid");
        grid->setShader(material());
        grid->setResolution(32);
        grid->setSize(4.0f);
        root.addChild(grid);
        auto ball = makeNode<SG::MetaBall>("walked");
        ball->setGridName("grid");
        root.addChild(ball);
    }));
    put(octreeRow("Octree", 16384, 1 << 20));
    put(octreeRow("OctreeLeafNode", 16384, 1 << 20));
    put(octreeRow("OctreeInternalNode", 4096, 16));

    // A skin bound to one bone over 16,385 vertices: the bone's weights and
    // the skin's influence lists, each some 256 KiB.
    put(sceneRow("SkinController", Sizes::PastSlack, mesh, [](SG::Node& root) {
        auto model = makeNode<SG::Model>("model");
        model->setMesh(libraryMesh());
        auto bone = makeNode<SG::Bone>("bone");
        bone->setRadius(-1.0f);
        root.addChild(bone);
        Core::Ref<SG::SkinController> skin(new SG::SkinController);
        model->addController(skin);
        skin->addBone(bone);
        skin->bind();
        model->setName("walked");
        root.addChild(model);
    }));
    put(controllerRow("MorphController", Sizes::PastSlack, 4096, [](SG::Controller& controller, SG::Model& model) {
        auto& morph = dynamic_cast<SG::MorphController&>(controller);
        morph.addTarget(model.getMesh());
        morph.addTarget(model.getMesh());
    }));
    // Each face's envelopes are objects of their own, charged nowhere: a
    // few faces.
    const auto faces = [](SG::Controller& controller, SG::Model&) {
        for (std::uint32_t face = 0; face < 64; ++face) {
            if (auto* bevel = dynamic_cast<SG::BevelController*>(&controller))
                bevel->addFace(face, NodeKinds::line(0, 0, 1, 1), NodeKinds::line(0, 1, 1, 1));
            else
                dynamic_cast<SG::ExtrudeController&>(controller).addFace(face, NodeKinds::line(0, 0, 1, 1));
        }
    };
    put(controllerRow("BevelController", Sizes::Some, 256, faces));
    put(controllerRow("ExtrudeController", Sizes::Some, 256, faces));
    put(controllerRow("VectorSlimeController", Sizes::PastSlack, 16384));
    put(controllerRow("LazyPointsController", Sizes::PastSlack, 16384));
    // The controller's patch size makes more patches than the terrain's
    // own: their room is reserved when linked.
    put(sceneRow("TerrainController", Sizes::PastSlack, height, [](SG::Node& root) {
        auto terrain = makeNode<SG::Terrain>("walked");
        terrain->setShader(material());
        terrain->setPatchSize(33);
        terrain->build(heightImage());
        Core::Ref<SG::TerrainController> controller(new SG::TerrainController);
        dynamic_cast<Core::Vector3Variable&>(*controller->find("Scale")).setValue(terrain->getScale());
        dynamic_cast<Core::EnumVariable&>(*controller->find("PatchSize")).selectByValue(9);
        terrain->addController(controller);
        root.addChild(terrain);
    }));

    // 16,384 camera switches: 384 KiB.
    put(sceneRow("Scene", Sizes::PastSlack, Libraries{}, [](SG::Node&) {}, 16384));
    put(sceneRow("ScenePPL", Sizes::PastSlack, Libraries{}, [](SG::Node&) {}, 16384, true));
    put(sceneRow("SceneResource", Sizes::PastSlack, Libraries{}, [](SG::Node& root) { addParticles(root, 4000.0f); },
                 16));
    put(meshRow());
    put(meshResourceRow());
    put(sceneEffectRow());
    return all;
}

// A row for every class the scene graph registers, in the registry's
// order: one added later has a row without `make`, which fails the walks
// until it has one.
inline std::vector<Row> walk()
{
    std::map<std::string, Row> table = rows();
    std::vector<Row> walked;
    for (const std::string& name : sceneGraphNames()) {
        const auto found = table.find(name);
        walked.push_back(found != table.end() ? found->second : Row{name, Sizes::Nothing, {}});
    }
    return walked;
}

}
