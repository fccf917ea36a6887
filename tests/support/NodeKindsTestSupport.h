#pragma once

// What the tests of the node kinds share: animated paths, stream bodies and
// materials.

#include "MeshTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "core/CreatorRegistry.h"
#include "core/MemoryTotal.h"
#include "params/Variable.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "rend/ShaderLibrary.h"
#include "sg/controllers/TransformController.h"
#include "sg/nodes/Group.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace NodeKinds {

// A linear key-frame curve through (t0, v0) and (t1, v1).
inline Core::Ref<Math::Envelope> line(float t0, float v0, float t1, float v1)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::createLinear(v0, t0));
    envelope->insertKey(Math::EnvelopeKey::createLinear(v1, t1));
    return envelope;
}

// A curve of one key: the value at every time.
inline Core::Ref<Math::Envelope> constant(float value)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->insertKey(Math::EnvelopeKey::createLinear(value, 0.0f));
    return envelope;
}

// Gives the node a transform controller whose "Position" moves from `from`
// at t = -100 to `to` at t = 100 along a straight line.
inline void addLinearPath(SG::Node& node, const Math::Vector3& from, const Math::Vector3& to)
{
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Core::Ref<Core::Vector3Variable> position(new Core::Vector3Variable);
    position->setEnvelope(Core::Ref<Math::Vector3Envelope>(new Math::Vector3Envelope(
        line(-100, from.x, 100, to.x), line(-100, from.y, 100, to.y), line(-100, from.z, 100, to.z))));
    controller->add("Position", position, "position");
    node.addController(controller);
}

// The record of a plain node named `name`, as every kind's body starts.
inline std::string nodeRecord(const std::string& name)
{
    SG::Group group;
    group.setName(name);
    std::ostringstream out;
    group.write(out);
    return out.str();
}

inline void appendI32(std::string& out, std::int32_t value)
{
    TestSupport::appendU32(out, static_cast<std::uint32_t>(value));
}

// Adds a shader of that name to the library; blended when asked.
inline Core::Ref<Rend::Shader> addShader(const std::string& name, bool blended = false)
{
    Core::Ref<Rend::Shader> shader = blended ? MeshTest::blendShader(name) : Core::Ref<Rend::Shader>(new Rend::Shader(name));
    Rend::ShaderLibrary::instance()->add(shader);
    return shader;
}

}

namespace NodeKinds {

// Every class registered, and an empty shader library afterwards.
class Fixture : public SceneTest::Fixture {
protected:
    void TearDown() override
    {
        Rend::ShaderLibrary::destroy();
        SceneTest::Fixture::TearDown();
    }
};

// The same over a package's memory total that starts and ends empty, with a
// charge a test may take the room with.
class MemoryFixture : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        Core::MemoryTotal::reset();
    }
    void TearDown() override
    {
        m_rest.clear();
        Core::MemoryTotal::reset();
        Fixture::TearDown();
    }

    Core::MemoryCharge m_rest;
};

}

namespace NodeKinds {

// A flat disc of `n` triangles about the origin in the z = 0 plane, radius
// 2, with adjacency: n border edges and n coplanar spokes.
inline Core::Ref<SG::Mesh> fan(int n, const std::string& name = "fan")
{
    std::vector<SG::Vertex> vertices{MeshTest::vertex(0, 0, 0)};
    std::vector<SG::Triangle> triangles;
    for (int i = 0; i < n; ++i) {
        const float phi = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
        vertices.push_back(MeshTest::vertex(2.0f * std::cos(phi), 2.0f * std::sin(phi), 0));
        triangles.push_back(MeshTest::triangle(0, static_cast<std::uint32_t>(1 + i),
                                               static_cast<std::uint32_t>(1 + (i + 1) % n)));
    }
    auto mesh = MeshTest::makeMesh(vertices, triangles);
    mesh->setName(name);
    mesh->buildAdjacency();
    mesh->computeBounds();
    return mesh;
}

}

namespace NodeKinds {

// A kind's stream name and the body that follows its node record.
struct StreamCase {
    std::string name;
    std::string streamName;
    std::function<void(std::string&)> fields;
};

inline void PrintTo(const StreamCase& c, std::ostream* out)
{
    TestSupport::describe(out, c.name, "stream", c.streamName);
}

// Reads the case's object from its bytes and writes it back: the whole body
// is read and the bytes come back unchanged, stored values no setter would
// give included.
inline void expectRoundTrip(const StreamCase& c)
{
    std::string bytes = c.streamName + '\0' + nodeRecord("node");
    c.fields(bytes);
    std::istringstream in(bytes);
    const Core::Ref<Core::Streamable> object = Core::CreatorRegistry::instance().readObject(in);
    ASSERT_TRUE(object);
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "the whole body is read";
    std::ostringstream out;
    Core::CreatorRegistry::instance().writeObject(out, object);
    EXPECT_EQ(TestSupport::hex(out.str()), TestSupport::hex(bytes));
}

}
