/*
 * Checks the binary stream form of render states, textures and shaders: the exact bytes an object
 * writes and what reading them restores. The helpers build streams by hand or by writing real
 * objects; the tests pass them to read or readObject, then check fields or write the result again
 * and compare hex text. A body holds an object's fields, and an object read through the registry
 * has its zero-ended class name in front. The registry and the texture library are shared, so the
 * fixture sets them up and clears them around each test.
 */
#include "core/CreatorRegistry.h"
#include "rend/Classes.h"
#include "rend/DepthTexture.h"
#include "rend/FontResource.h"
#include "rend/GLSLResource.h"
#include "rend/InternalTexture.h"
#include "rend/PBufferTexture.h"
#include "rend/RendResource.h"
#include "rend/Shader.h"
#include "rend/State.h"
#include "rend/TextureEnv.h"
#include "rend/TextureImage.h"
#include "rend/TextureLibrary.h"
#include "RegistryFixture.h"
#include "TestRenderer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>

using TestSupport::appendF32;
using TestSupport::appendString;
using TestSupport::appendU32;
using TestSupport::bytes;
using TestSupport::hex;

namespace {

// Classes are registered for each test because streamedValue, writeObject, readObject and
// createByName look names or types up in the registry. The base fixture is set up first and torn
// down last.
class RendStreamTest : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        Rend::registerClasses();
    }
    void TearDown() override
    {
        // The library keeps the textures handed to add, so without this a texture named in one
        // test could still be found in the next.
        Rend::TextureLibrary::destroy();
        RegistryFixture::TearDown();
    }
};

std::string body(const Core::Streamable& object)
{
    // Writes the fields with no class name in front, so the result suits a direct call to read but
    // not readObject, which needs the name.
    std::ostringstream out;
    object.write(out);
    return out.str();
}

// The stream name and body of an object on the stack.
std::string streamedValue(const Core::Streamable& object)
{
    // typeid sees the real class through the base reference. That class must be registered: for an
    // unknown type findStreamName gives an empty string, and the stream would start with a bare
    // zero byte.
    std::string out = Core::CreatorRegistry::instance().findStreamName(typeid(object));
    out.push_back('\0');
    return out + body(object);
}

using GLTest::NamedTexture;

std::string streamed(const Core::Ref<Core::Streamable>& object)
{
    std::ostringstream out;
    // Here the registry itself writes name and body. The round-trip test compares this with
    // streamedValue, so the two must lay out the same bytes.
    Core::CreatorRegistry::instance().writeObject(out, object);
    return out.str();
}

void appendI32(std::string& out, std::int32_t v)
{
    // Conversion to unsigned is modulo 2^32, so negative values keep their two's complement bits:
    // -1 becomes 0xFFFFFFFF.
    appendU32(out, static_cast<std::uint32_t>(v));
}

void appendVector(std::string& out, float x, float y, float z, float w)
{
    for (float v : {x, y, z, w})
        appendF32(out, v);
}

std::string defaultEnvBody()
{
    // Adds up to 170 bytes: an int (4), two raw bytes (2), an int (4), six vectors of 16 bytes
    // (96) and sixteen ints (64). The TextureState row ends with the same bytes, so a changed
    // default affects both rows.
    std::string b;
    appendI32(b, 2);
    b += bytes({0x18, 0x00});
    appendI32(b, 0);
    appendVector(b, 1, 0, 0, 0);
    appendVector(b, 0, 1, 0, 0);
    appendVector(b, 0, 0, 1, 0);
    appendVector(b, 0, 0, 0, 1);
    appendVector(b, 0, 0, 0, 255);
    appendVector(b, 0, 0, 0, 255);
    for (int v : {1, 1, 11, 11, 0, 0, 10, 10, 0, 2, 0, 2, 0, 2, 0, 0})
        appendI32(b, v);
    return b;
}

// Both members after the name are functions rather than ready values because GoogleTest builds its
// parameter list before a test's SetUp runs; the object and its expected bytes are made inside the
// running test.
struct DefaultBody {
    const char* name;
    std::function<Core::Ref<Core::Streamable>()> make;
    std::function<std::string()> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DefaultBody. Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const DefaultBody& c, std::ostream* os)
{
    *os << c.name;
}

class DefaultBodies : public RendStreamTest, public testing::WithParamInterface<DefaultBody> {};

// The stored form of every kind's constructor defaults, byte for byte.
TEST_P(DefaultBodies, AreTheStoredBytes)
{
    const Core::Ref<Core::Streamable> object = GetParam().make();
    // Compared as hex because the bodies contain zero and unprintable bytes, which would make a
    // mismatch hard to read.
    EXPECT_EQ(hex(body(*object)), hex(GetParam().expected()));
}

template <class T>
Core::Ref<Core::Streamable> make()
{
    return Core::Ref<Core::Streamable>(new T);
}

// The number at the end of each case name is the body length in bytes. Alpha9, for example, is one
// flag byte, a four-byte int and a four-byte float. When a field is added, the expected bytes and
// the number change together.
INSTANTIATE_TEST_SUITE_P(
    Rend, DefaultBodies,
    testing::Values(
        DefaultBody{"Alpha9", make<Rend::AlphaState>, [] {
                        std::string b = bytes({0});
                        appendI32(b, 7);
                        appendF32(b, 0);
                        return b;
                    }},
        DefaultBody{"Blend39", make<Rend::BlendState>, [] {
                        // Three single bytes, five ints and one colour: 3 + 20 + 16 = 39.
                        std::string b = bytes({0, 1, 0});
                        for (int v : {4, 1, 0, 0, 1})
                            appendI32(b, v);
                        appendVector(b, 0, 0, 0, 0);
                        return b;
                    }},
        DefaultBody{"Cull10", make<Rend::CullState>, [] {
                        std::string b = bytes({1, 0});
                        appendI32(b, 0);
                        appendI32(b, 1);
                        return b;
                    }},
        DefaultBody{"Dither1", make<Rend::DitherState>, [] { return bytes({0}); }},
        DefaultBody{"Fog37", make<Rend::FogState>, [] {
                        std::string b = bytes({0});
                        for (float v : {0.0f, 1.0f, 1.0f})
                            appendF32(b, v);
                        appendVector(b, 0, 0, 0, 1);
                        appendI32(b, 0);
                        appendI32(b, 1);
                        return b;
                    }},
        DefaultBody{"LogicOp5", make<Rend::LogicOpState>, [] {
                        std::string b = bytes({0});
                        appendI32(b, 1);
                        return b;
                    }},
        DefaultBody{"Material77", make<Rend::MaterialState>, [] {
                        std::string b = bytes({1});
                        appendI32(b, 2);
                        appendI32(b, 4);
                        appendVector(b, 0, 0, 0, 1);
                        appendVector(b, 0.8f, 0.8f, 0.8f, 1);
                        appendVector(b, 0, 0, 0, 1);
                        appendVector(b, 0, 0, 0, 1);
                        appendF32(b, 0);
                        return b;
                    }},
        DefaultBody{"Polygon13", make<Rend::PolygonState>, [] {
                        std::string b = bytes({0});
                        for (int v : {2, 2, 1})
                            appendI32(b, v);
                        return b;
                    }},
        DefaultBody{"Stencil29", make<Rend::StencilState>, [] {
                        std::string b = bytes({0});
                        // One int for each of the seven fields that the round-trip test sets after
                        // the enabled flag: 1 + 7 * 4 = 29.
                        for (int i = 0; i < 7; ++i)
                            appendI32(b, 0);
                        return b;
                    }},
        DefaultBody{"ZBuffer6", make<Rend::ZBufferState>, [] {
                        std::string b = bytes({1, 1});
                        appendI32(b, 1);
                        return b;
                    }},
        DefaultBody{"TextureEnv170", make<Rend::TextureEnv>, defaultEnvBody},
        DefaultBody{"Texture188", make<Rend::TextureState>, [] {
                        // The environment is stored inside the state as a complete object, class
                        // name included, so the reader can create it through the registry. Two
                        // bytes, an int, one byte, the name with its zero (11) and the nested body
                        // (170) make 188.
                        std::string b = bytes({0, 0});
                        appendI32(b, 0);
                        b += bytes({0});
                        appendString(b, "TextureEnv");
                        return b + defaultEnvBody();
                    }},
        DefaultBody{"Program2", make<Rend::ProgramState>, [] { return bytes({0, 0}); }},
        // Textures: the filter 1, then each kind's fields.
        DefaultBody{"InternalTexture17", make<Rend::InternalTexture>, [] {
                        std::string b;
                        appendI32(b, 1);
                        b += bytes({0});
                        for (int v : {0, 0, 8})
                            appendI32(b, v);
                        return b;
                    }},
        DefaultBody{"TextureImage5", make<Rend::TextureImage>, [] {
                        std::string b;
                        appendI32(b, 1);
                        return b + bytes({0});
                    }},
        DefaultBody{"PBufferTexture14", make<Rend::PBufferTexture>, [] {
                        std::string b;
                        appendI32(b, 1);
                        b += bytes({0});
                        for (int v : {0, 0})
                            appendI32(b, v);
                        // This closing byte is what sets the row apart from DepthTexture: 14 bytes
                        // against 13.
                        return b + bytes({0});
                    }},
        DefaultBody{"DepthTexture13", make<Rend::DepthTexture>, [] {
                        std::string b;
                        appendI32(b, 1);
                        b += bytes({0});
                        for (int v : {0, 0})
                            appendI32(b, v);
                        return b;
                    }}),
    TestSupport::CaseName());

TEST_F(RendStreamTest, DefaultBodyLengthsMatchTheStoredForm)
{
    // The totals are written out as literals, so they do not depend on the byte builders above.
    // For the material, 77 is one flag byte, two ints (8), four colours (64) and one float (4).
    EXPECT_EQ(body(Rend::TextureEnv()).size(), 170u);
    EXPECT_EQ(body(Rend::TextureState()).size(), 188u);
    EXPECT_EQ(body(Rend::MaterialState()).size(), 77u);
}

// Every kind with every field away from its default: written, read into a
// fresh object and written again gives the same bytes, and the fields came back.
TEST_F(RendStreamTest, NonDefaultStatesRoundTrip)
{
    Rend::AlphaState alpha;
    alpha.setEnabled(true);
    alpha.setCompareFunction(3);
    alpha.setReference(0.25f);
    Rend::BlendState blend;
    blend.setEnabled(true);
    blend.setReserved(7);
    blend.setSeparate(true);
    blend.setSourceColor(9);
    blend.setDestinationColor(11);
    blend.setSourceAlpha(2);
    blend.setDestinationAlpha(3);
    blend.setEquation(4);
    blend.setColor({0.1f, 0.2f, 0.3f, 0.4f});
    Rend::CullState cull;
    cull.setEnabled(false);
    cull.setTwoSidedLighting(true);
    cull.setCullFace(2);
    cull.setFrontFace(0);
    Rend::DitherState dither;
    dither.setEnabled(true);
    Rend::FogState fog;
    fog.setEnabled(true);
    fog.setStart(2);
    fog.setEnd(9);
    fog.setDensity(0.5f);
    fog.setColor({1, 0.5f, 0.25f, 0});
    fog.setMode(2);
    fog.setHint(0);
    Rend::LogicOpState logic;
    logic.setEnabled(true);
    logic.setOperation(10);
    Rend::MaterialState material;
    material.setEnabled(false);
    material.setFace(1);
    material.setColorMaterial(0);
    material.setAmbient({0.1f, 0.1f, 0.1f, 1});
    material.setDiffuse({0.2f, 0.3f, 0.4f, 0.5f});
    material.setSpecular({1, 1, 0, 1});
    material.setEmission({0, 0, 1, 1});
    material.setShininess(32);
    Rend::PolygonState polygon;
    polygon.setEnabled(true);
    polygon.setMode(1);
    polygon.setFace(0);
    polygon.setShadeModel(0);
    Rend::StencilState stencil;
    stencil.setEnabled(true);
    stencil.setCompareFunction(7);
    // The negative reference and the mask below, whose top bit is set, show that all 32 bits of a
    // field survive being written and read.
    stencil.setReference(-3);
    stencil.setMask(0xF0F0F0F0u);
    stencil.setReserved(99);
    stencil.setFailOperation(2);
    stencil.setDepthFailOperation(6);
    stencil.setPassOperation(7);
    Rend::ZBufferState zbuffer;
    zbuffer.setEnabled(false);
    zbuffer.setDepthWrite(false);
    zbuffer.setCompareFunction(7);
    Rend::TextureEnv env;
    env.setMode(5);
    env.setWrapFlags(0x8421);
    env.setTexGen(4);
    env.setPlaneQ({1, 2, 3, 4});
    env.setColor({5, 6, 7, 8});
    env.setEnvironmentColor({0.5f, 0.5f, 0.5f, 1});
    env.setCombineRGB(7);
    env.setSource2Alpha(9);
    env.setOperand1RGB(3);
    env.setRgbScale(2);
    env.setAlphaScale(1);
    Rend::TextureState texture;
    texture.setEnabled(true);
    texture.setSamplerName("diffuseMap");
    texture.setUnit(5);
    // The state gets a handle to a heap copy, since env itself lives on the stack and is also
    // streamed on its own below.
    texture.setTextureEnv(Core::Ref<Rend::TextureEnv>(new Rend::TextureEnv(env)));

    const Core::Streamable* objects[] = {&alpha, &blend,   &cull,    &dither,  &fog, &logic,
                                         &material, &polygon, &stencil, &zbuffer, &env, &texture};
    for (const Core::Streamable* object : objects) {
        // The copy is created from the name at the front of the stream, so this covers the
        // registry lookup as well as read. Writing the copy again and comparing bytes covers the
        // fields without a getter call for each one.
        const std::string first = streamedValue(*object);
        std::istringstream in(first);
        const Core::Ref<Core::Streamable> copy = Core::CreatorRegistry::instance().readObject(in);
        ASSERT_TRUE(copy) << typeid(*object).name();
        EXPECT_EQ(typeid(*copy), typeid(*object));
        EXPECT_EQ(hex(streamed(copy)), hex(first)) << typeid(*object).name();
        // Reading must use up exactly what was written. A byte left over here would be taken for
        // the start of the next object in a longer stream.
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
    }
}

TEST_F(RendStreamTest, IndicesAndFlagBytesAreKeptAsRead)
{
    // The flag bytes 2, 0xFE and 5 count as true but must be written back as they came, not as 1.
    // Likewise the indices -1 and 99 are neither clamped nor rejected on reading, which the final
    // byte comparison confirms.
    std::string data = bytes({2, 0xFE, 5});
    for (int v : {-1, 99, 12, 13, 6})
        appendI32(data, v);
    appendVector(data, 1, 2, 3, 4);
    Rend::BlendState blend;
    std::istringstream in(data);
    blend.read(in);
    EXPECT_TRUE(blend.isEnabled());
    EXPECT_TRUE(blend.isSeparate());
    EXPECT_EQ(blend.getSourceColor(), -1);
    EXPECT_EQ(blend.getDestinationColor(), 99);
    EXPECT_EQ(hex(body(blend)), hex(data));
}

TEST_F(RendStreamTest, ATruncatedBodyKeepsTheFieldsThatDidNotArrive)
{
    // Seven of the nine bytes of an AlphaState: the flag, the int 2 and half of the float. read
    // does not throw; the flag and the int are taken, and the reference stays at its default of 0.
    std::string data = bytes({1});
    appendI32(data, 2);
    data += bytes({0x00, 0x00});
    Rend::AlphaState alpha;
    std::istringstream in(data);
    alpha.read(in);
    EXPECT_TRUE(alpha.isEnabled());
    EXPECT_EQ(alpha.getCompareFunction(), 2);
    EXPECT_EQ(alpha.getReference(), 0.0f);
}

TEST_F(RendStreamTest, ATextureStateWhoseEnvironmentIsAnotherClassFails)
{
    // The nested object is a valid DitherState with its one-byte body, so it can be created and
    // read; it is refused because it is no TextureEnv. The message gives the static pointer type,
    // Core::Streamable *, and not the class that was found.
    std::string data = bytes({1, 0});
    appendI32(data, 0);
    data += bytes({0});
    appendString(data, "DitherState");
    data += bytes({0});
    Rend::TextureState state;
    std::istringstream in(data);
    TestSupport::expectRuntimeError([&] { state.read(in); },
                                    "unable to read class Rend::TextureEnv but found class Core::Streamable *");
}

TEST_F(RendStreamTest, ATextureStateFindsItsTextureByNameInTheLibrary)
{
    const Core::Ref<Rend::Texture> stone(new NamedTexture("stone"));
    // A second texture is added ahead of stone, so a lookup that simply returned the first entry
    // would fail the test.
    Rend::TextureLibrary::instance()->add(Core::Ref<Rend::Texture>(new NamedTexture("wood")));
    Rend::TextureLibrary::instance()->add(stone);
    Rend::TextureState written;
    written.setTexture(stone);
    // The stream carries the texture's name and not its contents, which is why the read state ends
    // up with the very same object as stone.
    const std::string data = streamedValue(written);
    std::istringstream in(data);
    const auto read = Core::readObject<Rend::TextureState>(in);
    EXPECT_EQ(read->getTexture(), stone);
    ASSERT_TRUE(read->getTextureEnv());
    EXPECT_EQ(read->getTextureEnv()->getMode(), 2);

    // A name no texture answers to leaves the handle empty, and writes back empty.
    Rend::TextureLibrary::instance()->remove(stone);
    std::istringstream again(data);
    const auto missing = Core::readObject<Rend::TextureState>(again);
    EXPECT_FALSE(missing->getTexture());
    // 188 is the length with an empty name. Had the unresolved name been kept, its five letters
    // would have made the body 193 bytes long.
    EXPECT_EQ(body(*missing).size(), 188u);
}

TEST_F(RendStreamTest, AProgramStateReadWithoutARendererHasNoProgram)
{
    // The program is stored by name, and a renderer is needed to turn that name into a program.
    // Without one the name is read past and dropped, so the state writes its flag and an empty
    // string.
    std::string data = bytes({1});
    appendString(data, "blur.glsl");
    Rend::ProgramState state;
    std::istringstream in(data);
    state.read(in);
    EXPECT_TRUE(state.isEnabled());
    EXPECT_FALSE(state.getProgram());
    EXPECT_EQ(hex(body(state)), hex(bytes({1, 0})));
}

// Builds what Shader::read expects: the name, a count, then each state with its class name and
// default body. There is no leading "Shader" name, so the result is not meant for readObject. Each
// kind must already be registered.
std::string shaderStream(const std::string& name, std::initializer_list<const char*> states)
{
    std::string data;
    appendString(data, name);
    appendU32(data, static_cast<std::uint32_t>(states.size()));
    for (const char* kind : states)
        data += streamed(Core::CreatorRegistry::instance().createByName(kind));
    return data;
}

std::vector<Rend::StateKind> kinds(const Rend::Shader& shader)
{
    std::vector<Rend::StateKind> out;
    for (const auto& state : shader.getStates())
        out.push_back(state->getKind());
    return out;
}

TEST_F(RendStreamTest, AShaderPutsItsProgramStatesFirst)
{
    Rend::Shader shader;
    // The program state is stored second but has to end up first, while the blend and texture
    // states keep their order relative to each other.
    std::istringstream in(shaderStream("glass", {"BlendState", "ProgramState", "TextureState"}));
    shader.read(in);
    EXPECT_EQ(shader.getName(), "glass");
    EXPECT_EQ(kinds(shader), (std::vector<Rend::StateKind>{Rend::StateKind::Program, Rend::StateKind::Blend,
                                                           Rend::StateKind::Texture}));

    // Two program states read A, B stand B, A.
    Rend::Shader two;
    const Core::Ref<Rend::State> a(new Rend::ProgramState), b(new Rend::ProgramState);
    two.addState(a);
    two.addState(b);
    EXPECT_EQ(two.getStates()[0], b);
    EXPECT_EQ(two.getStates()[1], a);
}

TEST_F(RendStreamTest, AShaderRoundTripsAndReadingAddsToWhatItHeld)
{
    Rend::Shader shader("metal");
    shader.addState(Core::Ref<Rend::State>(new Rend::ZBufferState));
    shader.addState(Core::Ref<Rend::State>(new Rend::MaterialState));
    shader.addState(Core::Ref<Rend::State>(new Rend::ProgramState));
    // The program state was added last but already stands first in the list, so the stored order
    // is program, depth, material, and reading it gives the same order again.
    const std::string first = body(shader);
    Rend::Shader copy;
    std::istringstream in(first);
    copy.read(in);
    EXPECT_EQ(hex(body(copy)), hex(first));
    std::istringstream again(first);
    // read does not clear the shader: the three states from the first read stay and three more
    // join them. Code that wants a fresh result must read into a new shader.
    copy.read(again);
    EXPECT_EQ(copy.getStates().size(), 6u);
}

// Reading reverses the program states, so they are written last first: a
// shader with two of them reads back in its own order, and a stream written
// A, B reads as B, A and writes A, B again.
TEST_F(RendStreamTest, AShaderWithTwoProgramStatesKeepsItsOrderThroughAWrite)
{
    // Each program state goes to the front as it is read. With P1, Alpha, P2 stored, the list
    // grows from P1 to P1, Alpha and then to P2, P1, Alpha.
    const std::string stored = shaderStream("two", {"ProgramState", "AlphaState", "ProgramState"});
    Rend::Shader shader;
    std::istringstream in(stored);
    shader.read(in);
    ASSERT_EQ(shader.getStates().size(), 3u);
    auto* first = dynamic_cast<Rend::ProgramState*>(shader.getStates()[0].get());
    ASSERT_NE(first, nullptr);
    // The two program states are identical until now; enabling the front one marks it, so that a
    // swap would show. The write puts out P1, P2, Alpha, and reading that puts P2 in front again.
    first->setEnabled(true);
    const std::string written = body(shader);
    Rend::Shader copy;
    std::istringstream again(written);
    copy.read(again);
    EXPECT_TRUE(copy.getStates()[0]->isEnabled());
    EXPECT_FALSE(copy.getStates()[1]->isEnabled());
    EXPECT_EQ(hex(body(copy)), hex(written));

    // A stored shader whose program states stand first writes back its own bytes.
    std::string ordered;
    appendString(ordered, "file");
    appendU32(ordered, 3);
    appendString(ordered, "ProgramState");
    // An enabled program state with an empty program name, followed by a disabled one. After
    // reading, the disabled one stands in front; writing the program states last first restores
    // the stored order.
    ordered += bytes({1, 0});
    appendString(ordered, "ProgramState");
    ordered += bytes({0, 0});
    ordered += streamed(Core::CreatorRegistry::instance().createByName("AlphaState"));
    Rend::Shader plain;
    std::istringstream original(ordered);
    plain.read(original);
    EXPECT_FALSE(plain.getStates()[0]->isEnabled());
    EXPECT_EQ(hex(body(plain)), hex(ordered));
}

TEST_F(RendStreamTest, AShaderStreamEndsAtTheFirstObjectThatIsNoState)
{
    // A count far above what follows: the read ends at the end of the data.
    std::string data;
    appendString(data, "big");
    // The count claims 4,294,967,295 states, but one follows. The loop must stop at the first
    // failed read, and memory must not be set aside from the count beforehand. The state that did
    // arrive stays in the shader.
    appendU32(data, 0xFFFFFFFFu);
    data += streamed(Core::CreatorRegistry::instance().createByName("DitherState"));
    Rend::Shader shader;
    std::istringstream in(data);
    TestSupport::expectRuntimeError([&] { shader.read(in); },
                                    "unable to read class Rend::State but found class Core::Streamable *");
    EXPECT_EQ(shader.getStates().size(), 1u);

    std::string wrong;
    appendString(wrong, "odd");
    appendU32(wrong, 1);
    // TextureEnv is registered and reads without trouble, but it is not a Rend::State, so it ends
    // in the same error as running out of data.
    wrong += streamed(Core::CreatorRegistry::instance().createByName("TextureEnv"));
    Rend::Shader other;
    std::istringstream in2(wrong);
    TestSupport::expectRuntimeError([&] { other.read(in2); },
                                    "unable to read class Rend::State but found class Core::Streamable *");
}

TEST_F(RendStreamTest, ShaderStateQueries)
{
    Rend::Shader shader;
    const Core::Ref<Rend::State> off(new Rend::BlendState), on(new Rend::BlendState);
    on->setEnabled(true);
    EXPECT_FALSE(shader.isStateEnabled(Rend::StateKind::Blend));
    shader.addState(off);
    shader.addState(on);
    shader.addState(off);
    // The list is now off, on, off. The first state of a kind decides the answer, so blending
    // counts as disabled although the second one is enabled.
    EXPECT_FALSE(shader.isStateEnabled(Rend::StateKind::Blend));
    EXPECT_TRUE(shader.containsState(on));
    // Takes out the first match and leaves the later one: off, on, off becomes on, off. The
    // enabled state is now the first of its kind, which turns the answer to true.
    shader.removeState(off);
    EXPECT_EQ(shader.getStates().size(), 2u);
    EXPECT_EQ(shader.getStates()[0], on);
    EXPECT_TRUE(shader.isStateEnabled(Rend::StateKind::Blend));

    const Core::Ref<Rend::State> program(new Rend::ProgramState), zbuffer(new Rend::ZBufferState);
    // stateOrder is a strict "comes before" test: program before blend, blend before depth, and a
    // state never before itself. Sorting with std::sort needs that last rule, as a comparison that
    // is true for equal items gives undefined behaviour.
    EXPECT_TRUE(Rend::Shader::stateOrder(program, on));
    EXPECT_FALSE(Rend::Shader::stateOrder(on, program));
    EXPECT_TRUE(Rend::Shader::stateOrder(on, zbuffer));
    EXPECT_FALSE(Rend::Shader::stateOrder(zbuffer, zbuffer));
}

// The 21 rows: each stream name makes its class, which writes under that name.
TEST_F(RendStreamTest, RegistersTheTwentyOneClassesInOrder)
{
    const std::pair<const char*, const std::type_info*> rows[] = {
        {"AlphaState", &typeid(Rend::AlphaState)},         {"BlendState", &typeid(Rend::BlendState)},
        {"CullState", &typeid(Rend::CullState)},           {"DitherState", &typeid(Rend::DitherState)},
        {"FogState", &typeid(Rend::FogState)},             {"LogicOpState", &typeid(Rend::LogicOpState)},
        {"MaterialState", &typeid(Rend::MaterialState)},   {"PolygonState", &typeid(Rend::PolygonState)},
        {"ProgramState", &typeid(Rend::ProgramState)},     {"StencilState", &typeid(Rend::StencilState)},
        {"TextureState", &typeid(Rend::TextureState)},     {"ZBufferState", &typeid(Rend::ZBufferState)},
        {"Shader", &typeid(Rend::Shader)},                 {"TextureEnv", &typeid(Rend::TextureEnv)},
        {"DepthTexture", &typeid(Rend::DepthTexture)},     {"TextureImage", &typeid(Rend::TextureImage)},
        {"RendResource", &typeid(Rend::RendResource)},     {"FontResource", &typeid(Rend::FontResource)},
        {"GLSLResource", &typeid(Rend::GLSLResource)},     {"PBufferTexture", &typeid(Rend::PBufferTexture)},
        {"InternalTexture", &typeid(Rend::InternalTexture)},
    };
    // Each row is checked in both directions, from name to class and from class back to name. If
    // the two disagreed, an object could be written under a name that reads back as something
    // else.
    for (const auto& [name, type] : rows) {
        const Core::Ref<Core::Streamable> object = Core::CreatorRegistry::instance().createByName(name);
        ASSERT_TRUE(object) << name;
        EXPECT_EQ(typeid(*object), *type) << name;
        EXPECT_EQ(Core::CreatorRegistry::instance().findStreamName(typeid(*object)), name);
    }
    // The abstract bases are not registered.
    EXPECT_EQ(Core::CreatorRegistry::instance().findStreamName(typeid(Rend::Texture)), "");
    EXPECT_EQ(Core::CreatorRegistry::instance().findStreamName(typeid(Rend::State)), "");
}

}
