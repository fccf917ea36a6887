/*
 * Lists the classes, properties and variables a description can use by making objects and looking
 * at them. classesWhere creates an object of each registered class and keeps the names whose
 * object passes a test; printClass creates the object again and prints what it holds, with the
 * describe overloads turning a value's type into words. Nothing is cached, so a call reflects the
 * registry as it is at that moment.
 */
#include "writer/Vocabulary.h"

#include "core/CreatorRegistry.h"
#include "core/Resource.h"
#include "efx/Effect.h"
#include "efx/Node.h"
#include "efx/Track.h"
#include "efx/TrackResource.h"
#include "rend/RendResource.h"
#include "writer/Description.h"
#include "writer/MaterialConfig.h"
#include "writer/Needs.h"

#include <cstddef>
#include <locale>
#include <sstream>

namespace Writer {

namespace {

// Every class of the registry that makes an object Keep takes; classes
// whose constructor refuses to run without more are left out.
template <class Keep>
std::vector<std::string> classesWhere(Keep keep)
{
    std::vector<std::string> names;
    const Core::CreatorRegistry& registry = Core::CreatorRegistry::instance();
    for (const std::string& name : registry.streamNames()) {
        // The object lives just for the test; its name is what is kept. The tests used here are
        // dynamic_casts, so a null object counts as no match. An exception skips the one class and
        // the loop goes on.
        try {
            if (keep(registry.createByName(name).get()))
                names.push_back(name);
        } catch (const std::exception&) {
        }
    }
    return names;
}

// The classic locale keeps the decimal point and leaves out digit grouping whatever the global
// locale is. The stream's default precision gives six significant digits: 0.1f prints as 0.1,
// 1234567 as 1.23457e+06.
std::string number(float value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// Joins the first count components with single spaces, so 1, 0.5 and 0 give "1 0.5 0". The count
// must not exceed the vector's size, since the index is not checked.
template <class Vector>
std::string numbers(const Vector& vector, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? " " : "") + number(vector[i]);
    return text;
}

// "<kind>, default <value>" of a property.
std::string describe(const Core::Property& property)
{
    if (const auto* integer = dynamic_cast<const Core::IntegerProperty*>(&property))
        return "integer, default " + std::to_string(integer->getValue());
    if (const auto* value = dynamic_cast<const Core::FloatProperty*>(&property))
        return "number, default " + number(value->getValue());
    if (const auto* text = dynamic_cast<const Core::StringProperty*>(&property))
        return "string, default " + quoted(text->getValue());
    // Reached by a property of another type, so that it is still listed by name.
    return "a kind the writer cannot set";
}

std::string describe(const Core::Variable& variable)
{
    if (const auto* value = dynamic_cast<const Core::FloatVariable*>(&variable))
        return "number or keys, default " + number(value->value());
    if (const auto* integer = dynamic_cast<const Core::IntegerVariable*>(&variable))
        return "integer, default " + std::to_string(integer->value());
    if (const auto* text = dynamic_cast<const Core::StringVariable*>(&variable))
        return "string, default " + quoted(text->value());
    if (const auto* items = dynamic_cast<const Core::EnumVariable*>(&variable)) {
        // May be null when no item is current. The word none is then printed without quotes, which
        // tells it from an item of that name.
        const Core::EnumVariable::Item* current = items->currentItem();
        std::string text = "enumeration, default " + (current ? quoted(current->name) : std::string("none"));
        text += "; items: ";
        const std::vector<std::string> names = itemNames(*items);
        // The separator goes before each item but the first, so two items print with one comma
        // between them and none at the end.
        for (std::size_t i = 0; i < names.size(); ++i)
            text += (i > 0 ? ", " : "") + quoted(names[i]);
        return text;
    }
    if (const auto* v2 = dynamic_cast<const Core::Vector2Variable*>(&variable))
        return "vector of 2 or keys, default " + numbers(v2->value(), 2);
    if (const auto* v3 = dynamic_cast<const Core::Vector3Variable*>(&variable))
        return "vector of 3 or keys, default " + numbers(v3->value(), 3);
    if (const auto* v4 = dynamic_cast<const Core::Vector4Variable*>(&variable))
        return "vector of 4 or keys, default " + numbers(v4->value(), 4);
    return "a kind the writer cannot set";
}

// Prints a fresh object, so the values shown are the defaults. Creation is not guarded here: the
// names come from classesWhere, which has already created them once, or are "Track". The three
// casts are independent, so an effect that is also a variable map prints its variables and then
// its needs.
void printClass(std::ostream& out, const std::string& name)
{
    out << "  " << name << '\n';
    const Core::Ref<Core::Streamable> object = Core::CreatorRegistry::instance().createByName(name);
    if (const auto* resource = dynamic_cast<const Core::Resource*>(object.get()))
        for (const Core::Ref<Core::Property>& property : resource->getProperties())
            out << "    " << quoted(property->getName()) << ": " << describe(*property) << '\n';
    if (const auto* node = dynamic_cast<const Core::VariableMap*>(object.get()))
        for (const auto& [variable, value] : node->variables())
            out << "    " << quoted(variable) << ": " << describe(*value)
                << (value->description().empty() ? "" : " (" + value->description() + ")") << '\n';
    if (const auto* effect = dynamic_cast<const EFX::Effect*>(object.get()))
        printNeeds(out, *effect);
}

}

// An object has to be a Resource and neither of the two excluded kinds.
std::vector<std::string> resourceClasses()
{
    return classesWhere([](const Core::Streamable* object) {
        return dynamic_cast<const Core::Resource*>(object) && !dynamic_cast<const EFX::TrackResource*>(object) &&
               !dynamic_cast<const Rend::RendResource*>(object);
    });
}

// Track is left out because printVocabulary prints it under a heading of its own.
std::vector<std::string> nodeClasses()
{
    return classesWhere([](const Core::Streamable* object) {
        return dynamic_cast<const EFX::Node*>(object) && !dynamic_cast<const EFX::Track*>(object);
    });
}

// The names come in the order in which the list holds its properties.
std::vector<std::string> propertyNames(const Core::PropertyList& properties)
{
    std::vector<std::string> names;
    for (const Core::Ref<Core::Property>& property : properties.getProperties())
        names.push_back(property->getName());
    return names;
}

// Takes the keys of the map, the same names that printClass shows.
std::vector<std::string> variableNames(const Core::VariableMap& variables)
{
    std::vector<std::string> names;
    for (const auto& [name, variable] : variables.variables())
        names.push_back(name);
    return names;
}

// Also supplies the item list that describe prints for an enumeration.
std::vector<std::string> itemNames(const Core::EnumVariable& variable)
{
    std::vector<std::string> names;
    for (const Core::EnumVariable::Item& item : variable.items())
        names.push_back(item.name);
    return names;
}

// The headings follow the shape of a description, and the lines of each class are indented under
// its heading.
void printVocabulary(std::ostream& out)
{
    out << "Resources: resource <class> <name> <file>, with <property> = <value> under it\n";
    for (const std::string& name : resourceClasses())
        printClass(out, name);
    out << "The track: track <start> <end>, with <variable> = <value> under it\n";
    // Given by name because nodeClasses filters it out; without this line its variables would not
    // be listed.
    printClass(out, "Track");
    out << "Nodes: <class> <name> <start> <end> under the track or a node, with <variable> = <value> under it\n";
    for (const std::string& name : nodeClasses())
        printClass(out, name);
    out << "Material states: under material <name> in the render section\n";
    printMaterialWords(out);
}

}
