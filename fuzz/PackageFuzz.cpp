// Loads the input as a resource package with every class registered so far:
// from memory as the plain form, once through a stream that can seek and once
// through one that cannot (as a gzip stream cannot); an input with the gzip
// magic goes through a file and the gzip stream, as a ".qbz" load does. A
// package that loads must write back the same bytes after a second read.
#include "core/CreatorRegistry.h"
#include "core/Package.h"
#include "efx/Classes.h"
#include "img/ImageManager.h"
#include "math/Classes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// The bytes of a string, readable once from the start, without seeking.
class UnseekableBuffer : public std::streambuf {
public:
    explicit UnseekableBuffer(std::string data) : m_data(std::move(data))
    {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    std::string m_data;
};

// The file a gzip input goes through, kept open and rewritten in place (a
// truncating open per input costs more than the load), in a directory of its
// own that goes when the process ends.
struct GzipInput {
    std::filesystem::path dir;
    std::string name;
    int descriptor = -1;
    ~GzipInput()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const GzipInput& gzipInput()
{
    static const GzipInput s_input = [] {
        Core::CreatorRegistry::instance().registerCoreClasses();
        Math::registerClasses();
        EFX::registerClasses();
        // Registers the image resource.
        Img::ImageManager::instance();
        const auto dir = std::filesystem::temp_directory_path() /
                         ("tavro-package-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string name = (dir / "input.qbz").string();
        return GzipInput{dir, name, ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    }();
    return s_input;
}

void rewrite(const GzipInput& input, const std::uint8_t* data, std::size_t size)
{
    if (::pwrite(input.descriptor, data, size, 0) != static_cast<ssize_t>(size) ||
        ::ftruncate(input.descriptor, static_cast<off_t>(size)) != 0)
        std::abort();
}

std::string written(const Core::QBCFormat& format)
{
    std::ostringstream out;
    format.write(out);
    return out.str();
}

void checkRoundTrip(const Core::QBCFormat& format)
{
    const std::string first = written(format);
    Core::Ref<Core::QBCFormat> again(new Core::QBCFormat);
    std::istringstream in(first);
    again->read(in);
    if (written(*again) != first)
        std::abort();
}

void checkRead(std::istream& in)
{
    Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
    try {
        format->read(in);
    } catch (const std::runtime_error&) {
        return;
    }
    checkRoundTrip(*format);
}

void checkLoad(const std::string& fileName)
{
    Core::Ref<Core::QBCFormat> format(new Core::QBCFormat);
    try {
        format->load(fileName);
    } catch (const std::runtime_error&) {
        return;
    }
    checkRoundTrip(*format);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const GzipInput& gzip = gzipInput();
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
        rewrite(gzip, data, size);
        checkLoad(gzip.name);
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream seekable(bytes);
    checkRead(seekable);
    UnseekableBuffer buffer(bytes);
    std::istream unseekable(&buffer);
    checkRead(unseekable);
    return 0;
}
