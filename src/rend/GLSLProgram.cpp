/*
 * Builds a linked ARB shader-object program from one text with a vertex and a fragment section,
 * and reaches its inputs by name. load splits the text, takes over shader objects where a section
 * names a loaded program, and calls build, which compiles what is still missing, links, and lets
 * readTables fill the name tables. A nonzero m_programObject turns further builds into no-ops
 * until release. The uniform setters write to whichever program is in use, so bind has to come
 * first.
 */
#include "rend/GLSLProgram.h"

#include "rend/Renderer.h"

#include <GL/glew.h>

#include <stdexcept>
#include <vector>

namespace Rend {

namespace {

const std::string kVertexMarker = "#vertexprogram";
const std::string kFragmentMarker = "#fragmentprogram";
const std::string kMalformed = "Malformed GLSL shader.\n";
constexpr GLsizei kInfoLogSize = 2048;

bool hasShaderObjects()
{
    return GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader;
}

// One section at its marker: either a reused program's name in "(" + one
// skipped character + name + ")", or the source from one character after
// the marker up to `end`.
void parseSection(const std::string& text, std::size_t marker, std::size_t markerLength, std::size_t end,
                  const char* part, std::string& source, std::string& name, bool& shared)
{
    const std::size_t open = marker + markerLength;
    if (open < text.size() && text[open] == '(') {
        const std::size_t close = text.find(')', open);
        if (close == std::string::npos)
            throw std::runtime_error(kMalformed + part + " Shader not terminated.");
        // "()" leaves no room for the skipped character.
        if (close < open + 2)
            throw std::runtime_error(kMalformed + part + " Shader has no program name.");
        // Example: in "#vertexprogram( base)" with the marker at 0, open is 14, close is 20 and
        // the name is the 4 characters from 16, "base". The shared flag tells the caller which
        // form was read.
        name = text.substr(open + 2, close - (open + 2));
        shared = true;
        return;
    }
    // With the marker at 0, open is 14 and the source starts at 15. A marker that ends the section
    // puts begin one past end; the test then keeps the unsigned subtraction from wrapping and
    // leaves the source empty.
    const std::size_t begin = open + 1;
    if (begin < end)
        source = text.substr(begin, end - begin);
}

GLhandleARB handle(unsigned object)
{
    return static_cast<GLhandleARB>(object);
}

std::string infoLog(unsigned object)
{
    std::vector<GLcharARB> buffer(kInfoLogSize, 0);
    GLsizei length = 0;
    glGetInfoLogARB(handle(object), kInfoLogSize, &length, buffer.data());
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(std::min(length, kInfoLogSize - 1)));
}

GLint objectParameter(unsigned object, GLenum parameter)
{
    GLint value = 0;
    glGetObjectParameterivARB(handle(object), parameter, &value);
    return value;
}

// Issues the compile without checking it: build reads the status after linking, so one exception
// can carry the logs of both shaders. GL copies the text, reading up to its first zero character,
// so source need not outlive the call.
unsigned compile(GLenum type, const std::string& source)
{
    const GLhandleARB shader = glCreateShaderObjectARB(type);
    const GLcharARB* text = source.c_str();
    glShaderSourceARB(shader, 1, &text, nullptr);
    glCompileShaderARB(shader);
    return static_cast<unsigned>(shader);
}

}

// Takes the first occurrence of each marker; a missing one is no error and leaves that section's
// strings empty. Example: with both markers and the sources "A" and "B" each on its own line, the
// markers stand at 0 and 17, and the vertex source is the 2 characters from 15, "A" and its line
// break.
GLSLSections parseGLSLSections(const std::string& text)
{
    GLSLSections sections;
    const std::size_t vertex = text.find(kVertexMarker);
    const std::size_t fragment = text.find(kFragmentMarker);
    // The vertex section ends where the fragment marker begins.
    if (vertex != std::string::npos && fragment != std::string::npos && fragment < vertex)
        throw std::runtime_error(kMalformed + "Fragment Shader before Vertex Shader.");
    if (vertex != std::string::npos)
        parseSection(text, vertex, kVertexMarker.size(), fragment == std::string::npos ? text.size() : fragment,
                     "Vertex", sections.vertexSource, sections.vertexName, sections.vertexShared);
    if (fragment != std::string::npos)
        parseSection(text, fragment, kFragmentMarker.size(), text.size(), "Fragment", sections.fragmentSource,
                     sections.fragmentName, sections.fragmentShared);
    return sections;
}

GLSLProgram::~GLSLProgram()
{
    if (m_programObject != 0)
        release();
}

void GLSLProgram::bind()
{
    if (!hasShaderObjects())
        return;
    // build leaves no program in use, so it has to run before the call below; what it throws
    // passes out of bind.
    if (m_programObject == 0)
        build();
    glUseProgramObjectARB(handle(m_programObject));
}

void GLSLProgram::unbind()
{
    if (!hasShaderObjects())
        return;
    if (m_programObject != 0)
        glUseProgramObjectARB(0);
}

void GLSLProgram::build()
{
    if (!hasShaderObjects() || m_programObject != 0)
        return;
    // A nonzero name here is a shader object taken over by load or combine; it is attached as it
    // is and the source string is not looked at.
    if (m_vertexShader == 0)
        m_vertexShader = compile(GL_VERTEX_SHADER_ARB, m_vertexSource);
    if (m_fragmentShader == 0)
        m_fragmentShader = compile(GL_FRAGMENT_SHADER_ARB, m_fragmentSource);
    const GLhandleARB program = glCreateProgramObjectARB();
    m_programObject = static_cast<unsigned>(program);
    glAttachObjectARB(program, handle(m_vertexShader));
    glAttachObjectARB(program, handle(m_fragmentShader));
    glLinkProgramARB(program);

    // The compile statuses are first read here. A shader that failed makes the link fail too, but
    // its own log holds the reason.
    const bool failed = objectParameter(m_programObject, GL_OBJECT_LINK_STATUS_ARB) == 0
        || objectParameter(m_vertexShader, GL_OBJECT_COMPILE_STATUS_ARB) == 0
        || objectParameter(m_fragmentShader, GL_OBJECT_COMPILE_STATUS_ARB) == 0;
    // Read before the validation: Mesa's validation of a program that did
    // not link leaves the program's log empty, and with it the reason.
    std::string log;
    if (failed) {
        log = "GLSL LOG:\nName: " + m_name + "\n";
        const std::pair<unsigned, const char*> parts[] = {{m_programObject, "Program:\n\t"},
                                                          {m_vertexShader, "\nVertex Shader:\n\t"},
                                                          {m_fragmentShader, "\nFragment Shader:\n\t"}};
        for (const auto& [object, heading] : parts) {
            const std::string text = infoLog(object);
            if (!text.empty())
                log += heading + text;
        }
    }
    glValidateProgramARB(program);
    if (failed)
        throw std::runtime_error(log);
    readTables();
}

void GLSLProgram::readTables()
{
    const GLhandleARB program = handle(m_programObject);
    // glUniform1iARB acts on the program in use, so this one must be current before the samplers
    // get their units. The method ends with none in use instead of restoring the former one.
    glUseProgramObjectARB(program);
    const GLint uniformCount = objectParameter(m_programObject, GL_OBJECT_ACTIVE_UNIFORMS_ARB);
    GLint longest = objectParameter(m_programObject, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB);
    // GL counts the terminating zero in the longest length. The max keeps the buffer usable
    // without any uniforms: longest 0 gives 2 characters.
    std::vector<GLcharARB> name(static_cast<std::size_t>(std::max(longest, 1)) + 1, 0);
    int samplers = 0;
    for (GLint i = 0; i < uniformCount; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniformARB(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size,
                              &type, name.data());
        const std::string text(name.data(), static_cast<std::size_t>(std::max(length, 0)));
        // Relies on the GL type values: the sampler types are consecutive, and GL_FLOAT to
        // GL_FLOAT_MAT4_ARB takes in the vector, bool and square matrix types. GL_INT is below
        // GL_FLOAT, so a plain int uniform enters neither table and its lookup gives -1.
        if (type >= GL_SAMPLER_1D_ARB && type <= GL_SAMPLER_2D_RECT_SHADOW_ARB) {
            const int unit = samplers++;
            glUniform1iARB(glGetUniformLocationARB(program, text.c_str()), unit);
            m_samplers.emplace_back(text, unit);
        } else if (type >= GL_FLOAT && type <= GL_FLOAT_MAT4_ARB) {
            // GL lists built-in gl_ names as well; their location is -1, which the setters skip
            // like a missing name.
            m_uniforms.emplace_back(text, glGetUniformLocationARB(program, text.c_str()));
        }
    }
    const GLint attributeCount = objectParameter(m_programObject, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB);
    longest = objectParameter(m_programObject, GL_OBJECT_ACTIVE_ATTRIBUTE_MAX_LENGTH_ARB);
    if (static_cast<std::size_t>(std::max(longest, 0)) + 1 > name.size())
        name.resize(static_cast<std::size_t>(longest) + 1, 0);
    for (GLint i = 0; i < attributeCount; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttribARB(program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size,
                             &type, name.data());
        const std::string text(name.data(), static_cast<std::size_t>(std::max(length, 0)));
        m_attributes.emplace_back(text, glGetAttribLocationARB(program, text.c_str()));
    }
    glUseProgramObjectARB(0);
}

void GLSLProgram::release()
{
    if (m_programObject == 0)
        return;
    if (hasShaderObjects())
        glDeleteObjectARB(handle(m_programObject));
    // Zero names let the next bind or build start anew. The shader objects are only forgotten,
    // since another program may hold the same names; the source strings stay.
    m_programObject = 0;
    m_vertexShader = 0;
    m_fragmentShader = 0;
    // readTables appends, so leftovers would come before the new entries and lookup, which takes
    // the first match, would give stale values.
    m_samplers.clear();
    m_uniforms.clear();
    m_attributes.clear();
}

void GLSLProgram::load(const Core::Ref<Core::Resource>& resource)
{
    if (!resource)
        return;
    const std::uint8_t* data = resource->getData();
    const std::string text = data ? std::string(reinterpret_cast<const char*>(data), resource->getSize())
                                  : std::string();
    const GLSLSections sections = parseGLSLSections(text);
    // A reused section must have a name, any other a source. The test comes before a member is
    // changed, so a text lacking a section leaves the object as it was.
    const std::string& vertex = sections.vertexShared ? sections.vertexName : sections.vertexSource;
    const std::string& fragment = sections.fragmentShared ? sections.fragmentName : sections.fragmentSource;
    if (vertex.empty() || fragment.empty())
        return;

    const auto shared = [](const std::string& name, const char* part) {
        const Core::Ref<Program> found = Renderer::instance ? Renderer::instance->findProgram(name) : nullptr;
        // A missing renderer, an unknown name and a program of another class all end up as null
        // here and share one exception.
        const auto* program = dynamic_cast<const GLSLProgram*>(found.get());
        if (!program)
            throw std::runtime_error(kMalformed + part + " Shader names no loaded program: " + name);
        return program;
    };
    if (sections.vertexShared)
        m_vertexShader = shared(sections.vertexName, "Vertex")->getVertexShader();
    else
        setVertexSource(sections.vertexSource);
    if (sections.fragmentShared)
        m_fragmentShader = shared(sections.fragmentName, "Fragment")->getFragmentShader();
    else
        setFragmentSource(sections.fragmentSource);
    build();
}

// Searches in the order GL listed the names. GL also gives -1 for an unknown name, so the callers'
// single test for >= 0 covers both.
int GLSLProgram::lookup(const Table& table, const std::string& name)
{
    if (!hasShaderObjects())
        return -1;
    for (const auto& [entry, value] : table)
        if (entry == name)
            return value;
    return -1;
}

int GLSLProgram::getSamplerUnit(const std::string& name) const
{
    return lookup(m_samplers, name);
}

int GLSLProgram::getUniformLocation(const std::string& name) const
{
    return lookup(m_uniforms, name);
}

int GLSLProgram::getAttributeLocation(const std::string& name) const
{
    return lookup(m_attributes, name);
}

// Each setter does nothing for a name the program does not have.
void GLSLProgram::setUniform1f(const std::string& name, float x)
{
    // Location 0 is valid, hence >= 0. The location was read from this program, so this program
    // must be the one in use.
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniform1fARB(l, x);
}

void GLSLProgram::setUniform2f(const std::string& name, float x, float y)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniform2fARB(l, x, y);
}

void GLSLProgram::setUniform3f(const std::string& name, float x, float y, float z)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniform3fARB(l, x, y, z);
}

void GLSLProgram::setUniform4f(const std::string& name, float x, float y, float z, float w)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniform4fARB(l, x, y, z, w);
}

void GLSLProgram::setUniform1fv(const std::string& name, const float* values)
{
    // The count of 1 sets a single element, so values must hold 1 float here and 2, 3 or 4 in the
    // vector forms below.
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniform1fvARB(l, 1, values);
}

void GLSLProgram::setUniform2fv(const std::string& name, const float* values)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniform2fvARB(l, 1, values);
}

void GLSLProgram::setUniform3fv(const std::string& name, const float* values)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniform3fvARB(l, 1, values);
}

void GLSLProgram::setUniform4fv(const std::string& name, const float* values)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniform4fvARB(l, 1, values);
}

void GLSLProgram::setUniformMatrix2fv(const std::string& name, bool transpose, const float* values)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniformMatrix2fvARB(l, 1, transpose ? GL_TRUE : GL_FALSE, values);
}

void GLSLProgram::setUniformMatrix3fv(const std::string& name, bool transpose, const float* values)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniformMatrix3fvARB(l, 1, transpose ? GL_TRUE : GL_FALSE, values);
}

void GLSLProgram::setUniformMatrix4fv(const std::string& name, bool transpose, const float* values)
{
    if (const GLint l = getUniformLocation(name); l >= 0)
        glUniformMatrix4fvARB(l, 1, transpose ? GL_TRUE : GL_FALSE, values);
}

void GLSLProgram::setVertexAttrib1f(const std::string& name, float x)
{
    // A current attribute value belongs to the GL context, not to the program, and is used while
    // no array is enabled at that location.
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttrib1fARB(static_cast<GLuint>(l), x);
}

void GLSLProgram::setVertexAttrib2f(const std::string& name, float x, float y)
{
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttrib2fARB(static_cast<GLuint>(l), x, y);
}

void GLSLProgram::setVertexAttrib3f(const std::string& name, float x, float y, float z)
{
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttrib3fARB(static_cast<GLuint>(l), x, y, z);
}

void GLSLProgram::setVertexAttrib4f(const std::string& name, float x, float y, float z, float w)
{
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttrib4fARB(static_cast<GLuint>(l), x, y, z, w);
}

void GLSLProgram::setVertexAttrib1fv(const std::string& name, const float* values)
{
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttrib1fvARB(static_cast<GLuint>(l), values);
}

void GLSLProgram::setVertexAttrib2fv(const std::string& name, const float* values)
{
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttrib2fvARB(static_cast<GLuint>(l), values);
}

void GLSLProgram::setVertexAttrib3fv(const std::string& name, const float* values)
{
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttrib3fvARB(static_cast<GLuint>(l), values);
}

void GLSLProgram::setVertexAttrib4fv(const std::string& name, const float* values)
{
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttrib4fvARB(static_cast<GLuint>(l), values);
}

void GLSLProgram::setVertexAttribPointer(const std::string& name, int size, unsigned type, bool normalized,
                                         int stride, const void* pointer)
{
    // With no buffer object bound to GL_ARRAY_BUFFER_ARB, pointer is client memory that GL reads
    // at draw time, so it must stay valid until then; with one bound it is a byte offset. The
    // array takes effect once enableVertexAttribArray is called.
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glVertexAttribPointerARB(static_cast<GLuint>(l), size, static_cast<GLenum>(type),
                                 normalized ? GL_TRUE : GL_FALSE, stride, pointer);
}

void GLSLProgram::enableVertexAttribArray(const std::string& name)
{
    // The enable belongs to the location in the context, so it outlasts unbind; disable it by the
    // same name before another program draws.
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glEnableVertexAttribArrayARB(static_cast<GLuint>(l));
}

void GLSLProgram::disableVertexAttribArray(const std::string& name)
{
    if (const GLint l = getAttributeLocation(name); l >= 0)
        glDisableVertexAttribArrayARB(static_cast<GLuint>(l));
}

Core::Ref<GLSLProgram> GLSLProgram::combine(const Core::Ref<GLSLProgram>& first, const Core::Ref<GLSLProgram>& second)
{
    if (!first || !second)
        return {};
    Core::Ref<GLSLProgram> program(new GLSLProgram);
    // Both programs must have their shader objects by now: a name of 0 would make build compile
    // the new program's own source, which is not set. Only names are copied, so releasing one
    // program leaves the shader objects to the others.
    program->m_vertexShader = first->m_vertexShader;
    program->m_fragmentShader = second->m_fragmentShader;
    program->build();
    return program;
}

}
