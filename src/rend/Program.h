#pragma once

#include "core/Ref.h"
#include "core/Resource.h"

#include <string>

namespace Rend {

// A shader program found by name in the renderer's list. The GLSL kind
// builds it from the single-file text of a GLSL resource.
class Program : public Core::Countable {
public:
    ~Program() override = default;

    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void build() = 0;
    virtual void release() = 0;
    // Reads the program's source from a resource; nothing in the base.
    virtual void load(const Core::Ref<Core::Resource>& resource);

    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    // Kept for the stored form; nothing reads it.
    void setDescription(const std::string& description) { m_description = description; }
    const std::string& getDescription() const { return m_description; }
    // The GL program object, 0 while none exists.
    unsigned getProgramObject() const { return m_programObject; }

protected:
    Program() = default;

    std::string m_name;
    std::string m_description;
    unsigned m_programObject = 0;
};

}
