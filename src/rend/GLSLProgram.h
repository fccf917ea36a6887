#pragma once

#include "core/Ref.h"
#include "core/Resource.h"
#include "rend/Program.h"

#include <string>
#include <utility>
#include <vector>

namespace Rend {

// The sections of a GLSL program's single-file text: "#vertexprogram" then
// "#fragmentprogram", each followed by its source, or by "(" and a skipped
// character and the name of a program loaded before, up to ")", whose shader
// object is reused. Throws "Malformed GLSL shader.\n" + the fault's line.
struct GLSLSections {
    std::string vertexSource;
    std::string fragmentSource;
    // Set for a reused part; its source then stays empty.
    std::string vertexName;
    std::string fragmentName;
    bool vertexShared = false;
    bool fragmentShared = false;
};
GLSLSections parseGLSLSections(const std::string& text);

// A vertex and a fragment shader linked into one program with the ARB shader
// objects. Shader objects may be shared with another program; release
// deletes only the program object. Every operation does nothing (lookups
// give -1) without the three shader extensions.
class GLSLProgram : public Program {
public:
    GLSLProgram() = default;
    ~GLSLProgram() override;

    // Builds first when there is no program object.
    void bind() override;
    void unbind() override;
    // Compiles what is not compiled yet, links, and records the samplers
    // (units 0, 1, 2, ... in GL's order), uniforms and attributes. A failed
    // compile or link throws the log "GLSL LOG:\nName: " + name + ...
    void build() override;
    void release() override;
    // Parses the resource's text and builds, unless a section is missing.
    // A reused part naming no loaded program throws.
    void load(const Core::Ref<Core::Resource>& resource) override;

    void setVertexSource(const std::string& source) { m_vertexSource = source; }
    const std::string& getVertexSource() const { return m_vertexSource; }
    void setFragmentSource(const std::string& source) { m_fragmentSource = source; }
    const std::string& getFragmentSource() const { return m_fragmentSource; }
    unsigned getVertexShader() const { return m_vertexShader; }
    unsigned getFragmentShader() const { return m_fragmentShader; }

    int getSamplerUnit(const std::string& name) const;
    int getUniformLocation(const std::string& name) const;
    int getAttributeLocation(const std::string& name) const;

    void setUniform1f(const std::string& name, float x);
    void setUniform2f(const std::string& name, float x, float y);
    void setUniform3f(const std::string& name, float x, float y, float z);
    void setUniform4f(const std::string& name, float x, float y, float z, float w);
    void setUniform1fv(const std::string& name, const float* values);
    void setUniform2fv(const std::string& name, const float* values);
    void setUniform3fv(const std::string& name, const float* values);
    void setUniform4fv(const std::string& name, const float* values);
    void setUniformMatrix2fv(const std::string& name, bool transpose, const float* values);
    void setUniformMatrix3fv(const std::string& name, bool transpose, const float* values);
    void setUniformMatrix4fv(const std::string& name, bool transpose, const float* values);

    void setVertexAttrib1f(const std::string& name, float x);
    void setVertexAttrib2f(const std::string& name, float x, float y);
    void setVertexAttrib3f(const std::string& name, float x, float y, float z);
    void setVertexAttrib4f(const std::string& name, float x, float y, float z, float w);
    void setVertexAttrib1fv(const std::string& name, const float* values);
    void setVertexAttrib2fv(const std::string& name, const float* values);
    void setVertexAttrib3fv(const std::string& name, const float* values);
    void setVertexAttrib4fv(const std::string& name, const float* values);
    void setVertexAttribPointer(const std::string& name, int size, unsigned type, bool normalized,
                                int stride, const void* pointer);
    void enableVertexAttribArray(const std::string& name);
    void disableVertexAttribArray(const std::string& name);

    // A new program with the first one's vertex and the second one's
    // fragment shader object, built at once; empty unless both are given.
    static Core::Ref<GLSLProgram> combine(const Core::Ref<GLSLProgram>& first,
                                          const Core::Ref<GLSLProgram>& second);

private:
    using Table = std::vector<std::pair<std::string, int>>;
    static int lookup(const Table& table, const std::string& name);
    void readTables();

    unsigned m_vertexShader = 0;
    unsigned m_fragmentShader = 0;
    std::string m_vertexSource;
    std::string m_fragmentSource;
    Table m_samplers;
    Table m_uniforms;
    Table m_attributes;
};

}
