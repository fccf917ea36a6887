/*
 * Pins down the byte layout of streamed nodes, cameras and lights, and what reading does with
 * unusual values. Expected records are assembled by hand from a common node part, to which each
 * test appends the fields of its kind; they are then compared with what a node writes, or read
 * into a fresh object and inspected. The sizes and offsets build on one another: a name and child
 * count, then 54 bytes for the node, then the fields of the kind. The last test sends a whole
 * scene through the stream and also checks that links between nodes are restored.
 */
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "params/Variable.h"
#include "math/Envelope.h"
#include "rend/Shader.h"
#include "rend/ShaderLibrary.h"
#include "sg/controllers/TransformController.h"
#include "sg/nodes/Array.h"
#include "sg/nodes/Camera.h"
#include "sg/nodes/Clone.h"
#include "sg/nodes/Group.h"
#include "sg/nodes/Light.h"
#include "sg/nodes/Switch.h"
#include "sg/scene/Scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

using SceneTest::body;
using SceneTest::Fixture;
using SceneTest::makeNode;
using SceneTest::readStreamed;
using SceneTest::streamed;
using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void appendVector(std::string& out, const Math::Vector3& v)
{
    appendF32(out, v.x);
    appendF32(out, v.y);
    appendF32(out, v.z);
}

// Copies the bytes out, since an offset into a string need not be aligned for a float. The offset
// is not checked: four bytes must follow it, which is why the callers assert the size of the
// record first.
float floatAt(const std::string& bytes, std::size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Compares representations, so a NaN equals the same NaN, while 0 and -0 differ.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The record of node "n" without children or controllers.
std::string nodeRecord(int lit, int shadowCaster, const Math::Vector3& pivot, const Math::Vector3& position,
                       const Math::Vector3& scale, const Math::Vector3& rotation)
{
    // The bytes add up to 60: 2 for the name and its terminator, 4 for the child count, 2 for the
    // flags, 48 for four vectors and 4 for the controller count. The pivot comes before the
    // position.
    std::string out;
    appendString(out, "n");
    appendU32(out, 0);
    out += static_cast<char>(lit);
    out += static_cast<char>(shadowCaster);
    appendVector(out, pivot);
    appendVector(out, position);
    appendVector(out, scale);
    appendVector(out, rotation);
    // The controller count is the last field, so a test can cut off the final four bytes and
    // append a count of its own.
    appendU32(out, 0);
    return out;
}

// Equals what a newly made group named "n" writes: lit, casting no shadow, at the origin with
// scale 1. The first test checks this, and the others build on it.
const std::string kPlainRecord = nodeRecord(1, 0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
// The Core::Node part of "n": its name and a child count.
constexpr std::size_t kCorePart = 6;
// 6 + 54 = 60 bytes, the offset at which the fields of a camera or light begin.
constexpr std::size_t kNodeRecord = kCorePart + 54;

// Reads the fields alone, with no class name in front, so the caller chooses T to match the bytes.
// The Ref owns the object before read runs, so it is released even when read throws.
template <class T>
Core::Ref<T> readBody(const std::string& bytes)
{
    Core::Ref<T> object(new T);
    std::istringstream in(bytes);
    object->read(in);
    return object;
}

class SGNodeRecord : public Fixture {};

TEST_F(SGNodeRecord, FiftyFourBytesFollowTheCoreNodePart)
{
    // The vectors count from 1 to 9 across pivot, position and scale, so two fields written in the
    // wrong order cannot cancel out. The NaN and the infinity show that rotations are stored
    // without being normalized.
    const auto node = makeNode<SG::Group>("n", {4, 5, 6});
    node->setPivotPoint({1, 2, 3});
    node->setScale({7, 8, 9});
    node->setRotation({0.5f, kNaN, -kInf});
    node->setLit(false);
    node->setShadowCaster(true);
    const std::string expected = nodeRecord(0, 1, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0.5f, kNaN, -kInf});
    ASSERT_EQ(expected.size(), kNodeRecord);
    EXPECT_EQ(TestSupport::hex(body(*node)), TestSupport::hex(expected));
    EXPECT_EQ(TestSupport::hex(body(*makeNode<SG::Group>("n"))), TestSupport::hex(kPlainRecord));

    const auto read = readBody<SG::Group>(expected);
    EXPECT_FALSE(read->isLit());
    EXPECT_TRUE(read->castsShadows());
    EXPECT_EQ(read->getPivotPoint(), Math::Vector3(1, 2, 3));
    EXPECT_EQ(read->getPosition(), Math::Vector3(4, 5, 6));
    EXPECT_EQ(read->getScale(), Math::Vector3(7, 8, 9));
    EXPECT_TRUE(sameBits(read->getRotation().y, kNaN));
    EXPECT_EQ(read->getRotation().z, -kInf);
    EXPECT_FALSE(read->isDrawable()) << "not streamed";
}

TEST_F(SGNodeRecord, AnythingButAControllerInItsPlaceFailsWithTheRegistrysMessage)
{
    // The first name belongs to no class, while the second is a real class that is not a
    // controller. Both must end in the same message.
    for (const std::string& stored : {std::string("NoSuchController"), std::string("Group")}) {
        std::string bytes = kPlainRecord.substr(0, kNodeRecord - 4);
        appendU32(bytes, 1);
        appendString(bytes, stored);
        // A complete node record follows the class name, so the failure comes from the class found
        // and not from a stream that is too short.
        bytes += kPlainRecord;
        TestSupport::expectRuntimeError([&] { readBody<SG::Group>(bytes); },
                                        "unable to read class SG::Controller but found class Core::Streamable *");
    }
    // A count far beyond the stream ends with it.
    std::string bytes = kPlainRecord.substr(0, kNodeRecord - 4);
    // Nothing follows the count, so the first controller already cannot be read. The reader must
    // stop there and not go on through four billion attempts.
    appendU32(bytes, 0xFFFFFFFFu);
    TestSupport::expectRuntimeError([&] { readBody<SG::Group>(bytes); },
                                    "unable to read class SG::Controller but found class Core::Streamable *");
}

TEST_F(SGNodeRecord, CamerasAddTwelveBytesKeptAsRead)
{
    // Near, far and field of view. The setters would turn 10 and 2 around and raise an angle of 0
    // to 1, so getting these values back shows that reading bypasses them.
    std::string perspective = kPlainRecord;
    appendF32(perspective, 10);
    appendF32(perspective, 2);
    appendF32(perspective, 0);
    const auto camera = readBody<SG::PerspectiveCamera>(perspective);
    EXPECT_EQ(camera->getNear(), 10.0f);
    EXPECT_EQ(camera->getFar(), 2.0f) << "far below near is kept";
    EXPECT_EQ(camera->getFieldOfView(), 0.0f);
    EXPECT_EQ(body(*camera), perspective);
    std::string wide = kPlainRecord;
    for (float v : {1.0f, 256.0f, 200.0f})
        appendF32(wide, v);
    // setFieldOfView would have stored 179 here.
    EXPECT_EQ(readBody<SG::PerspectiveCamera>(wide)->getFieldOfView(), 200.0f);

    // Width, height and far. The setters do not let width or far fall below 1, yet the record
    // keeps 0.5 and -3, and even a NaN, through a read and a write.
    std::string ortho = kPlainRecord;
    for (float v : {0.5f, -3.0f, kNaN})
        appendF32(ortho, v);
    const auto flat = readBody<SG::OrthographicCamera>(ortho);
    EXPECT_EQ(flat->getWidth(), 0.5f);
    EXPECT_EQ(flat->getHeight(), -3.0f);
    EXPECT_TRUE(sameBits(flat->getFar(), kNaN));
    EXPECT_EQ(body(*flat), ortho);
    EXPECT_EQ(body(*makeNode<SG::OrthographicCamera>("n")).size(), kNodeRecord + 12);
}

TEST_F(SGNodeRecord, LightFieldsLieAtTheirOffsets)
{
    const auto spot = makeNode<SG::SpotLight>("n");
    spot->setAmbient({0.1f, 0.2f, 0.3f, 0.4f});
    spot->setDiffuse({0.5f, 0.6f, 0.7f, 0.8f});
    spot->setSpecular({0.9f, 1.0f, 1.1f, 1.2f});
    spot->setCutoff(30);
    spot->setExponent(4);
    spot->setAttenuation(2, 3, 5);
    // Drops the 60 bytes of the node part, so the offsets below count from the light's first
    // field. Three colours of 16 bytes start at 0, 16 and 32; cutoff, exponent and three
    // attenuation factors bring the total to 48 + 8 + 12 = 68.
    const std::string s = body(*spot).substr(kNodeRecord);
    ASSERT_EQ(s.size(), 68u);
    EXPECT_EQ(floatAt(s, 0), 0.1f);
    EXPECT_EQ(floatAt(s, 12), 0.4f);
    EXPECT_EQ(floatAt(s, 16), 0.5f);
    EXPECT_EQ(floatAt(s, 32), 0.9f);
    EXPECT_EQ(floatAt(s, 48), 30.0f);
    EXPECT_EQ(floatAt(s, 52), 4.0f);
    EXPECT_EQ(floatAt(s, 56), 2.0f);
    EXPECT_EQ(floatAt(s, 60), 3.0f);
    EXPECT_EQ(floatAt(s, 64), 5.0f);

    const auto point = makeNode<SG::PointLight>("n");
    point->setAttenuation(1, 0.5f, 0.25f);
    // Colours and attenuation take 48 + 12 = 60 bytes, which puts the material name at offset 60.
    const std::string p = body(*point).substr(kNodeRecord);
    ASSERT_EQ(p.size(), 61u) << "no material: one 0 byte";
    EXPECT_EQ(floatAt(p, 48), 1.0f);
    EXPECT_EQ(floatAt(p, 52), 0.5f);
    EXPECT_EQ(floatAt(p, 56), 0.25f);
    EXPECT_EQ(p[60], '\0');

    const auto projective = makeNode<SG::ProjectiveLight>("n");
    projective->setRange(12);
    projective->setFieldOfView(60);
    const std::string r = body(*projective).substr(kNodeRecord);
    ASSERT_EQ(r.size(), 56u);
    EXPECT_EQ(floatAt(r, 48), 12.0f);
    EXPECT_EQ(floatAt(r, 52), 60.0f);

    // A directional light adds nothing to the three colours, 3 * 16 = 48 bytes.
    EXPECT_EQ(body(*makeNode<SG::DirectionalLight>("n")).size(), kNodeRecord + 48);
}

TEST_F(SGNodeRecord, ReadLightsKeepTheirValuesAndConstructedBounds)
{
    std::string bytes = kPlainRecord;
    // Ambient, diffuse and specular, four floats each. The fifth value is therefore the red of the
    // diffuse colour, which is read back as 1 below.
    for (float v : {0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 1.f})
        appendF32(bytes, v);
    std::string spotBytes = bytes;
    for (float v : {200.0f, -1.0f, 1.0f, 0.5f, 0.0f})
        appendF32(spotBytes, v);
    const auto spot = readBody<SG::SpotLight>(spotBytes);
    EXPECT_EQ(spot->getCutoff(), 200.0f);
    EXPECT_EQ(spot->getLocalBounds().radius(), 10240.0f) << "no setter runs";
    EXPECT_EQ(spot->getDiffuse().x, 1.0f);

    // The material by name from the shader library; a name of none finds none.
    Rend::ShaderLibrary::instance()->add(Core::Ref<Rend::Shader>(new Rend::Shader("glow")));
    for (const std::string& name : {std::string("glow"), std::string("no such shader")}) {
        std::string pointBytes = bytes;
        for (float v : {1.0f, 0.5f, 0.0f})
            appendF32(pointBytes, v);
        appendString(pointBytes, name);
        const auto point = readBody<SG::PointLight>(pointBytes);
        EXPECT_EQ(point->getMaterial().get(), Rend::ShaderLibrary::instance()->find(name).get()) << name;
        // The length of 5 keeps the terminator in the expected string. A name that was not found
        // is not remembered: the light holds no material and writes a single zero byte in its
        // place.
        EXPECT_EQ(body(*point).substr(kNodeRecord + 60), name == "glow" ? std::string("glow", 5) : std::string(1, '\0'));
    }
    // Removes "glow" from the shared library, so later tests do not find it.
    Rend::ShaderLibrary::destroy();

    std::string projectiveBytes = bytes;
    appendF32(projectiveBytes, -3);
    appendF32(projectiveBytes, 0);
    const auto projective = readBody<SG::ProjectiveLight>(projectiveBytes);
    EXPECT_EQ(projective->getRange(), -3.0f);
    EXPECT_EQ(projective->getFieldOfView(), 0.0f);
    // A range of -3 was read, but the radius is still the one the constructor set.
    EXPECT_EQ(projective->getLocalBounds().radius(), 1.0f);
}

// Every node kind, a controller with an envelope, cameras and a clone in
// one scene: written, read and written again, the same bytes.
TEST_F(SGNodeRecord, ATreeOfEveryKindWritesBackByteForByte)
{
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("all");
    const auto root = makeNode<SG::Group>("root");
    const auto camera = makeNode<SG::PerspectiveCamera>("camera", {0, 0, 10});
    camera->setNearFar(0.5f, 90);
    const auto controller = Core::Ref<SG::TransformController>(new SG::TransformController);
    Core::Ref<Math::Envelope> keys(new Math::Envelope);
    keys->insertKey(Math::EnvelopeKey::createLinear(1, 0));
    keys->insertKey(Math::EnvelopeKey::createLinear(3, 2));
    Core::Ref<Core::FloatVariable> unused(new Core::FloatVariable);
    unused->setEnvelope(keys);
    // The variable carries an envelope under a name that no kind looks up; it has to survive the
    // stream all the same.
    controller->add("Unused", unused, "kept though no kind reads it");
    camera->addController(controller);
    const auto ortho = makeNode<SG::OrthographicCamera>("ortho");
    const auto choice = makeNode<SG::Switch>("switch");
    const auto hidden = makeNode<SG::DirectionalLight>("hidden");
    choice->addChild(hidden);
    const auto spot = makeNode<SG::SpotLight>("spot");
    spot->setAttenuation(1, 2, 3);
    const auto point = makeNode<SG::PointLight>("point");
    const auto projective = makeNode<SG::ProjectiveLight>("projective");
    const auto clone = makeNode<SG::Clone>("clone");
    clone->setTargetName("spot");
    const auto array = makeNode<SG::Array>("array");
    array->setMeshName("no such mesh");
    array->setSpacing({1, 2, 3});
    array->setCountY(4);
    const auto quad = makeNode<SceneTest::QuadNode>("quad");
    quad->setShadowCaster(true);
    // The nodes have different Ref types, so the list needs its element type spelled out; a bare
    // braced list could not deduce one.
    for (const Core::Ref<SG::Node>& child : std::initializer_list<Core::Ref<SG::Node>>{
             camera, ortho, choice, spot, point, projective, clone, array, quad})
        root->addChild(child);
    scene->setRoot(root);
    // Connects the clone to "spot" by name before the first write. The scene read back gets no
    // such call from the test, so a target found there was linked as part of reading.
    root->linkAll(root);
    scene->addCamera(0, camera);
    scene->addCamera(5, ortho);
    scene->addCamera(7, spot);
    ASSERT_EQ(scene->getCameras().size(), 2u) << "a light is no camera";

    const std::string first = streamed(scene);
    const auto read = readStreamed<SG::Scene>(first);
    const std::string second = streamed(read);
    EXPECT_EQ(TestSupport::hex(second), TestSupport::hex(first));
    // The cast gives null if "clone" came back as another kind, and the assert then stops the test
    // before the target is used.
    const auto readClone = Core::Ref<SG::Clone>(dynamic_cast<SG::Clone*>(read->getRoot()->find("clone").get()));
    ASSERT_TRUE(readClone);
    EXPECT_EQ(readClone->getTarget().get(), read->getRoot()->find("spot").get()) << "linked after reading";
    // The index is a position in the list, not the number given to addCamera: the second camera
    // was added under 5.
    EXPECT_EQ(read->getCameras()[1].camera.get(), read->getRoot()->find("ortho").get());
}

}
