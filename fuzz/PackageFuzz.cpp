// Loads the input as a resource package, once as a plain file and once
// through the gzip stream, with every class registered so far. A package that
// loads must write back the same bytes after a second read.
#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "efx/Classes.h"
#include "img/ImageManager.h"
#include "math/Classes.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

struct Inputs {
    std::filesystem::path dir;
    std::string plain;
    std::string compressed;
};

const Inputs& inputs()
{
    static const Inputs s_inputs = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        EFX::registerClasses();
        // Registers the image resource.
        Img::ImageManager::instance();
        const auto dir = std::filesystem::temp_directory_path() /
                         ("tavro-package-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(inputs().dir, ignored);
        });
        // One file under both names: the name alone picks the stream.
        const Inputs made{dir, (dir / "input.qbc").string(), (dir / "input.qbz").string()};
        std::ofstream(made.plain, std::ios::binary).close();
        std::filesystem::create_symlink(made.plain, made.compressed);
        return made;
    }();
    return s_inputs;
}

std::string written(const Core::QBCFormat& format)
{
    std::ostringstream out;
    format.write(out);
    return out.str();
}

void check(const std::string& fileName)
{
    Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
    try {
        format->load(fileName);
    } catch (const std::runtime_error&) {
        return;
    }
    const std::string first = written(*format);
    Core::Ref<Core::QBCFormat> again(new Core::QBCFormat);
    std::istringstream in(first);
    again->read(in);
    if (written(*again) != first)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Inputs& files = inputs();
    {
        std::ofstream out(files.plain, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    check(files.plain);
    check(files.compressed);
    return 0;
}
