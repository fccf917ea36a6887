// Splits the input into the sections of a GLSL program's text, with no GL.
// A text either fails with a "Malformed GLSL shader." message or gives
// sections that are pieces of the text.
#include "rend/GLSLProgram.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Rend::GLSLSections sections;
    try {
        sections = Rend::parseGLSLSections(text);
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).rfind("Malformed GLSL shader.\n", 0) != 0)
            std::abort();
        return 0;
    }
    for (const std::string* piece : {&sections.vertexSource, &sections.fragmentSource, &sections.vertexName,
                                     &sections.fragmentName})
        if (text.find(*piece) == std::string::npos)
            std::abort();
    if ((sections.vertexShared && !sections.vertexSource.empty())
        || (sections.fragmentShared && !sections.fragmentSource.empty()))
        std::abort();
    return 0;
}
