/*
 * Turns streamed objects into names and back. Reading takes a stream name, finds its creator,
 * makes a default object and lets it read its own fields; writing goes from the object's dynamic
 * type to its name, then lets the object write itself. The two maps meet at the stream name, so a
 * class must be registered before either direction works.
 */
#include "core/CreatorRegistry.h"

#include "core/DepthGuard.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Core {

namespace {

// Made by the first instance() call. After destroyInstance() the next call starts an empty
// registry, so every class has to be registered again.
CreatorRegistry* s_instance = nullptr;
// Depth of the objects being read right now; one thread only.
int s_readDepth = 0;

}

CreatorRegistry& CreatorRegistry::instance()
{
    if (!s_instance)
        s_instance = new CreatorRegistry;
    return *s_instance;
}

void CreatorRegistry::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

// Registering again overwrites. A type given a second name is written under the new one, while the
// old name keeps its creator and still reads.
void CreatorRegistry::registerClass(const std::type_info& type, const std::string& streamName,
                                    Ref<Creator> creator)
{
    m_typeToStreamName[type.name()] = streamName;
    m_creators[streamName] = creator;
}

Ref<Creator> CreatorRegistry::findCreatorByName(const std::string& streamName) const
{
    const auto it = m_creators.find(streamName);
    return it == m_creators.end() ? Ref<Creator>() : it->second;
}

std::string CreatorRegistry::findStreamName(const std::type_info& type) const
{
    const auto it = m_typeToStreamName.find(type.name());
    return it == m_typeToStreamName.end() ? std::string() : it->second;
}

std::vector<std::string> CreatorRegistry::streamNames() const
{
    std::vector<std::string> names;
    names.reserve(m_creators.size());
    for (const auto& [name, creator] : m_creators)
        if (creator)
            names.push_back(name);
    return names;
}

Ref<Creator> CreatorRegistry::findCreatorByType(const std::type_info& type) const
{
    const auto it = m_typeToStreamName.find(type.name());
    return it == m_typeToStreamName.end() ? Ref<Creator>() : findCreatorByName(it->second);
}

Ref<Streamable> CreatorRegistry::createByName(const std::string& streamName) const
{
    const Ref<Creator> creator = findCreatorByName(streamName);
    return creator ? creator->create() : Ref<Streamable>();
}

Ref<Streamable> CreatorRegistry::createByType(const std::type_info& type) const
{
    const Ref<Creator> creator = findCreatorByType(type);
    return creator ? creator->create() : Ref<Streamable>();
}

// Objects that hold objects come back through here, so s_readDepth counts the open levels: the
// 512th nested object reads, the 513th throws. The guard lowers the count when a read throws, too.
Ref<Streamable> CreatorRegistry::readObject(std::istream& in) const
{
    // Any class may hold objects of any other (a vector envelope holds
    // envelopes), so nesting from the stream is bounded here once for all.
    DepthGuard depth(s_readDepth, kMaxObjectDepth, "objects nested too deeply");
    const std::string name = readString(in);
    Ref<Streamable> object = createByName(name);
    if (object)
        object->read(in);
    return object;
}

void CreatorRegistry::writeObject(std::ostream& out, const Ref<Streamable>& object) const
{
    Streamable* const raw = object.get();
    // Dereferenced so that typeid gives the object's own class, not Streamable.
    const std::type_info& type = typeid(*raw);
    const std::string streamName = findStreamName(type);
    if (streamName.empty())
        throw std::runtime_error("unable to write unregistered " + className(type));
    writeString(out, streamName);
    object->write(out);
}

std::string className(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates with malloc, hence std::free. If it fails, the raw type name is
    // used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return std::string("class ") + (status == 0 && demangled ? demangled.get() : type.name());
}

void throwUnexpectedObject(const std::type_info& expected)
{
    throw std::runtime_error("unable to read " + className(expected) +
                             " but found class Core::Streamable *");
}

}
