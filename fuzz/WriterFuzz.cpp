// Reads the input as a show description and the files it names, with the
// writer's classes. The input is the description, then the files it carries,
// each as a line "\0file <name>" and its bytes, up to the next such line or
// the end: the description's own lines hold no NUL (its lexer refuses one).
// A file the input does not carry holds its own name as its bytes, but for
// those named "missing...", which are missing. A package that builds must
// write whole, and its track must read back and write the same bytes again.
// The libraries the writer fills are emptied after each input, so that one
// input's materials, textures or scenes never meet the next one's. The
// messages are printed as the writer prints them, where they are escaped,
// to a sink that takes no control byte but the line ends.
//
// The seeds "*-packed" carry their files so: "show-packed" is the sample
// show (show/show.txt) with its pictures, the cube's object and scene file as
// tools/showscene makes them and a short Ogg standing in for its music (its
// GLSL programs and its font hold their names); "needs-packed" has effects
// that lack what they draw with and a LightWave object of three layers (made
// with tools/lwo, one layer's name holding a newline and an escape) whose
// surface no material names.
#include "core/Package.h"
#include "efx/TrackResource.h"
#include "rend/ShaderLibrary.h"
#include "rend/TextureLibrary.h"
#include "sg/mesh/MeshLibrary.h"
#include "sg/scene/SceneLibrary.h"
#include "writer/Builder.h"
#include "writer/Classes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFileMark("\0file ", 6);

class InputFiles : public Writer::FileSource {
public:
    // The description before the first file mark; each file after it.
    explicit InputFiles(std::string_view input)
    {
        std::size_t mark = input.find(kFileMark);
        m_description = input.substr(0, mark);
        while (mark != std::string_view::npos) {
            const std::size_t nameStart = mark + kFileMark.size();
            const std::size_t nameEnd = std::min(input.find('\n', nameStart), input.size());
            const std::size_t bytesStart = std::min(nameEnd + 1, input.size());
            mark = input.find(kFileMark, bytesStart);
            const std::size_t bytesEnd = std::min(mark, input.size());
            // The first of a name counts.
            m_files.emplace(std::string(input.substr(nameStart, nameEnd - nameStart)),
                            input.substr(bytesStart, bytesEnd - bytesStart));
        }
    }

    std::string_view description() const { return m_description; }

    bool load(const std::string& path, std::string& bytes, std::string& problem) const override
    {
        const auto carried = m_files.find(path);
        if (carried != m_files.end()) {
            bytes.assign(carried->second);
            return true;
        }
        if (path.rfind("missing", 0) == 0) {
            problem = "missing file";
            return false;
        }
        bytes = path;
        return true;
    }

private:
    std::string_view m_description;
    std::map<std::string, std::string_view, std::less<>> m_files;
};

// Discards what is printed, and stops at a control byte that passed the
// escaping.
class PrintableSink : public std::streambuf {
protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof() && c != '\n' && (c < 0x20 || c == 0x7F))
            std::abort();
        return traits_type::not_eof(c);
    }
};

std::string written(const Core::Streamable& object)
{
    std::ostringstream out;
    object.write(out);
    return out.str();
}

// What the writer leaves in the process's libraries once its package is
// gone: "renderer.rend" wrote the textures and materials, "scenes.sg" the
// scenes, from the libraries themselves.
void emptyLibraries()
{
    const std::vector<Core::Ref<SG::Mesh>> meshes = SG::MeshLibrary::instance().getMeshes();
    for (const Core::Ref<SG::Mesh>& mesh : meshes)
        SG::MeshLibrary::instance().remove(mesh);
    SG::SceneLibrary::destroyInstance();
    Rend::ShaderLibrary::destroy();
    Rend::TextureLibrary::destroy();
}

void check(const InputFiles& files)
{
    Writer::Diagnostics diagnostics;
    const Core::Ref<Core::QBCFormat> package = Writer::buildPackage(files.description(), files, diagnostics);
    PrintableSink printed;
    std::ostream out(&printed);
    diagnostics.print(out, "show.txt");
    if (!package)
        return;
    std::ostringstream sink;
    package->write(sink);

    const auto* track = dynamic_cast<const EFX::TrackResource*>(package->find("track.efx").get());
    if (!track)
        return;
    const std::string first = written(*track);
    Core::Ref<EFX::TrackResource> again(new EFX::TrackResource);
    std::istringstream in(first);
    again->read(in);
    if (written(*again) != first)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        Writer::registerClasses();
        return true;
    }();
    (void)registered;

    const InputFiles files(std::string_view(reinterpret_cast<const char*>(data), size));
    check(files);
    emptyLibraries();
    return 0;
}
