// The worst init and the worst frame a package can ask of each geometry
// effect, scene node and controller whose work grows with its variables or
// stored counts: every size at its cap, every product at its budget. Each
// case builds its subject once; "<name>/Init" times the build again, and
// "<name>/Frame" one frame's update and draw (glFinish included) in a hidden
// 256 x 256 window. All must stay under about 50 ms of CPU time, but for the
// drawing of the tentacle's overlapping smooth outlines, which llvmpipe
// makes dear whatever the joints (TentacleSolver is its budgeted part).
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/WorkBudgetBench
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// (one command line). CPU time is the benchmark thread's (not llvmpipe's
// rasteriser threads).

#include "BenchWindow.h"
#include "TestRenderer.h"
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
#include "img/Image.h"
#include "math/Envelope.h"
#include "math/Random.h"
#include "math/Vector2.h"
#include "math/VectorEnvelope.h"
#include "params/Variable.h"
#include "rend/Shader.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"
#include "sg/SceneDrawing.h"
#include "sg/controllers/IKChain.h"
#include "sg/controllers/TransformController.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Pipe.h"
#include "sg/nodes/Ribbon.h"
#include "sg/nodes/SplineMesh.h"
#include "sg/nodes/Terrain.h"
#include "sg/particles/ParticleEmitter.h"
#include "sg/particles/ParticleOperator.h"
#include "sg/particles/Particles.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWindowSide = 256;

void ensureContext()
{
    if (BenchWindow::ensureContext(kWindowSide, kWindowSide, BenchWindow::kDepth))
        glViewport(0, 0, kWindowSide, kWindowSide);
}

// A renderer whose frames last a sixtieth of a second, for what steps by
// the frame time.
class FrameRenderer : public GLTest::TestRenderer {
public:
    double getFrameTime() override { return 1.0 / 60.0; }
};

FrameRenderer& renderer()
{
    static FrameRenderer* s_renderer = [] {
        ensureContext();
        auto* r = new FrameRenderer;
        r->setSize(kWindowSide, kWindowSide);
        return r;
    }();
    return *s_renderer;
}

// "solid", a real 2 x 2 texture, and "picture", a texture over a picture of
// the largest size the bitmap explosion takes.
void ensureTextures()
{
    static const bool s_added = [] {
        ensureContext();
        Rend::TextureLibrary::instance()->add(
            Core::Ref<Rend::Texture>(new GLTest::SolidTexture("solid", {200, 150, 100, 255})));
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        image->allocate(256, static_cast<std::int32_t>(EFX::BitmapExplosionEffect::kMaxPixels / 256),
                        Img::PixelFormat::RGBA);
        image->setName("picture");
        Core::Ref<Rend::TextureImage> picture(new Rend::TextureImage);
        picture->setImage(image);
        Rend::TextureLibrary::instance()->add(picture);
        return true;
    }();
    (void)s_added;
}

template <class V, class T>
void set(Core::VariableMap& map, const char* name, const T& value)
{
    dynamic_cast<V&>(*map.find(name)).setValue(value);
}

void setInteger(Core::VariableMap& map, const char* name, std::int32_t value)
{
    set<Core::IntegerVariable>(map, name, value);
}

void setFloat(Core::VariableMap& map, const char* name, float value)
{
    set<Core::FloatVariable>(map, name, value);
}

void setString(Core::VariableMap& map, const char* name, const char* value)
{
    set<Core::StringVariable>(map, name, std::string(value));
}

void setMode(Core::VariableMap& map, const char* name, const char* item)
{
    dynamic_cast<Core::EnumVariable&>(*map.find(name)).selectByName(item);
}

// What one case times: the build again, and one frame.
struct Subject {
    std::function<void()> init;
    std::function<void(float)> frame;
    // What the budget left of the case's sizes (pieces, records, copies),
    // shown beside the times.
    std::function<double()> built = [] { return 0.0; };
};

// An effect's init, and its animate and draw at t; `built` counts what
// init made of it.
template <class E, class Count>
Subject effectSubject(const Core::Ref<E>& effect, Count built)
{
    return Subject{[effect] { effect->init(); },
                   [effect](float t) {
                       effect->animate(t);
                       effect->draw(renderer(), t);
                   },
                   [effect, built] { return static_cast<double>(built(*effect)); }};
}

template <class E>
Core::Ref<E> makeEffect(float start, float end)
{
    ensureTextures();
    Core::Ref<E> effect(new E);
    effect->setTimeRange(EFX::TimeRange(start, end));
    return effect;
}

Subject knives()
{
    auto effect = makeEffect<EFX::KnifeExplosionEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Knives", 1 << 30);
    setString(*effect, "Texture", "solid");
    setFloat(*effect, "Explode", 0.5f);
    return effectSubject(effect, [](const EFX::KnifeExplosionEffect& e) { return e.getPieces().size(); });
}

Core::Ref<EFX::TentacleEffect> longTentacle()
{
    auto effect = makeEffect<EFX::TentacleEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Num. Joints", 1 << 30);
    setInteger(*effect, "Num. Iterations", 1 << 30);
    // Wide limits and large steps: every turn is carried down the chain.
    setFloat(*effect, "Min. Angle", -1e6f);
    setFloat(*effect, "Max. Angle", 1e6f);
    setFloat(*effect, "Max. Change", 0.5f);
    set<Core::Vector2Variable>(*effect, "Effector", Math::Vector2(600.0f, 40.0f));
    setString(*effect, "Texture", "solid");
    return effect;
}

// Joints moved: joints x the iterations a frame runs.
std::size_t jointTurns(const EFX::TentacleEffect& e)
{
    return e.getJoints().size() * static_cast<std::size_t>(EFX::TentacleEffect::frameIterations(
                                      EFX::TentacleEffect::kMaxIterations, e.getJoints().size()));
}

Subject tentacle()
{
    return effectSubject(longTentacle(), jointTurns);
}

// The solver alone: on llvmpipe the chain's smooth outlines, drawn one by
// one over each other, cost more than the budgeted solving does.
Subject tentacleSolver()
{
    const auto effect = longTentacle();
    Subject subject = effectSubject(effect, jointTurns);
    subject.frame = [effect](float t) { effect->animate(t); };
    return subject;
}

Subject diffusion()
{
    auto effect = makeEffect<EFX::DiffusionEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Resolution", 1 << 30);
    setMode(*effect, "Type", "wobbly sinus");
    setString(*effect, "Texture", "solid");
    return effectSubject(effect, [](const EFX::DiffusionEffect& e) { return e.getResolution() * e.getResolution(); });
}

Subject blocks()
{
    auto effect = makeEffect<EFX::BlocksEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Rows", 1 << 30);
    setInteger(*effect, "Cols", 1 << 30);
    setFloat(*effect, "Closure", 0.5f);
    setString(*effect, "Texture", "solid");
    return effectSubject(effect, [](const EFX::BlocksEffect& e) { return e.getBlocks().size(); });
}

std::size_t elements(const EFX::CreationRaysEffect& e) { return e.getRays().size(); }
std::size_t elements(const EFX::CreationQuadsEffect& e) { return e.getQuads().size(); }

// Elements all alive at once over a long range.
template <class E>
Subject creation()
{
    auto effect = makeEffect<E>(0.0f, 1e6f);
    setMode(*effect, "DrawMode", "screen");
    setFloat(*effect, "Duration", 1e7f);
    setFloat(*effect, "Frequency", 1e6f);
    setString(*effect, "Texture", "solid");
    return effectSubject(effect, [](const E& e) { return elements(e); });
}

// Deformations of `radius` over the largest grid, all active at once.
Subject deformer(float radius)
{
    auto effect = makeEffect<EFX::DeformerEffect>(0.0f, 1e6f);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Rows", 1 << 30);
    setInteger(*effect, "Cols", 1 << 30);
    setMode(*effect, "Operator", "twirl");
    setFloat(*effect, "Radius", radius);
    setFloat(*effect, "Duration", 1e7f);
    setFloat(*effect, "Segments", 1e6f);
    setString(*effect, "Texture", "solid");
    return effectSubject(effect, [](const EFX::DeformerEffect& e) {
        std::size_t offsets = 0;
        for (const auto& deformation : e.getDeformations())
            offsets += deformation.offsets.size();
        return offsets;
    });
}

// Large ones, up to the offsets' budget, and the most of the smallest.
Subject largeDeformations() { return deformer(0.05f); }
Subject manyDeformations() { return deformer(0.0001f); }

Subject distort()
{
    auto effect = makeEffect<EFX::DistortEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Rows", 1 << 30);
    setInteger(*effect, "Cols", 1 << 30);
    setFloat(*effect, "Frequency", 1e6f);
    setFloat(*effect, "Distort", 0.01f);
    setString(*effect, "Texture", "solid");
    return effectSubject(effect, [](const EFX::DistortEffect& e) { return e.getPositions().size(); });
}

Subject tunnel()
{
    auto effect = makeEffect<EFX::TunnelEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Rows", 1 << 30);
    setInteger(*effect, "Cols", 1 << 30);
    setString(*effect, "Texture", "solid");
    return effectSubject(effect, [](const EFX::TunnelEffect& e) { return e.getVertices().size(); });
}

Subject bitmapExplosion()
{
    auto effect = makeEffect<EFX::BitmapExplosionEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setString(*effect, "Particle", "solid");
    setString(*effect, "Texture", "picture");
    setFloat(*effect, "Explode", 0.5f);
    return effectSubject(effect, [](const EFX::BitmapExplosionEffect& e) { return e.getParticles().size(); });
}

Subject splineBrush()
{
    auto effect = makeEffect<EFX::SplineBrushEffect>(0.0f, 1e6f);
    setFloat(*effect, "Segments", 1e6f);
    setFloat(*effect, "BrushSize", 0.5f);
    setString(*effect, "Brush", "solid");
    setString(*effect, "Texture", "solid");
    return effectSubject(effect, [](const EFX::SplineBrushEffect&) { return EFX::SplineBrushEffect::stampCount(0.0f, 9e5f, 1e6f); });
}


// Scene nodes are drawn as the scene draws them: inside their world matrix,
// seen by an orthographic camera 16 units across.
Core::Ref<SG::OrthographicCamera> camera()
{
    static Core::Ref<SG::OrthographicCamera> s_camera = [] {
        Core::Ref<SG::OrthographicCamera> c(new SG::OrthographicCamera);
        c->setWidth(16);
        c->setHeight(16);
        c->setPosition(Math::Vector3(0, 0, 10));
        c->updateTransform();
        return c;
    }();
    return s_camera;
}

void drawNode(SG::Node& node)
{
    FrameRenderer& r = renderer();
    r.setCamera(camera().get());
    r.pushTransform(node.getWorldMatrix());
    node.render(r);
    r.popTransform();
}

Core::Ref<Rend::Shader> material()
{
    static Core::Ref<Rend::Shader> s_material(new Rend::Shader("bench"));
    return s_material;
}

// A node's update at t (its controllers, pre- and post-update), then its
// drawing.
Subject nodeSubject(const Core::Ref<SG::Node>& node, std::function<double()> built)
{
    return Subject{[] {}, [node](float t) {
                       node->update(t);
                       drawNode(*node);
                   },
                   std::move(built)};
}

Core::Ref<Math::Envelope> line(float t0, float v0, float t1, float v1)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::createLinear(v0, t0));
    envelope->insertKey(Math::EnvelopeKey::createLinear(v1, t1));
    return envelope;
}

// A "Transform" controller whose "Position" runs along a slanted line.
void addPath(SG::Node& node)
{
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Core::Ref<Core::Vector3Variable> position(new Core::Vector3Variable);
    position->setEnvelope(Core::Ref<Math::Vector3Envelope>(
        new Math::Vector3Envelope(line(0, -4, 100, 4), line(0, -3, 100, 3), line(0, 0, 100, 1))));
    controller->add("Position", position, "position");
    node.addController(controller);
}

// A grid of `side` x `side` quads in the z = 0 plane, 2 units across.
Core::Ref<SG::Mesh> sheet(int side)
{
    std::vector<SG::Vertex> vertices;
    std::vector<SG::Triangle> triangles;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            SG::Vertex v;
            v.position.set(2.0f * x / side - 1.0f, 2.0f * y / side - 1.0f, 0.0f);
            v.normal.set(0, 0, 1);
            vertices.push_back(v);
        }
    const auto at = [side](int x, int y) { return static_cast<std::uint32_t>(y * (side + 1) + x); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            SG::Triangle a, b;
            a.v = {at(x, y), at(x + 1, y), at(x + 1, y + 1)};
            b.v = {at(x, y), at(x + 1, y + 1), at(x, y + 1)};
            a.material = material();
            b.material = material();
            triangles.push_back(a);
            triangles.push_back(b);
        }
    Core::Ref<SG::Mesh> mesh(new SG::Mesh(vertices, triangles));
    mesh->computePlanes();
    mesh->buildGroups();
    mesh->computeBounds();
    return mesh;
}

// Every joint free on all six axes, every goal pulling a node that no joint
// moves: the predicted errors never fall, so every step is kept and
// refreshes the chain, every frame.
Subject ikChain(std::size_t joints, std::size_t goals)
{
    Core::Ref<SG::Group> root(new SG::Group);
    Core::Ref<SG::IKController> solver(new SG::IKController);
    root->addChild(solver);
    std::vector<Core::Ref<SG::Group>> links;
    for (std::size_t i = 0; i < joints; ++i) {
        Core::Ref<SG::Group> link(new SG::Group);
        link->setPosition(Math::Vector3(0.01f * static_cast<float>(i), 0, 0));
        root->addChild(link);
        Core::Ref<SG::IKJoint> joint(new SG::IKJoint);
        for (int k = 0; k < 3; ++k) {
            joint->setTranslate(k, true);
            joint->setRotate(k, true);
        }
        // Limits that never stop a step: every step is kept, every frame.
        joint->setTranslateLow(Math::Vector3(-1e30f, -1e30f, -1e30f));
        joint->setTranslateHigh(Math::Vector3(1e30f, 1e30f, 1e30f));
        joint->setTranslateDamping(Math::Vector3(0.5f, 0.5f, 0.5f));
        joint->setRotateLow(Math::Vector3(-3, -3, -3));
        joint->setRotateHigh(Math::Vector3(3, 3, 3));
        joint->setRotateDamping(Math::Vector3(0.5f, 0.5f, 0.5f));
        link->addChild(joint);
        solver->addJoint(joint);
        links.push_back(link);
    }
    Core::Ref<SG::Group> bystander(new SG::Group);
    root->addChild(bystander);
    for (std::size_t i = 0; i < goals; ++i) {
        Core::Ref<SG::IKGoal> goal(new SG::IKGoal);
        const float a = 0.1f * static_cast<float>(i);
        goal->setPosition(Math::Vector3(3.0f * std::cos(a), 3.0f * std::sin(a), 0.5f));
        goal->setEffector(bystander);
        goal->setWeight(1.0f);
        root->addChild(goal);
        solver->addGoal(goal);
    }
    root->update(0.0f);
    return nodeSubject(root, [solver] { return solver->framePasses(); });
}

// The longest chains that still run a pass, with the most goals and with
// one; a shorter chain runs many passes.
Subject ikCaps() { return ikChain(128, SG::IKController::kMaxGoals); }
Subject ikGoals() { return ikChain(16, SG::IKController::kMaxGoals); }
Subject ikJoints() { return ikChain(128, 1); }

// Records that never die, from an emitter that always owes more, under
// the operators given.
Subject particleSystem(std::vector<Core::Ref<SG::ParticleOperator>> operators)
{
    Core::Ref<SG::Group> root(new SG::Group);
    Core::Ref<SG::SmokeEmitter> emitter(new SG::SmokeEmitter);
    SG::ParticleEmitterProps& props = emitter->getProps();
    props.spawnAccumulator = 1e30f;
    props.lifetimeBase = 1e9f;
    props.energyDecay = 0.0f;
    props.sizeRate = 0.0f;
    props.sizeBase = 0.01f;
    props.spread = 1.0f;
    props.windDirection.set(0.1f, 0.2f, 0.0f);
    Core::Ref<SG::Particles> particles(new SG::Particles);
    particles->setMaterial(material());
    particles->addEmitter(emitter);
    for (const auto& op : operators) {
        root->addChild(op);
        particles->addOperator(op);
    }
    root->addChild(emitter);
    root->addChild(particles);
    // Filled to the limit before the timing starts.
    for (int i = 0; i < 64; ++i)
        root->update(0.0f);
    return Subject{[] {}, [root, particles](float t) {
                       root->update(t);
                       drawNode(*particles);
                   },
                   [particles] { return static_cast<double>(particles->getParticles().size()); }};
}

Subject particles()
{
    return particleSystem({Core::Ref<SG::ParticleOperator>(new SG::ForceToVelocity)});
}

// As many swirls as the budget lets act on every record.
Subject particleOperators()
{
    std::vector<Core::Ref<SG::ParticleOperator>> operators;
    for (int i = 0; i < 256; ++i) {
        Core::Ref<SG::VortexForce> vortex(new SG::VortexForce);
        vortex->setRadius(100.0f);
        vortex->setStrength(0.1f);
        vortex->setExponent(1.5f);
        operators.push_back(vortex);
    }
    return particleSystem(operators);
}

// A reflecting mesh of many triangles that no record reaches.
Subject particleReflection()
{
    Core::Ref<SG::ReflectionMesh> reflection(new SG::ReflectionMesh);
    Core::Ref<SG::Mesh> mesh = sheet(128);
    reflection->setMesh(mesh);
    reflection->setPosition(Math::Vector3(0, 0, 50));
    return particleSystem({reflection});
}

// A full grid of the largest resolution, and balls that each cover it.
Subject cubeGrid(std::int32_t mode)
{
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setMode(mode);
    grid->setResolution(SG::CubeGrid::kMaxResolution);
    grid->setSize(2.0f);
    grid->setDecay(0.5f);
    grid->setIsoLevel(1.0f);
    grid->setShader(material());
    return Subject{[grid] { grid->setResolution(SG::CubeGrid::kMaxResolution); },
                   [grid](float) {
                       grid->preUpdate(0.0f);
                       for (int b = 0; b < 64; ++b) {
                           const float a = 0.7f * static_cast<float>(b);
                           grid->addBall(Math::Vector3(0.6f * std::cos(a), 0.5f * std::sin(a), 0.3f * std::sin(2.0f * a)),
                                         2.0f, 3.0f);
                       }
                       drawNode(*grid);
                   },
                   [grid] { return static_cast<double>(grid->getVertexCount()); }};
}

Subject metaballs() { return cubeGrid(0); }
Subject metaCubes() { return cubeGrid(1); }

// The widest height image, rough; the camera moves every frame.
Subject terrain()
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    const std::int32_t side = SG::Terrain::kMaxGridSize;
    image->allocate(side, side, Img::PixelFormat::Luminance);
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x)
            image->setPixel(x, y, static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFF));
    Core::Ref<SG::Terrain> node(new SG::Terrain);
    node->setShader(material());
    node->setPatchSize(17);
    node->setScale(Math::Vector3(0.005f, 0.01f, 0.005f));
    node->setMovementDelta(0.0f);
    node->setRotation(Math::Vector3(0.0f, 1.5707964f, 0.0f));
    node->build(image);
    node->updateTransform();
    auto step = std::make_shared<float>(0.0f);
    return Subject{[node, image] { node->build(image); },
                   [node, step](float) {
                       *step = *step == 0.0f ? 0.01f : 0.0f;
                       camera()->setPosition(Math::Vector3(*step, 0, 10));
                       camera()->updateTransform();
                       drawNode(*node);
                   },
                   [node] { return static_cast<double>(node->getVertices().size()); }};
}

// Growing to its largest size: every frame rebuilds all rings.
Subject pipe()
{
    Core::Ref<SG::Pipe> node(new SG::Pipe);
    node->setMaterial(material());
    node->setTimes(0.0f, 100.0f);
    node->setSegments(64);
    node->setRate(static_cast<std::int32_t>(std::min(SG::Pipe::kMaxVertices, SG::Pipe::kMaxIndices / 6) / 64 / 100) - 1);
    addPath(*node);
    return nodeSubject(node, [node] { return node->getVertexCount(); });
}

Subject ribbon()
{
    Core::Ref<SG::Ribbon> node(new SG::Ribbon);
    node->setMaterial(material());
    node->setSegments(static_cast<std::int32_t>(SG::Ribbon::kMaxSamples) - 1);
    node->setLength(1.0f);
    node->setWidth(0.1f);
    addPath(*node);
    return nodeSubject(node, [node] { return static_cast<double>(node->getPositions().size() / 2); });
}

Subject splineMesh()
{
    Core::Ref<SG::SplineMesh> node(new SG::SplineMesh);
    node->setMesh(sheet(1));
    node->setCount(SG::SplineMesh::kMaxCount);
    node->setDistance(0.001f);
    node->setRange(0.0f, 100.0f);
    addPath(*node);
    return nodeSubject(node, [node] { return static_cast<double>(node->getFrames().size()); });
}

Subject array(int side)
{
    Core::Ref<SG::Array> node(new SG::Array);
    node->setMesh(sheet(side));
    node->setCountX(1024);
    node->setCountY(1024);
    node->setCountZ(1);
    node->setSpacing(Math::Vector3(0.01f, 0.01f, 0.01f));
    return nodeSubject(node, [node] {
        return static_cast<double>(std::min<std::size_t>(std::size_t(1) << 20,
                                                         SG::kMaxCopyWork / SG::meshDrawWork(*node->getMesh())));
    });
}

Subject smallCopies() { return array(1); }
Subject largeCopies() { return array(64); }

struct Case {
    const char* name;
    Subject (*make)();
    // When the frame is timed: late in the range, so that everything that
    // comes with time has come.
    float t;
    // Whether it builds anything before its frames.
    bool builds = true;
};

const Case kCases[] = {
    {"KnifeExplosion", knives, 1.0f},
    // At the start of its range the chain is laid out again every frame:
    // every frame is the first, in which every turn is carried.
    {"Tentacle", tentacle, 0.0f},
    {"TentacleSolver", tentacleSolver, 0.0f},
    {"Diffusion", diffusion, 1.0f},
    {"Blocks", blocks, 1.0f},
    {"CreationRays", creation<EFX::CreationRaysEffect>, 9e5f},
    {"CreationQuads", creation<EFX::CreationQuadsEffect>, 9e5f},
    {"Deformer", largeDeformations, 9e5f},
    {"ManyDeformations", manyDeformations, 9e5f},
    {"Distort", distort, 1.0f},
    {"Tunnel", tunnel, 1.0f},
    {"BitmapExplosion", bitmapExplosion, 1.0f},
    {"SplineBrush", splineBrush, 9e5f},
    {"IKChain", ikCaps, 1.0f, false},
    {"IKGoals", ikGoals, 1.0f, false},
    {"IKJoints", ikJoints, 1.0f, false},
    {"Particles", particles, 1.0f, false},
    {"ParticleOperators", particleOperators, 1.0f, false},
    {"ParticleReflection", particleReflection, 1.0f, false},
    {"Metaballs", metaballs, 1.0f},
    {"MetaCubes", metaCubes, 1.0f},
    {"Terrain", terrain, 1.0f},
    {"Pipe", pipe, 99.9f, false},
    {"Ribbon", ribbon, 1.0f, false},
    {"SplineMesh", splineMesh, 1.0f, false},
    {"Array", smallCopies, 1.0f, false},
    {"ArrayOfLargeMeshes", largeCopies, 1.0f, false},
};

// One case's subject at a time: the particle nodes of one would take the
// records of the next.
Subject& subject(const Case& c)
{
    static const Case* s_case = nullptr;
    static std::unique_ptr<Subject> s_subject;
    if (s_case != &c) {
        s_subject.reset();
        s_subject = std::make_unique<Subject>(c.make());
        s_case = &c;
    }
    return *s_subject;
}

void timeInit(benchmark::State& state, const Case* c)
{
    Subject& s = subject(*c);
    for (auto _ : state)
        s.init();
    state.counters["built"] = s.built();
}

void timeFrame(benchmark::State& state, const Case* c)
{
    Subject& s = subject(*c);
    // The first frame makes buffers and settles what carries over.
    s.frame(c->t);
    glFinish();
    for (auto _ : state) {
        s.frame(c->t);
        glFinish();
    }
    state.counters["built"] = s.built();
}

const bool s_registered = [] {
    for (const Case& c : kCases) {
        if (c.builds)
            benchmark::RegisterBenchmark((std::string(c.name) + "/Init").c_str(), timeInit, &c)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(c.name) + "/Frame").c_str(), timeFrame, &c)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}
