/*
 * Splits GLSL texts at their "#vertexprogram" and "#fragmentprogram" markers and compares the two
 * parts, or the error message, with a table. Each case becomes its own test: the text goes through
 * Rend::parseGLSLSections, describe() flattens the result into a line, and that line is compared
 * with the expected one. The parser works on plain strings here, so no context is needed.
 */
#include "rend/GLSLProgram.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// One row of the table. When error is not empty, the row expects a throw, and vertex and fragment
// are not looked at.
struct TextCase {
    const char* name;
    std::string text;
    std::string vertex;
    std::string fragment;
    std::string error;
};

// googletest finds this by argument lookup and prints the case's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class GLSLText : public testing::TestWithParam<TextCase> {};

// A result line: the vertex part, then the fragment part, a shared part as
// "(name)"; or the error message.
std::string describe(const Rend::GLSLSections& s)
{
    const auto part = [](bool shared, const std::string& name, const std::string& source) {
        return shared ? "(" + name + ")" : source;
    };
    // For SharedFragment this gives "A\n|(blur.glsl)": the brackets tell a shared name from source
    // text.
    return part(s.vertexShared, s.vertexName, s.vertexSource) + "|"
        + part(s.fragmentShared, s.fragmentName, s.fragmentSource);
}

TEST_P(GLSLText, SplitsIntoSections)
{
    const TextCase& c = GetParam();
    if (!c.error.empty()) {
        try {
            Rend::parseGLSLSections(c.text);
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        return;
    }
    EXPECT_EQ(describe(Rend::parseGLSLSections(c.text)), c.vertex + "|" + c.fragment);
}

// The character right after the opening bracket is dropped whatever it is: "(:blur.glsl)" and "(
// base)" give "blur.glsl" and "base", and "(x)" leaves an empty name without an error, while "()"
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Rend, GLSLText,
    testing::Values(
        TextCase{"BothSections", "#vertexprogram\nA\n#fragmentprogram\nB", "A\n", "B", ""},
        TextCase{"LeadingText", "// x\n#vertexprogram\nA\n#fragmentprogram\nB\n", "A\n", "B\n", ""},
        TextCase{"NoFragment", "#vertexprogram\nA\n", "A\n", "", ""},
        TextCase{"NoVertex", "#fragmentprogram\nB", "", "B", ""},
        TextCase{"Empty", "", "", "", ""},
        TextCase{"SharedFragment", "#vertexprogram\nA\n#fragmentprogram(:blur.glsl)\n", "A\n", "(blur.glsl)", ""},
        TextCase{"SharedVertex", "#vertexprogram( base)\n#fragmentprogram\nB", "(base)", "B", ""},
        TextCase{"EmptyName", "#vertexprogram(x)\n#fragmentprogram\nB", "()", "B", ""},
        TextCase{"MarkerAtTheEnd", "#vertexprogram\nA\n#fragmentprogram", "A\n", "", ""},
        TextCase{"VertexMarkerAtTheEnd", "#vertexprogram", "", "", ""},
        TextCase{"VertexRightBeforeFragment", "#vertexprogram#fragmentprogram\nB", "", "B", ""},
        TextCase{"VertexNotTerminated", "#vertexprogram(:base\n#fragmentprogram\nB", "", "",
                 "Malformed GLSL shader.\nVertex Shader not terminated."},
        TextCase{"FragmentNotTerminated", "#vertexprogram\nA\n#fragmentprogram(:blur", "", "",
                 "Malformed GLSL shader.\nFragment Shader not terminated."},
        TextCase{"VertexNoName", "#vertexprogram()\n#fragmentprogram\nB", "", "",
                 "Malformed GLSL shader.\nVertex Shader has no program name."},
        TextCase{"FragmentNoName", "#vertexprogram\nA\n#fragmentprogram()", "", "",
                 "Malformed GLSL shader.\nFragment Shader has no program name."},
        TextCase{"FragmentFirst", "#fragmentprogram\nB\n#vertexprogram\nA", "", "",
                 "Malformed GLSL shader.\nFragment Shader before Vertex Shader."}),
    TestSupport::CaseName());

}
