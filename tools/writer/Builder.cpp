/*
 * Turns the text of a package description into the resources of a package. buildPackage() parses
 * the text into lines and hands each top line to a Builder, which makes objects by class name
 * through the creator registry, sets their properties or variables from the indented lines, and
 * remembers the line of each. Most problems go to the shared Diagnostics and reading carries on,
 * so one run reports as many as it can. finish() then checks the whole in stages, filling the
 * process's libraries in the player's order, and returns an empty reference as soon as a stage
 * ends with diagnostics. The sections must all be read before finish(), because names may refer to
 * later lines.
 */
#include "writer/Builder.h"

#include "core/CreatorRegistry.h"
#include "core/Node.h"
#include "core/MemoryTotal.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "params/Variable.h"
#include "efx/Effect.h"
#include "efx/Node.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "efx/image/TextEffect.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "music/Music.h"
#include "music/MusicDecoder.h"
#include "rend/FontResource.h"
#include "rend/DepthTexture.h"
#include "rend/Framebuffer.h"
#include "rend/GLSLResource.h"
#include "rend/RendResource.h"
#include "rend/TextureLibrary.h"
#include "sg/mesh/LwoReader.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/mesh/MeshResource.h"
#include "sg/scene/SceneLibrary.h"
#include "sg/scene/SceneResource.h"
#include "writer/NameCheck.h"
#include "writer/Needs.h"
#include "writer/MemoryCount.h"
#include "writer/Nearest.h"
#include "writer/PlayerLibraries.h"
#include "writer/RenderConfig.h"
#include "writer/Vocabulary.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace Writer {

namespace {

// nodeBody() and childNode() call each other once for each level of indented lines, so the limit
// on line depth also bounds the node tree they build. Changing one of the two constants alone
// stops the build here.
static_assert(kMaxLineDepth == Core::Node::kMaxStreamDepth,
              "a track line and the node lines under it form a tree that writes");

constexpr const char* kRenderName = "renderer.rend";

// The tokens of a value: everything after the '=' of its line.
class Span {
public:
    // Keeps a reference to the tokens, so the line must outlive the span. first may equal the
    // token count, which gives an empty value ("Name =" with nothing after it), but must not
    // exceed it, or the unsigned subtraction in size() would wrap round.
    Span(const std::vector<Token>& tokens, std::size_t first) : m_tokens(tokens), m_first(first) {}

    std::size_t size() const { return m_tokens.size() - m_first; }
    const Token& operator[](std::size_t i) const { return m_tokens[m_first + i]; }
    bool isKeys() const { return size() > 0 && (*this)[0].isWord("keys"); }

private:
    const std::vector<Token>& m_tokens;
    std::size_t m_first;
};

// first must not lie past the end of the value, for the subtraction is unsigned. On failure out
// may already hold the numbers before the bad token, so callers drop it then.
bool readNumbers(const Span& value, std::size_t first, float* out, std::size_t count)
{
    if (value.size() - first < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!toNumber(value[first + i], out[i]))
            return false;
    return true;
}

// One array serves scalars and vectors alike: readKeys() fills the first count places and the rest
// stay 0. Four is the widest variable the writer sets, and a wider one would need a larger array
// here.
struct Key {
    float time = 0.0f;
    std::array<float, 4> values{};
};

// keys <time>: <value>, <time>: <value> ... with a value of `count` numbers.
// Empty when they read, else the problem.
std::string readKeys(const Span& value, std::size_t count, const std::string& name, std::vector<Key>& keys)
{
    // The wording follows the count: 1 gives "<time>: <number>", 3 gives "<time>: <3 numbers>".
    const std::string form = count == 1 ? "<time>: <number>" : "<time>: <" + std::to_string(count) + " numbers>";
    const std::string usage = "keys of " + quoted(name) + " are " + form + " separated by commas";
    // Starts past the word "keys". With one number a key, "keys 0: 1, 2: 5" is 8 tokens: the first
    // key moves pos from 1 to 4, the comma to 5, the second key to 8, which is the end. After a
    // trailing comma the loop finds too few tokens and gives the usage, as it does for "keys"
    // alone.
    std::size_t pos = 1;
    while (true) {
        Key key;
        // The length test must stay first, because the tests after it index the tokens of a whole
        // key without looking at the size again.
        if (value.size() < pos + 2 + count || !toNumber(value[pos], key.time) ||
            value[pos + 1].kind != Token::Kind::Colon || !readNumbers(value, pos + 2, key.values.data(), count))
            return usage;
        // Equal times pass, so a value can jump: "0: 1, 2: 1, 2: 5" is accepted, while a key at 1
        // after one at 2 is refused.
        if (!keys.empty() && key.time < keys.back().time)
            return "key times of " + quoted(name) + " go back at " + value[pos].text;
        keys.push_back(key);
        pos += 2 + count;
        if (pos == value.size())
            return {};
        if (value[pos].kind != Token::Kind::Comma)
            return usage;
        ++pos;
    }
}

// Makes a scalar envelope from one component of the keys, so a vector needs a call for each
// component. createLinear takes the value before the time, and both are floats: swapped arguments
// would still compile.
Core::Ref<Math::Envelope> linearEnvelope(const std::vector<Key>& keys, std::size_t component)
{
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    for (const Key& key : keys)
        envelope->insertKey(Math::EnvelopeKey::createLinear(key.values[component], key.time));
    return envelope;
}

std::string takes(const std::string& name, const std::string& what)
{
    return quoted(name) + " takes " + what;
}

// The whole list of keys is read before the envelope is made, so a mistake in a late key leaves
// the variable as it was.
std::string setFloat(Core::FloatVariable& variable, const std::string& name, const Span& value)
{
    if (value.isKeys()) {
        std::vector<Key> keys;
        const std::string problem = readKeys(value, 1, name, keys);
        if (problem.empty())
            variable.setEnvelope(linearEnvelope(keys, 0));
        return problem;
    }
    float number = 0.0f;
    if (value.size() != 1 || !toNumber(value[0], number))
        return takes(name, "a number or keys");
    variable.setValue(number);
    return {};
}

// Sets a vector from N plain numbers or from keys of N numbers. The keys are split into N scalar
// envelopes, one a component, which all share the same key times. N must not exceed the four
// places of Key::values.
template <class Variable, class Vector, class Envelope, std::size_t N>
std::string setVector(Variable& variable, const std::string& name, const Span& value)
{
    if (value.isKeys()) {
        std::vector<Key> keys;
        const std::string problem = readKeys(value, N, name, keys);
        if (!problem.empty())
            return problem;
        Core::Ref<Envelope> envelope(new Envelope);
        for (std::size_t i = 0; i < N; ++i)
            envelope->setComponent(static_cast<int>(i), linearEnvelope(keys, i));
        variable.setEnvelope(envelope);
        return {};
    }
    std::array<float, N> numbers{};
    if (value.size() != N || !readNumbers(value, 0, numbers.data(), N))
        return takes(name, std::to_string(N) + " numbers or keys");
    Vector vector = variable.value();
    for (std::size_t i = 0; i < N; ++i)
        vector[static_cast<int>(i)] = numbers[i];
    variable.setValue(vector);
    return {};
}

std::string setEnum(Core::EnumVariable& variable, const std::string& name, const Span& value)
{
    if (value.size() != 1 || !value[0].isName())
        return takes(name, "the name of one of its items");
    const std::string& item = value[0].text;
    // The item is looked for first, so that selectByName() gets a name the variable has. A wrong
    // name is answered with the near ones among its items.
    for (const Core::EnumVariable::Item& candidate : variable.items()) {
        if (candidate.name == item) {
            variable.selectByName(item);
            return {};
        }
    }
    return quoted(name) + " has no item " + quoted(item) + nearestNames(item, itemNames(variable));
}

// Empty when the value was set, else the problem.
std::string setVariable(Core::Variable& variable, const std::string& name, const Span& value)
{
    Core::QuietChange quiet(variable);
    // The variable's dynamic type decides how the value reads. Keys are taken for floats and
    // vectors, while integers, strings and enums take a single token. A variable class that none
    // of the casts matches ends at the last line as a problem, so a new kind of variable needs a
    // branch here.
    if (auto* number = dynamic_cast<Core::FloatVariable*>(&variable))
        return setFloat(*number, name, value);
    if (auto* integer = dynamic_cast<Core::IntegerVariable*>(&variable)) {
        std::int32_t parsed = 0;
        if (value.size() != 1 || !toInteger(value[0], parsed))
            return takes(name, "an integer");
        integer->setValue(parsed);
        return {};
    }
    if (auto* text = dynamic_cast<Core::StringVariable*>(&variable)) {
        if (value.size() != 1 || value[0].kind != Token::Kind::String)
            return takes(name, "a \"string\"");
        text->setValue(value[0].text);
        return {};
    }
    if (auto* items = dynamic_cast<Core::EnumVariable*>(&variable))
        return setEnum(*items, name, value);
    if (auto* v2 = dynamic_cast<Core::Vector2Variable*>(&variable))
        return setVector<Core::Vector2Variable, Math::Vector2, Math::Vector2Envelope, 2>(*v2, name, value);
    if (auto* v3 = dynamic_cast<Core::Vector3Variable*>(&variable))
        return setVector<Core::Vector3Variable, Math::Vector3, Math::Vector3Envelope, 3>(*v3, name, value);
    if (auto* v4 = dynamic_cast<Core::Vector4Variable*>(&variable))
        return setVector<Core::Vector4Variable, Math::Vector4, Math::Vector4Envelope, 4>(*v4, name, value);
    return quoted(name) + " is of a kind the writer cannot set";
}

// The counterpart of setVariable() for the properties of a resource. Each takes exactly one token:
// a property has no branch for keys, even when it is a float.
std::string setProperty(Core::Property& property, const std::string& name, const Span& value)
{
    if (auto* integer = dynamic_cast<Core::IntegerProperty*>(&property)) {
        std::int32_t parsed = 0;
        if (value.size() != 1 || !toInteger(value[0], parsed))
            return takes(name, "an integer");
        integer->setValue(parsed);
        return {};
    }
    if (auto* number = dynamic_cast<Core::FloatProperty*>(&property)) {
        float parsed = 0.0f;
        if (value.size() != 1 || !toNumber(value[0], parsed))
            return takes(name, "a number");
        number->setValue(parsed);
        return {};
    }
    if (auto* text = dynamic_cast<Core::StringProperty*>(&property)) {
        if (value.size() != 1 || value[0].kind != Token::Kind::String)
            return takes(name, "a \"string\"");
        text->setValue(value[0].text);
        return {};
    }
    return quoted(name) + " is of a kind the writer cannot set";
}

// The second token alone decides. The first is not looked at here, so take() must still check that
// it is a name, and an absent value is left for the setters to refuse.
bool isAssignment(const Line& line)
{
    return line.tokens.size() >= 2 && line.tokens[1].kind == Token::Kind::Equals;
}

// The value lines of one block: each name once.
class Assignments {
public:
    // Make a new one for each block: names are unique within one node or resource, and a child
    // node may set the same name as its parent.
    explicit Assignments(Diagnostics& diagnostics) : m_diagnostics(diagnostics) {}

    // The name, or nothing when the line was reported.
    std::optional<std::string> take(const Line& line)
    {
        // A quoted name may hold spaces ("Time Offset").
        if (!line.tokens[0].isName()) {
            m_diagnostics.add(line.number, "expected <name> = <value>");
            return std::nullopt;
        }
        if (!line.children.empty()) {
            m_diagnostics.add(line.number, "a value holds no indented lines");
            return std::nullopt;
        }
        const std::string& name = line.tokens[0].text;
        // emplace leaves an existing entry alone, so on a repeat the iterator gives the line that
        // set the name first. The name counts as used from here on, even if the caller then finds
        // it unknown or its value wrong.
        const auto [first, added] = m_lines.emplace(name, line.number);
        if (!added) {
            m_diagnostics.add(line.number, quoted(name) + " set twice (first at line " +
                                               std::to_string(first->second) + ")");
            return std::nullopt;
        }
        return name;
    }

private:
    Diagnostics& m_diagnostics;
    std::map<std::string, int> m_lines;
};

// Serves the track line and the node lines under it. It fills in problem instead of reporting, as
// it does not know the line. A range of no length passes: "3 3" is accepted, "3 2" is not.
std::optional<EFX::TimeRange> readRange(const Token& start, const Token& end, std::string& problem)
{
    float first = 0.0f;
    float last = 0.0f;
    if (!toNumber(start, first) || !toNumber(end, last)) {
        problem = "start and end are numbers of seconds";
        return std::nullopt;
    }
    // Such a range holds no time: its node would never play.
    if (last < first) {
        problem = "the range ends before it starts";
        return std::nullopt;
    }
    return EFX::TimeRange(first, last);
}

// Takes section() for each top line and then finish() once, since finish() appends the render and
// track resources to m_resources and a second call would append them again. The file source and
// the diagnostics are held by reference and must outlive the builder.
class Builder {
public:
    Builder(const FileSource& files, Diagnostics& diagnostics) : m_files(files), m_diagnostics(diagnostics) {}

    void section(const Line& line)
    {
        // The line must hold at least one token. The word picks the section, and each section
        // method checks the rest of its line itself.
        const Token& first = line.tokens[0];
        if (first.isWord("resource"))
            resourceSection(line);
        else if (first.isWord("render"))
            renderSection(line);
        else if (first.isWord("track"))
            trackSection(line);
        else
            report(line, "expected resource, render or track, found " + first.shown());
    }

    Core::Ref<Core::QBCFormat> finish();

private:
    // The line travels with the resource, so that what goes wrong long after reading, such as a
    // failed write in finish(), is still reported where the description names it.
    struct Placed {
        int line = 0;
        Core::Ref<Core::Resource> resource;
    };

    void report(const Line& line, std::string message) { m_diagnostics.add(line.number, std::move(message)); }

    // False when a resource of that name came before: the package reader
    // finds the first, and the second would never be used.
    bool claimName(const std::string& name, const Line& line)
    {
        // The render section and the track claim their fixed names through here too, so a resource
        // line that takes one of those names clashes with the section, whichever comes first.
        const auto [first, added] = m_names.emplace(name, line.number);
        if (!added)
            report(line, "resource " + quoted(name) + " named twice (first at line " +
                             std::to_string(first->second) + ")");
        return added;
    }

    // firstLine is 0 while no such section has come, which relies on line numbers starting at 1.
    // The section counts as seen before the rest of its line is checked, so a malformed first one
    // still makes a second one an error.
    bool claimSection(int& firstLine, const Line& line)
    {
        if (firstLine) {
            report(line, "a second " + line.tokens[0].text + " section (first at line " +
                             std::to_string(firstLine) + ")");
            return false;
        }
        firstLine = line.number;
        return true;
    }

    // valid lists the classes the line can name, for the answer to a
    // wrong one.
    template <class T>
    T* create(const Token& className, const Line& line, Core::Ref<Core::Streamable>& object, const char* kind,
              std::vector<std::string> (*valid)())
    {
        // Making an object can fail in two ways, by an exception or by an empty result, and each
        // has its own message. The near names are offered for an unknown class and for one of the
        // wrong kind.
        try {
            object = Core::CreatorRegistry::instance().createByName(className.text);
        } catch (const std::exception& error) {
            report(line, quoted(className.text) + " cannot be made: " + error.what());
            return nullptr;
        }
        if (!object) {
            report(line, "unknown class " + quoted(className.text) + nearestNames(className.text, valid()));
            return nullptr;
        }
        // The pointer returned only borrows from object. The caller must keep that reference, or
        // take one of its own as the callers here do, for as long as it uses the pointer. After a
        // failed cast the made object goes with the caller's reference.
        T* typed = dynamic_cast<T*>(object.get());
        if (!typed)
            report(line, quoted(className.text) + " is not " + kind + nearestNames(className.text, valid()));
        return typed;
    }

    void resourceSection(const Line& line);
    void setProperties(Core::Resource& resource, const std::string& className, const Line& line);
    void renderSection(const Line& line);
    void trackSection(const Line& line);
    // The variables and child nodes of the lines under the node's line.
    void nodeBody(EFX::Node& node, const std::string& className, const Line& line);
    void childNode(EFX::Node& parent, const Line& line);
    std::vector<Core::Ref<Core::Resource>> described() const;
    void checkImageTextures();
    // Every resource the player takes as music decodes, and audio goes
    // where the player takes it.
    void checkMusic();
    // What a name of the package is, for the answer to a name of the wrong
    // kind ("a plain resource"); empty when it names nothing.
    std::string kindOf(const std::string& name) const;
    // What the player holds when it reads the scenes: the check of the
    // names the package gives.
    void checkAsThePlayerReads();
    PackageNames packageNames() const;
    // Warnings for what a work budget lowers, once the libraries hold what
    // the nodes look up (a picture's size, a mesh's triangles).
    void warnLowered();
    // Warnings for the effects that find nothing they cannot draw without
    // (a program by its fixed name, a texture a variable must name).
    void warnUnmetNeeds();
    // The package's memory total as the player charges it, in the order it
    // reads: the pictures and fonts, the render section's textures, targets
    // and internal textures, the meshes, the scenes' nodes and their
    // controllers, then the track's effects. The first charge that passes it
    // is reported at its line.
    void checkMemoryTotal();
    // What the player charges as it reads the image and font resources and
    // the render section's image textures, kept from the libraries that
    // decoded them.
    void keepPictureCharges(const PlayerLibraries& libraries);
    void addPictureCharges(std::vector<Charge>& charges) const;

    const FileSource& m_files;
    Diagnostics& m_diagnostics;
    std::vector<Placed> m_resources;
    std::map<std::string, int> m_names;
    int m_renderLine = 0;
    // Stays empty when there is no render section or its first line was refused. finish() then
    // skips what depends on it.
    std::optional<RenderConfig> m_render;
    int m_trackLine = 0;
    Core::Ref<EFX::TrackResource> m_track;
    // The scene file, read once the libraries hold what the player's do.
    struct SceneFile {
        int line = 0;
        std::string name;
        std::string bytes;
        Core::Ref<SG::SceneResource> resource;
    };
    std::optional<SceneFile> m_scenes;
    // Guards the uses of the scene library in this class. While the scene file has not been read
    // with success, the library is not taken to hold the package's scenes, and their names,
    // warnings and charges are left out.
    bool m_scenesRead = false;
    // What the mesh resources' meshes hold once the scenes are read (a
    // scene's controllers may add to a mesh), at their lines.
    std::vector<Charge> m_meshCharges;
    // Filled by nodeBody() and checked in checkAsThePlayerReads(), since a track may stand before
    // the resources and the render section that its nodes name.
    std::vector<NamedValue> m_namedValues;
    // Copies, because the PlayerLibraries they come from is local to checkAsThePlayerReads() and
    // is gone when checkMemoryTotal() adds them up.
    std::vector<Charge> m_pictureCharges;
    std::vector<Charge> m_imageTextureCharges;
    struct EffectLine {
        int line = 0;
        Core::Ref<EFX::Node> node;
    };
    // The nodes under the track, but not the track itself. childNode() adds a node after reading
    // its body, so nested nodes stand before the one that holds them, and warnings and memory
    // charges go in that order.
    std::vector<EffectLine> m_effectLines;
};

void Builder::resourceSection(const Line& line)
{
    const std::vector<Token>& tokens = line.tokens;
    // The class must be a bare word, while the name and the file may be of any form that isName()
    // takes. The count includes the word "resource" itself.
    if (tokens.size() != 4 || !tokens[1].isWord() || !tokens[2].isName() || !tokens[3].isName()) {
        report(line, "expected resource <class> <name> <file>");
        return;
    }
    if (tokens[2].text.empty()) {
        report(line, "a resource needs a name");
        return;
    }
    Core::Ref<Core::Streamable> object;
    auto* resource = create<Core::Resource>(tokens[1], line, object, "a resource class", resourceClasses);
    // The name is claimed only once the class is known to be right, so a line with a wrong class
    // does not block a later one of the same name.
    if (!resource || !claimName(tokens[2].text, line))
        return;
    auto* scenes = dynamic_cast<SG::SceneResource*>(resource);
    // As names are claimed once, this fixed name also means that at most one scene resource gets
    // past here, which is why a single m_scenes is enough.
    if (scenes && tokens[2].text != SG::SceneResource::kName) {
        report(line, "a scene resource is named " + quoted(SG::SceneResource::kName));
        return;
    }
    const Core::Ref<Core::Resource> held(resource);
    resource->setName(tokens[2].text);

    std::string bytes;
    std::string problem;
    // A file that fails to load is reported, but the resource is still given its properties and
    // kept. Its indented lines are thus checked in the same run, and a texture that names it is
    // not reported as having no resource.
    if (!m_files.load(tokens[3].text, bytes, problem)) {
        report(line, problem);
    } else if (scenes) {
        // The bytes of a scene file are set aside instead of becoming the resource's data: reading
        // them needs the pictures, materials and meshes in the libraries, so readSceneFile() gets
        // them later. Being an else-if, the size test below never sees the moved string.
        m_scenes = SceneFile{line.number, tokens[3].text, std::move(bytes), Core::Ref<SG::SceneResource>(scenes)};
    } else if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        // A resource takes its size as 32 bits. Without this test the cast below would cut the
        // size of a larger file: one of 4294967297 bytes would be passed on as 1 byte.
        report(line, "file " + quoted(tokens[3].text) + " is too large for a resource");
    } else {
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        resource->setData(std::move(data), static_cast<std::uint32_t>(bytes.size()));
    }
    setProperties(*resource, tokens[1].text, line);
    m_resources.push_back(Placed{line.number, held});
}

void Builder::setProperties(Core::Resource& resource, const std::string& className, const Line& line)
{
    Assignments assignments(m_diagnostics);
    // A bad line is reported and passed over, so the properties after it are still set and
    // checked.
    for (const Line& child : line.children) {
        if (!isAssignment(child)) {
            report(child, "expected <property> = <value>");
            continue;
        }
        const std::optional<std::string> name = assignments.take(child);
        if (!name)
            continue;
        const Core::Ref<Core::Property> property = resource.find(*name);
        if (!property) {
            report(child, "unknown property " + quoted(*name) + " of " + quoted(className) +
                              nearestNames(*name, propertyNames(resource)));
            continue;
        }
        // The value starts after the name and the equals sign, at token 2: "Size = 12" leaves a
        // span of one token.
        const std::string problem = setProperty(*property, *name, Span(child.tokens, 2));
        if (!problem.empty())
            report(child, problem);
    }
}

void Builder::renderSection(const Line& line)
{
    if (!claimSection(m_renderLine, line))
        return;
    if (line.tokens.size() != 1) {
        report(line, "expected render alone on its line");
        return;
    }
    if (!claimName(kRenderName, line))
        return;
    // The reader reports what is wrong inside the section at its own lines. The result is kept
    // regardless, as finish() uses it no further than the first stage when there are diagnostics.
    m_render = readRenderConfig(line, m_diagnostics);
}

void Builder::trackSection(const Line& line)
{
    if (!claimSection(m_trackLine, line))
        return;
    const std::vector<Token>& tokens = line.tokens;
    if (tokens.size() != 3) {
        report(line, "expected track <start> <end>");
        return;
    }
    std::string problem;
    const std::optional<EFX::TimeRange> range = readRange(tokens[1], tokens[2], problem);
    if (!range) {
        report(line, problem);
        return;
    }
    Core::Ref<Core::Streamable> object;
    // The class is fixed, so its token is made here and not taken from the line. The list of valid
    // classes is empty because there is no spelling of the user's to put right.
    auto* track = create<EFX::Track>(Token{Token::Kind::Word, "Track"}, line, object, "a track class",
                                    [] { return std::vector<std::string>{}; });
    if (!track || !claimName(EFX::TrackResource::kName, line))
        return;
    const Core::Ref<EFX::Track> held(track);
    track->setTimeRange(*range);
    nodeBody(*track, "Track", line);
    // Made after the body has been read. If anything above fails, m_track stays empty and finish()
    // adds no track, but the problem reported has by then already made it return nothing.
    m_track = Core::Ref<EFX::TrackResource>(new EFX::TrackResource(held));
}

// Variables and child nodes may stand in any order under a node. A line whose second token is an
// equals sign sets a variable, and any other line is taken as a child node, whose own lines come
// back here through childNode(). namedKind() must answer only for string variables, for the cast
// of such a variable to a StringVariable reference would otherwise throw std::bad_cast.
void Builder::nodeBody(EFX::Node& node, const std::string& className, const Line& line)
{
    Assignments assignments(m_diagnostics);
    for (const Line& child : line.children) {
        if (!isAssignment(child)) {
            childNode(node, child);
            continue;
        }
        const std::optional<std::string> name = assignments.take(child);
        if (!name)
            continue;
        const Core::Ref<Core::Variable> variable = node.find(*name);
        if (!variable) {
            report(child, "unknown variable " + quoted(*name) + " of " + quoted(className) +
                              nearestNames(*name, variableNames(node)));
            continue;
        }
        const std::string problem = setVariable(*variable, *name, Span(child.tokens, 2));
        if (!problem.empty()) {
            report(child, problem);
            // A value that was not set is not remembered for the name check either, so one mistake
            // does not give two reports.
            continue;
        }
        // Names are checked once the package's names are all known.
        if (const std::optional<NamedKind> kind = namedKind(*variable))
            m_namedValues.push_back(NamedValue{child.number, *kind, *name,
                                               dynamic_cast<const Core::StringVariable&>(*variable).value()});
    }
}

void Builder::childNode(EFX::Node& parent, const Line& line)
{
    const std::vector<Token>& tokens = line.tokens;
    // Lines that are neither form end up here, so the message names both. "Glow = 1" never
    // arrives, while "Glow 1" does and is refused for its two tokens.
    if (tokens.size() != 4 || !tokens[0].isWord() || !tokens[1].isName()) {
        report(line, "expected <class> <name> <start> <end>, or <variable> = <value>");
        return;
    }
    std::string problem;
    const std::optional<EFX::TimeRange> range = readRange(tokens[2], tokens[3], problem);
    if (!range) {
        report(line, problem);
        return;
    }
    Core::Ref<Core::Streamable> object;
    auto* node = create<EFX::Node>(tokens[0], line, object, "an effect node class", nodeClasses);
    if (!node)
        return;
    const Core::Ref<EFX::Node> held(node);
    node->setName(tokens[1].text);
    node->setTimeRange(*range);
    nodeBody(*node, tokens[0].text, line);
    // The child joins its parent after its own body has been read. Mistakes in that body do not
    // keep it out, so the rest of the tree is still built and checked.
    parent.addChild(held);
    m_effectLines.push_back(EffectLine{line.number, held});
}

// Gives references to the same objects, in the order of their lines. Its callers run before
// finish() appends the render configuration and the track, so those two are not among them.
std::vector<Core::Ref<Core::Resource>> Builder::described() const
{
    std::vector<Core::Ref<Core::Resource>> resources;
    for (const Placed& placed : m_resources)
        resources.push_back(placed.resource);
    return resources;
}

// Needs m_render to be set, which finish() tests. It runs before any picture is decoded, so a
// texture line that names no image is reported without that work.
void Builder::checkImageTextures()
{
    const std::vector<Core::Ref<Core::Resource>> resources = described();
    for (const RenderTexture& texture : m_render->textures)
        if (texture.kind == RenderTexture::Kind::Image && !findImageResource(resources, texture.name))
            m_diagnostics.add(texture.line, "no image resource " + quoted(texture.name) + " for the texture");
}

void Builder::checkMusic()
{
    // Points into m_resources, which must not grow during the loop.
    const Placed* playing = nullptr;
    for (const Placed& placed : m_resources) {
        const Core::Resource& resource = *placed.resource;
        // A file that did not load was reported.
        if (!resource.getData())
            continue;
        const std::string& name = resource.getName();
        if (!Music::isMusicName(name)) {
            // Looks at the bytes where the name does not promise music. Audio found there is only
            // a warning, since the resource is still a valid one to pack.
            const Music::Decoder::Format format = Music::Decoder::sniff(resource.getData(), resource.getSize());
            if (format != Music::Decoder::Format::None)
                m_diagnostics.warn(placed.line, quoted(name) + " holds " +
                                                    (format == Music::Decoder::Format::Ogg ? "Ogg" : "MP3") +
                                                    " audio, but the player takes as music only a resource "
                                                    "whose name holds \".mp3\" or \".ogg\"");
            continue;
        }
        std::string problem;
        // Opened only to learn whether it decodes, and dropped at once. One that fails still
        // counts as the music playing so far, for its name is what makes it music.
        if (!Music::Decoder::open(resource.getData(), resource.getSize(), &problem))
            m_diagnostics.add(placed.line, "music " + quoted(name) + " does not decode: " + problem);
        // Each music resource is compared with the one before it. With a.ogg, b.ogg and c.ogg in
        // that order there are two warnings, a replaced by b at a's line and b replaced by c at
        // b's line, and c is the one that plays.
        if (playing)
            m_diagnostics.warn(playing->line, "music " + quoted(playing->resource->getName()) +
                                                  " is replaced by " + quoted(name) + " (line " +
                                                  std::to_string(placed.line) +
                                                  "): the player plays the last music resource");
        playing = &placed;
    }
}

namespace {

// What a resource of each class is, in messages.
struct ResourceKind {
    const char* streamName;
    const char* kind;
};

// The first column must match the names under which the classes are registered. A class not listed
// still gets an answer from resourceKind(), with its class name in it.
constexpr ResourceKind kResourceKinds[] = {
    {"Resource", "a plain resource"},   {"ImageResource", "an image resource"},
    {"FontResource", "a font resource"}, {"GLSLResource", "a GLSL resource"},
    {"MeshResource", "a mesh resource"}, {"SceneResource", "the scene resource"},
};

std::string resourceKind(const Core::Resource& resource)
{
    // typeid of a reference to a polymorphic object gives its real class, so a derived resource is
    // not taken for a plain one.
    const std::string streamName = Core::CreatorRegistry::instance().findStreamName(typeid(resource));
    for (const ResourceKind& kind : kResourceKinds)
        if (streamName == kind.streamName)
            return kind.kind;
    return "a resource of class " + quoted(streamName);
}

}

// The first match wins, in the order resources, textures, materials, scenes: a name shared by an
// image resource and its texture is called an image resource. It is also called while the render
// section is being read, when no scene can be found yet.
std::string Builder::kindOf(const std::string& name) const
{
    for (const Placed& placed : m_resources)
        if (placed.resource->getName() == name)
            return resourceKind(*placed.resource);
    if (m_render) {
        for (const RenderTexture& texture : m_render->textures) {
            if (texture.name != name)
                continue;
            switch (texture.kind) {
            case RenderTexture::Kind::Image: return "an image texture of the render section";
            case RenderTexture::Kind::Internal: return "an internal texture of the render section";
            case RenderTexture::Kind::Target: return "a render target of the render section";
            }
        }
        for (const Material& material : m_render->materials)
            if (material.name == name)
                return "a material of the render section";
    }
    if (m_scenesRead)
        for (const Core::Ref<SG::Scene>& scene : SG::SceneLibrary::instance().getScenes())
            if (scene->getName() == name)
                return "a scene of the scene file";
    return {};
}

// Gathers the names by what they can serve as, and one name may enter several sets. A render
// target enters as a texture and as a target, and its depth texture's name enters as a texture
// besides. An image can be named by its resource name or by its alias. Scenes come in only after
// the scene file has been read.
PackageNames Builder::packageNames() const
{
    const std::vector<Core::Ref<Core::Resource>> resources = described();
    PackageNames names;
    for (const Core::Ref<Core::Resource>& resource : resources) {
        if (dynamic_cast<const Rend::GLSLResource*>(resource.get()))
            names.programs.insert(resource->getName());
        else if (dynamic_cast<const Rend::FontResource*>(resource.get()))
            names.fonts.insert(resource->getName());
    }
    if (m_render) {
        for (const RenderTexture& texture : m_render->textures) {
            switch (texture.kind) {
            case RenderTexture::Kind::Image:
                // Found by the image's name or alias, whichever the line gave.
                if (const Core::Resource* image = findImageResource(resources, texture.name)) {
                    names.textures.insert(image->getName());
                    names.textures.insert(aliasOf(*image));
                }
                break;
            case RenderTexture::Kind::Internal:
                names.textures.insert(texture.name);
                names.internalTextures.insert(texture.name);
                break;
            case RenderTexture::Kind::Target:
                names.textures.insert(texture.name);
                names.textures.insert(Rend::Framebuffer::depthTextureName(texture.name));
                names.renderTargets.insert(texture.name);
                break;
            }
        }
    }
    if (m_scenesRead)
        for (const Core::Ref<SG::Scene>& scene : SG::SceneLibrary::instance().getScenes())
            names.scenes.insert(scene->getName());
    return names;
}

namespace {

// The player makes the mesh of a LightWave object of its first layer alone.
void warnLayersLeftOut(const SG::MeshResource& resource, int line, Diagnostics& diagnostics)
{
    const std::unique_ptr<SG::LwoLayer> first =
        SG::LwoReader::readMemory(resource.getName(), resource.getData(), resource.getSize());
    // The layers form a list through next, so an object of one layer, or one that does not read,
    // gives no warning here.
    if (!first || !first->next)
        return;
    const auto named = [](const SG::LwoLayer& layer) {
        return "layer " + std::to_string(layer.number) +
               (layer.layerName.empty() ? " without a name" : " " + quoted(layer.layerName));
    };
    std::string left;
    // Counts the first layer, and the loop adds the rest. For three layers it ends at 3 while the
    // list of those left out names two.
    std::size_t layers = 1;
    for (const SG::LwoLayer* layer = first->next.get(); layer; layer = layer->next.get(), ++layers)
        left += (left.empty() ? "" : ", ") + named(*layer);
    diagnostics.warn(line, "mesh " + quoted(resource.getName()) + ": the player imports only the first (" +
                               named(*first) + ") of the object's " + std::to_string(layers) +
                               " layers; left out: " + left);
}

}

void Builder::checkAsThePlayerReads()
{
    const std::vector<Core::Ref<Core::Resource>> resources = described();
    // In the order the player reads them: images, "renderer.rend", meshes,
    // scenes, then the track's names.
    PlayerLibraries libraries(resources);
    // The libraries know resources by name and not by line, so the errors are matched back to
    // their lines here.
    for (const Placed& placed : m_resources) {
        const auto error = libraries.imageErrors().find(placed.resource->getName());
        if (error != libraries.imageErrors().end())
            m_diagnostics.add(placed.line,
                              "image resource " + quoted(error->first) + " makes no image: " + error->second);
    }
    const auto kind = [this](const std::string& name) { return kindOf(name); };
    if (m_render) {
        // What the render section throws becomes a report at its line, so the meshes and scenes
        // after it are still read and checked.
        try {
            libraries.addRenderSection(*m_render, resources, kind, m_diagnostics);
        } catch (const std::exception& error) {
            m_diagnostics.add(m_render->line, error.what());
        }
    }
    keepPictureCharges(libraries);
    // What the meshes and the scenes' nodes build as they are read counts
    // from here, as in the player's load: a scene may add to a mesh.
    Core::MemoryTotal::reset();
    // Holds references to the meshes so that their charges can be taken at the end, after the
    // scenes have had the chance to add to them. A mesh that made nothing is not found in the
    // library and is left out.
    std::vector<std::pair<int, Core::Ref<SG::Mesh>>> meshes;
    for (const Placed& placed : m_resources)
        if (const auto* mesh = dynamic_cast<const SG::MeshResource*>(placed.resource.get())) {
            libraries.importMesh(*mesh, placed.line, m_diagnostics);
            if (const Core::Ref<SG::Mesh> built = SG::MeshLibrary::instance().find(mesh->getName())) {
                meshes.emplace_back(placed.line, built);
                warnLayersLeftOut(*mesh, placed.line, m_diagnostics);
            }
        }
    if (m_scenes)
        m_scenesRead = readSceneFile(*m_scenes->resource, m_scenes->bytes, m_scenes->name, m_scenes->line,
                                     m_diagnostics);
    // Without its scenes a scene name would be reported as well.
    if (!m_scenes || m_scenesRead)
        checkNames(m_namedValues, packageNames(), kind, m_diagnostics);
    // Must come after readSceneFile(). Counted at import, a mesh would lack what the scenes build
    // on it, and the total would come out too low.
    m_meshCharges.clear();
    for (const auto& [line, mesh] : meshes)
        addMeshCharges(*mesh, line, m_meshCharges);
}

namespace {

// Handles this one node and not its children. warnLoweredScene() does the walk for scenes, and the
// effect nodes each have their own entry in m_effectLines. The prefix where stands before the
// node's name and is empty for effects.
void warnLoweredTree(const Core::Node& node, int line, const std::string& where, Diagnostics& diagnostics)
{
    std::vector<std::string> lowered;
    node.describeLowered(lowered);
    for (const std::string& what : lowered)
        diagnostics.warn(line, where + quoted(node.getName()) + ": " + what);
}

// A font holds character codes 0 to 127; the text effect draws nothing for
// any other byte. Each such character is named once, as the description
// spells it (a UTF-8 sequence whole).
void warnUndrawnCharacters(const EFX::Node& node, int line, Diagnostics& diagnostics)
{
    if (!dynamic_cast<const EFX::TextEffect*>(&node))
        return;
    // The reference must stay in a local of its own, as the pointer and the text taken from it
    // below point into the variable.
    const Core::Ref<Core::Variable> variable = node.find("Text");
    const auto* text = dynamic_cast<const Core::StringVariable*>(variable.get());
    if (!text)
        return;
    const std::string& value = text->value();
    std::vector<std::string> undrawn;
    // Steps over a whole character at a time. The letter e with an acute accent is the bytes C3
    // A9: C3 is not below 128, and A9 has the top bits 10, so both form one character. The search
    // is bounded by the end of the text, so a sequence cut short there is taken as it stands.
    for (std::size_t at = 0; at < value.size();) {
        if (static_cast<unsigned char>(value[at]) < 128) {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
            ++end;
        const std::string character = value.substr(at, end - at);
        // A linear search keeps the characters in the order they first appear in the text, so the
        // message follows what the user wrote.
        if (std::find(undrawn.begin(), undrawn.end(), character) == undrawn.end())
            undrawn.push_back(character);
        at = end;
    }
    if (undrawn.empty())
        return;
    std::string names;
    for (const std::string& character : undrawn)
        names += (names.empty() ? "" : ", ") + quoted(character);
    diagnostics.warn(line, quoted(node.getName()) + ": the font draws character codes 0 to 127 only, so " + names +
                               (undrawn.size() == 1 ? " does" : " do") + " not show");
}

// Walks the tree from the root at depth 0, a node before its children, and passes over empty child
// slots. The nodes of a scene file have no line in the description, so each warning carries the
// scene resource's line, and where tells the scene.
void warnLoweredScene(const Core::Node& node, int line, const std::string& where, Diagnostics& diagnostics,
                      int depth)
{
    // Scene trees were read within the stream's depth limit.
    if (depth > Core::Node::kMaxStreamDepth)
        return;
    warnLoweredTree(node, line, where, diagnostics);
    for (const Core::Ref<Core::Node>& child : node.getChildren())
        if (child)
            warnLoweredScene(*child, line, where, diagnostics, depth + 1);
}

}

// Runs after checkAsThePlayerReads() has filled the libraries and while the TargetDepths of
// finish() exists, since what a node lowers can depend on the size of a texture it looks up.
void Builder::warnLowered()
{
    for (const EffectLine& effect : m_effectLines) {
        warnLoweredTree(*effect.node, effect.line, "", m_diagnostics);
        warnUndrawnCharacters(*effect.node, effect.line, m_diagnostics);
    }
    if (m_scenes && m_scenesRead)
        for (const Core::Ref<SG::Scene>& scene : SG::SceneLibrary::instance().getScenes())
            if (scene->getRoot())
                warnLoweredScene(*scene->getRoot(), m_scenes->line, "scene " + quoted(scene->getName()) + ", node ",
                             m_diagnostics, 0);
}

void Builder::warnUnmetNeeds()
{
    const PackageNames names = packageNames();
    const auto kind = [this](const std::string& name) { return kindOf(name); };
    // Nodes that are no EFX::Effect have no needs to check and are passed over. The call below
    // must be qualified with the namespace, because this method has the same name and would hide
    // the free function.
    for (const EffectLine& effect : m_effectLines)
        if (const auto* needing = dynamic_cast<const EFX::Effect*>(effect.node.get()))
            Writer::warnUnmetNeeds(*needing, effect.line, names, kind, m_diagnostics);
}

void Builder::keepPictureCharges(const PlayerLibraries& libraries)
{
    m_pictureCharges.clear();
    for (const Placed& placed : m_resources)
        if (const Charge* charge = libraries.chargeOf(*placed.resource)) {
            // The charge is copied and then given the line of the resource, which the libraries do
            // not know. Resources without a charge are skipped.
            m_pictureCharges.push_back(*charge);
            m_pictureCharges.back().line = placed.line;
        }
    m_imageTextureCharges = libraries.imageTextureCharges();
}

// Pictures and fonts are read first (load order 0), in the description's
// order.
void Builder::addPictureCharges(std::vector<Charge>& charges) const
{
    charges.insert(charges.end(), m_pictureCharges.begin(), m_pictureCharges.end());
}

void Builder::checkMemoryTotal()
{
    // At most one problem comes out of this, the first charge that passes the limit, so the order
    // in which charges are added decides which line is blamed. A new kind of charge must go in
    // where the player makes it.
    std::vector<Charge> charges;
    addPictureCharges(charges);
    if (m_render)
        addRenderTextureCharges(*m_render, m_imageTextureCharges, charges);
    // The meshes, then the scenes, each as the player reads it.
    charges.insert(charges.end(), m_meshCharges.begin(), m_meshCharges.end());
    if (m_scenes && m_scenesRead)
        for (const Core::Ref<SG::Scene>& scene : SG::SceneLibrary::instance().getScenes())
            addSceneCharges(*scene, m_scenes->line, charges);
    for (const EffectLine& effect : m_effectLines)
        addNodeCharges(*effect.node, effect.line, charges);

    std::uint64_t held = 0;
    // Receives the amount for the message through held and gives nothing when the package fits.
    // The need named is the charge's bytes and its transient part together, as a charge can pass
    // the limit by the latter too.
    if (const Charge* first = firstPastTheTotal(charges, held))
        m_diagnostics.add(first->line, first->what + " needs " +
                                           Core::MemoryTotal::describeBytes(first->bytes + first->transient) +
                                           "; the package would hold " + Core::MemoryTotal::describeBytes(held) +
                                           ", past its " + Core::MemoryTotal::describeBytes(Core::MemoryTotal::kLimit));
}

namespace {

// The player's render targets put their depth textures into the texture
// library as they are made, and an effect over one is sized as over any
// texture. Stand-ins while the writer asks the effects, gone before
// "renderer.rend" writes the library.
class TargetDepths {
public:
    explicit TargetDepths(const std::optional<RenderConfig>& render)
    {
        // Without a render section there are no targets, and the object does nothing at either
        // end.
        if (!render)
            return;
        Rend::TextureLibrary& library = *Rend::TextureLibrary::instance();
        for (const RenderTexture& texture : render->textures) {
            if (texture.kind != RenderTexture::Kind::Target)
                continue;
            const std::string name = Rend::Framebuffer::depthTextureName(texture.name);
            // A texture already in the library under this name is left alone and not noted in
            // m_added, so the destructor does not take away what was not put in here.
            if (library.find(name))
                continue;
            Core::Ref<Rend::DepthTexture> depth(new Rend::DepthTexture);
            depth->setName(name);
            library.add(depth);
            m_added.emplace_back(depth);
        }
    }
    ~TargetDepths()
    {
        for (const Core::Ref<Rend::Texture>& depth : m_added)
            Rend::TextureLibrary::instance()->remove(depth);
    }
    // A copy would remove the same textures a second time, and too early if it went first.
    TargetDepths(const TargetDepths&) = delete;
    TargetDepths& operator=(const TargetDepths&) = delete;

private:
    std::vector<Core::Ref<Rend::Texture>> m_added;
};

}

// Runs the checks from the cheap to the costly and stops after a stage that leaves diagnostics,
// since later stages build on the earlier: the player's libraries are filled only from lines that
// read, and nothing is packed unless the checks pass. An empty reference means that the
// diagnostics hold the reason.
Core::Ref<Core::QBCFormat> Builder::finish()
{
    if (m_render)
        checkImageTextures();
    checkMusic();
    if (!m_diagnostics.empty())
        return {};
    checkAsThePlayerReads();
    if (!m_diagnostics.empty())
        return {};
    {
        // The three checks must stay inside this block, where the depth textures of the render
        // targets can be found. Its closing brace removes them.
        const TargetDepths depths(m_render);
        warnLowered();
        warnUnmetNeeds();
        checkMemoryTotal();
    }
    if (!m_diagnostics.empty())
        return {};
    // "renderer.rend" writes the process's texture and shader libraries,
    // which hold the configuration's textures and materials, in the lines'
    // order, until the package is written.
    if (m_render)
        m_resources.push_back(Placed{m_render->line, Core::Ref<Core::Resource>(new Rend::RendResource)});
    // Added only now, so that the checks above saw the resource lines alone. The track's own line
    // goes with it for the trial write below.
    if (m_track)
        m_resources.push_back(Placed{m_trackLine, m_track});

    // Each resource alone first, so that a class that cannot write is
    // reported at its line before any file is touched.
    for (const Placed& placed : m_resources) {
        // Each resource is written to a stream that is thrown away. A failure is caught for each
        // one alone, so all that cannot write are reported in one run and not just the first.
        try {
            std::ostringstream scratch;
            Core::writeObject(scratch, placed.resource);
        } catch (const std::exception& error) {
            m_diagnostics.add(placed.line, error.what());
        }
    }
    if (!m_diagnostics.empty())
        return {};

    Core::Ref<Core::QBCFormat> package(new Core::QBCFormat);
    // Writing orders them by the load order each class gives itself (images,
    // fonts and programs 0, the render configuration 100, meshes 1000, scenes
    // 10000, the track 100000), keeping the description's order among equals.
    for (const Placed& placed : m_resources)
        package->add(placed.resource);
    return package;
}

}

// The diagnostics should be empty on entry, as finish() returns no package when they hold
// anything, including what the parser reported. Sections are read even after such a report, so
// that their own mistakes show in the same run.
Core::Ref<Core::QBCFormat> buildPackage(std::string_view text, const FileSource& files, Diagnostics& diagnostics)
{
    const std::vector<Line> sections = parseLines(text, diagnostics);
    Builder builder(files, diagnostics);
    for (const Line& line : sections)
        builder.section(line);
    return builder.finish();
}

}
