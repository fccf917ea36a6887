#include "writer/MaterialConfig.h"

#include "math/Vector4.h"
#include "rend/Renderer.h"
#include "rend/TextureEnv.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string_view>

namespace Writer {

namespace {

// A word of the description and the stored index it stands for.
struct Word {
    const char* name;
    std::int32_t value;
};

// The words of one field, for lookups and for messages.
class Choices {
public:
    template <std::size_t N>
    constexpr Choices(const char* what, const Word (&words)[N]) : m_what(what), m_words(words), m_count(N)
    {
    }

    const Word* find(const Token& token) const
    {
        for (std::size_t i = 0; i < m_count; ++i)
            if (token.isWord(m_words[i].name))
                return &m_words[i];
        return nullptr;
    }

    // "<what> is one of a, b or c"
    std::string usage() const
    {
        std::string text = std::string(m_what) + " is one of ";
        for (std::size_t i = 0; i < m_count; ++i) {
            if (i > 0)
                text += i + 1 == m_count ? " or " : ", ";
            text += m_words[i].name;
        }
        return text;
    }

private:
    const char* m_what;
    const Word* m_words;
    std::size_t m_count;
};

// The stored indices of the render states' GL tables, by the GL names
// without "GL_", lower case.
constexpr Word kAlphaCompareWords[] = {{"never", 0},   {"less", 1},     {"equal", 2},  {"lequal", 3},
                                       {"greater", 4}, {"notequal", 5}, {"gequal", 6}, {"always", 7}};
// "off" switches the depth test off; the others are the compare table.
constexpr Word kDepthWords[] = {{"never", 0},  {"less", 1},     {"lequal", 2}, {"greater", 3}, {"gequal", 4},
                                {"equal", 5},  {"notequal", 6}, {"always", 7}, {"off", -1}};
constexpr Word kBlendSourceWords[] = {{"zero", 0},
                                      {"one", 1},
                                      {"dst_color", 2},
                                      {"one_minus_dst_color", 3},
                                      {"src_alpha", 4},
                                      {"one_minus_src_alpha", 5},
                                      {"dst_alpha", 6},
                                      {"one_minus_dst_alpha", 7},
                                      {"src_alpha_saturate", 8},
                                      {"constant_color", 9},
                                      {"one_minus_constant_color", 10},
                                      {"constant_alpha", 11},
                                      {"one_minus_constant_alpha", 12}};
constexpr Word kBlendDestinationWords[] = {{"zero", 0},
                                           {"one", 1},
                                           {"src_color", 2},
                                           {"one_minus_src_color", 3},
                                           {"src_alpha", 4},
                                           {"one_minus_src_alpha", 5},
                                           {"dst_alpha", 6},
                                           {"one_minus_dst_alpha", 7},
                                           {"constant_color", 8},
                                           {"one_minus_constant_color", 9},
                                           {"constant_alpha", 10},
                                           {"one_minus_constant_alpha", 11}};
constexpr Word kBlendEquationWords[] = {{"add", 1}, {"min", 2}, {"max", 3}, {"subtract", 4}, {"reverse_subtract", 5}};
// "none" switches culling off; the others are the cull face table.
constexpr Word kCullWords[] = {{"back", 0}, {"front", 1}, {"both", 2}, {"none", -1}};
constexpr Word kFrontFaceWords[] = {{"cw", 0}, {"ccw", 1}};
constexpr Word kEnvironmentWords[] = {{"replace", 0}, {"decal", 1}, {"modulate", 2}, {"blend", 3}, {"add", 4}};
// The wrap bits of S and T together.
using Env = Rend::TextureEnv;
constexpr Word kWrapWords[] = {{"clamp", Env::kClampS | Env::kClampT},
                               {"repeat", Env::kRepeatS | Env::kRepeatT},
                               {"border", Env::kClampToBorderS | Env::kClampToBorderT},
                               {"edge", Env::kClampToEdgeS | Env::kClampToEdgeT},
                               {"mirror", Env::kMirrorOnceS | Env::kMirrorOnceT}};
constexpr Word kGenerateWords[] = {{"off", 0}, {"sphere", 2},     {"object", 3},
                                   {"eye", 4}, {"reflection", 5}, {"normal", 6}};
constexpr Word kTrackWords[] = {{"none", 0}, {"ambient", 1}, {"diffuse", 2}, {"specular", 3}, {"ambient_diffuse", 4}};
constexpr Word kFaceWords[] = {{"front", 0}, {"back", 1}, {"both", 2}};
constexpr Word kSwitchWords[] = {{"off", 0}, {"on", 1}};

constexpr Choices kAlphaCompare("an alpha compare", kAlphaCompareWords);
constexpr Choices kDepth("a depth compare", kDepthWords);
constexpr Choices kBlendSource("a blend source", kBlendSourceWords);
constexpr Choices kBlendDestination("a blend destination", kBlendDestinationWords);
constexpr Choices kBlendEquation("a blend equation", kBlendEquationWords);
constexpr Choices kCull("a cull face", kCullWords);
constexpr Choices kFrontFace("a front face", kFrontFaceWords);
constexpr Choices kEnvironment("a texture environment", kEnvironmentWords);
constexpr Choices kWrap("a wrap mode", kWrapWords);
constexpr Choices kGenerate("a coordinate generation", kGenerateWords);
constexpr Choices kTrack("a colour tracking", kTrackWords);
constexpr Choices kFace("a face", kFaceWords);
constexpr Choices kSwitch("a switch", kSwitchWords);

static_assert(std::size(kAlphaCompareWords) == 8 && std::size(kDepthWords) == 8 + 1, "the compare tables");
static_assert(std::size(kBlendSourceWords) == 13 && std::size(kBlendDestinationWords) == 12, "the blend tables");

constexpr int kTextureUnits = Rend::Renderer::kTextureUnits;

// The tokens of a state line after its keyword.
class Args {
public:
    explicit Args(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    bool atEnd() const { return m_pos == m_tokens.size(); }
    // The next token; a caller tests atEnd first.
    const Token& next() { return m_tokens[m_pos++]; }

    // Empty when it read, else the problem.
    std::string choice(const Choices& choices, std::int32_t& value)
    {
        if (atEnd())
            return choices.usage();
        const Token& token = next();
        const Word* word = choices.find(token);
        if (!word)
            return token.shown() + ": " + choices.usage();
        value = word->value;
        return {};
    }

    std::string number(const char* what, float& value)
    {
        if (atEnd() || !toNumber(next(), value))
            return std::string(what) + " is a number";
        return {};
    }

    std::string colour(const char* what, Math::Vector4& value)
    {
        float c[4] = {};
        for (float& component : c)
            if (atEnd() || !toNumber(next(), component))
                return std::string(what) + " is 4 numbers: red, green, blue, alpha";
        value = Math::Vector4(c[0], c[1], c[2], c[3]);
        return {};
    }

    std::string name(const char* what, std::string& value)
    {
        if (atEnd() || !m_tokens[m_pos].isName() || m_tokens[m_pos].text.empty())
            return std::string(what) + " is a name";
        value = next().text;
        return {};
    }

private:
    const std::vector<Token>& m_tokens;
    std::size_t m_pos = 1;
};

// An option of a state line: its word and the reader of what follows it.
template <class S>
struct Option {
    const char* word;
    std::string (*read)(Args&, S&);
};

// Options after the fixed part, each once; empty when they read.
template <class S, std::size_t N>
std::string readOptions(Args& args, S& state, const Option<S> (&options)[N])
{
    std::set<std::string_view> seen;
    while (!args.atEnd()) {
        const Token& token = args.next();
        const Option<S>* option = nullptr;
        for (const Option<S>& candidate : options)
            if (token.isWord(candidate.word))
                option = &candidate;
        if (!option) {
            std::string known;
            for (const Option<S>& candidate : options)
                known += (known.empty() ? "" : ", ") + std::string(candidate.word);
            return "no option " + token.shown() + " here (" + known + ")";
        }
        if (!seen.insert(option->word).second)
            return std::string(option->word) + " given twice";
        const std::string problem = option->read(args, state);
        if (!problem.empty())
            return problem;
    }
    return {};
}

constexpr Option<Rend::TextureState> kTextureOptions[] = {
    {"unit",
     [](Args& a, Rend::TextureState& s) -> std::string {
         std::int32_t unit = 0;
         if (a.atEnd() || !toInteger(a.next(), unit) || unit < 0 || unit >= kTextureUnits)
             return "unit is 0 to " + std::to_string(kTextureUnits - 1);
         s.setUnit(unit);
         return {};
     }},
    {"sampler",
     [](Args& a, Rend::TextureState& s) -> std::string {
         std::string sampler;
         std::string problem = a.name("sampler", sampler);
         s.setSamplerName(sampler);
         return problem;
     }},
    {"env",
     [](Args& a, Rend::TextureState& s) -> std::string {
         std::int32_t mode = 0;
         std::string problem = a.choice(kEnvironment, mode);
         s.getTextureEnv()->setMode(mode);
         return problem;
     }},
    {"color",
     [](Args& a, Rend::TextureState& s) -> std::string {
         Math::Vector4 colour;
         std::string problem = a.colour("color", colour);
         s.getTextureEnv()->setEnvironmentColor(colour);
         return problem;
     }},
    {"wrap",
     [](Args& a, Rend::TextureState& s) -> std::string {
         std::int32_t bits = 0;
         std::string problem = a.choice(kWrap, bits);
         s.getTextureEnv()->setWrapFlags(static_cast<std::uint16_t>(bits));
         return problem;
     }},
    {"generate",
     [](Args& a, Rend::TextureState& s) -> std::string {
         std::int32_t mode = 0;
         std::string problem = a.choice(kGenerate, mode);
         s.getTextureEnv()->setTexGen(mode);
         return problem;
     }},
};

std::string readTexture(Args& args, MaterialState& line)
{
    Core::Ref<Rend::TextureState> state(new Rend::TextureState);
    state->setEnabled(true);
    std::string problem = args.name("the texture", line.name);
    if (!problem.empty())
        return problem;
    problem = readOptions(args, *state, kTextureOptions);
    line.state = state;
    return problem;
}

constexpr Option<Rend::BlendState> kBlendOptions[] = {
    {"equation",
     [](Args& a, Rend::BlendState& s) -> std::string {
         std::int32_t equation = 0;
         std::string problem = a.choice(kBlendEquation, equation);
         s.setEquation(equation);
         return problem;
     }},
};

std::string readBlend(Args& args, MaterialState& line)
{
    Core::Ref<Rend::BlendState> state(new Rend::BlendState);
    state->setEnabled(true);
    std::int32_t source = 0;
    std::int32_t destination = 0;
    std::string problem = args.choice(kBlendSource, source);
    if (problem.empty())
        problem = args.choice(kBlendDestination, destination);
    if (!problem.empty())
        return problem;
    state->setSourceColor(source);
    state->setDestinationColor(destination);
    line.state = state;
    return readOptions(args, *state, kBlendOptions);
}

std::string readAlpha(Args& args, MaterialState& line)
{
    Core::Ref<Rend::AlphaState> state(new Rend::AlphaState);
    state->setEnabled(true);
    std::int32_t compare = 0;
    float reference = 0.0f;
    std::string problem = args.choice(kAlphaCompare, compare);
    if (problem.empty())
        problem = args.number("the reference", reference);
    if (problem.empty() && !args.atEnd())
        problem = "alpha takes <compare> <reference> and nothing more";
    state->setCompareFunction(compare);
    state->setReference(reference);
    line.state = state;
    return problem;
}

constexpr Option<Rend::CullState> kCullOptions[] = {
    {"front",
     [](Args& a, Rend::CullState& s) -> std::string {
         std::int32_t front = 0;
         std::string problem = a.choice(kFrontFace, front);
         s.setFrontFace(front);
         return problem;
     }},
    {"twosided",
     [](Args&, Rend::CullState& s) -> std::string {
         s.setTwoSidedLighting(true);
         return {};
     }},
};

std::string readCull(Args& args, MaterialState& line)
{
    Core::Ref<Rend::CullState> state(new Rend::CullState);
    std::int32_t face = 0;
    std::string problem = args.choice(kCull, face);
    if (!problem.empty())
        return problem;
    state->setEnabled(face >= 0);
    if (face >= 0)
        state->setCullFace(face);
    line.state = state;
    return readOptions(args, *state, kCullOptions);
}

constexpr Option<Rend::ZBufferState> kDepthOptions[] = {
    {"write",
     [](Args& a, Rend::ZBufferState& s) -> std::string {
         std::int32_t on = 1;
         std::string problem = a.choice(kSwitch, on);
         s.setDepthWrite(on != 0);
         return problem;
     }},
};

std::string readDepth(Args& args, MaterialState& line)
{
    Core::Ref<Rend::ZBufferState> state(new Rend::ZBufferState);
    std::int32_t compare = 0;
    std::string problem = args.choice(kDepth, compare);
    if (!problem.empty())
        return problem;
    state->setEnabled(compare >= 0);
    if (compare >= 0)
        state->setCompareFunction(compare);
    line.state = state;
    return readOptions(args, *state, kDepthOptions);
}

using ColorsState = Rend::MaterialState;
constexpr Option<ColorsState> kColorsOptions[] = {
    {"ambient",
     [](Args& a, ColorsState& s) -> std::string {
         Math::Vector4 c;
         std::string problem = a.colour("ambient", c);
         s.setAmbient(c);
         return problem;
     }},
    {"diffuse",
     [](Args& a, ColorsState& s) -> std::string {
         Math::Vector4 c;
         std::string problem = a.colour("diffuse", c);
         s.setDiffuse(c);
         return problem;
     }},
    {"specular",
     [](Args& a, ColorsState& s) -> std::string {
         Math::Vector4 c;
         std::string problem = a.colour("specular", c);
         s.setSpecular(c);
         return problem;
     }},
    {"emission",
     [](Args& a, ColorsState& s) -> std::string {
         Math::Vector4 c;
         std::string problem = a.colour("emission", c);
         s.setEmission(c);
         return problem;
     }},
    {"shininess",
     [](Args& a, ColorsState& s) -> std::string {
         float shininess = 0.0f;
         std::string problem = a.number("shininess", shininess);
         if (problem.empty() && !(shininess >= 0.0f && shininess <= 128.0f))
             problem = "shininess is 0 to 128";
         s.setShininess(shininess);
         return problem;
     }},
    {"face",
     [](Args& a, ColorsState& s) -> std::string {
         std::int32_t face = 0;
         std::string problem = a.choice(kFace, face);
         s.setFace(face);
         return problem;
     }},
    {"track",
     [](Args& a, ColorsState& s) -> std::string {
         std::int32_t track = 0;
         std::string problem = a.choice(kTrack, track);
         s.setColorMaterial(track);
         return problem;
     }},
};

std::string readColors(Args& args, MaterialState& line)
{
    Core::Ref<Rend::MaterialState> state(new Rend::MaterialState);
    // Set directly unless the line asks the current colour to track them:
    // tracking sets the diffuse colour alone.
    state->setColorMaterial(0);
    line.state = state;
    return readOptions(args, *state, kColorsOptions);
}

std::string readProgram(Args& args, MaterialState& line)
{
    Core::Ref<Rend::ProgramState> state(new Rend::ProgramState);
    state->setEnabled(true);
    std::string problem = args.name("the program", line.name);
    if (problem.empty() && !args.atEnd())
        problem = "program takes the name of a GLSL resource and nothing more";
    line.state = state;
    return problem;
}

struct StateForm {
    const char* keyword;
    std::string (*read)(Args&, MaterialState&);
    const char* usage;
};

constexpr StateForm kStateForms[] = {
    {"texture", readTexture,
     "texture <texture> [unit <0-7>] [sampler <name>] [env <mode>] [color <r g b a>] [wrap <mode>] "
     "[generate <mode>]"},
    {"blend", readBlend, "blend <source> <destination> [equation <equation>]"},
    {"alpha", readAlpha, "alpha <compare> <reference>"},
    {"cull", readCull, "cull <back|front|both|none> [front <cw|ccw>] [twosided]"},
    {"depth", readDepth, "depth <compare|off> [write <on|off>]"},
    {"colors", readColors,
     "colors [ambient <r g b a>] [diffuse <r g b a>] [specular <r g b a>] [emission <r g b a>] "
     "[shininess <0-128>] [face <front|back|both>] [track <none|ambient|diffuse|specular|ambient_diffuse>]"},
    {"program", readProgram, "program <GLSL resource>"},
};

const StateForm* findForm(const Token& token)
{
    for (const StateForm& form : kStateForms)
        if (token.isWord(form.keyword))
            return &form;
    return nullptr;
}

std::string knownKeywords()
{
    std::string text;
    for (const StateForm& form : kStateForms)
        text += (text.empty() ? "" : ", ") + std::string(form.keyword);
    return text;
}


}

Material readMaterial(const Line& line, Diagnostics& diagnostics)
{
    Material material;
    material.name = line.tokens[1].text;
    material.line = line.number;
    std::map<std::string, int> claimed;
    for (const Line& child : line.children) {
        const StateForm* form = findForm(child.tokens[0]);
        if (!form) {
            diagnostics.add(child.number, "expected a state (" + knownKeywords() + "), found " + child.tokens[0].shown());
            continue;
        }
        if (!child.children.empty()) {
            diagnostics.add(child.number, "a state holds no indented lines");
            continue;
        }
        MaterialState state;
        state.line = child.number;
        Args args(child.tokens);
        const std::string problem = form->read(args, state);
        if (!problem.empty()) {
            diagnostics.add(child.number, problem + "; " + form->usage);
            continue;
        }
        // A kind is set once a material, a texture once a unit: a second
        // would only be applied over the first.
        std::string key = form->keyword;
        if (const auto* texture = dynamic_cast<const Rend::TextureState*>(state.state.get()))
            key += " on unit " + std::to_string(texture->getUnit());
        const auto [first, added] = claimed.emplace(key, child.number);
        if (!added) {
            diagnostics.add(child.number, key + " given twice (first at line " + std::to_string(first->second) + ")");
            continue;
        }
        material.states.push_back(std::move(state));
    }
    return material;
}

Core::Ref<Rend::Shader> makeShader(const Material& material, const MaterialNames& names, Diagnostics& diagnostics)
{
    Core::Ref<Rend::Shader> shader(new Rend::Shader(material.name));
    bool complete = true;
    for (const MaterialState& line : material.states) {
        if (auto* texture = dynamic_cast<Rend::TextureState*>(line.state.get())) {
            texture->setTexture(names.texture(line.name));
            if (!texture->getTexture()) {
                diagnostics.add(line.line, "no texture " + quoted(line.name) + " in the render section");
                complete = false;
            }
        } else if (auto* program = dynamic_cast<Rend::ProgramState*>(line.state.get())) {
            program->setProgram(names.program(line.name));
            if (!program->getProgram()) {
                diagnostics.add(line.line, "no GLSL resource " + quoted(line.name));
                complete = false;
            }
        }
        shader->addState(line.state);
    }
    return complete ? shader : Core::Ref<Rend::Shader>();
}

}
