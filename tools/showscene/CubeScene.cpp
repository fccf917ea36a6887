#include "showscene/CubeScene.h"

#include "core/Ref.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "params/Variable.h"
#include "rend/Shader.h"
#include "sg/controllers/TransformController.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Model.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/Particles.h"
#include "sg/scene/Scene.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace ShowScene {

namespace {

// The camera above the front, looking down at a point over the cube's top,
// so that the sparks above it are in view too: a positive pitch looks down.
const Math::Vector3 kCameraPosition(0.0f, 2.4f, 8.0f);
constexpr float kLookAtHeight = 1.2f;
const float kCameraPitch = std::atan2(kCameraPosition.y - kLookAtHeight, kCameraPosition.z);
// The light's z axis, which points towards it: up and to the front,
// (0, 0.6, 0.8), so the top is lit less than the front.
const float kLightPitch = -std::asin(0.6f);
// The cube turns about the middle of its front face (at z = -1 in the
// object's LightWave axes, +1 in the player's), so that the face stays
// where the camera sees it while the rest of the cube swings.
const Math::Vector3 kPivot(0.0f, 0.0f, 1.0f);
constexpr float kTurn = 0.5f;
const Math::Vector3 kSparksCentre(0.0f, 2.7f, 0.0f);

template <class T>
Core::Ref<T> node(const std::string& name, const Math::Vector3& position = Math::Vector3(0, 0, 0))
{
    Core::Ref<T> made(new T);
    made->setName(name);
    made->setPosition(position);
    return made;
}

Core::Ref<Math::Envelope> linear(float from, float to)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::createLinear(from, kTurnStart));
    envelope->insertKey(Math::EnvelopeKey::createLinear(to, kTurnEnd));
    return envelope;
}

Core::Ref<SG::Mesh> importMesh(const std::string& object)
{
    SG::MeshResource resource;
    resource.setName(kMeshName);
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[object.size()]);
    std::memcpy(bytes.get(), object.data(), object.size());
    resource.setData(std::move(bytes), static_cast<std::uint32_t>(object.size()));
    std::string problem;
    const Core::Ref<SG::Mesh> mesh = resource.build(&problem);
    if (!mesh)
        throw std::runtime_error("the cube makes no mesh: " + problem);
    return mesh;
}

// Heading from -kTurn to kTurn over the segment, about the front face.
Core::Ref<SG::Model> turningCube(const Core::Ref<SG::Mesh>& mesh)
{
    const auto cube = node<SG::Model>("cube");
    cube->setMesh(mesh);
    Core::Ref<SG::TransformController> turn(new SG::TransformController);
    // The controller sets every field of the transform each frame.
    dynamic_cast<Core::Vector3Variable&>(*turn->find("PivotPoint")).setValue(kPivot);
    dynamic_cast<Core::Vector3Variable&>(*turn->find("Rotation"))
        .setEnvelope(Core::Ref<Math::Vector3Envelope>(
            new Math::Vector3Envelope(linear(-kTurn, kTurn), linear(0.0f, 0.0f), linear(0.0f, 0.0f))));
    cube->addController(turn);
    return cube;
}

// Sparks thrown out of a small ball, fading and shrinking, none older than
// a second nor faster than 0.975 a second: however the frames fall, no spark
// strays more than 1.1 from the centre. The stored accumulator gives the
// first frame its sparks at once.
Core::Ref<SG::SphereEmitter> sparkEmitter()
{
    const auto emitter = node<SG::SphereEmitter>("spark emitter", kSparksCentre);
    SG::ParticleEmitterProps& props = emitter->getProps();
    props.spawnRate = 150.0f;
    props.spawnAccumulator = 60.0f;
    props.flags = SG::EMITTER_RESPAWN;
    props.lifetimeBase = 0.9f;
    props.lifetimeVariance = 0.1f;
    props.speedBase = 0.6f;
    props.speedVariance = 0.25f;
    props.sizeBase = 0.06f;
    props.energyDecay = 0.9f;
    props.sizeRate = -0.04f;
    props.colour = Math::Vector4(0.3f, 1.0f, 1.0f, 1.0f);
    return emitter;
}

}

std::string cubeScenes(const std::string& object)
{
    const Core::Ref<SG::Mesh> mesh = importMesh(object);

    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName(kSceneName);
    const auto root = node<SG::Group>("root");
    const auto camera = node<SG::PerspectiveCamera>("camera", kCameraPosition);
    camera->setRotation(Math::Vector3(0.0f, kCameraPitch, 0.0f));
    camera->setFieldOfView(45.0f);
    const auto light = node<SG::DirectionalLight>("light");
    light->setRotation(Math::Vector3(0.0f, kLightPitch, 0.0f));
    light->setDiffuse(Math::Vector4(1, 1, 1, 1));
    const Core::Ref<SG::SphereEmitter> emitter = sparkEmitter();
    const auto sparks = node<SG::Particles>("sparks");
    sparks->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader(kSparkMaterial)));
    // Sparks glow in their own colour, whatever the light.
    sparks->setLit(false);
    sparks->addEmitter(emitter);

    root->addChild(camera);
    root->addChild(light);
    root->addChild(turningCube(mesh));
    // Before the sparks: an emitter owes its spawns before they are made.
    root->addChild(emitter);
    root->addChild(sparks);
    scene->setRoot(root);
    scene->addCamera(0.0f, camera);

    SG::SceneLibrary::instance().add(scene);
    std::ostringstream contents;
    SG::SceneResource().writeContents(contents);
    SG::SceneLibrary::instance().clear();
    SG::MeshLibrary::instance().remove(mesh);
    return contents.str();
}

}
