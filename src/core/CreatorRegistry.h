#pragma once

#include "core/Ref.h"
#include "core/Streamable.h"

#include <istream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Core {

// Makes new default-constructed objects of one streamable class.
class Creator : public Countable {
public:
    virtual Ref<Streamable> create() const = 0;
};

// The creator of class T; each class's creator name is an alias of this.
template <class T>
class TypedCreator : public Creator {
public:
    Ref<Streamable> create() const override { return Ref<Streamable>(new T); }
};

// Process-wide map from class to stream name and from stream name to creator.
class CreatorRegistry {
public:
    // Deepest nesting of streamed objects that reads: room for the deepest
    // node tree and what its nodes hold.
    static constexpr int kMaxObjectDepth = 512;

    static CreatorRegistry& instance();
    static void destroyInstance();

    void registerClass(const std::type_info& type, const std::string& streamName,
                       Ref<Creator> creator);
    template <class T>
    void registerClass(const std::string& streamName)
    {
        registerClass(typeid(T), streamName, Ref<Creator>(new TypedCreator<T>));
    }

    Ref<Creator> findCreatorByName(const std::string& streamName) const;
    Ref<Creator> findCreatorByType(const std::type_info& type) const;
    Ref<Streamable> createByName(const std::string& streamName) const;
    Ref<Streamable> createByType(const std::type_info& type) const;
    // Empty when the stored name has no creator; nothing after the name is read then.
    Ref<Streamable> readObject(std::istream& in) const;
    // Throws std::bad_typeid for an empty handle, std::runtime_error for an
    // unregistered class, before writing anything.
    void writeObject(std::ostream& out, const Ref<Streamable>& object) const;
    // The stream name of a class, empty when it is not registered.
    std::string findStreamName(const std::type_info& type) const;
    // Every stream name that has a creator, in byte-wise order.
    std::vector<std::string> streamNames() const;

    // The 13 Core classes in their order; defined in params (link it).
    void registerCoreClasses();

private:
    CreatorRegistry() = default;

    std::map<std::string, std::string> m_typeToStreamName;
    std::map<std::string, Ref<Creator>> m_creators;
};

// "class " + the namespace-qualified name, as type names read in messages.
std::string className(const std::type_info& type);

[[noreturn]] void throwUnexpectedObject(const std::type_info& expected);

template <class T>
Ref<T> readObject(std::istream& in)
{
    Ref<Streamable> object = CreatorRegistry::instance().readObject(in);
    T* typed = dynamic_cast<T*>(object.get());
    if (!typed)
        throwUnexpectedObject(typeid(T));
    return Ref<T>(typed);
}

template <class T>
void writeObject(std::ostream& out, const Ref<T>& object)
{
    CreatorRegistry::instance().writeObject(out, Ref<Streamable>(object.get()));
}

}
