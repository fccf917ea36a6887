#pragma once

// What an effect cannot draw without (EFX::Effect::needs), checked against
// the package and listed: a need the package leaves unmet is warned at the
// effect's line, and the package is still written, since the player plays
// it, drawing nothing for that effect.

#include "efx/Effect.h"
#include "writer/Description.h"
#include "writer/NameCheck.h"

#include <functional>
#include <ostream>
#include <string>

namespace Writer {

// "the GLSL program "blur.glsl"", ""Source" naming a texture"; a need of
// one setting ends in " while "Dither" is "Ordered"".
std::string describeNeed(const EFX::Effect& effect, const EFX::Need& need);

// Every need of the effect that holds for its values and that the package
// leaves certainly unmet, warned at the line: a program of the fixed name
// that is no GLSL resource of the package, a variable that names nothing
// (the empty name; a name that finds nothing is reported by checkNames), a
// picture variable whose texture is made from no two-dimensional image.
// kindOf tells what a name is instead ("a plain resource"; empty for none).
void warnUnmetNeeds(const EFX::Effect& effect, int line, const PackageNames& names,
                    const std::function<std::string(const std::string&)>& kindOf, Diagnostics& diagnostics);

// "    needs <need>" a line, for Writer --list.
void printNeeds(std::ostream& out, const EFX::Effect& effect);

}
