#pragma once

// The materials of a render section, one state a line under the material:
//
//     material "Box"                  a shader of that name: a LightWave
//                                     surface of the name draws with it
//         texture "box" unit 0 env modulate wrap repeat
//         blend src_alpha one_minus_src_alpha
//         alpha greater 0.5
//         cull back front ccw
//         depth lequal write on
//         colors diffuse 1 1 1 1 specular 1 1 1 1 shininess 32
//         program "phong.glsl"
//
// README.md lists every option and its words.

#include "core/Ref.h"
#include "rend/Program.h"
#include "rend/Shader.h"
#include "rend/State.h"
#include "rend/Texture.h"
#include "writer/Description.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace Writer {

// One state line. Texture and program states hold no object yet: their
// names are resolved when the shader is made.
struct MaterialState {
    int line = 0;
    Core::Ref<Rend::State> state;
    // The texture's or the program's name, for those kinds.
    std::string name;
};

struct Material {
    std::string name;
    int line = 0;
    std::vector<MaterialState> states;
};

// The lines under "material <name>"; a line with a problem is reported and
// left out.
Material readMaterial(const Line& line, Diagnostics& diagnostics);

// Every state line's form, then the words of each option, as the
// renderer's tables give them.
void printMaterialWords(std::ostream& out);

// What a material's names find: a texture of the texture library, a program
// of the description; empty when none.
// What a name of another kind is ("a plain resource"), empty for none.
struct MaterialNames {
    std::function<Core::Ref<Rend::Texture>(const std::string&)> texture;
    std::function<Core::Ref<Rend::Program>(const std::string&)> program;
    std::function<std::string(const std::string&)> kindOf;
};

// The shader of the material, its states in the lines' order (program
// states first, as a shader keeps them). A name that finds nothing is
// reported at its line, and the handle is then empty.
Core::Ref<Rend::Shader> makeShader(const Material& material, const MaterialNames& names,
                                   Diagnostics& diagnostics);

}
