#pragma once

// From a show description to the resource package. The description has
// three kinds of section, each a line at the left margin:
//
//     resource <class> <name> <file>     a resource of that stream name, its
//         <property> = <value>           bytes the file's (a scene resource
//                                        reads its scenes from it), its
//                                        properties set
//     render                             the render configuration: textures
//                                        and materials (RenderConfig.h)
//     track <start> <end>                "track.efx": the track and its range
//         <variable> = <value>           the indented node's variables
//         <class> <name> <start> <end>   a child node: a sequence or an effect
//
// A value has the kind of the property or variable it sets: a number, an
// integer, a "string", a vector as 2 to 4 numbers, an enumeration item by
// name; number and vector variables take linear keys instead:
// keys <time>: <value>, <time>: <value> ... (README.md has the details).

#include "core/Package.h"
#include "core/Ref.h"
#include "writer/Description.h"

#include <string>
#include <string_view>

namespace Writer {

// Where the files that a description names come from.
class FileSource {
public:
    virtual ~FileSource() = default;
    // The whole file, or false with what went wrong ("missing file ...").
    virtual bool load(const std::string& path, std::string& bytes, std::string& problem) const = 0;
};

// The package of the description, or an empty handle when anything was
// reported. Classes are made through the creator registry, which must hold
// them (Writer::registerClasses). The names the package gives are checked
// as the player looks them up: the images are decoded, the meshes imported
// and the scenes read with the render section's textures and materials at
// hand (PlayerLibraries.h), then the track's names are checked
// (NameCheck.h). Every resource the player takes as music is decoded as
// the music decodes it. Nothing here needs a display or a GL context:
// nothing is drawn, and no effect's init or release runs. The texture,
// shader and scene libraries keep what "renderer.rend" and "scenes.sg"
// write until the package is written.
Core::Ref<Core::QBCFormat> buildPackage(std::string_view text, const FileSource& files,
                                        Diagnostics& diagnostics);

}
