// Our own work for each geometry effect, scene node and controller whose
// work grows with its variables or stored counts, in two tables. "Cap/"
// cases are the worst init and frame a package can ask: every size at its
// cap (the kMax... names, so they follow the budgets), every product at its
// budget, and each case says why it is the worst. "Ordinary/" cases are the
// sizes a show of the era uses and every effect's and node's defaults, which
// a budget must leave whole. Each case builds its subject once;
// "<name>/Init" times the build again, and "<name>/Frame" one frame's update
// and draw (glFinish included) in a hidden 256 x 256 window. Targets: every
// cap case under 50 ms of CPU an init or a frame, every ordinary frame under
// 16 ms. Run under Mesa's no-op driver, so that the GL front end runs and
// nothing is rasterised (the card's work is not ours):
//   GALLIUM_NOOP=1 LP_NUM_THREADS=0 SDL_AUDIODRIVER=dummy
//       xvfb-run -a -s "-screen 0 1024x768x24 -noreset" build/release/bench/WorkBudgetBench
//       --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// (one command line; --benchmark_filter=Cap/ or =Ordinary/ for one table).
// "built" is what the budget left of the case's sizes.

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
#include "sg/controllers/SkinController.h"
#include "sg/controllers/TransformController.h"
#include "sg/mesh/Mesh.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Bone.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/CubeGrid.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Model.h"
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

void addPicture(const char* name, std::int32_t width, std::int32_t height)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->allocate(width, height, Img::PixelFormat::RGBA);
    image->setName(name);
    Core::Ref<Rend::TextureImage> picture(new Rend::TextureImage);
    picture->setImage(image);
    Rend::TextureLibrary::instance()->add(picture);
}

// "solid", a real 2 x 2 texture; "picture", a texture over a picture of the
// most pixels the bitmap explosion takes whole; "picture256", an ordinary
// 256 x 256 one.
void ensureTextures()
{
    static const bool s_added = [] {
        ensureContext();
        Rend::TextureLibrary::instance()->add(
            Core::Ref<Rend::Texture>(new GLTest::SolidTexture("solid", {200, 150, 100, 255})));
        addPicture("picture", 256, static_cast<std::int32_t>(EFX::BitmapExplosionEffect::kMaxPixels / 256));
        addPicture("picture256", 256, 256);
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

// Deformations of `radius` over a grid of `side` cells (the largest past
// the cap), `segments` a second over the range.
Subject deformer(float radius, std::int32_t side = 1 << 30, float end = 1e6f, float duration = 1e7f,
                 float segments = 1e6f)
{
    auto effect = makeEffect<EFX::DeformerEffect>(0.0f, end);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Rows", side);
    setInteger(*effect, "Cols", side);
    setMode(*effect, "Operator", "twirl");
    setFloat(*effect, "Radius", radius);
    setFloat(*effect, "Duration", duration);
    setFloat(*effect, "Segments", segments);
    setString(*effect, "Texture", "solid");
    // Points deformed by the deformations laid out (their offsets are made
    // when a frame first needs them).
    return effectSubject(effect, [](const EFX::DeformerEffect& e) {
        std::int64_t points = 0;
        for (const auto& deformation : e.getDeformations())
            points += deformation.points();
        return points;
    });
}

// Large ones, up to the offsets' budget, and the most of the smallest, all
// active at once.
Subject largeDeformations() { return deformer(0.05f); }
Subject manyDeformations() { return deformer(0.0001f); }
// 129 x 129 cells, 10 segments a second over 10 s, each lasting a second.
Subject ordinaryDeformer() { return deformer(0.05f, 129, 10.0f, 1.0f, 10.0f); }
// The same, its first frame after a seek: every active deformation makes
// its offsets in that frame.
Subject ordinaryDeformerSeek()
{
    Subject subject = ordinaryDeformer();
    subject.frame = [init = subject.init, frame = subject.frame](float t) {
        init();
        frame(t);
    };
    return subject;
}

Subject distort()
{
    auto effect = makeEffect<EFX::DistortEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setInteger(*effect, "Rows", 1 << 30);
    setInteger(*effect, "Cols", 1 << 30);
    setFloat(*effect, "Frequency", 1e6f);
    setFloat(*effect, "Distort", 0.01f);
    setString(*effect, "Texture", "solid");
    Subject subject = effectSubject(effect, [](const EFX::DistortEffect& e) { return e.getPositions().size(); });
    // Shaking every frame: each frame is a period after the one before.
    auto odd = std::make_shared<bool>(false);
    subject.frame = [effect, odd](float t) {
        *odd = !*odd;
        const float at = *odd ? t + 1.0f : t;
        effect->animate(at);
        effect->draw(renderer(), at);
    };
    return subject;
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

Subject bitmapExplosion(const char* picture)
{
    auto effect = makeEffect<EFX::BitmapExplosionEffect>(0.0f, 10.0f);
    setMode(*effect, "DrawMode", "screen");
    setString(*effect, "Particle", "solid");
    setString(*effect, "Texture", picture);
    setFloat(*effect, "Explode", 0.5f);
    return effectSubject(effect, [](const EFX::BitmapExplosionEffect& e) { return e.getParticles().size(); });
}

// The most stamps, each at a time on a path of a key every stamp: every
// stamp looks its key up among many.
Subject splineBrush()
{
    auto effect = makeEffect<EFX::SplineBrushEffect>(0.0f, 1e6f);
    setFloat(*effect, "Segments", 1e6f);
    setFloat(*effect, "BrushSize", 0.5f);
    setString(*effect, "Brush", "solid");
    setString(*effect, "Texture", "solid");
    Core::Ref<Math::Envelope> x(new Math::Envelope), y(new Math::Envelope);
    for (std::int64_t k = 0; k < EFX::SplineBrushEffect::kMaxStamps; ++k) {
        const float t = 9e5f * static_cast<float>(k) / static_cast<float>(EFX::SplineBrushEffect::kMaxStamps);
        x->insertKey(Math::EnvelopeKey::createLinear(static_cast<float>(k % 640), t));
        y->insertKey(Math::EnvelopeKey::createLinear(static_cast<float>(k % 480), t));
    }
    dynamic_cast<Core::Vector2Variable&>(*effect->find("Position"))
        .setEnvelope(Core::Ref<Math::Vector2Envelope>(new Math::Vector2Envelope(x, y)));
    return effectSubject(effect, [](const EFX::SplineBrushEffect&) { return EFX::SplineBrushEffect::stampCount(0.0f, 9e5f, 1e6f); });
}

// 100 stamps a second over 10 s along a path of a key a second.
Subject ordinarySplineBrush()
{
    auto effect = makeEffect<EFX::SplineBrushEffect>(0.0f, 10.0f);
    setFloat(*effect, "Segments", 100.0f);
    setFloat(*effect, "BrushSize", 0.05f);
    setString(*effect, "Brush", "solid");
    setString(*effect, "Texture", "solid");
    Core::Ref<Math::Envelope> x(new Math::Envelope), y(new Math::Envelope);
    for (int k = 0; k <= 10; ++k) {
        x->insertKey(Math::EnvelopeKey::createLinear(static_cast<float>(64 * k), static_cast<float>(k)));
        y->insertKey(Math::EnvelopeKey::createLinear(static_cast<float>(k % 2 == 0 ? 100 : 380), static_cast<float>(k)));
    }
    dynamic_cast<Core::Vector2Variable&>(*effect->find("Position"))
        .setEnvelope(Core::Ref<Math::Vector2Envelope>(new Math::Vector2Envelope(x, y)));
    return effectSubject(effect, [](const EFX::SplineBrushEffect&) { return EFX::SplineBrushEffect::stampCount(0.0f, 9.5f, 100.0f); });
}

// An effect as a package leaves it by default, but for its pictures.
template <class E>
Subject defaults()
{
    auto effect = makeEffect<E>(0.0f, 10.0f);
    for (const char* name : {"Texture", "Particle", "Brush"})
        if (effect->find(name))
            setString(*effect, name, "solid");
    return effectSubject(effect, [](const E&) { return 0; });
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

// A grid of `side` x `rows` quads (2 side rows triangles) in the z = 0
// plane, 2 units across.
Core::Ref<SG::Mesh> sheet(int side, int rows = 0)
{
    if (rows == 0)
        rows = side;
    std::vector<SG::Vertex> vertices;
    std::vector<SG::Triangle> triangles;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= side; ++x) {
            SG::Vertex v;
            v.position.set(2.0f * x / side - 1.0f, 2.0f * y / rows - 1.0f, 0.0f);
            v.normal.set(0, 0, 1);
            vertices.push_back(v);
        }
    const auto at = [side](int x, int y) { return static_cast<std::uint32_t>(y * (side + 1) + x); };
    for (int y = 0; y < rows; ++y)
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

// Every joint free on all six axes (on x alone when `freeAxes` is 1), every
// goal pulling a node that no joint moves: the predicted errors never fall,
// so every step is kept and refreshes the chain, every frame.
Subject ikChain(std::size_t joints, std::size_t goals, int freeAxes = 6)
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
            joint->setTranslate(k, k < freeAxes);
            joint->setRotate(k, k + 3 < freeAxes);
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

// A chain is held to one pass within the frame's work: a chain free on
// every axis, the most goals of 16 such joints, and the longest chain of
// joints on one axis each toward one goal, each a pass just within it.
std::size_t longestOneAxisChain()
{
    std::int64_t joints = 1;
    while ((joints + 1) * (1 + SG::IKController::kRefreshWork * (joints + 1)) <= SG::IKController::kMaxFrameWork)
        ++joints;
    return static_cast<std::size_t>(joints);
}
Subject ikCaps() { return ikChain(128, 256); }
Subject ikGoals()
{
    constexpr std::int64_t kJoints = 16;
    return ikChain(kJoints, static_cast<std::size_t>(SG::IKController::kMaxFrameWork / (6 * kJoints) -
                                                     SG::IKController::kRefreshWork * kJoints));
}
Subject ikJoints() { return ikChain(longestOneAxisChain(), 1, 1); }

// Records that never die, from an emitter that always owes more, under
// the operators given, drawn as the mesh when there is one.
Subject particleSystem(std::vector<Core::Ref<SG::ParticleOperator>> operators,
                       const Core::Ref<SG::Mesh>& mesh = {}, float owed = 1e30f)
{
    Core::Ref<SG::Group> root(new SG::Group);
    Core::Ref<SG::SmokeEmitter> emitter(new SG::SmokeEmitter);
    SG::ParticleEmitterProps& props = emitter->getProps();
    props.spawnAccumulator = owed;
    props.lifetimeBase = 1e9f;
    props.energyDecay = 0.0f;
    props.sizeRate = 0.0f;
    props.sizeBase = 0.01f;
    props.spread = 1.0f;
    props.windDirection.set(0.1f, 0.2f, 0.0f);
    Core::Ref<SG::Particles> particles(new SG::Particles);
    particles->setMaterial(material());
    if (mesh)
        particles->setMesh(mesh);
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

// Without an operator a record costs least, so the most of them live.
Subject particles()
{
    return particleSystem({});
}

// 1,000 records drawn as a mesh of 500 triangles.
Subject ordinaryParticles()
{
    return particleSystem({Core::Ref<SG::ParticleOperator>(new SG::ForceToVelocity)}, sheet(25, 10), 1000.0f);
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

// A grid of the given resolution; each frame the balls add their points,
// and the build scans the field.
Subject cubeGrid(std::int32_t mode, std::int32_t resolution, int balls, float strength, float radius)
{
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setMode(mode);
    grid->setResolution(resolution);
    grid->setSize(2.0f);
    grid->setDecay(0.5f);
    grid->setIsoLevel(1.0f);
    grid->setShader(material());
    return Subject{[grid, resolution] { grid->setResolution(resolution); },
                   [grid, balls, strength, radius](float) {
                       grid->preUpdate(0.0f);
                       for (int b = 0; b < balls; ++b) {
                           const float a = 0.7f * static_cast<float>(b);
                           grid->addBall(Math::Vector3(0.6f * std::cos(a), 0.5f * std::sin(a), 0.3f * std::sin(2.0f * a)),
                                         strength, radius);
                       }
                       drawNode(*grid);
                   },
                   [grid] { return static_cast<double>(grid->getVertexCount()); }};
}

// The largest lattice, and one faint ball over all of it, the most points
// an update adds: no surface, so the build scans every cell (a surface
// would fill the buffer and stop the scan early), and no cube is big enough
// to draw.
Subject metaballs() { return cubeGrid(0, SG::CubeGrid::kMaxResolution, 1, 0.001f, 3.0f); }
Subject metaCubes() { return cubeGrid(1, SG::CubeGrid::kMaxResolution, 1, 0.001f, 3.0f); }
// Eight balls on a grid of 48 cells a side.
Subject ordinaryMetaballs() { return cubeGrid(0, 48, 8, 1.0f, 0.4f); }

// A rough height image `side` wide, in patches of `patch`, all in view
// (patch size 3 has one level only: every patch at full detail); the
// camera moves every frame, so every frame rebuilds every triangle.
Subject terrain(std::int32_t side, std::int32_t patch)
{
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->allocate(side, side, Img::PixelFormat::Luminance);
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x)
            image->setPixel(x, y, static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFF));
    Core::Ref<SG::Terrain> node(new SG::Terrain);
    node->setShader(material());
    node->setPatchSize(patch);
    const float across = 7.5f / static_cast<float>(side);
    node->setScale(Math::Vector3(across, 0.01f, across));
    node->setMovementDelta(0.0f);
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
Subject terrainCaps() { return terrain(SG::Terrain::kMaxGridSize, 3); }
Subject ordinaryTerrain() { return terrain(1025, 9); }

// 32 segments growing over 70 s at 60 rings a second.
Subject ordinaryPipe()
{
    Core::Ref<SG::Pipe> node(new SG::Pipe);
    node->setMaterial(material());
    node->setTimes(0.0f, 70.0f);
    node->setSegments(32);
    node->setRate(60);
    addPath(*node);
    return nodeSubject(node, [node] { return node->getVertexCount(); });
}

// A sheet of 40,000 vertices moved by 64 bones. Skinning has no budget: its
// worst is every bone reaching every vertex; an ordinary skin's bones reach
// only the vertices near them (here an 8 x 8 grid of bones, each reaching
// about five of its neighbours' cells).
Subject skin(bool everyBone)
{
    Core::Ref<SG::Group> root(new SG::Group);
    Core::Ref<SG::Model> model(new SG::Model);
    Core::Ref<SG::Mesh> mesh = sheet(199);
    mesh->setFlags(SG::MESH_DYNAMIC);
    model->setMesh(mesh);
    root->addChild(model);
    Core::Ref<SG::SkinController> controller(new SG::SkinController);
    std::vector<Core::Ref<SG::Bone>> bones;
    for (int b = 0; b < 64; ++b) {
        Core::Ref<SG::Bone> bone(new SG::Bone);
        if (everyBone) {
            const float a = 0.1f * static_cast<float>(b);
            bone->setPosition(Math::Vector3(std::cos(a), std::sin(a), 0.0f));
            bone->setRadius(-1.0f);
        } else {
            bone->setPosition(Math::Vector3(-0.875f + 0.25f * static_cast<float>(b % 8),
                                            -0.875f + 0.25f * static_cast<float>(b / 8), 0.0f));
            bone->setRadius(0.3f);
        }
        root->addChild(bone);
        controller->addBone(bone);
        bones.push_back(bone);
    }
    model->addController(controller);
    root->update(0.0f);
    controller->bind();
    return Subject{[] {},
                   [root, model, bones](float t) {
                       // The bones turn, so every frame moves every vertex.
                       for (std::size_t b = 0; b < bones.size(); ++b)
                           bones[b]->setRotation(Math::Vector3(0.0f, 0.0f, t + 0.01f * static_cast<float>(b)));
                       root->update(t);
                       drawNode(*model);
                   },
                   [mesh] { return static_cast<double>(mesh->getVertexCount()); }};
}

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

Subject array(const Core::Ref<SG::Mesh>& mesh, std::int32_t x, std::int32_t y, std::int32_t z)
{
    Core::Ref<SG::Array> node(new SG::Array);
    node->setMesh(mesh);
    node->setCountX(x);
    node->setCountY(y);
    node->setCountZ(z);
    node->setSpacing(Math::Vector3(0.01f, 0.01f, 0.01f));
    return nodeSubject(node, [node] {
        return static_cast<double>(std::min<std::size_t>(std::size_t(1) << 20,
                                                         SG::kMaxCopyWork / SG::meshDrawWork(*node->getMesh())));
    });
}

// The most copies of the smallest and of a large mesh.
Subject smallCopies() { return array(sheet(1), 1024, 1024, 1); }
Subject largeCopies() { return array(sheet(64), 1024, 1024, 1); }
// 8 x 8 copies of 5,000 triangles, 10 x 10 x 10 of 12.
Subject ordinaryLargeCopies() { return array(sheet(50), 8, 8, 1); }
Subject ordinarySmallCopies() { return array(sheet(6, 1), 10, 10, 10); }

struct Case {
    const char* name;
    Subject (*make)();
    // When the frame is timed: late in the range, so that everything that
    // comes with time has come.
    float t;
    // Whether it builds anything before its frames.
    bool builds = true;
};

// Cap cases first, then ordinary ones.
const Case kCases[] = {
    {"Cap/KnifeExplosion", knives, 1.0f},
    // At the start of its range the chain is laid out again every frame:
    // every frame is the first, in which every turn is carried.
    {"Cap/Tentacle", tentacle, 0.0f},
    {"Cap/TentacleSolver", tentacleSolver, 0.0f},
    {"Cap/Diffusion", diffusion, 1.0f},
    {"Cap/Blocks", blocks, 1.0f},
    {"Cap/CreationRays", creation<EFX::CreationRaysEffect>, 9e5f},
    {"Cap/CreationQuads", creation<EFX::CreationQuadsEffect>, 9e5f},
    {"Cap/Deformer", largeDeformations, 9e5f},
    {"Cap/ManyDeformations", manyDeformations, 9e5f},
    {"Cap/Distort", distort, 1.0f},
    {"Cap/Tunnel", tunnel, 1.0f},
    {"Cap/BitmapExplosion", [] { return bitmapExplosion("picture"); }, 1.0f},
    {"Cap/SplineBrush", splineBrush, 9e5f},
    {"Cap/IKChain", ikCaps, 1.0f, false},
    {"Cap/IKGoals", ikGoals, 1.0f, false},
    {"Cap/IKJoints", ikJoints, 1.0f, false},
    {"Cap/Particles", particles, 1.0f, false},
    {"Cap/ParticleOperators", particleOperators, 1.0f, false},
    {"Cap/ParticleReflection", particleReflection, 1.0f, false},
    {"Cap/Metaballs", metaballs, 1.0f},
    {"Cap/MetaCubes", metaCubes, 1.0f},
    {"Cap/Terrain", terrainCaps, 1.0f},
    {"Cap/Pipe", pipe, 99.9f, false},
    {"Cap/Ribbon", ribbon, 1.0f, false},
    {"Cap/SplineMesh", splineMesh, 1.0f, false},
    {"Cap/Array", smallCopies, 1.0f, false},
    {"Cap/ArrayOfLargeMeshes", largeCopies, 1.0f, false},
    {"Ordinary/BitmapExplosion256", [] { return bitmapExplosion("picture256"); }, 1.0f},
    {"Ordinary/Terrain1025", ordinaryTerrain, 1.0f},
    {"Ordinary/Skin40000x64", [] { return skin(false); }, 1.0f, false},
    {"Unbudgeted/Skin40000x64EveryBoneOnEveryVertex", [] { return skin(true); }, 1.0f, false},
    {"Ordinary/Array64Of5000", ordinaryLargeCopies, 1.0f, false},
    {"Ordinary/Array1000Of12", ordinarySmallCopies, 1.0f, false},
    {"Ordinary/Particles1000Of500", ordinaryParticles, 1.0f, false},
    {"Ordinary/Deformer129", ordinaryDeformer, 9.5f},
    {"Ordinary/Deformer129AfterASeek", ordinaryDeformerSeek, 9.5f, false},
    {"Ordinary/SplineBrush10s", ordinarySplineBrush, 9.5f},
    {"Ordinary/Pipe32x70s", ordinaryPipe, 69.9f, false},
    {"Ordinary/Metaballs", ordinaryMetaballs, 1.0f},
    {"Ordinary/DefaultBitmapExplosion", defaults<EFX::BitmapExplosionEffect>, 5.0f},
    {"Ordinary/DefaultBlocks", defaults<EFX::BlocksEffect>, 5.0f},
    {"Ordinary/DefaultCreationRays", defaults<EFX::CreationRaysEffect>, 5.0f},
    {"Ordinary/DefaultCreationQuads", defaults<EFX::CreationQuadsEffect>, 5.0f},
    {"Ordinary/DefaultDeformer", defaults<EFX::DeformerEffect>, 5.0f},
    {"Ordinary/DefaultDiffusion", defaults<EFX::DiffusionEffect>, 5.0f},
    {"Ordinary/DefaultDistort", defaults<EFX::DistortEffect>, 5.0f},
    {"Ordinary/DefaultKnifeExplosion", defaults<EFX::KnifeExplosionEffect>, 5.0f},
    {"Ordinary/DefaultSplineBrush", defaults<EFX::SplineBrushEffect>, 5.0f},
    {"Ordinary/DefaultTentacle", defaults<EFX::TentacleEffect>, 5.0f},
    {"Ordinary/DefaultTunnel", defaults<EFX::TunnelEffect>, 5.0f},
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
