/*
 * Reads the state lines of a material into renderer state objects and later assembles them into a
 * shader. readMaterial finds the form for each line by its keyword; the form's reader takes the
 * tokens through Args, looks words up in the Choices tables and leaves optional settings to
 * readOptions. Texture and program lines keep just a name at this stage, and makeShader, which
 * runs on the finished Material, resolves those names. Readers return a problem as text, empty for
 * success, and readMaterial reports it at the line and goes on with the next.
 */
#include "writer/MaterialConfig.h"

#include "math/Vector4.h"
#include "rend/Renderer.h"
#include "rend/RendererStates.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <map>
#include <set>
#include <string_view>

namespace Writer {

namespace {

// A word of the description and the stored value it stands for.
struct Word {
    std::string name;
    std::int32_t value;
};

// The words of one field, for lookups and for messages.
class Choices {
public:
    Choices(const char* what, std::vector<Word> words) : m_what(what), m_words(std::move(words)) {}
    // The renderer's words of the field, then the writer's own.
    Choices(const char* what, Rend::StateField field, std::vector<Word> own = {}) : m_what(what)
    {
        // Table order is kept, because words() lists the words in the order they are stored, with
        // the writer's own at the end.
        for (const Rend::StateName& name : Rend::stateNames(field))
            m_words.push_back(Word{name.name, name.value});
        m_words.insert(m_words.end(), own.begin(), own.end());
    }

    // Matches unquoted words only, so "off" in quotes finds nothing. The result points into
    // m_words and lasts as long as this object; null means no match.
    const Word* find(const Token& token) const
    {
        for (const Word& word : m_words)
            if (token.isWord(word.name))
                return &word;
        return nullptr;
    }

    const char* what() const { return m_what; }

    // "a, b or c"
    std::string words() const
    {
        std::string text;
        // The separator goes before each word but the first: with three words, index 1 gets a
        // comma and index 2, the last, gets "or".
        for (std::size_t i = 0; i < m_words.size(); ++i) {
            if (i > 0)
                text += i + 1 == m_words.size() ? " or " : ", ";
            text += m_words[i].name;
        }
        return text;
    }

    // "<what> is one of a, b or c"
    std::string usage() const { return std::string(m_what) + " is one of " + words(); }

private:
    // The pointer is kept, not the text, so it has to outlive the object; the tables below pass
    // string literals.
    const char* m_what;
    std::vector<Word> m_words;
};

using Rend::StateField;

// The disabled state is the writer's own word: it is no table entry.
constexpr std::int32_t kOff = -1;
const Choices kAlphaCompare("an alpha compare", StateField::AlphaCompare);
// "off" here and "none" in kCull give -1, and their readers take a negative value as disabling the
// state. This relies on the renderer's own values for these fields being 0 or more.
const Choices kDepth("a depth compare", StateField::DepthCompare, {{"off", kOff}});
const Choices kBlendSource("a blend source", StateField::BlendSource);
const Choices kBlendDestination("a blend destination", StateField::BlendDestination);
const Choices kBlendEquation("a blend equation", StateField::BlendEquation);
const Choices kCull("a cull face", StateField::CullFace, {{"none", kOff}});
const Choices kFrontFace("a front face", StateField::FrontFace);
// The combine mode takes settings that a description has no words for.
const Choices kEnvironment("a texture environment", [] {
    // Leaving the word out of the table makes it fail like an unknown one, and also keeps it out
    // of the usage message and the printed list.
    std::vector<Word> words;
    for (const Rend::StateName& name : Rend::stateNames(StateField::TextureEnvironment))
        if (std::string_view(name.name) != "combine")
            words.push_back(Word{name.name, name.value});
    return words;
}());
const Choices kWrap("a wrap mode", StateField::Wrap);
const Choices kGenerate("a coordinate generation", StateField::TextureCoordinateGeneration);
const Choices kTrack("a colour tracking", StateField::ColorMaterial);
const Choices kFace("a face", StateField::Face);
const Choices kSwitch("a switch", std::vector<Word>{{"off", 0}, {"on", 1}});

// The usage text of the texture form spells the range out as 0-7, so a change of this count has to
// be made there too.
constexpr int kTextureUnits = Rend::Renderer::kTextureUnits;

// The tokens of a state line after its keyword.
class Args {
public:
    // Keeps a reference to the tokens, so the line has to outlive the Args.
    explicit Args(const std::vector<Token>& tokens) : m_tokens(tokens) {}

    bool atEnd() const { return m_pos == m_tokens.size(); }
    // The next token; a caller tests atEnd first.
    const Token& next() { return m_tokens[m_pos++]; }

    // Empty when it read, else the problem.
    std::string choice(const Choices& choices, std::int32_t& value)
    {
        // The value is written only when a word was found; on a problem the caller's initial value
        // stays.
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
        // atEnd is tested first because next() does not check its position.
        if (atEnd() || !toNumber(next(), value))
            return std::string(what) + " is a number";
        return {};
    }

    std::string colour(const char* what, Math::Vector4& value)
    {
        // Collected here first, so the caller's colour changes only when all four components were
        // read. With three numbers followed by an option word, that word is taken as the fourth
        // component and fails.
        float c[4] = {};
        for (float& component : c)
            if (atEnd() || !toNumber(next(), component))
                return std::string(what) + " is 4 numbers: red, green, blue, alpha";
        value = Math::Vector4(c[0], c[1], c[2], c[3]);
        return {};
    }

    std::string name(const char* what, std::string& value)
    {
        // Looks at the token before taking it. An option word is accepted as a name too: "texture
        // unit 1" names a texture "unit", and the 1 is then refused as an unknown option.
        if (atEnd() || !m_tokens[m_pos].isName() || m_tokens[m_pos].text.empty())
            return std::string(what) + " is a name";
        value = next().text;
        return {};
    }

private:
    const std::vector<Token>& m_tokens;
    // Starts past the keyword, which findForm has already matched.
    std::size_t m_pos = 1;
};

// An option of a state line: its word and the reader of what follows it.
template <class S>
struct Option {
    const char* word;
    // Called with the Args standing just after the option's word; it takes the values that belong
    // to it and leaves the rest. Being a plain function pointer, it accepts only lambdas without
    // captures.
    std::string (*read)(Args&, S&);
};

// Options after the fixed part, each once; empty when they read.
template <class S, std::size_t N>
std::string readOptions(Args& args, S& state, const Option<S> (&options)[N])
{
    // Holds views of the words in the option table, which outlives the call.
    std::set<std::string_view> seen;
    while (!args.atEnd()) {
        const Token& token = args.next();
        const Option<S>* option = nullptr;
        for (const Option<S>& candidate : options)
            if (token.isWord(candidate.word))
                option = &candidate;
        // A leftover value ends up here as well, so readers that finish with readOptions need no
        // separate check for extra tokens.
        if (!option) {
            std::string known;
            for (const Option<S>& candidate : options)
                known += (known.empty() ? "" : ", ") + std::string(candidate.word);
            return "no option " + token.shown() + " here (" + known + ")";
        }
        // Tested before the option is read, so a repeated option does not replace the first value.
        if (!seen.insert(option->word).second)
            return std::string(option->word) + " given twice";
        const std::string problem = option->read(args, state);
        if (!problem.empty())
            return problem;
    }
    return {};
}

// These readers set the state even when the value was bad. That has no effect, because
// readMaterial drops the state of a line that returned a problem.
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
         // An empty name is refused here, which lets readMaterial take an empty sampler name to
         // mean that no sampler was given.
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
         // The table holds 32-bit values and the flags 16-bit ones; a word whose value did not fit
         // would lose its upper bits.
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

// The name comes first and is required, and the options follow in any order. The texture itself is
// not looked up yet: the name waits in line.name for makeShader.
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

// Source, then destination, both required. The destination is read only after a good source, so
// the message concerns the first thing that went wrong.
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
    // This form has no options, and so no readOptions call to refuse further tokens; the test is
    // made here.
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
         // The word alone turns the flag on. It takes no value, so the next token is read as
         // another option.
         s.setTwoSidedLighting(true);
         return {};
     }},
};

// "cull none" still produces a state, a disabled one, which goes into the shader like the others;
// leaving the line out adds no cull state at all. Options are read in either case, so "cull none
// twosided" keeps its flag.
std::string readCull(Args& args, MaterialState& line)
{
    Core::Ref<Rend::CullState> state(new Rend::CullState);
    std::int32_t face = 0;
    std::string problem = args.choice(kCull, face);
    if (!problem.empty())
        return problem;
    state->setEnabled(face >= 0);
    // The off value is no face the renderer knows, so it must not be stored as one.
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

// Works like readCull: "off" gives a state that is present but disabled, with its compare function
// left as constructed. The write option is read either way, and without it the state keeps the
// depth write it was constructed with.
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
         // Both ends are allowed: 0 and 128 pass, 128.5 does not. Written as "not in range", the
         // test would also refuse a value that compares false with everything.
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

// Nothing is required here, so a bare "colors" line is accepted and leaves the colours as
// constructed. Tracking is reset before the options are read, so that a track option can still set
// it.
std::string readColors(Args& args, MaterialState& line)
{
    Core::Ref<Rend::MaterialState> state(new Rend::MaterialState);
    // Set directly unless the line asks the current colour to track them:
    // tracking sets the diffuse colour alone.
    state->setColorMaterial(0);
    line.state = state;
    return readOptions(args, *state, kColorsOptions);
}

// As with a texture, the name is only stored; makeShader finds the resource and reports a name
// that has none.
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

// One kind of state line: its keyword, the reader for the rest of the line and the usage text that
// readMaterial appends to the reader's problem.
struct StateForm {
    const char* keyword;
    std::string (*read)(Args&, MaterialState&);
    const char* usage;
};

// An entry here makes a keyword known to findForm, to the message for unknown states and to the
// printed list. The usage texts are written by hand, so a new option in a table above has to be
// added to them as well, and its words to kListedChoices.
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

// A quoted keyword is a string token and finds no form.
const StateForm* findForm(const Token& token)
{
    for (const StateForm& form : kStateForms)
        if (token.isWord(form.keyword))
            return &form;
    return nullptr;
}

// The fields whose words "Writer --list" prints, by the option they follow.
const std::pair<const char*, const Choices*> kListedChoices[] = {
    {"env", &kEnvironment},          {"wrap", &kWrap},         {"generate", &kGenerate},
    {"blend", &kBlendSource},        {"blend", &kBlendDestination}, {"equation", &kBlendEquation},
    {"alpha", &kAlphaCompare},       {"cull", &kCull},         {"front", &kFrontFace},
    {"depth", &kDepth},              {"write", &kSwitch},      {"face", &kFace},
    {"track", &kTrack},
};

std::string knownKeywords()
{
    std::string text;
    for (const StateForm& form : kStateForms)
        text += (text.empty() ? "" : ", ") + std::string(form.keyword);
    return text;
}


}

// Prints from the tables that the readers use, so the listed words are those a description may
// contain. The usage lines come first, then the words of each field.
void printMaterialWords(std::ostream& out)
{
    for (const StateForm& form : kStateForms)
        out << "  " << form.usage << '\n';
    // The write option, for example, prints as "write: a switch, off or on". "blend" is listed
    // twice, for source and for destination, and what() tells the two apart.
    for (const auto& [option, choices] : kListedChoices)
        out << "    " << option << ": " << choices->what() << ", " << choices->words() << '\n';
}

// The name is taken from the second token without a check, so the caller must pass a line that has
// one. The material is returned even when some of its lines failed, without their states; the
// caller learns of that from the diagnostics alone.
Material readMaterial(const Line& line, Diagnostics& diagnostics)
{
    Material material;
    material.name = line.tokens[1].text;
    material.line = line.number;
    // From the key of a state to the line that first set it, for the message about a repeat.
    std::map<std::string, int> claimed;
    for (const Line& child : line.children) {
        // The first token exists because parseLines leaves out lines without tokens.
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
            // The reader's problem is followed by the full form: a shininess of 200 gives
            // "shininess is 0 to 128; colors [ambient ...". A failed line stops before it claims
            // its key, so it does not turn a later good line into a repeat.
            diagnostics.add(child.number, problem + "; " + form->usage);
            continue;
        }
        // A kind is set once a material, a texture once a unit or a
        // sampler (under a program the unit goes unused): a second would
        // only be applied over the first.
        std::string key = form->keyword;
        // Two textures with unit 1 and no sampler both get the key "texture on unit 1", and the
        // second is reported. Once a sampler is named the unit is no longer part of the key, so
        // two samplers may share a unit number. For other kinds the keyword is the whole key.
        if (const auto* texture = dynamic_cast<const Rend::TextureState*>(state.state.get()))
            key += texture->getSamplerName().empty() ? " on unit " + std::to_string(texture->getUnit())
                                                     : " on sampler " + quoted(texture->getSamplerName());
        // emplace leaves an existing entry alone, so on a repeat "first" still holds the line
        // number of the earlier one.
        const auto [first, added] = claimed.emplace(key, child.number);
        if (!added) {
            diagnostics.add(child.number, key + " given twice (first at line " + std::to_string(first->second) + ")");
            continue;
        }
        material.states.push_back(std::move(state));
    }
    return material;
}

namespace {

// The message for a name that finds nothing: what the name is instead, when
// it names something else.
std::string missing(const std::string& name, const std::string& none, const std::string& what,
                    const MaterialNames& names)
{
    // kindOf may be unset, and an empty answer means that it knows nothing by that name; both fall
    // back to the plain message. Its answer has to bring its own article: "a mesh" for the name
    // box gives "box", in quotes, "is a mesh, not a texture of the render section".
    const std::string kind = names.kindOf ? names.kindOf(name) : std::string();
    return kind.empty() ? none : quoted(name) + " is " + kind + ", not " + withArticle(what);
}

}

// Resolves the stored names and collects the states in the order of their lines. After a name that
// finds nothing it carries on, so that each missing one is reported in the same run, and then
// returns an empty Ref instead of a partly filled shader.
Core::Ref<Rend::Shader> makeShader(const Material& material, const MaterialNames& names, Diagnostics& diagnostics)
{
    Core::Ref<Rend::Shader> shader(new Rend::Shader(material.name));
    bool complete = true;
    for (const MaterialState& line : material.states) {
        if (auto* texture = dynamic_cast<Rend::TextureState*>(line.state.get())) {
            // Sets the texture on the state object that the material holds, even though the
            // material is const here: the shader is given that same object, not a copy.
            texture->setTexture(names.texture(line.name));
            if (!texture->getTexture()) {
                diagnostics.add(line.line, missing(line.name, "no texture " + quoted(line.name) + " in the render section",
                                                   "texture of the render section", names));
                complete = false;
            }
        } else if (auto* program = dynamic_cast<Rend::ProgramState*>(line.state.get())) {
            program->setProgram(names.program(line.name));
            if (!program->getProgram()) {
                diagnostics.add(line.line, missing(line.name, "no GLSL resource " + quoted(line.name), "GLSL resource", names));
                complete = false;
            }
        }
        // States other than textures and programs were complete once read and come straight here.
        shader->addState(line.state);
    }
    return complete ? shader : Core::Ref<Rend::Shader>();
}

}
