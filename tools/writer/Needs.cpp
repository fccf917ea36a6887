/*
 * Words an effect's needs for a listing and warns of those the package leaves unmet. For a
 * warning, a need must first hold for the effect's current values, then unmet compares it with the
 * package's names and returns either the complaint or an empty string, which means there is
 * nothing to say. The listing goes through describeNeed and consults no package. Both paths share
 * the wording helpers, so a setting or a variable's kind reads the same in each.
 */
#include "writer/Needs.h"

#include "core/CreatorRegistry.h"
#include "efx/geometry/Frame.h"
#include "params/Value.h"
#include "params/Variable.h"

#include <typeinfo>

namespace Writer {

namespace {

constexpr const char* kPicture = "texture made from an image";

// What the variable names, by the description its class declares it with.
std::string namedThing(const EFX::Effect& effect, const std::string& variable)
{
    const Core::Ref<Core::Variable> found = effect.find(variable);
    return found && !found->description().empty() ? found->description() : std::string("resource");
}

// ""Dither" is "Ordered"" for a need of one setting, or nothing.
std::string setting(const EFX::Effect& effect, const EFX::Need& need)
{
    if (need.onlyWhile.empty())
        return {};
    // The bare number stays in the text when the variable is not an enum or has no item of that
    // value.
    std::string item = std::to_string(need.item);
    if (const auto* items = dynamic_cast<const Core::EnumVariable*>(effect.find(need.onlyWhile).get()))
        for (const Core::EnumVariable::Item& candidate : items->items())
            if (candidate.value == need.item)
                item = quoted(candidate.name);
    return quoted(need.onlyWhile) + " is " + item;
}

std::string valueAtStart(const EFX::Effect& effect, const std::string& variable)
{
    // The variable is sampled at time 0, so a name it takes later plays no part in the check. If
    // the effect has no such variable, the newly made value is returned as it is.
    Core::StringValue value;
    if (const Core::Ref<Core::Variable> found = effect.find(variable))
        found->evaluate(0.0f, &value);
    return value.value();
}

// The need's unmet part ("the package has no GLSL program ..."), or
// nothing when the package meets it or may meet it.
std::string unmet(const EFX::Effect& effect, const EFX::Need& need, const PackageNames& names,
                  const std::function<std::string(const std::string&)>& kindOf)
{
    switch (need.kind) {
    case EFX::Need::Kind::Program: {
        if (names.programs.count(need.name))
            return {};
        // Says what the name is instead, when kindOf knows, so that a resource of the wrong kind
        // is told apart from an absent one.
        const std::string kind = kindOf(need.name);
        return "the package has no GLSL program " + quoted(need.name) +
               (kind.empty() ? std::string() : " (" + quoted(need.name) + " is " + kind + ")");
    }
    case EFX::Need::Kind::Variable:
        if (!valueAtStart(effect, need.name).empty())
            return {};
        return quoted(need.name) + " names no " + namedThing(effect, need.name);
    case EFX::Need::Kind::Picture: {
        const std::string value = valueAtStart(effect, need.name);
        if (value.empty())
            return quoted(need.name) + " names no " + kPicture;
        // A name that finds no texture at all is reported as a problem.
        if (!names.textures.count(value) || EFX::Frame::findPicture(effect, need.name))
            return {};
        // Reached when the name is a known texture but findPicture finds no picture behind it.
        const std::string kind = kindOf(value);
        return quoted(need.name) + " names " + quoted(value) + (kind.empty() ? std::string() : ", " + kind) +
               ", not " + withArticle(kPicture);
    }
    }
    return {};
}

}

std::string describeNeed(const EFX::Effect& effect, const EFX::Need& need)
{
    std::string text;
    switch (need.kind) {
    case EFX::Need::Kind::Program: text = "the GLSL program " + quoted(need.name); break;
    case EFX::Need::Kind::Variable:
        text = quoted(need.name) + " naming " + withArticle(namedThing(effect, need.name));
        break;
    case EFX::Need::Kind::Picture: text = quoted(need.name) + " naming " + withArticle(kPicture); break;
    }
    // A need tied to no setting gives an empty string here and keeps its text without a "while"
    // part.
    const std::string only = setting(effect, need);
    return only.empty() ? text : text + " while " + only;
}

void warnUnmetNeeds(const EFX::Effect& effect, int line, const PackageNames& names,
                    const std::function<std::string(const std::string&)>& kindOf, Diagnostics& diagnostics)
{
    const std::string className = Core::CreatorRegistry::instance().findStreamName(typeid(effect));
    for (const EFX::Need& need : effect.needs()) {
        // A need of one setting is passed over while the effect's values do not select that
        // setting, so an unused option brings no warning.
        if (!need.holdsFor(effect))
            continue;
        const std::string what = unmet(effect, need, names, kindOf);
        if (what.empty())
            continue;
        const std::string only = setting(effect, need);
        // A program need asks for one fixed name, hence "it"; the other kinds would accept any
        // fitting resource, hence "one".
        const char* missing = need.kind == EFX::Need::Kind::Program ? "it" : "one";
        diagnostics.warn(line, quoted(effect.getName()) + ": " + what + ", and " + withArticle(className) +
                                   (only.empty() ? std::string() : " whose " + only) + " draws nothing without " +
                                   missing);
    }
}

void printNeeds(std::ostream& out, const EFX::Effect& effect)
{
    // Needs are listed without asking holdsFor, so those of one setting appear too, with the
    // setting named in their text.
    for (const EFX::Need& need : effect.needs())
        out << "    needs " << describeNeed(effect, need) << '\n';
}

}
