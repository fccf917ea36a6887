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
// to a sink that checks each line: well-formed UTF-8 with no control but the
// line end (no C0, DEL or C1, raw or encoded). The input itself is printed
// there too, as one line and as a report of lines, so that every byte
// pattern meets the escaping, not only those that reach a message.
//
// The seeds "*-packed" carry their files so: "show-packed" is the sample
// show (show/show.txt) with its pictures, the cube's object and scene file as
// tools/showscene makes them and a short Ogg standing in for its music (its
// GLSL programs and its font hold their names); "needs-packed" has effects
// that lack what they draw with and a LightWave object of three layers (made
// with tools/lwo, one layer's name holding a newline and an escape) whose
// surface no material names. "c1-class", "raw-c1-class" and
// "broken-utf8-class" give a sequence an unknown class, which its message
// quotes, holding CSI as U+009B in UTF-8, CSI as a raw byte 0x9B, and broken
// UTF-8 (overlong, surrogate, past U+10FFFF, a byte UTF-8 never holds, cut off).
#include "core/Package.h"
#include "core/Printable.h"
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
#include <cstdio>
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

// Why a printed line (its end taken off) is not printable text, or empty when
// it is. Each code point is decoded by the bit patterns of UTF-8 alone and
// only then judged, so that no range table is shared with the escaping.
std::string problemIn(std::string_view line, bool tabsKept)
{
    // The least code point of each length: below it, the form is overlong.
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    char hex[16];
    std::size_t at = 0;
    while (at < line.size()) {
        const auto lead = static_cast<std::uint8_t>(line[at]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if ((lead & 0x80) == 0) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            std::snprintf(hex, sizeof hex, "0x%02X", lead);
            const char* what = lead <= 0x9F   ? "a raw C1 control byte "
                               : lead <= 0xBF ? "a lone continuation byte "
                                              : "a byte UTF-8 never holds ";
            return what + std::string(hex) + " at byte " + std::to_string(at);
        }
        if (line.size() - at < length)
            return "a UTF-8 sequence cut off by the line's end at byte " + std::to_string(at);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<std::uint8_t>(line[at + i]);
            if ((next & 0xC0) != 0x80)
                return "a truncated UTF-8 sequence at byte " + std::to_string(at);
            code = code << 6 | (next & 0x3F);
        }
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
        const std::string where = std::string(hex) + " at byte " + std::to_string(at);
        if (code < kLeast[length])
            return "an overlong UTF-8 form of " + where;
        if (code >= 0xD800 && code <= 0xDFFF)
            return "a surrogate " + where;
        if (code > 0x10FFFF)
            return "a code point past U+10FFFF, " + where;
        if (code < 0x20 && !(tabsKept && code == '\t'))
            return "a C0 control " + where;
        if (code == 0x7F)
            return "DEL " + where;
        if (code >= 0x80 && code <= 0x9F)
            return "a C1 control " + where;
        at += length;
    }
    return {};
}

// The line for the abort message, each byte outside printable ASCII as <HH>
// (apart from the escaping's own \xHH): the escaping under test cannot show
// its own failure.
std::string dumped(std::string_view line)
{
    std::string shown;
    char hex[8];
    for (const char c : line) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            std::snprintf(hex, sizeof hex, "<%02X>", byte);
            shown += hex;
        }
    }
    return shown;
}

// Discards what is printed, and stops with the reason at the first line that
// is not printable text. A report of several lines (printableLines) keeps its
// tabs and starts each line after its first with the indent.
class PrintableSink : public std::streambuf {
public:
    explicit PrintableSink(const char* what, bool tabsKept = false, std::string_view indent = {})
        : m_what(what)
        , m_tabsKept(tabsKept)
        , m_indent(indent)
    {
    }

    // The last line, when it has no line end: text that ends in one has no
    // line after it, and so no indent.
    void finish()
    {
        if (!m_line.empty())
            checkLine();
    }

protected:
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        if (c == '\n')
            checkLine();
        else
            m_line += traits_type::to_char_type(c);
        return c;
    }

private:
    void checkLine()
    {
        std::string problem = problemIn(m_line, m_tabsKept);
        if (problem.empty() && m_lines > 0 && m_line.compare(0, m_indent.size(), m_indent) != 0)
            problem = "a line after the first without the indent";
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: line %zu is not printable: %s\n  the line: %s\n", m_what, m_lines + 1,
                         problem.c_str(), dumped(m_line).c_str());
            std::abort();
        }
        m_line.clear();
        ++m_lines;
    }

    const char* m_what;
    bool m_tabsKept;
    std::string_view m_indent;
    std::string m_line;
    std::size_t m_lines = 0;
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
    PrintableSink printed("the writer's messages");
    std::ostream out(&printed);
    diagnostics.print(out, "show.txt");
    printed.finish();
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

// The input as one line and as a report of lines.
void printInput(std::string_view input)
{
    PrintableSink line("the input through printable");
    std::ostream(&line) << Core::printable(input);
    line.finish();
    constexpr std::string_view kIndent("  ");
    PrintableSink lines("the input through printableLines", true, kIndent);
    std::ostream(&lines) << Core::printableLines(input, kIndent);
    lines.finish();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        Writer::registerClasses();
        return true;
    }();
    (void)registered;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const InputFiles files(input);
    check(files);
    emptyLibraries();
    // Last, so that a name a message quotes fails in the message.
    printInput(input);
    return 0;
}
